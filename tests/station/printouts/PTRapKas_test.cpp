/*
 * Tests the till report in its three printouts: a stored report (kPrintRapKas) and the state of a
 * till since its last report (kPrintRapKasTmp and kPrintRapKasStan). One data set serves the
 * rendering tests; it mixes rows that belong to report 10 with rows that differ in one respect,
 * such as till, time or state. Output is compared with golden files, and chosen sums are checked
 * on their own so that a wrong total shows without reading the whole page. Texts and the current
 * user are globals, set before each test.
 */
#include "station/printouts/PTRapKas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RecTypes.h"
#include "station/print/PrintTempList.h"
#include "tests/station/printouts/PrintoutTestValues.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// A time of 2025-03-01, or of the day before with day 0.
OraValue At(int h, int m, int day = 1) {
  // Day 0 is turned into 28 February by hand, because EncodeDateTime needs a real calendar day.
  // At(22, 0, 0) is thus 22:00 on the evening before the reports' main day.
  return OraValue::Real(day == 0 ? EncodeDateTime(2025, 2, 28, h, m, 0, 0) : EncodeDateTime(2025, 3, day, h, m, 0, 0));
}

class RapKasTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    PTRapKasInitialization();
    TxtOpozniona = "OPÓŹNIONA";
    for (const char* base : {"RapKasowy", "RapKasowyTmp", "RapKasowyStan"}) TemplatesFrom(kTemplates, base);
    // The logged-in user differs from user 4, who owns the stored reports, so a printout that
    // mixes up the two shows the wrong name.
    CurrentUserDesc.Imie = "Anna";
    CurrentUserDesc.Nazwisko = "Nowak";
    SetGlobal("Dokumenty", "Miasto", "Płock");
    TRecUzytkownik u{};
    u.ID = 4;
    u.Imie.Set("Józef");
    u.Nazwisko.Set("Żak");
    PutRow(8, u);
    Data();
  }
  void TearDown() override {
    // CurrentUserDesc is global and outlives the fixture, so Anna Nowak would otherwise still be
    // logged in for later tests.
    CurrentUserDesc = {};
    PTRapKasFinalization();
    PrintFixture::TearDown();
  }

  // Report 10 covers till 1 from 06:00 to 14:00 on 1 March, and most rows below are placed around
  // that window. Units differ by table: cash documents and sale lines hold whole grosze (12345 is
  // 123,45), while payments and transfers hold złoty as real numbers.
  void Data() {
    Exec("insert into Kasa (ID, Nazwa) values (1, 'Kasa 1')");
    Exec("insert into Kasa (ID, Nazwa) values (2, 'Kasa 2')");
    Exec("insert into Waluta (WalutaID, Skrot) values (0, 'PLN')");
    Exec("insert into Waluta (WalutaID, Skrot) values (1, 'EUR')");
    Exec("insert into Waluta (WalutaID, Skrot) values (2, 'USD')");
    // Reports: 9 before 10 at till 1; one of till 2 ends when 10 starts.
    const char* report =
        "insert into NaglRapKas (NaglRapKasID, KasaID, UzytkownikID, DataOd, DataDo, NrDok, Gotowka) "
        "values (:ID, :K, 4, :O, :D, :N, :G)";
    Exec(report, {{"ID", I(9)}, {"K", I(1)}, {"O", At(22, 0, 0)}, {"D", At(6, 0)}, {"N", T("RK 4/2025")}, {"G", R(1000)}});
    Exec(report, {{"ID", I(10)}, {"K", I(1)}, {"O", At(6, 0)}, {"D", At(14, 0)}, {"N", T("RK 5/2025")}, {"G", R(1500)}});
    // Ends at 06:00 just as report 9 does, but at till 2. A search for the previous report by time
    // alone could pick it up, and its 777 or its 999 of currency would then stand out in the
    // result.
    Exec(report, {{"ID", I(11)}, {"K", I(2)}, {"O", At(22, 0, 0)}, {"D", At(6, 0)}, {"N", T("RK 1/2025")}, {"G", R(777)}});
    const char* counted = "insert into PozRapKasWal (ID, NaglRapKasID, WalutaID, Ilosc, Kurs) values (0, :R, :W, :I, :K)";
    Exec(counted, {{"R", I(9)}, {"W", I(1)}, {"I", R(100)}, {"K", R(4.30)}});
    Exec(counted, {{"R", I(10)}, {"W", I(1)}, {"I", R(50)}, {"K", R(4.32)}});
    Exec(counted, {{"R", I(10)}, {"W", I(2)}, {"I", R(20)}, {"K", R(4.00)}});
    Exec(counted, {{"R", I(11)}, {"W", I(2)}, {"I", R(999)}, {"K", R(4.00)}});

    // Cash documents: ID, type, number, time, till, counterparty, NIP, total (grosze), state, kind.
    const char* kasa =
        "insert into NaglDokKasa (ID, TypDok, NrDok, Data, KasaID, KontrahNazwa, NIP, KwotaRazem, StanDok, "
        "RodzajTransakcji) values (:ID, :T, :N, :D, :K, :KN, :NIP, :KW, :S, :R)";
    struct Doc {
      int id, typ;
      const char* nr;
      OraValue at;
      int kasa;
      const char* kontrah;
      const char* nip;
      int64_t grosze;
      int stan;
      const char* rodzaj;
    };
    // Report 10 should total documents 1 and 2 as cash paid in: 123,45 + 2500,00 = 2623,45.
    // Document 3 has kind Z and 5 has kind C, which have totals of their own. The last three are
    // left out for their state, their till and their time, 15:00 being after the report's end.
    // Numbers repeat across types and tills, so NrDok alone doesn't identify a document.
    const Doc docs[] = {
        {1, 9, "1/03", At(7, 0), 1, "Jan Kowalski", "111", 12345, 0, ""},
        {2, 9, "2/03", At(8, 0), 1, "Firma Łódź", "222", 250000, 0, ""},
        {3, 9, "3/03", At(9, 0), 1, "Karta", "", 10000, 0, "Z"},
        {4, 8, "1/03", At(10, 0), 1, "Bank", "", 50000, 0, ""},
        {5, 8, "2/03", At(11, 0), 1, "Cashback", "", 2000, 0, "C"},
        {6, 9, "4/03", At(11, 30), 1, "Anulowany", "", 99900, 1, ""},
        {7, 9, "1/03", At(8, 0), 2, "Inna kasa", "", 88800, 0, ""},
        {8, 9, "5/03", At(15, 0), 1, "Po raporcie", "", 4400, 0, ""},
    };
    for (const Doc& d : docs) {
      Exec(kasa, {{"ID", I(d.id)}, {"T", I(d.typ)}, {"N", T(d.nr)}, {"D", d.at}, {"K", I(d.kasa)},
                  {"KN", T(d.kontrah)}, {"NIP", T(d.nip)}, {"KW", I(d.grosze)}, {"S", I(d.stan)}, {"R", T(d.rodzaj)}});
    }
    const char* line = "insert into PozDokKasa (ID, NaglDokID, Nazwa, Kwota) values (0, :D, :N, :K)";
    Exec(line, {{"D", I(1)}, {"N", T("Wpłata")}, {"K", I(12345)}});
    // Document 2 has two lines, 2000,00 and 500,00, that add up to its total. Adding the document
    // total once per line would count 2500,00 twice.
    Exec(line, {{"D", I(2)}, {"N", T("Zaliczka")}, {"K", I(200000)}});
    Exec(line, {{"D", I(2)}, {"N", T("Dopłata")}, {"K", I(50000)}});
    Exec(line, {{"D", I(3)}, {"N", T("Wpłata kartą")}, {"K", I(10000)}});
    Exec(line, {{"D", I(4)}, {"N", T("Odprowadzenie")}, {"K", I(50000)}});
    Exec(line, {{"D", I(5)}, {"N", T("Cashback")}, {"K", I(2000)}});
    Exec(line, {{"D", I(6)}, {"N", T("Anulowany")}, {"K", I(99900)}});
    Exec(line, {{"D", I(7)}, {"N", T("Inna kasa")}, {"K", I(88800)}});
    Exec(line, {{"D", I(8)}, {"N", T("Po raporcie")}, {"K", I(4400)}});

    Exec("insert into FormPlat (ID, Typ, Nazwa) values (1, 1, 'Gotówka')");
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (2, 2, 'Karta')");
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (3, 3, 'Przelew')");
    Exec("insert into Kontrahent (ID, Nazwa, NIP, Logo) values (7, 'Transport Łódź', '725-000', 'TRANS')");
    const char* pay =
        "insert into FPLPlatnosc (TypDok, NrTransakcji, NrDok, Data, KasaID, KontrahID, DotyczyTypDok, "
        "StanDokumentu, FormaPLID, Kwota, TerminPL) values (:T, :TR, :N, :D, :K, :KH, :DT, :S, :F, :KW, :TP)";
    struct Pay {
      int typ, tr;
      const char* nr;
      OraValue at;
      int kasa, kontrah, dotyczy, stan, form;
      double kwota;
      int term;
    };
    // Cash and non-cash forms are mixed, with P4 as a negative amount. The two non-cash rows, P3
    // with 100,00 by card and FV 1/2025 with 300,00 by transfer, give the 400,00 expected as
    // "bezgotowkowo". Rows that must not count have striking amounts such as 888,00 or 555,00, so
    // a wrongly included one is easy to trace from the difference in a sum.
    const Pay pays[] = {
        {12, 1, "P1", At(7, 10), 1, 0, 0, 0, 1, 45.50, 0},
        {12, 2, "P2", At(7, 20), 1, 0, 0, 0, 1, 20.00, 0},
        {12, 3, "P3", At(12, 0), 1, 0, 0, 0, 2, 100.00, 0},
        {31, 4, "P4", At(12, 30), 1, 0, 0, 0, 1, -5.00, 0},
        {1, 0, "FV 1/2025", At(8, 30), 1, 7, 0, 0, 3, 300.00, 14},
        {1, 0, "FV 2/2025", At(9, 30), 1, 7, 0, 0, 1, 60.00, 0},
        {1, 0, "FV 3/2025", At(9, 40), 1, 7, 3, 16777216, 1, 999.00, 0},  // the note was paid in cash
        {3, 0, "WZ 1/2025", At(9, 50), 1, 7, 0, 16777216, 1, 40.00, 0},
        {3, 0, "WZ 2/2025", At(9, 55), 1, 7, 0, 0, 1, 888.00, 0},      // a credit note: its invoice pays
        {1, 0, "FV 4/2025", At(10, 5), 1, 7, 12, 0, 1, 777.00, 0},     // issued for a receipt
        {1, 0, "", At(10, 10), 1, 7, 0, 0, 1, 666.00, 0},              // not numbered yet
        {12, 9, "P9", At(10, 15), 2, 0, 0, 0, 1, 555.00, 0},           // another till
    };
    for (const Pay& p : pays) {
      // A counterparty of 0 is written as NULL, so receipts have no counterparty at all instead of
      // a reference to a row 0.
      Exec(pay, {{"T", I(p.typ)}, {"TR", I(p.tr)}, {"N", T(p.nr)}, {"D", p.at}, {"K", I(p.kasa)},
                 {"KH", p.kontrah ? I(p.kontrah) : OraValue::Null()}, {"DT", I(p.dotyczy)}, {"S", I(p.stan)},
                 {"F", I(p.form)}, {"KW", R(p.kwota)}, {"TP", I(p.term)}});
    }

    const char* mk = "insert into PrzesMK (ID, Data, NrDok, Kwota, KasaIDOD, KasaIDDO) values (0, :D, :N, :K, :Z, :DO)";
    // Seen from till 1, MK 1 goes out and MK 2 comes in. MK 3 runs from till 2 to till 3 inside
    // the same hours and belongs in neither list.
    Exec(mk, {{"D", At(10, 30)}, {"N", T("MK 1")}, {"K", R(1500)}, {"Z", I(1)}, {"DO", I(2)}});
    Exec(mk, {{"D", At(11, 30)}, {"N", T("MK 2")}, {"K", R(200.5)}, {"Z", I(2)}, {"DO", I(1)}});
    Exec(mk, {{"D", At(11, 40)}, {"N", T("MK 3")}, {"K", R(300)}, {"Z", I(2)}, {"DO", I(3)}});

    const char* buy =
        "insert into WalutaPrzych (WalutaPrzychID, KasaID, WalutaID, Data, Ilosc, Kurs, Zostalo) values (0, 1, :W, :D, :I, :K, :Z)";
    // Two EUR purchases at different rates test that lots are kept apart. The first has 70 of its
    // 100 left, which matches the 30 sold at 12:00 below.
    Exec(buy, {{"W", I(1)}, {"D", At(8, 0)}, {"I", R(100)}, {"K", R(4.30)}, {"Z", R(70)}});
    Exec(buy, {{"W", I(1)}, {"D", At(9, 0)}, {"I", R(50)}, {"K", R(4.31)}, {"Z", R(50)}});
    Exec(buy, {{"W", I(2)}, {"D", At(9, 10)}, {"I", R(10)}, {"K", R(4.00)}, {"Z", R(10)}});
    Exec("insert into WalutaRozch (WalutaRozchID, KasaID, WalutaID, Data, Ilosc, Kurs) values (0, 1, 1, :D, 30, 4.35)",
         {{"D", At(12, 0)}});

    Exec("insert into NaglTr (NaglTrID, NrParagonu) values (1, 5)");
    // This sale has no receipt number, unlike its neighbours, so the fiscal figures have both
    // kinds to tell apart. The sale lines repeat the payments in grosze: 4550 is P1, 2000 is P2
    // and 6000 is invoice FV 2/2025.
    Exec("insert into NaglTr (NaglTrID, NrParagonu) values (2, NULL)");
    Exec("insert into NaglTr (NaglTrID, NrParagonu) values (3, 7)");
    Exec("insert into PozDokRozch (ID, NaglTrID, PozTowID, Kwota) values (1, 1, 1, 4550)");
    Exec("insert into PozDokRozch (ID, NaglTrID, PozTowID, Kwota) values (2, 2, 1, 2000)");
    Exec("insert into PozTrSprz (ID, PozDokRozchID, NaglTrID, TypDok, Data, KasaID) values (1, 1, 1, 12, :D, 1)",
         {{"D", At(7, 10)}});
    Exec("insert into PozTrSprz (ID, PozDokRozchID, NaglTrID, TypDok, Data, KasaID) values (2, 2, 2, 12, :D, 1)",
         {{"D", At(7, 20)}});
    Exec("insert into NaglDokRozch (ID, TypDok, NrDok, Data, KasaID) values (20, 1, 'FV 2/2025', :D, 1)",
         {{"D", At(9, 30)}});
    // Reaches its document through NaglDokRozchID 20, while the two receipt lines above are
    // reached through PozTrSprz.
    Exec("insert into PozDokRozch (ID, NaglDokRozchID, NaglTrID, PozTowID, Kwota) values (3, 20, 3, 1, 6000)");
  }

  // Switches the four lists together for stored report 10 and leaves the other options at their
  // defaults, so a test sets just the ones it is about.
  static TRapKasParams All(bool on) {
    TRapKasParams p;
    p.NaglRapKasID = 10;
    p.ListKP = p.ListKW = p.ListTransfersOut = p.ListTransfersIn = on;
    return p;
  }
  // Returns the first line that begins with start, so the text must be specific: "Razem: " with
  // its colon doesn't match "Razem wplaty:". When nothing matches, the returned marker names the
  // missing start in the failure message.
  static std::string Line(const RenderedPrintout& out, const std::string& start) {
    for (const std::string& l : out.lines)
      if (l.rfind(start, 0) == 0) return l;
    return "<no line " + start + ">";
  }
};

