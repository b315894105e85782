// Internal issues and their corrections through the renderer: an issue whose
// lines took stock from several batches (one with a purchase correction),
// a line without batches and one without a sale, a long product name.
#include "station/printouts/PTWRW.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "platform/win/CodePage.h"
#include "station/printouts/dmWZFV.h"
#include "common/dmMainODAC.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// The tests share one set of rows: issue 40 with its lines and batches, correction 45 that refers
// to it, and issue 47 without lines. Tests that need another state change these rows before
// rendering.
class RWTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    TemplatesFrom(TARV_TEMPLATES_DIR, "RW");
    TemplatesFrom(TARV_TEMPLATES_DIR, "RWKor");

    PTWRWInitialization();
    for (const char* sql : {
        "INSERT INTO Kontrahent (ID, Nazwa, Logo) VALUES (1, 'Alfa Trans', 'ALFA')",
        "INSERT INTO BODzial (ID, Nr, Nazwa) VALUES (30, 7, 'Dział Północ')",
        "INSERT INTO Auto (ID, NrRej, NrInw) VALUES (20, 'WA 1001', 'I-1')",
        "INSERT INTO OddzialMagazyn (ID, NazwaSkr, Symbol, Kod) VALUES (1, 'Magazyn', 'MG', '')",
        "INSERT INTO Doc_Out_Corr_Dict (Doc_Id, Dict_Name) VALUES (40, 'Zwrot')",
        "INSERT INTO DodNagRozch (ID, Uwagi) VALUES (40, 'Zużycie własne')",
        "INSERT INTO DodNagRozch (ID, Uwagi) VALUES (46, 'Błędne wydanie')",
        "INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')",
        "INSERT INTO Miary (ID, NazwaSkr) VALUES (2, 'm3')",
        "INSERT INTO Miary (ID, NazwaSkr) VALUES (3, 'szt')",
        "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow) VALUES (1, 'Olej napędowy', 1, '001')",
        "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow) VALUES (2, 'Benzyna 95', 1, '002')",
        "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow) VALUES (3, 'Płyn', 2, '003')",
        "INSERT INTO PozTrSprz (ID, HalaNr) VALUES (600, 'H1')",
        "INSERT INTO PozTrSprz (ID) VALUES (601)",
        "INSERT INTO PozTrSprz (ID) VALUES (602)",
        "INSERT INTO NaglTr (NaglTrID, loyaltyCardNr, KeltPunkty) VALUES (700, '123456', 77)",
        // Two batches of one fuel line bought in cubic metres; the second has
        // a purchase correction booked for this issue line.
        "INSERT INTO PozTrPozMag (ID, PozTrSprzID, PozMagID, Ilosc) VALUES (1, 600, 1, 25)",
        "INSERT INTO PozTrPozMag (ID, PozTrSprzID, PozMagID, Ilosc) VALUES (2, 600, 2, 15)",
        "INSERT INTO PozTrPozMag (ID, PozTrSprzID, PozMagID, Ilosc) VALUES (3, 602, 3, 10)",
        "INSERT INTO PozMag (ID, PozDokPrzychID) VALUES (1, 1)",
        "INSERT INTO PozMag (ID, PozDokPrzychID) VALUES (2, 2)",
        "INSERT INTO PozMag (ID, PozDokPrzychID) VALUES (3, 3)",
        "INSERT INTO PozDokPrzych (ID, JedZakID, Ilosc, IloscSprz, CenaJed, IloscPoKSprz, ZakupNetto) "
        "VALUES (1, 2, 1, 1000, 500000, 0, 0)",
        "INSERT INTO PozDokPrzych (ID, JedZakID, Ilosc, IloscSprz, CenaJed, IloscPoKSprz, ZakupNetto) "
        "VALUES (2, 2, 1, 1000, 480000, 0, 0)",
        "INSERT INTO PozDokPrzych (ID, JedZakID, Ilosc, IloscSprz, CenaJed, IloscPoKSprz, ZakupNetto) "
        "VALUES (3, 1, 1, 1, 450, 10, 44)",
        "INSERT INTO PozKorPrzych (ID, PozDokRozchID, PozDokPrzychID, ZakupNetto, IloscPrzedK) "
        "VALUES (1, 41, 2, 4700, 1)",
        // The issue and its correction.
        "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, KontrahNazwa, UlicaNumer, KodPoczt, "
        "Miejscowosc, NIP, IDAuto, NumerRej, TypTransakcji, KodKoszt, RodzKoszt, MPK, KontoID, LicznikKM, "
        "StanDokumentu, OdbiorcaDok, OddzialMagazynID) VALUES (40, 4, 'RW/1/2025', 45717.5, 1, 'Alfa Trans', "
        "'Polna 1', '00-001', 'Warszawa', '111', 20, 'WA 1001 ', 'R', 'K1', 'RK', 'M1', 30, 12345, 4097, "
        "'Jan Nowak', 1)",
        "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, DotyczyDokID, DodID, KontrahNazwa, UlicaNumer, "
        "KodPoczt, Miejscowosc, StanDokumentu, TypTransakcji) VALUES (45, 31, 'KRW/1/2025', 45721, 40, 46, "
        "'Alfa Trans', 'Polna 1', '00-001', 'Warszawa', 36, 'R')",
        "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahNazwa, StanDokumentu, TypTransakcji) "
        "VALUES (47, 4, 'RW/2/2025', 45717, 'Beta', 0, 'R')",
        // Lines: the third line number is inserted first, the line without a
        // sale is not printed.
        "INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
        "VATWartProc, VATSymbol, JedSprzedID, PozTransakcID) "
        "VALUES (39, 40, 700, 3, 2, 'Benzyna 95', 1000, 650, 6500, 800, '2', 1, 602)",
        "INSERT INTO PozDokRozch (ID, NaglDokRozchID, NaglTrID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
        "VATWartProc, VATSymbol, JedSprzedID, PozTransakcID) "
        "VALUES (41, 40, 700, 1, 1, 'Olej napędowy ekodiesel zimowy', 4000, 600, 24000, 2300, '1', 1, 600)",
        "INSERT INTO PozDokRozch (ID, NaglDokRozchID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
        "VATWartProc, VATSymbol, JedSprzedID, PozTransakcID) "
        "VALUES (42, 40, 2, 3, 'Żółć ęąśźń', 2, 2500, 5000, 2300, '1', 3, 601)",
        "INSERT INTO PozDokRozch (ID, NaglDokRozchID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota) "
        "VALUES (43, 40, 4, 3, 'Bez sprzedaży', 1, 100, 100)",
         }) {
      Exec(sql);
    }
  }
  // CurrentUserRights is global, so it is reset here to keep one test's rights from reaching the
  // next.
  void TearDown() override {
    PTWRWFinalization();
    CurrentUserRights = {};
    PrintFixture::TearDown();
  }

  // Printout 6 is the issue and 130 the correction; doc must be a document of the matching kind.
  RenderedPrintout RenderDoc(uint16_t id, int32_t doc, bool duplikat = false) {
    TDrukDokParams p;
    p.ID = doc;
    p.Duplikat = duplikat;
    return Render(id, &p);
  }
};

