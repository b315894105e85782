// The small printouts of prize issues (127), tank probes (92), raw-material
// stock receipts (148) and fuel-withdrawal confirmations (the first two
// dynamic IDs), rendered from hand-written templates against golden files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RecTypes.h"
#include "station/printouts/PTKeltPktDokWydNagr.h"
#include "station/printouts/PTPZSur.h"
#include "station/printouts/PTPotwPobrPal.h"
#include "station/printouts/PTRapDostawaAutomat.h"
#include "station/printouts/ptStanySondy.h"
#include "tests/station/printouts/PrintoutTestValues.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Renders the small station printouts from seeded rows and checks them against golden files and
// single expected lines. The base fixture registers the printout units, loads their templates and
// adds a city, a user and a counterparty; derived fixtures run it first and then insert the rows
// for one kind of printout. A test hands Render a printout ID and a pointer to its parameters,
// then searches the returned lines by prefix or by whole text. Most settings live in globals, so
// TearDown has to undo what SetUp registered before the base fixture closes down.
class SmallPrintoutsTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    PTKeltPktDokWydNagrInitialization();
    ptStanySondyInitialization();
    PTPZSurInitialization();
    PTPotwPobrPalInitialization();
    PTRapDostawaAutomatInitialization();
    // Six templates serve five units, because the withdrawal confirmation has two layouts,
    // BOPtwPbr and BOPtwPbrF.
    for (const char* base : {"DokwydNagrody", "STANYSOND", "PZSur", "BOPtwPbr", "BOPtwPbrF", "DostPaliwaAutomat"})
      TemplatesFrom(kTemplates, base);
    SetGlobal("Dokumenty", "Miasto", "Płock");
    // The user row, CurrentUserDesc and the prize issues below all refer to ID 4, so a change of
    // the number has to reach all three places. The empty braces zero the fields that are not set
    // here.
    TRecUzytkownik u{};
    u.ID = 4;
    u.Imie.Set("Józef");
    u.Nazwisko.Set("Żak");
    PutRow(8, u);
    CurrentUserDesc.ID = 4;
    TRecKontrahent k{};
    k.ID = 3;
    k.Nazwa.Set("Hurtownia Łąka");
    k.NIP.Set("5250001234");
    k.Miejscowosc.Set("Łódź");
    k.KodPoczt.Set("90-001");
    k.UlicaNumer.Set("Kwiatowa 5");
    PutRow(1, k);
  }
  void TearDown() override {
    // CurrentUserDesc is a global and would carry user 4 into the next test.
    CurrentUserDesc = {};
    PTPotwPobrPalFinalization();
    PTPZSurFinalization();
    PrintFixture::TearDown();
  }

  // Returns the first line that begins with the given text. A miss gives a readable placeholder
  // instead of an empty string, so a failed comparison shows which line was sought, and a test can
  // also compare with the placeholder to prove that a line is absent.
  static std::string Line(const RenderedPrintout& out, const std::string& start) {
    for (const std::string& l : out.lines)
      if (l.rfind(start, 0) == 0) return l;
    return "(no line " + start + ")";
  }
  // Compares whole lines, so extra text before or after the wanted words counts as a miss, unlike
  // the prefix search in Line.
  static bool Has(const RenderedPrintout& out, const std::string& line) {
    for (const std::string& l : out.lines)
      if (l == line) return true;
    return false;
  }
};

// ------------------------------------------------------------ prize issues

