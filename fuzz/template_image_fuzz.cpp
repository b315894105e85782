// Layout files ".IMA" come from the station's template folder and are edited
// by hand: any content must load and read back without a crash or overrun,
// or be refused with the loader's error.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "station/print/TempImg.h"

namespace {

std::string ScratchFile() {
  static const std::string path = [] {
    // scripts/fuzz.sh points TMPDIR at a folder it removes afterwards.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    return dir + "/T.IMA";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = ScratchFile();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    ObjectPtr<TTemplateImage> image(new TTemplateImage(file));
    std::string line;
    uint16_t count = 0;
    for (uint16_t rc = image->First(line); rc == 0; rc = image->GetLine(line)) {
      if (line.empty() || line.size() > kMaxTemplateLine || line.find('\0') != std::string::npos) abort();
      ++count;
    }
    if (count != image->LineCount) abort();
  } catch (const Exception&) {
    // A file of too many lines is refused with the collection's error.
  }
  return 0;
}