TEST_F(RapKasTest, StoredReportWithEveryListAndFormsPerDocument) {
  TRapKasParams p = All(true);
  p.PaymentFormsPerDocument = true;
  const RenderedPrintout out = Render(kPrintRapKas, &p);
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "RapKas129_listy.golden");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // The sums of the lists are booked once each.
  EXPECT_EQ(Line(out, "Razem wplaty:"), "Razem wplaty: 2 623,45");
  // The total must equal its two parts: 1 064,45 + 400,00 = 1 464,45.
  EXPECT_EQ(Line(out, "Razem: "), "Razem: 1 464,45 gotowka: 1 064,45 bezgotowkowo: 400,00");
}

TEST_F(RapKasTest, StoredReportOfSumsOnlyAgreesWithTheLists) {
  const TRapKasParams lists = [] {
    TRapKasParams p = All(true);
    p.PaymentFormsPerDocument = true;
    return p;
  }();
  // The same report with the lists off: leaving out the detail may shorten the page but must not
  // change a total.
  const TRapKasParams sums = All(false);
  const RenderedPrintout a = Render(kPrintRapKas, const_cast<TRapKasParams*>(&lists));
  const RenderedPrintout b = Render(kPrintRapKas, const_cast<TRapKasParams*>(&sums));
  ASSERT_EQ(b.result, 0);
  ExpectGolden(b, kTemplates / "RapKas129_sumy.golden");
  for (const char* start : {"Razem wplaty:", "Razem wplaty kartami:", "Razem wyplaty:", "Razem cashback:", "Wydane:",
                            "Przyjete:", "Razem: ", "Fiskalnie:"})
    EXPECT_EQ(Line(a, start), Line(b, start)) << start;
  // The heading belongs to the list, so it has to vanish together with it.
  EXPECT_EQ(std::count(b.lines.begin(), b.lines.end(), "Wplaty:"), 0);
}