TEST_F(SmallPrintoutsTest, PrizeIssueDocument) {
  // One statement serves two documents that differ in ID, number, state and date. State 0 gives
  // the valid printout and state 5 the cancelled one. Counterparty 3 and user 4 are the rows of
  // the base fixture, and 2 pieces at 35 points give the 70 points expected below.
  const char* doc =
      "insert into KeltPktWydanie (KELTPKTWYDANIEID, NRDOK, STANDOKWYD, DATAWYD, KONTRAHID, NRKARTY, UZYTKOWNIKID, "
      "NAGRODAID, NAZWANAGRODY, ODBIORCADOK, ILOSC, PUNKTY) values (:ID, :NR, :S, :D, 3, '0042', 4, 1, 'Kubek', "
      "'Jan Ćwik', 2, 35)";
  Exec(doc, {{"ID", I(7)}, {"NR", T("12/0000/25")}, {"S", I(0)}, {"D", R(EncodeDateTime(2025, 2, 27, 10, 0, 0, 0))}});
  Exec(doc, {{"ID", I(8)}, {"NR", T("13/0000/25")}, {"S", I(5)}, {"D", R(EncodeDateTime(2025, 2, 28, 10, 0, 0, 0))}});

  int32_t id = 7;
  const RenderedPrintout valid = Render(kPrintDokwydNagrody, &id);
  ASSERT_EQ(valid.result, 0);
  ExpectGolden(valid, kTemplates / "DokwydNagrody127.golden");
  EXPECT_EQ(Line(valid, "Nagroda:"), "Nagroda: Kubek x 2 po 35 pkt = 70 pkt");
  EXPECT_FALSE(Has(valid, "*** ANULOWANY ***"));
  // The text must stay out of both printouts, whatever the document state, while the closing line
  // shows that rendering went on to the end of the template.
  EXPECT_FALSE(Has(valid, "nigdy"));
  EXPECT_TRUE(Has(valid, "koniec"));

  id = 8;
  const RenderedPrintout cancelled = Render(kPrintDokwydNagrody, &id);
  ASSERT_EQ(cancelled.result, 0);
  EXPECT_TRUE(Has(cancelled, "*** ANULOWANY ***"));
  EXPECT_FALSE(Has(cancelled, "nigdy"));
  EXPECT_EQ(Line(cancelled, "Data:"), "Data: 2025-02-28");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// -------------------------------------------------------------- tank probes

class TankProbesTest : public SmallPrintoutsTest {
 protected:
  // Three tanks share two products: tanks 1 and 3 hold product 11 and tank 2 holds product 12. Two
  // tanks with one product are needed to show that the product list adds volumes up instead of
  // repeating the tank list.
  void SetUp() override {
    SmallPrintoutsTest::SetUp();
    Exec("insert into Magazyny (ID, Nazwa, Nr, Symbol) values (1, 'Zbiornik ON', 1, 'Z1')");
    Exec("insert into Magazyny (ID, Nazwa, Nr, Symbol) values (2, 'Zbiornik Pb', 2, 'Z2')");
    Exec("insert into Magazyny (ID, Nazwa, Nr, Symbol) values (3, 'Zbiornik ON 2', 3, 'Z3')");
    Exec("insert into PozTow (ID, Nazwa, NazwaSkr, TypPozTow) values (11, 'Olej napędowy', 'ON', 1)");
    Exec("insert into PozTow (ID, Nazwa, NazwaSkr, TypPozTow) values (12, 'Benzyna 95', 'Pb95', 1)");
    for (int z : {1, 2, 3}) {
      Exec("insert into Zbiornik (ID, Nazwa, PozTowID) values (:Z, :N, :P)",
           {{"Z", I(z)}, {"N", T("Z" + std::to_string(z))}, {"P", I(z == 2 ? 12 : 11)}});
    }
    const char* reading =
        "insert into SONDAINVENTORY (ID, MagID, ZbID, Data, Temperature, Height, Water, Volume, TCVolume, WaterVol, "
        "Ullage) values (0, :Z, :Z, :D, :T, :H, :W, :V, :TC, :WV, :U)";
    const OraValue at = R(EncodeDateTime(2025, 3, 1, 8, 45, 0, 0));
    // Readings are stored as whole hundredths: 1250 prints as 12,50, height 123456 as 1 234,56 and
    // volume 1500000 as 15 000,00. Bind values in the wrong scale would shift every figure by two
    // places.
    Exec(reading, {{"Z", I(1)}, {"D", at}, {"T", I(1250)}, {"H", I(123456)}, {"W", I(120)}, {"V", I(1500000)},
                   {"TC", I(1490050)}, {"WV", I(1000)}, {"U", I(500000)}});
    Exec(reading, {{"Z", I(2)}, {"D", at}, {"T", I(-150)}, {"H", I(80000)}, {"W", I(0)}, {"V", I(800000)},
                   {"TC", I(801000)}, {"WV", I(0)}, {"U", I(1200000)}});
    Exec(reading, {{"Z", I(3)}, {"D", at}, {"T", I(1300)}, {"H", I(50000)}, {"W", I(10)}, {"V", I(250050)},
                   {"TC", I(249000)}, {"WV", I(100)}, {"U", I(750000)}});
  }
};

TEST_F(TankProbesTest, ReadingsPerTankAndPerProduct) {
  const RenderedPrintout out = Render(kPrintStanySond, nullptr);
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "StanySond92.golden");
  EXPECT_EQ(Line(out, "Odczyt:"), "Odczyt: 2025.03.01 08:45");
  EXPECT_EQ(Line(out, "Zbiornik ON 1"),
            "Zbiornik ON 1 Z1 Olej napędowy T=12,50 H=1 234,56 W=1,20 V=15 000,00 V15=14 900,50 WV=10,00 "
            "U=5 000,00");
  // The product total adds the plain volumes of tanks 1 and 3: 1500000 + 250050 = 1750050, printed
  // as 17 500,50. The temperature-corrected volumes would give 17 390,50 instead, so this line
  // tells the two columns apart.
  EXPECT_EQ(Line(out, "Olej"), "Olej napędowy 17 500,50");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(TankProbesTest, ShortProductNamesInBothLists) {
  // The setting replaces the full product name with NazwaSkr in the tank lines and in the product
  // totals alike. The test checks both, and tank 2 also covers a temperature below zero, where
  // -150 prints as -1,50.
  SetGlobalBool("Raporty", "RaportSondNazwaSkroconaPaliwa", true);
  const RenderedPrintout out = Render(kPrintStanySond, nullptr);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Zbiornik Pb"), "Zbiornik Pb 2 Z2 Pb95 T=-1,50 H=800,00 W=0,00 V=8 000,00 V15=8 010,00 "
                                       "WV=0,00 U=12 000,00");
  EXPECT_TRUE(Has(out, "ON 17 500,50"));
  EXPECT_TRUE(Has(out, "Pb95 8 000,00"));
}

