// Token files ".TOK" come from the station's template folder and are edited
// by hand: any content must load, and every token it defines must wrap and
// deliver a value, without a crash or overrun.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "station/print/PrinTemp.h"
#include "station/print/ReportObject.h"

namespace {

std::string ScratchFile() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) abort();
    return dir + "/T.TOK";
  }();
  return path;
}

// Answers every field with the same words, so each definition wraps them.
class Report : public TPrintTemplate {
 public:
  Report() : TPrintTemplate(1, nullptr) {}
  void OpenData() override {}
  void CloseData() override {}
  void GetStringForToken(TFieldToken* Token) override {
    Token->SetString("Zakład nr 12@ulica Długa 7 a bardzo-długie-słowo-bez-odstępów-do-podziału");
  }
  bool NextRecord(TBlockToken*) override { return true; }
  bool SetParams(void*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = ScratchFile();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Report report;
  ObjectPtr<TFileTokensFactory> tokens(new TFileTokensFactory(&report, file));
  for (int32_t i = 0; i < tokens->Definitions->Count(); ++i) {
    auto* definition = static_cast<TFieldToken*>(tokens->Definitions->At(i));
    ObjectPtr<TFieldToken> token = tokens->CreateFieldToken(definition->Name, 0);
    std::string buf;
    uint16_t prefixLen = 0;
    for (int chunk = 0; chunk < 2000 && token->GetString(buf, prefixLen); ++chunk) {
      if (prefixLen > buf.size()) abort();
    }
  }
  return 0;
}
