// The print fixture carries a printout from the database, the pool and the
// settings to a golden file and through the graphic thread to a PDF.
#include "tests/support/PrintFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/RecTypes.h"
#include "common/dmMainODAC.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"
#include "station/print/ReportObject.h"
#include "tests/support/PdfReadBack.h"

namespace tarv::test {
namespace {

// KwotaRaw is in ten-thousandths: 12345000 prints as 1 234,50.
struct ProbeParams {
  int32_t UzytkownikID;
  int64_t KwotaRaw;
};

// Reads one value from each source the fixture sets up.
class ProbeReport : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;
  // The status set here is the one the test expects to find in the printout's list.
  void OpenData() override {
    FirstValue(*dmMainODAC->OraSession, "SELECT COUNT(*) FROM Rejestr");  // the main session is connected
    Owner->SetStatus(3);
  }
  void CloseData() override {}
  // Token 4 throws on purpose: the field must come out empty, the error must be logged with the
  // token's number, and the rest of the printout must go on.
  void GetStringForToken(TFieldToken* Token) override {
    switch (TokenCode(Token->Name)) {
      case 1: Token->SetString(GetUzytkownikNazwa(params_.UzytkownikID)); break;
      case 2: Token->SetString(GetDokumentyMiasto()); break;
      case 3: Token->SetString(FmtKwota(Currency::FromRaw(params_.KwotaRaw))); break;
      case 4: throw std::out_of_range("no row 1");
      default: Token->SetString(""); break;
    }
  }
  bool NextRecord(TBlockToken*) override { return true; }
  // The pointer carries no type, so the caller must pass a ProbeParams. The record is copied; on
  // null the report keeps its zeroed one.
  bool SetParams(void* Data) override {
    if (Data == nullptr) return false;
    params_ = *static_cast<ProbeParams*>(Data);
    return true;
  }

 private:
  ProbeParams params_{};
};

// Builder registered for printout 901. It reads PrintEngine when called, so the engine must be set
// before rendering.
uint16_t BuildProbe(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                    ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new ProbeReport(id, PrintEngine)), "Probe.IMA", "Probe.TOK",
                            report, image, tokens);
}

class PrintFixtureTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    RegisterPrintTemp(901, BuildProbe);
    TRecUzytkownik u{};
    u.ID = 4;
    u.Imie.Set("Józef");
    u.Nazwisko.Set("Żak");
    // The user is found by identifier 4, the same one the test puts in its parameters.
    PutRow(8, u);
    SetGlobal("Dokumenty", "Miasto", "Łódź");
    // Fields 1 and 3 get widths in the token file, 2 and 4 do not. The name is padded to 20
    // characters, while the amount, 8 characters long, is set to the right of 12 and so gets four
    // spaces before it.
    TemplateUtf8("Probe.IMA", "Kasjer: @1\r\n@2, kwota @3 zł\r\nBłąd: [@4]\r\n");
    TemplateUtf8("Probe.TOK", "\"Probe\r\n@1 [20,1]\r\n@3 [12,1] /R\r\n");
  }
};

TEST_F(PrintFixtureTest, RendersFromEverySourceToAGoldenFileAndAPdf) {
  ProbeParams params{4, 12345000};
  const RenderedPrintout out = Render(901, &params);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.statuses, std::vector<uint16_t>{3});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Kasjer: Józef Żak           ", "Łódź, kwota     1 234,50 zł",
                                                  "Błąd: []"}));
  ExpectGolden(out, std::filesystem::path(TARV_TEMPLATES_DIR) / "Probe.golden");
  EXPECT_EQ(Errors(), std::vector<std::string>{"PrintTemplate.GetStringForToken 4: no row 1"});

  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  // Read back as words, the PDF text loses the padding that the lines above still have.
  EXPECT_EQ(text, "Kasjer: Józef Żak Łódź, kwota 1 234,50 zł Błąd: [] ");

  EXPECT_EQ(Render(901, nullptr).result, 0);  // SetParams refuses; rendering goes on
  // Nothing is registered under 902.
  EXPECT_EQ(Render(902, &params).result, kNoBuilder);
}

}  // namespace
}  // namespace tarv::test