TEST_F(TankProbesTest, NoReadingPrintsABlankTime) {
  // Only the readings go; the tanks and products from SetUp stay. The printout must still succeed
  // and keep its label, and the comparison includes the trailing blanks.
  Exec("delete from SONDAINVENTORY");
  const RenderedPrintout out = Render(kPrintStanySond, nullptr);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Odczyt:"), "Odczyt:    ");
}

// ------------------------------------------------- raw-material receipts

class StockReceiptTest : public SmallPrintoutsTest {
 protected:
  void SetUp() override {
    SmallPrintoutsTest::SetUp();
    // Counterparty 3 is also put in by the base fixture through PutRow. Both carry the same
    // values, so keep them equal when one changes.
    Exec("insert into Kontrahent (ID, Nazwa, NIP, KodPoczt, Miejscowosc, UlicaNumer) values (3, 'Hurtownia Łąka', "
         "'5250001234', '90-001', 'Łódź', 'Kwiatowa 5')");
    Exec("insert into Jm (ID, NazwaSkr) values (1, 'kg')");
    Exec("insert into Jm (ID, NazwaSkr) values (2, 'szt')");
    Exec("insert into VAT (ID, VATSymbol, VATProcent) values (1, 1, 23)");
    Exec("insert into VAT (ID, VATSymbol, VATProcent) values (2, 4, 5)");
    Exec("insert into PozTow (ID, Nazwa, IndTow, TypPozTow) values (21, 'Mąka', 'M-01', 2)");
    Exec("insert into PozTow (ID, Nazwa, IndTow, TypPozTow) values (22, 'Cukier', 'C-02', 2)");
    const char* header =
        "insert into NaglDokPrzychS (ID, DataWyst, NrDok, TypDok, KontrahentID) values (:ID, :D, :NR, :T, 3)";
    // The document type picks the wording beside the date: 63 prints as a transfer between stores
    // and 44 as a delivery of raw materials.
    Exec(header, {{"ID", I(5)}, {"D", R(EncodeDate(2025, 2, 26))}, {"NR", T("PZ 5/2025")}, {"T", I(63)}});
    Exec(header, {{"ID", I(6)}, {"D", R(EncodeDate(2025, 2, 27))}, {"NR", T("PZ 6/2025")}, {"T", I(44)}});
    // The note lives in the extra header, beside the purchase invoice.
    Exec("insert into DodNaglDokPrzychS (NaglDokPrzychSID, NrFV, DataWystDokZak, Uwagi) "
         "values (5, 'FV 77/02', :D, 'Dostawa poranna')",
         {{"D", R(EncodeDate(2025, 2, 25))}});
    // A remark made only of blanks counts as no remark, which ReceiptWithoutLines proves by
    // finding no such line on receipt 6.
    Exec("insert into DodNaglDokPrzychS (NaglDokPrzychSID, Uwagi) values (6, '  ')");
    // Prices, values and VAT in złoty, as stored; a price to four decimals.
    const char* line =
        "insert into PozDokPrzychS (ID, NaglDokPrzychSID, PozTowID, JmZakID, JmSprzID, VATID, Ilosc, IloscSprz, "
        "CenaZak, WartZak, VATZak) values (:ID, 5, :P, 1, 2, :V, :I, :IS, :C, :W, :VZ)";
    // The quantity bought is in unit 1 (kg) and the quantity for sale in unit 2 (szt), so each
    // line carries two independent amounts. All three lines belong to receipt 5; receipt 6 gets
    // none.
    Exec(line, {{"ID", I(1)}, {"P", I(21)}, {"V", I(1)}, {"I", R(12.5)}, {"IS", R(25)}, {"C", R(3.33)},
                {"W", R(41.63)}, {"VZ", R(9.57)}});
    Exec(line, {{"ID", I(2)}, {"P", I(22)}, {"V", I(2)}, {"I", R(1.125)}, {"IS", R(1)}, {"C", R(4.2045)},
                {"W", R(4.7301)}, {"VZ", R(0.24)}});
    Exec(line, {{"ID", I(3)}, {"P", I(21)}, {"V", I(1)}, {"I", R(0.375)}, {"IS", R(1)}, {"C", R(3.33)},
                {"W", R(1.25)}, {"VZ", R(0.29)}});
  }
};