TEST_F(RWTest, IssuesAndCorrectionsAgainstGoldenFiles) {
  struct Case {
    const char* golden;
    uint16_t id;
    int32_t doc;
    bool duplikat;
    bool drukujDuplikat;
    bool logo;
  };
  // The duplicate flag is tried with its setting on and off: the second case has both, the third
  // only the flag, on a document without lines.
  const Case cases[] = {
      {"RW_partie.txt", 6, 40, false, false, false},
      {"RW_duplikat_logo.txt", 6, 40, true, true, true},
      {"RW_bez_pozycji.txt", 6, 47, true, false, false},
      {"RWKor.txt", 130, 45, false, false, false},
  };
  for (const Case& c : cases) {
    // Both settings are written for every case, so none inherits the values of the case before it.
    SetGlobalBool("Dokumenty", "DrukujDuplikat", c.drukujDuplikat);
    SetGlobalBool("Dokumenty", "DrukujLogo", c.logo);
    ExpectGolden(RenderDoc(c.id, c.doc, c.duplikat), std::filesystem::path(TARV_GOLDEN_DIR) / c.golden);
  }
}

TEST_F(RWTest, ACorrectedPriceAppliesToTheBatchAndIssueLineItIsBookedFor) {
  const auto golden = std::filesystem::path(TARV_GOLDEN_DIR) / "RW_partie.txt";
  // Booked for another issue line: the batch keeps its purchase price.
  Exec("INSERT INTO PozKorPrzych (ID, PozDokRozchID, PozDokPrzychID, ZakupNetto, IloscPrzedK) "
       "VALUES (2, 39, 1, 9000, 1)");
  // The same golden file must still match. Found by batch alone, the new row would price batch 1
  // at 9,00 a litre, and its 25 l would come to 225,00 instead of 125,00.
  ExpectGolden(RenderDoc(6, 40), golden);

  // Booked for this line: 10400 for 2 m3 is 5,20 a litre, 130,00 for 25 l.
  Exec("INSERT INTO PozKorPrzych (ID, PozDokRozchID, PozDokPrzychID, ZakupNetto, IloscPrzedK) "
       "VALUES (3, 41, 1, 10400, 2)");
  const RenderedPrintout out = RenderDoc(6, 40);
  ASSERT_EQ(out.result, 0);
  // Compares whole lines, so padding and column widths count too.
  const auto has = [&](const std::string& line) {
    return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
  };
  // The price column keeps the purchase price of 5000,00 per m3, while the value uses the
  // corrected one: 25 l at 5,20 is 130,00.
  EXPECT_TRUE(has("1 Olej         001 (H1) VAT 23 A | 25,00 l 6,00 150,00 | 0,025 m3 5000,00 130,0000"));
  // The other batch keeps its own correction: 15 l at 4,70 is 70,50, not the 72,00 that the
  // 4800,00 shown would give.
  EXPECT_TRUE(has("1 Olej         001 (H1) VAT 23 A | 15,00 l 6,00 90,00 | 0,015 m3 4800,00 70,5000"));
  // 40 + 2 + 10 units, sales of 240,00 + 50,00 + 65,00, and purchases of 130,00 + 70,50 + 44,00.
  // The line without a sale is in none of them.
  EXPECT_TRUE(has("Razem: 52,00 355,00 244,5000"));
}

