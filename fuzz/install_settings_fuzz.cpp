// The installation settings file is edited by hand: any content must parse
// without a crash, and what it gives back keeps the documented shape.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/InstallSettings.h"
#include "platform/vcl/SysUtils.h"

namespace {

std::string SettingsFile() {
  static const std::string path = [] {
    // scripts/fuzz.sh points TMPDIR at a folder it removes afterwards.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    std::string file = dir + "/tarv.conf";
    setenv("TARV_CONFIG", file.c_str(), 1);
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : ParseInstallSettings(text)) {
    // Names are trimmed, upper-cased and never empty; no line break survives.
    if (name.empty() || name != Trim(name) || name != UpperCase(name)) abort();
    if (name.find('\n') != std::string::npos || value.find('\n') != std::string::npos) abort();
    if (value != Trim(value)) abort();
  }

  // The same bytes through the file.
  const std::string file = SettingsFile();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ResetInstallSettingsForTest();
  if (!InstallSettingsProblem().empty()) abort();  // the file exists and reads
  for (const char* name : {"DefaultProfilePassword", "DefaultPort", "a"}) InstallSetting(name, "fallback");
  return 0;
}
