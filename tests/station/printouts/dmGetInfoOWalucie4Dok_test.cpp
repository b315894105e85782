// Foreign-currency payment confirmations for a sales document and for a
// receipt transaction, and for a document paid in złoty only.
#include "station/printouts/dmGetInfoOWalucie4Dok.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Renders printout 111, the confirmation of payments in foreign currency, for a sales document and
// for a receipt, and once with no currency taken at all. The fixture inserts two currencies, both
// documents and the currency receipts that refer to them by document ID and type. Tests pass a
// number and a type, 18 for the sales document or 104 for the receipt, and check the text.
class PotwZaplWalutTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    if (HasFatalFailure()) return;
    TemplatesFrom(TARV_TEMPLATES_DIR, "PotwZaplWalut");
    dmGetInfoOWalucie4DokInitialization();
    SetGlobal("Dokumenty", "Miasto", "Cieszyn");
    Exec("INSERT INTO Waluta (WalutaID, Skrot, Nazwa) VALUES (1, 'EUR', 'Euro')");
    Exec("INSERT INTO Waluta (WalutaID, Skrot, Nazwa) VALUES (2, 'CZK', 'Korona')");
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, DataSprzedazy, KontrahID, RazemWartosc) "
         "VALUES (60, 1, 'FV/60', :D, :D, 0, 123456)",
         {{"D", OraValue::Real(EncodeDate(2025, 2, 27))}});
    Exec("INSERT INTO NaglTr (NaglTrID, NrParagonu) VALUES (7, 4321)");
    Exec("INSERT INTO PozTrSprz (ID, NaglTrID, Numer, TypDok, Data) VALUES (70, 7, 4321, 12, :D)",
         {{"D", OraValue::Real(EncodeDate(2025, 2, 28))}});
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow) VALUES (1, 'ON', 1)");
    // The receipt lines hang on transaction position 70 through PozTransakcID, not on header 7.
    Exec("INSERT INTO PozDokRozch (ID, PozTransakcID, PozTowID, Kwota) VALUES (1, 70, 1, 25000)");
    Exec("INSERT INTO PozDokRozch (ID, PozTransakcID, PozTowID, Kwota) VALUES (2, 70, 1, 1050)");
    Currency(60, 18, 1, 100, 4.2537);
    Currency(60, 18, 2, 333.33, 0.1733);
    // Currency is booked under header ID 7, while the test asks for receipt number 4321, so the
    // printout has to find the header from the number first.
    Currency(7, 104, 1, 60, 4.3);
  }
  // Books one amount of a currency at the given rate; dok and typ together name the document it
  // paid for, and cash desk and date are fixed.
  void Currency(int dok, int typ, int waluta, double ilosc, double kurs) {
    Exec("INSERT INTO WalutaPrzych (WalutaPrzychID, KasaID, WalutaID, Data, Ilosc, Kurs, DokID, TypDokID) "
         "VALUES (0, 1, :W, :D, :I, :K, :DOK, :T)",
         {{"W", OraValue::Int(waluta)}, {"D", OraValue::Real(EncodeDate(2025, 2, 27))},
          {"I", OraValue::Real(ilosc)}, {"K", OraValue::Real(kurs)}, {"DOK", OraValue::Int(dok)},
          {"T", OraValue::Int(typ)}});
  }
};

TEST_F(PotwZaplWalutTest, SalesDocumentAndReceiptTransaction) {
  struct Case {
    TPotwZaplWalutParams params;
    const char* golden;
  };
  const Case cases[] = {{{60, 18}, "PotwZaplWalut_FV.txt"}, {{4321, 104}, "PotwZaplWalut_Par.txt"}};
  for (const Case& c : cases) {
    // The cases are constant and Render takes a pointer to changeable parameters, so each run gets
    // its own copy.
    TPotwZaplWalutParams p = c.params;
    const RenderedPrintout out = Render(111, &p);
    EXPECT_EQ(out.result, 0);
    ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / c.golden);
  }
}

TEST_F(PotwZaplWalutTest, NoCurrencyTakenSkipsTheCurrencyBlock) {
  Exec("DELETE FROM WalutaPrzych");
  TPotwZaplWalutParams p{60, 18};
  const RenderedPrintout out = Render(111, &p);
  std::string text;
  for (const std::string& l : out.lines) text += l + "\n";
  // The line of a currency amount holds " x ", so its absence shows that the block was skipped.
  // The line break in the next search makes sure the total ends right after 0,00.
  EXPECT_EQ(text.find(" x "), std::string::npos) << text;
  EXPECT_NE(text.find("Razem: 0,00\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarv::test