TEST_F(StockReceiptTest, ReceiptWithLinesAndRates) {
  int32_t id = 5;
  const RenderedPrintout out = Render(kPrintPZSur, &id);
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "PZSur148.golden");
  EXPECT_EQ(Line(out, "Data:"), "Data: 2025.02.26 Przesunięcie międzymagazynowe surowców - przychód");
  EXPECT_EQ(Line(out, "Uwagi:"), "Uwagi: Dostawa poranna");
  // Name, address and tax number arrive as one output line with @ between the parts.
  EXPECT_EQ(out.lines.at(0), "Hurtownia Łąka@ul. Kwiatowa 5, 90-001 Łódź@NIP 5250001234");
  EXPECT_EQ(Line(out, "2. "), "2. Cukier C-02 1,1250 kg 4,2045 | 1,0000 szt | 4,7301 0,24 4,97 | 13,6250 26,0000");
  // Values keep four decimals: 41,63 + 4,7301 + 1,25 = 47,6101. VAT is 9,57 + 0,24 + 0,29 = 10,10,
  // and their sum 57,7101 is rounded to 57,71 only in print.
  EXPECT_EQ(Line(out, "Razem:"), "Razem: 47,6101 10,10 57,71");
  // The running sums of the last line hold every line.
  EXPECT_EQ(Line(out, "3. "), "3. Mąka M-01 0,3750 kg 3,3300 | 1,0000 szt | 1,2500 0,29 1,54 | 14,0000 27,0000");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(StockReceiptTest, ReceiptWithoutLines) {
  int32_t id = 6;
  const RenderedPrintout out = Render(kPrintPZSur, &id);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Data:"), "Data: 2025.02.27 Dostawa surowców");
  EXPECT_EQ(Line(out, "Uwagi:"), "(no line Uwagi:)");
  // With no lines to add, the totals must print as zeros in their usual formats and not as blanks.
  EXPECT_EQ(Line(out, "Razem:"), "Razem: 0,0000 0,00 0,00");
}

TEST_F(StockReceiptTest, RefusesAReceiptIDOfZeroOrBelow) {
  // SetParams turns down zero, negative numbers and a null pointer by returning false, not by
  // raising an error. Each call gets a fresh report, so no earlier state can influence the answer.
  for (int32_t id : {0, -1}) {
    TPZSurTemplate report(kPrintPZSur, nullptr);
    EXPECT_FALSE(report.SetParams(&id)) << id;
  }
  TPZSurTemplate report(kPrintPZSur, nullptr);
  EXPECT_FALSE(report.SetParams(nullptr));
}

TEST_F(StockReceiptTest, ThroughTheGraphicPrintThread) {
  int32_t id = 5;
  const RenderedPrintout out = Render(kPrintPZSur, &id);
  ASSERT_EQ(out.result, 0);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  // The PDF is read back word by word, so the words are joined with blanks; otherwise a text such
  // as "PZ 5/2025", which spans two words, could not be found.
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  EXPECT_NE(text.find("PZ 5/2025"), std::string::npos) << text;
  EXPECT_NE(text.find("57,71"), std::string::npos) << text;
}

// ------------------------------------------------- automatic deliveries