TEST_F(RWTest, ACorrectionThroughTheGraphicThread) {
  // Document 45 has no lines of its own, so the amounts printed for it come from issue 40.
  const RenderedPrintout out = RenderDoc(130, 45);
  ASSERT_EQ(out.result, 0);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  // Words are joined by single spaces, so the checks below do not depend on the columns of the
  // page.
  std::string text;
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  EXPECT_NE(text.find("Dotyczy dokumentu RW RW/1/2025 z dnia 01.03.2025"), std::string::npos) << text;
  // Before, change and after, first for sales and then for purchases. The correction takes back
  // the whole issue, so both end at zero.
  EXPECT_NE(text.find("Razem: 355,0000 -355,0000 0,0000 | 239,5000 -239,5000 0,0000"), std::string::npos) << text;
}

TEST_F(RWTest, TitleOfAWarehouseTransfer) {
  // The printout number stays 6; the title has to follow from the document's own data.
  Exec("UPDATE NaglDokRozch SET TypDok = 18, TypTransakcji = 'IW' WHERE ID = 40");
  const RenderedPrintout out = RenderDoc(6, 40);
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines[0], "PRZESUNIĘCIE MIĘDZYMAGAZYNOWE MM- NR RW/1/2025");
}

TEST_F(RWTest, NoRecordOrIdentifierZeroIsRefusedAndAMissingHostModuleNamed) {
  TDrukDokParams p;
  // Built directly instead of through Render, so that each step can be called and checked by
  // itself.
  TRWTemplate report(6, &engine);
  EXPECT_FALSE(report.SetParams(nullptr));
  // A fresh record has identifier 0, which is refused just like a null pointer.
  EXPECT_FALSE(report.SetParams(&p));
  p.ID = 40;
  EXPECT_TRUE(report.SetParams(&p));
  // The host module goes away after the parameters were accepted, so the failure must come from
  // OpenData, and its message must name the module.
  DmMainODACFinalization();
  try {
    report.OpenData();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("dmMainODAC"), std::string::npos) << e.Message();
  }
  // Closing must also work after an opening that failed halfway.
  report.CloseData();
}

}  // namespace
}  // namespace tarv::test