TEST_F(RapKasTest, ReceiptsPerDocumentAndCashOnly) {
  // The lists stay off because cash document 3 has "Karta" as its counterparty, and a listed name
  // could trip the search below, which is meant for forms of payment.
  TRapKasParams p = All(false);
  p.PaymentFormsPerDocument = true;
  p.ReceiptsPerDocument = true;
  p.CashOnly = true;
  const RenderedPrintout out = Render(kPrintRapKas, &p);
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "RapKas129_gotowka.golden");
  for (const std::string& l : out.lines) {
    EXPECT_EQ(l.find("Karta"), std::string::npos) << l;
    EXPECT_EQ(l.find("Przelew"), std::string::npos) << l;
    EXPECT_EQ(l.find("Zbiorczo"), std::string::npos) << l;
  }
}

TEST_F(RapKasTest, TillStateSinceTheLastReport) {
  // The period ends at the current time, so the clock is fixed at 18:00. It starts where the
  // till's latest report ended: 14:00 for till 1, 06:00 for till 2.
  clock.SetNow(EncodeDateTime(2025, 3, 1, 18, 0, 0, 0));
  TRapKasStanParams p;
  p.KasaID = 1;
  p.KasaNazwa = "Kasa 1";
  p.UzytkownikID = 4;
  p.ListKP = true;
  const RenderedPrintout out = Render(kPrintRapKasTmp, &p);
  ASSERT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "RapKas197.golden");
  EXPECT_EQ(Line(out, "Okres:"), "Okres: 2025.03.01 14:00 - 2025.03.01 18:00");
  // The report number belongs to a stored report only: the field stays empty.
  EXPECT_EQ(Line(out, "RAPORT KASOWY"), "RAPORT KASOWY  Kasa 1");
  // The empty report number is also logged, as exactly one error. The size is asserted before
  // Errors()[0] is read.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("PrintTemplate.GetStringForToken 15: ", 0), 0u) << Errors()[0];

  // A till that never had a report starts at the beginning of time.
  p.KasaID = 2;
  p.KasaNazwa = "Kasa 2";
  EXPECT_EQ(Line(Render(kPrintRapKasStan, &p), "Okres:"), "Okres: 2025.03.01 06:00 - 2025.03.01 18:00");
  // Till 3 has no row in NaglRapKas, so the start stays at date 0, printed as 1899.12.30 00:00.
  p.KasaID = 3;
  p.KasaNazwa = "Kasa 3";
  const RenderedPrintout fresh = Render(kPrintRapKasStan, &p);
  EXPECT_EQ(Line(fresh, "Okres:"), "Okres: 1899.12.30 00:00 - 2025.03.01 18:00");
  ExpectGolden(fresh, kTemplates / "RapKas198_nowa.golden");
}