class DeliveryReportTest : public SmallPrintoutsTest {
 protected:
  // Both queries of the data module are pointed at the test session, and their SQL is replaced
  // with fixed rows from DUAL. The SQL has to be set before the parameters, because :OD, :DO, :S
  // and :E appear only in these texts.
  void SetUp() override {
    SmallPrintoutsTest::SetUp();
    dm = CreateOwnerless<TdmRapDostawaAutomat>();
    dm->oqRapDostawy->Session = session.get();
    dm->oqDostZsond->Session = session.get();
    const std::string tank =
        "SELECT :OD DATAOD, :DO DATADO, '%s' ZB_NAZWA, %s TEMPERATURA_OD, 14.2 TEMPERATURA_DO, 10000 TCVOLUME_OD, "
        "15500.5 TCVOLUME_DO, 1200.25 WYDANEPALIWO15ST, 6700.75 DOSTAWACALOKOWITA15STWJSPRZ, 10100 VOLUME_OD, "
        "15650 VOLUME_DO, 1210 WYDANEPALIWO, 6760 DOSTAWACALKOWITAWJSPRZ FROM DUAL";
    dm->oqRapDostawy->SQL = Fill(tank, "Zbiornik 1", "12.5") + " UNION ALL " + Fill(tank, "Zbiornik 2", "-0.5");
    dm->oqRapDostawy->ParamByName("OD")->SetAsDateTime(EncodeDateTime(2025, 3, 1, 6, 0, 0, 0));
    dm->oqRapDostawy->ParamByName("DO")->SetAsDateTime(EncodeDateTime(2025, 3, 1, 14, 30, 0, 0));
    dm->oqDostZsond->SQL =
        "SELECT 'Sonda 1' NAZWA, 10000 STARTTCVOLUME, 16700.75 ENDTCVOLUME, 6700.75 DOSTWGSONDY15ST, "
        "10100 STARTVOLUME, 16860 ENDVOLUME, 6760 DOSTWGSONDY, :S STARTDATA, :E ENDDATA, 12.5 STARTTEMP, "
        "14.25 ENDTEMP FROM DUAL";
    dm->oqDostZsond->ParamByName("S")->SetAsDateTime(EncodeDateTime(2025, 3, 1, 9, 15, 0, 0));
    dm->oqDostZsond->ParamByName("E")->SetAsDateTime(EncodeDateTime(2025, 3, 1, 9, 55, 0, 0));
  }
  // Each replace takes the first %s still left, so the name must come before the temperature and
  // must not contain %s itself. In the template the name stands inside quotes and the temperature
  // does not, which makes it a number. With fewer than two marks, replace throws
  // std::out_of_range.
  static std::string Fill(std::string sql, const std::string& name, const std::string& temp) {
    sql.replace(sql.find("%s"), 2, name);
    sql.replace(sql.find("%s"), 2, temp);
    return sql;
  }
  // The fixture owns the module and lends it to the report as a raw pointer, so it outlives each
  // Render call.
  ComponentPtr<TdmRapDostawaAutomat> dm;
};

TEST_F(DeliveryReportTest, TanksAndProbeDeliveries) {
  const RenderedPrintout out = Render(kPrintDostPaliwaAutomat, dm.get());
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "DostPaliwaAutomat131.golden");
  EXPECT_EQ(Line(out, "Okres:"), "Okres: 2025.03.01 06:00 - 2025.03.01 14:30");
  EXPECT_EQ(Line(out, "Zbiornik 2"),
            "Zbiornik 2 T: -0,50/14,20 V15: 10 000,00 -> 15 500,50 wyd15 1 200,25 dost15 6 700,75 | V: 10 100,00 -> "
            "15 650,00 wyd 1 210,00 dost 6 760,00");
  EXPECT_EQ(Line(out, "Sonda 1"),
            "Sonda 1 2025.03.01 09:15 - 2025.03.01 09:55 V15: 10 000,00 -> 16 700,75 = 6 700,75 V: 10 100,00 -> "
            "16 860,00 = 6 760,00 T: 12,50/14,25");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DeliveryReportTest, NoProbeDeliveriesAndMissingColumns) {
  // The condition is false for every row, so this query opens normally but returns nothing.
  dm->oqDostZsond->SQL = "SELECT 'x' NAZWA FROM DUAL WHERE 1 = 0";
  // A column the caller's query lacks prints nothing, and nothing is reported.
  dm->oqRapDostawy->SQL = "SELECT 'Zbiornik 9' ZB_NAZWA FROM DUAL";
  const RenderedPrintout out = Render(kPrintDostPaliwaAutomat, dm.get());
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Zbiornik 9"), "Zbiornik 9 T: / V15:  ->  wyd15  dost15  | V:  ->  wyd  dost ");
  EXPECT_EQ(Line(out, "Sondy:"), "Sondy:");
  EXPECT_EQ(out.lines.at(out.lines.size() - 1), "koniec");
  // The section heading directly before the closing line proves that no probe line was printed
  // between them.
  EXPECT_EQ(out.lines.at(out.lines.size() - 2), "Sondy:");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  TDostPaliwaAutomatTemplate report(kPrintDostPaliwaAutomat, nullptr);
  EXPECT_FALSE(report.SetParams(nullptr));
}

