// The machine-registry file is edited by hand and by other programs: any
// content must open, list and read without a crash or a runaway.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/win/Registry.h"

namespace {

std::string RegistryFile() {
  static const std::string path = [] {
    // scripts/fuzz.sh points TMPDIR at a folder it removes afterwards.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    std::string file = dir + "/registry.reg";
    setenv("TARV_REGISTRY", file.c_str(), 1);
    return file;
  }();
  return path;
}

void Walk(TRegistry& reg, const std::string& key, int depth) {
  if (depth > 8 || !reg.OpenKeyReadOnly(key)) return;
  for (const std::string& name : reg.GetValueNames()) {
    switch (reg.GetDataType(name)) {
      case TRegistry::DataType::Integer: reg.ReadInteger(name); break;
      case TRegistry::DataType::Binary: reg.ReadBinaryData(name); break;
      default: reg.ReadString(name); break;
    }
  }
  for (const std::string& sub : reg.GetKeyNames()) {
    Walk(reg, key + "\\" + sub, depth + 1);
    reg.OpenKeyReadOnly(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = RegistryFile();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    TRegistry reg(TRegistry::Access::Read);
    Walk(reg, "\\", 0);
  } catch (const Exception&) {
    // A damaged file may be refused with the registry's own error.
  }
  return 0;
}