TEST_F(RapKasTest, NamesOfFormsPaidLater) {
  struct Case {
    const char* nazwa;
    int typ, term;
    const char* text;
  };
  // The suffix needs both form type 1 and a term above zero: term 14 adds it, terms 0 and -1
  // don't, and type 3 stays plain even with 14 days.
  const std::vector<Case> cases = {
      {"Gotówka", 1, 0, "Gotówka"}, {"Gotówka", 1, 14, "Gotówka OPÓŹNIONA"}, {"Gotówka", 1, -1, "Gotówka"},
      {"Przelew", 3, 14, "Przelew"},
  };
  for (const Case& c : cases) EXPECT_EQ(TRapKasTemplate::FormName(c.nazwa, c.typ, c.term), c.text) << c.typ;
  // The suffix is read at each call and not kept from initialisation, so a changed text takes
  // effect at once.
  TxtOpozniona = "DELAYED";
  EXPECT_EQ(TRapKasTemplate::FormName("Cash", 1, 1), "Cash DELAYED");
}

TEST_F(RapKasTest, ParametersAndRegistration) {
  for (uint16_t id : {kPrintRapKas, kPrintRapKasTmp, kPrintRapKasStan}) {
    TPrintTempItem* item = nullptr;
    EXPECT_TRUE(PrintTempList->FindPrintTempItem(id, item)) << id;
    TRapKasTemplate report(id, &engine);
    EXPECT_FALSE(report.SetParams(nullptr)) << id;
  }
  TRapKasTemplate stored(kPrintRapKas, &engine);
  // Filled by position, so the order of the fields in TRapKasParams matters. The alternating
  // values make a swap of two neighbouring flags fail in the checks below.
  TRapKasParams p{10, true, false, true, false, true, false, true};
  ASSERT_TRUE(stored.SetParams(&p));
  EXPECT_EQ(stored.NaglRapKasID, 10);
  EXPECT_TRUE(stored.ListKP && stored.PaymentFormsPerDocument && stored.ListTransfersOut && stored.CashOnly);
  EXPECT_FALSE(stored.ListKW || stored.ReceiptsPerDocument || stored.ListTransfersIn);

  // A missing template file raises and prints nothing.
  std::filesystem::remove(ptDir / "RapKasowy.TOK");
  EXPECT_ANY_THROW(Render(kPrintRapKas, &p));
}

TEST_F(RapKasTest, PrintedThroughTheGraphicThread) {
  TRapKasParams p = All(true);
  p.PaymentFormsPerDocument = true;
  const RenderedPrintout out = Render(kPrintRapKas, &p);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  // Words are joined by single spaces, so the sum is found only if its label and both number
  // groups follow one another in the PDF.
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  EXPECT_NE(text.find("Razem wplaty: 2 623,45"), std::string::npos) << text;
  EXPECT_NE(text.find("RK 5/2025"), std::string::npos);
}

}  // namespace
}  // namespace tarv::test