// ----------------------------------------------- withdrawal confirmations

class WithdrawalTest : public SmallPrintoutsTest {
 protected:
  // Every ID in the parameters points to a row inserted here, except counterparty 3, which comes
  // from the base fixture. Quantity, number, texts and times travel in the parameters themselves
  // and need no row.
  void SetUp() override {
    SmallPrintoutsTest::SetUp();
    Exec("insert into Auto (ID, NrRej, NrInw) values (31, 'WPL 12345', 'INW-7')");
    Exec("insert into BOKierowca (ID, Nazwisko, Imie, NrEwid) values (41, 'Żółw', 'Ewa', 'K-9')");
    Exec("insert into PozTow (ID, Nazwa, TypPozTow, CenaSprzedazy) values (51, 'ON Arktyczny', 1, 659)");
    Exec("insert into NaglDokRozch (ID, TypDok, NrDok, Data) values (61, 12, 'WZ 3/2025', :D)",
         {{"D", R(EncodeDate(2025, 3, 1))}});
    p.KontrahID = 3;
    p.KierowcaID = 41;
    p.AutoID = 31;
    p.PozTowID = 51;
    p.Ilosc = Currency::FromDouble(45.5);
    p.Numer = 17;
    p.Tekst1 = "zmiana I";
    p.Tekst2 = "licznik 1200";
    p.Data1 = EncodeDateTime(2025, 3, 1, 7, 5, 0, 0);
    p.Data2 = EncodeDateTime(2025, 3, 1, 7, 20, 0, 0);
    p.DokID = 61;
    p.Tekst3 = "uwaga 3";
    p.Tekst4 = "uwaga 4";
  }
  TPotwPobrPalParams p;
};

TEST_F(WithdrawalTest, BothLayouts) {
  const RenderedPrintout first = Render(PotwPobrPalID(), &p);
  ASSERT_EQ(first.result, 0);
  ExpectGolden(first, kTemplates / "PotwPobrPal.golden");
  // The price is stored in hundredths, so 659 prints as 6,59. The value is 45,5 x 6,59 = 299,845,
  // rounded up to 299,85.
  EXPECT_EQ(Line(first, "Towar:"), "Towar: ON Arktyczny ilosc 45,50 cena 6,59 wartosc 299,85");
  EXPECT_EQ(Line(first, "Kierowca:"), "Kierowca: Żółw Ewa (K-9) zmiana I");
  const RenderedPrintout second = Render(PotwPobrPalFID(), &p);
  ASSERT_EQ(second.result, 0);
  ExpectGolden(second, kTemplates / "PotwPobrPalF.golden");
  EXPECT_EQ(Line(second, "POTWIERDZENIE"), "POTWIERDZENIE (F) WZ 3/2025");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(WithdrawalTest, ZeroNumberAndNoCounterparty) {
  // Number 0 prints as a plain 0 and is not left blank, whereas counterparty 0 leaves the name
  // empty behind its label.
  p.Numer = 0;
  p.KontrahID = 0;
  const RenderedPrintout out = Render(PotwPobrPalID(), &p);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Nr:"), "Nr: 0 Dok: WZ 3/2025");
  EXPECT_EQ(Line(out, "Dostawca:"), "Dostawca: ");
}

// IDs without a row must not stop the printout. The vehicle and product names come out empty and
// the price is 0, so the value is 0 too, while the quantity and Tekst2 still print because they
// come from the parameters.
TEST_F(WithdrawalTest, MissingRowsPrintEmptyValues) {
  p.AutoID = 99;
  p.PozTowID = 99;
  const RenderedPrintout out = Render(PotwPobrPalID(), &p);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Line(out, "Auto:"), "Auto:  () licznik 1200");
  EXPECT_EQ(Line(out, "Towar:"), "Towar:  ilosc 45,50 cena 0,00 wartosc 0,00");
}

}  // namespace
}  // namespace tarv::test
