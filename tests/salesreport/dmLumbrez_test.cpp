// The sales-report worker in this process: what one run sends to the head
// office and marks at the station, how a failure leaves both databases, the
// settings its creation reads and writes, the one-off repairs and the re-send
// window.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/salesreport/LumbrezFixture.h"

namespace tarv::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const TDateTime kDay1 = EncodeDateTime(2026, 3, 2, 6, 0, 0, 0);
const TDateTime kDay2 = EncodeDateTime(2026, 3, 3, 6, 0, 0, 0);
const TDateTime kDay3 = EncodeDateTime(2026, 3, 4, 6, 0, 0, 0);
const TDateTime kDay4 = EncodeDateTime(2026, 3, 5, 6, 0, 0, 0);
const TDateTime kHour = 1.0 / 24;

std::string DateText(TDateTime t) { return SalesDb::Show(D(t)); }

// A station whose one-off repairs have run, with goods, groups, payment forms
// and counterparties; the export starts on 2026-03-01.
class ExportTest : public LumbrezTest {
 protected:
  void SetUp() override {
    LumbrezTest::SetUp();
    auto reg = db->Settings();
    reg->WriteDateTime("DoCentrali", "ExpD5DataOd", EncodeDate(2026, 3, 1));
    for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto", "ExpD5NaprawaFakZPar"}) {
      reg->WriteBool("DoCentrali", flag, true);
    }
    db->Group(1, 501);
    db->Group(2, 502);
    db->Goods(10, 1, 1);    // fuel
    db->Goods(11, 2, 1);    // shop goods
    db->Goods(12, 4);       // kind 4, sent as 2, without a group
    db->Goods(13, 16, 1);   // kind 16, never sent
    db->Goods(14, 128, 1);  // kind 128, sent as 2
    db->Goods(15, 2, 2);    // shop goods of the second group
    db->PaymentForm(1, 1, "Gotówka");
    db->PaymentForm(2, 2, "Przelew");
    db->Counterparty(100, 9001, 9101);
    db->Counterparty(101, 9002, 9102);
    db->Counterparty(102, std::nullopt);
    db->Counterparty(103, 9003, 9103);
  }

  Rows Ho(const std::string& sql) { return SalesDb::Rows(*db->centrala, sql); }
  Rows St(const std::string& sql) { return SalesDb::Rows(*db->station, sql); }

  // An invoice of one shop line paid in cash.
  void CashInvoice(int64_t id, const std::string& nr, TDateTime data, int64_t cena, int64_t kontrah = 100) {
    const int64_t vat = static_cast<int64_t>(std::llround(cena * 23.0 / 123.0));
    db->Document({.ID = id, .NrDok = nr, .Data = data, .RazemWartosc = cena, .RazemVAT = vat, .KontrahID = kontrah,
                  .PlatnikID = kontrah});
    db->Line({.ID = id * 10, .DokID = id, .PozTowID = 11, .Ilosc = 1, .CenaJed = cena});
    db->Payment(id, 1, cena / 100.0);
  }
};

TEST_F(ExportTest, AnInvoiceAndAReceiptTravelWithTheirReportAndTheReportIsMarkedSent) {
  db->RecordSynchHistory();
  db->Report(1, 41, kDay1, kDay2);
  // An invoice paid in cash, its lines outside any receipt: fuel 12.34 l at
  // 5.99, two shop items at 3.35, kind 4 and kind 16 goods.
  db->Document({.ID = 1, .TypDok = 1, .NrDok = "FV/1/2026", .Data = kDay1 + kHour, .RazemWartosc = 7392 + 670 + 100,
                .RazemVAT = 1382 + 125 + 19, .KontrahID = 100, .PlatnikID = 101});
  db->Line({.ID = 1, .DokID = 1, .PozTowID = 10, .Ilosc = 1234, .CenaJed = 599});
  db->Line({.ID = 2, .DokID = 1, .PozTowID = 11, .Ilosc = 2, .CenaJed = 335});
  db->Line({.ID = 3, .DokID = 1, .PozTowID = 12, .Ilosc = 1, .CenaJed = 100});
  db->Line({.ID = 4, .DokID = 1, .PozTowID = 13, .Ilosc = 1, .CenaJed = 999, .VATWartProc = 500, .VATSymbol = "C"});
  db->Payment(1, 1, 81.62);
  db->St("insert into GTU (PozTowID, GTU2, GTU7) values (11, 1, 1)");
  db->St("insert into KsefNaglDokRozch (ID, NaglDokRozchID, NrKSEF, DataNadaniaKSEF) values (1, 1, 'KSEF-1', :D)",
         {{"D", D(kDay1 + 2 * kHour)}});
  // A receipt printed in the period: fuel and kind 128.
  db->Transaction(1, 5001, kDay1 + 2 * kHour);
  db->Line({.ID = 5, .NaglTrID = 1, .PozTowID = 10, .Ilosc = 1000, .CenaJed = 600});
  db->Line({.ID = 6, .NaglTrID = 1, .PozTowID = 14, .Ilosc = 1, .CenaJed = 250, .VATWartProc = 800, .VATSymbol = "B"});

  auto w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(db->SynchHistory(), (std::vector<std::string>{"RapSprz.Synchronizacja nie zakończona|1|7", "|0|7"}));

  EXPECT_EQ(Ho("select NrRap, StacjaID, DataOd, DataDo from RapSprzNagl"),
            (Rows{{"41", "7", DateText(kDay1), DateText(kDay2)}}));
  // Fuel 73.9166 -> 73.92 (VAT 13.82), shop 2 x 3.35 = 6.70 (VAT 1.25), kind
  // 4 as 2 without a group; kind 16 left out. Receipt: 60.00 and 2.50.
  EXPECT_EQ(Ho("select Fisk, TypPozTow, GrupaID, VATProcent, VATSymbol, Ilosc, Brutto, VAT, Netto from RapSprzPoz "
               "order by Fisk, TypPozTow, GrupaID"),
            (Rows{{"0", "1", "501", "23", "A", "12.34", "73.92", "13.82", "60.1"},
                  {"0", "2", "", "23", "A", "1", "1", "0.19", "0.81"},
                  {"0", "2", "501", "23", "A", "2", "6.7", "1.25", "5.45"},
                  {"1", "1", "501", "23", "A", "10", "60", "11.22", "48.78"},
                  {"1", "2", "501", "8", "B", "1", "2.5", "0.19", "2.31"}}));

  EXPECT_EQ(Ho("select StacjaID, TypDok, NrDok, DataWyst, Fisk, KontrahentID, PlatnikID, KontrahentHID, PlatnikHID, "
               "Brutto, Netto, RefNaglDokStacjaID, RefFirstNaglDokStacjaID, KontrahentIDPo, Anul, KorKontr, "
               "SplitPayment, KSEFStatus, KSEFNrKSEF, KSEFDataNadania from NaglDokStacja"),
            (Rows{{"7", "1", "FV/1/2026", DateText(kDay1 + kHour), "0", "9001", "9002", "9101", "9102", "81.62",
                   "66.36", "0", "0", "", "0", "0", "0", "0", "KSEF-1", DateText(kDay1 + 2 * kHour)}}));
  EXPECT_EQ(Ho("select GTU1, GTU2, GTU3, GTU7, GTU13, GTU14, GTU20 from NaglDokStacja"),
            (Rows{{"0", "1", "0", "1", "0", "", ""}}));
  EXPECT_EQ(Ho("select TypPozTow, GrupaID, VATSymbol, Ilosc, Brutto, VAT, Netto from PozDokStacja "
               "order by TypPozTow, GrupaID"),
            (Rows{{"1", "501", "A", "12.34", "73.92", "13.82", "60.1"},
                  {"2", "", "A", "1", "1", "0.19", "0.81"},
                  {"2", "501", "A", "2", "6.7", "1.25", "5.45"}}));
  EXPECT_EQ(Ho("select Nazwa, Typ, TerminPl, Wartosc from FormaPlDokStacja"), (Rows{{"Gotówka", "1", "0", "81.62"}}));

  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5 where ID = 1"), 1);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay2);
  EXPECT_EQ(DatedLog("Lumbrez.log"), "");
}

TEST_F(ExportTest, AmountsAreExactToTheGroszAndHalvesRoundAwayFromZero) {
  // One line per group, so that each reaches the head office on its own.
  struct Case {
    double ilosc;  // hundredths of a litre
    int64_t cena;
    const char* brutto;
    const char* vat;
  };
  const Case cases[] = {
      {150, 1001, "15.02", "2.81"},    // 15.015
      {250, 1001, "25.03", "4.68"},    // 25.025
      {-150, 1001, "-15.02", "-2.81"}, // -15.015, away from zero
      {333, 4545, "151.35", "28.3"},   // 151.3485
      {1, 50, "0.01", "0"},            // 0.005
      {1234, 599, "73.92", "13.82"},   // 73.9166
      {35, 330, "1.16", "0.22"},       // 1.155: 0.35 x 3.30 in floating point gives 1.15
      {41, 150, "0.62", "0.12"},       // 0.615
  };
  db->Report(1, 1, kDay1, kDay2);
  int64_t razem = 0;
  int64_t id = 0;
  for (const Case& c : cases) {
    ++id;
    db->Group(100 + id, 600 + id);
    db->Goods(100 + id, 1, 100 + id);
    db->Line({.ID = id, .DokID = 1, .PozTowID = 100 + id, .Ilosc = c.ilosc, .CenaJed = c.cena});
    razem += std::llround(std::stod(c.brutto) * 100);
  }
  // An odd total: 12 345 grosze less the lines' is 123.45 zł, never 123.
  db->Document({.ID = 1, .NrDok = "FV/1", .Data = kDay1 + kHour, .RazemWartosc = razem, .RazemVAT = 0});
  db->Document({.ID = 2, .NrDok = "FV/2", .Data = kDay1 + kHour, .RazemWartosc = 12345, .RazemVAT = 2308});
  db->Payment(1, 1, razem / 100.0);

  Run();
  const Rows report = Ho("select Brutto, VAT from RapSprzPoz order by GrupaID");
  const Rows lines = Ho("select P.Brutto, P.VAT from PozDokStacja P join NaglDokStacja N on "
                        "N.NaglDokStacjaID = P.NaglDokStacjaID where N.NrDok = 'FV/1' order by P.GrupaID");
  ASSERT_EQ(report.size(), std::size(cases));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "ilosc " << cases[i].ilosc << " x " << cases[i].cena);
    EXPECT_EQ(report[i], (std::vector<std::string>{cases[i].brutto, cases[i].vat}));
    // The reconciliation may move a grosz of VAT between the document's
    // lines, so only their gross is compared.
    EXPECT_EQ(lines[i][0], cases[i].brutto);
  }
  EXPECT_EQ(Ho("select Brutto, Netto from NaglDokStacja where NrDok = 'FV/2'"), (Rows{{"123.45", "100.37"}}));
}

TEST_F(ExportTest, ACorrectionSendsItsChangeAgainstTheCorrectedDocument) {
  db->Report(1, 1, kDay1, kDay2);
  db->Report(2, 2, kDay2, kDay3);
  // The invoice: fuel 10 l at 6.00 and two shop items at 5.00 (VAT A), one
  // item of kind 128 (VAT B), its lines in two sales transactions without a
  // receipt number.
  db->Transaction(1, 0, kDay1);
  db->Transaction(2, 0, kDay1);
  db->Document({.ID = 1, .NrDok = "FV/1", .Data = kDay1 + kHour, .RazemWartosc = 7250, .RazemVAT = 1328,
                .KontrahID = 100, .PlatnikID = 100});
  db->Line({.ID = 1, .DokID = 1, .NaglTrID = 1, .PozTowID = 10, .Ilosc = 1000, .CenaJed = 600});
  db->Line({.ID = 2, .DokID = 1, .NaglTrID = 2, .PozTowID = 11, .Ilosc = 2, .CenaJed = 500});
  db->Line({.ID = 3, .DokID = 1, .NaglTrID = 2, .PozTowID = 14, .Ilosc = 1, .CenaJed = 250, .VATWartProc = 800,
            .VATSymbol = "B"});
  db->Payment(1, 1, 72.50);
  // Its correction: 8 l of fuel, no shop items, the kind 128 item unchanged.
  db->Document({.ID = 2, .TypDok = 10, .NrDok = "KOR/1", .Data = kDay2 + kHour, .RazemWartosc = 5050,
                .RazemVAT = 917, .KontrahID = 100, .PlatnikID = 100, .PrevID = 1, .DotyczyDokID = 1});
  db->Line({.ID = 4, .DokID = 2, .PozTowID = 10, .Ilosc = 800, .CenaJed = 600, .DodID = 1});
  db->Line({.ID = 5, .DokID = 2, .PozTowID = 14, .Ilosc = 1, .CenaJed = 250, .VATWartProc = 800, .VATSymbol = "B",
            .DodID = 3});
  // An invoice sold on a receipt and its correction: not a non-fiscal sale.
  db->Transaction(3, 901, kDay1 + kHour);
  db->Document({.ID = 3, .NrDok = "FV/3", .Data = kDay1 + kHour, .RazemWartosc = 500, .RazemVAT = 93});
  db->Line({.ID = 6, .DokID = 3, .NaglTrID = 3, .PozTowID = 15, .Ilosc = 1, .CenaJed = 500});
  db->Payment(3, 1, 5.00);
  db->Document({.ID = 4, .TypDok = 10, .NrDok = "KOR/3", .Data = kDay2 + kHour, .RazemWartosc = 400, .RazemVAT = 75,
                .PrevID = 3, .DotyczyDokID = 3});
  db->Line({.ID = 7, .DokID = 4, .PozTowID = 15, .Ilosc = 1, .CenaJed = 400, .DodID = 6});

  auto w = Run();
  ASSERT_TRUE(w->IsOK) << w->ErrorMsg;
  const std::string invoiceId =
      SalesDb::Text(*db->centrala, "select NaglDokStacjaID from NaglDokStacja where NrDok = 'FV/1'");
  EXPECT_EQ(Ho("select TypDok, Brutto, Netto, RefNaglDokStacjaID, RefFirstNaglDokStacjaID from NaglDokStacja "
               "where NrDok = 'KOR/1'"),
            (Rows{{"10", "-22", "-17.89", invoiceId, invoiceId}}));
  // Each key of either document, as the change: the shop items that left
  // count in full, the unchanged item as 0.
  EXPECT_EQ(Ho("select P.VATSymbol, P.TypPozTow, P.Ilosc, P.Brutto, P.VAT, P.Netto from PozDokStacja P join "
               "NaglDokStacja N on N.NaglDokStacjaID = P.NaglDokStacjaID where N.NrDok = 'KOR/1' "
               "order by P.VATSymbol, P.TypPozTow"),
            (Rows{{"A", "1", "-2", "-12", "-2.24", "-9.76"},
                  {"A", "2", "-2", "-10", "-1.87", "-8.13"},
                  {"B", "2", "0", "0", "0", "0"}}));
  // The second report carries the correction lines less the lines they
  // correct, each once although the invoice spans two transactions; the
  // unchanged item sums to 0 and is left out.
  EXPECT_EQ(Ho("select P.Fisk, P.TypPozTow, P.GrupaID, P.Ilosc, P.Brutto, P.VAT from RapSprzPoz P join RapSprzNagl N "
               "on N.RapSprzNaglID = P.RapSprzNaglID where N.NrRap = '2'"),
            (Rows{{"0", "1", "501", "-2", "-12", "-2.24"}}));
  EXPECT_EQ(Ho("select NrDok, Fisk from NaglDokStacja order by NrDok"),
            (Rows{{"FV/1", "0"}, {"FV/3", "1"}, {"KOR/1", "0"}, {"KOR/3", "0"}}));
}

TEST_F(ExportTest, ACounterpartyCorrectionMarksTheEarlierDocumentsOfItsChain) {
  db->Report(1, 1, kDay1, kDay2);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  db->Document({.ID = 2, .TypDok = 10, .NrDok = "KOR/1", .Data = kDay1 + 2 * kHour, .RazemWartosc = 900,
                .RazemVAT = 168, .KontrahID = 100, .PlatnikID = 100, .PrevID = 1, .DotyczyDokID = 1});
  db->Document({.ID = 3, .TypDok = 10, .NrDok = "KOR/2", .Data = kDay1 + 3 * kHour, .RazemWartosc = 900,
                .RazemVAT = 168, .KontrahID = 103, .PlatnikID = 101, .PrevID = 2, .DotyczyDokID = 1,
                .StanDokumentu = 0x400000});
  // A chain whose invoice is older than the export: the correction's
  // references are 0 and nothing is marked.
  db->Document({.ID = 4, .NrDok = "FV/OLD", .Data = EncodeDate(2026, 2, 1), .RazemWartosc = 500, .RazemVAT = 93,
                .KontrahID = 100});
  db->Document({.ID = 5, .TypDok = 10, .NrDok = "KOR/OLD", .Data = kDay1 + 4 * kHour, .RazemWartosc = 400,
                .RazemVAT = 75, .KontrahID = 103, .PrevID = 4, .DotyczyDokID = 4, .StanDokumentu = 0x400000});

  auto w = Run();
  ASSERT_TRUE(w->IsOK) << w->ErrorMsg;
  const std::string marked = DateText(kDay1 + 3 * kHour);
  EXPECT_EQ(Ho("select NrDok, KontrahentIDPo, KontrahentHIDPo, PlatnikIDPo, PlatnikHIDPo, KorKontr, DataKorKontr "
               "from NaglDokStacja order by NrDok"),
            (Rows{{"FV/1", "9003", "9103", "9002", "9102", "1", marked},
                  {"KOR/1", "9003", "9103", "9002", "9102", "1", marked},
                  {"KOR/2", "", "", "", "", "0", ""},
                  {"KOR/OLD", "", "", "", "", "0", ""}}));
  EXPECT_EQ(Ho("select RefNaglDokStacjaID, RefFirstNaglDokStacjaID from NaglDokStacja where NrDok = 'KOR/OLD'"),
            (Rows{{"0", "0"}}));
}

TEST_F(ExportTest, LinesThatMissTheDocumentTotalsTakeTheDifferenceOnTheirLargestLine) {
  db->Report(1, 1, kDay1, kDay2);
  // Two lines of 3.33 (VAT 0.62 each) whose stored amounts say 3.34 and 3.33:
  // the document's totals are 6.67 with VAT 1.25.
  db->Document({.ID = 1, .NrDok = "FV/1", .Data = kDay1 + kHour, .RazemWartosc = 667, .RazemVAT = 125});
  db->Line({.ID = 1, .DokID = 1, .PozTowID = 11, .Ilosc = 1, .CenaJed = 333, .Kwota = 334});
  db->Line({.ID = 2, .DokID = 1, .PozTowID = 15, .Ilosc = 3, .CenaJed = 111, .Kwota = 333});

  Run();
  // Equal lines: the first (group 501) takes both differences; net is right.
  EXPECT_EQ(Ho("select GrupaID, Brutto, VAT, Netto from PozDokStacja order by GrupaID"),
            (Rows{{"501", "3.34", "0.63", "2.71"}, {"502", "3.33", "0.62", "2.71"}}));
}

TEST_F(ExportTest, ADocumentIsSentOnceWhateverReportReachesIt) {
  db->Report(1, 1, kDay1, kDay2);
  db->Report(2, 2, kDay2, kDay3);
  // Already at the head office with the same number, type, date and amount.
  CashInvoice(1, "FV/1", kDay2 + kHour, 1000);
  db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, Netto, KontrahentID) "
         "values (0, 7, 1, 'FV/1', :D, 10, 8.13, 9001)",
         {{"D", D(kDay2 + kHour)}});
  // Issued at the very end of the first report, which is the start of the second.
  CashInvoice(2, "FV/2", kDay2, 2000);

  auto w = Run();
  ASSERT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(Ho("select NrDok, count(*) from NaglDokStacja group by NrDok order by NrDok"),
            (Rows{{"FV/1", "1"}, {"FV/2", "1"}}));
  EXPECT_EQ(db->HoCount("PozDokStacja"), 1);  // FV/2's only
}

TEST_F(ExportTest, ZeroGroupsAreDroppedFromNonFiscalLinesOnly) {
  db->Report(1, 1, kDay1, kDay2);
  db->Report(2, 2, kDay2, kDay3);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  // A correction that changes nothing: its lines less the corrected ones are 0.
  db->Document({.ID = 2, .TypDok = 10, .NrDok = "KOR/1", .Data = kDay2 + kHour, .RazemWartosc = 1000,
                .RazemVAT = 187, .KontrahID = 100, .PrevID = 1, .DotyczyDokID = 1});
  db->Line({.ID = 2, .DokID = 2, .PozTowID = 11, .Ilosc = 1, .CenaJed = 1000, .DodID = 10});
  // A receipt of a free item: a fiscal group of 0.
  db->Transaction(1, 77, kDay2 + kHour);
  db->Line({.ID = 3, .NaglTrID = 1, .PozTowID = 15, .Ilosc = 1, .CenaJed = 0});

  Run();
  EXPECT_EQ(Ho("select P.Fisk, P.GrupaID, P.Brutto from RapSprzPoz P join RapSprzNagl N on "
               "N.RapSprzNaglID = P.RapSprzNaglID where N.NrRap = '2'"),
            (Rows{{"1", "502", "0"}}));
}

TEST_F(ExportTest, ACancelledInvoiceIsMarkedAndACancelledDebitNoteIsNot) {
  db->Report(1, 1, kDay1, kDay2);
  db->Report(2, 2, kDay2, kDay3);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  db->Document({.ID = 2, .TypDok = 38, .NrDok = "NO/1", .Data = kDay1 + kHour, .RazemWartosc = 500, .RazemVAT = 0});
  db->Document({.ID = 3, .TypDok = 65, .NrDok = "AN/1", .Data = kDay2 + 2 * kHour, .PrevID = 1});
  db->Document({.ID = 4, .TypDok = 65, .NrDok = "AN/2", .Data = kDay2 + 3 * kHour, .PrevID = 2});

  Run();
  EXPECT_EQ(Ho("select NrDok, Anul, DataAnul, DataMod from NaglDokStacja order by NrDok"),
            (Rows{{"FV/1", "1", DateText(kDay2 + 2 * kHour), DateText(Now())}, {"NO/1", "0", "", ""}}));
}

TEST_F(ExportTest, RepairsAfterTheLoopRunEvenWithNothingToExport) {
  db->RecordSynchHistory();
  // Sent before: a document without counterparty at the head office whose
  // station copy has one, and corrections whose references are recomputed.
  db->Document({.ID = 1, .NrDok = "FV/1", .Data = EncodeDate(2025, 5, 5), .RazemWartosc = 1000, .KontrahID = 101});
  db->Document({.ID = 2, .TypDok = 10, .NrDok = "KOR/1", .Data = EncodeDate(2025, 5, 6), .RazemWartosc = 900,
                .PrevID = 1, .DotyczyDokID = 1});
  db->Document({.ID = 3, .NrDok = "FV/3", .Data = EncodeDate(2025, 5, 5), .RazemWartosc = 100});
  db->Document({.ID = 4, .TypDok = 10, .NrDok = "KOR/3", .Data = EncodeDate(2025, 5, 7), .RazemWartosc = 50,
                .PrevID = 3, .DotyczyDokID = 3});
  const auto hoDoc = [&](int typ, const char* nr, TDateTime data, int kontrahent, int ref, int refFirst) {
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, KontrahentID, "
           "RefNaglDokStacjaID, RefFirstNaglDokStacjaID) values (0, 7, :T, :N, :D, 0, :K, :R, :F)",
           {{"T", I(typ)}, {"N", T(nr)}, {"D", D(data)}, {"K", I(kontrahent)}, {"R", I(ref)}, {"F", I(refFirst)}});
  };
  hoDoc(1, "FV/1", EncodeDate(2025, 5, 5), 0, 0, 0);
  hoDoc(10, "KOR/1", EncodeDate(2025, 5, 6), 9001, 0, 0);
  hoDoc(10, "KOR/3", EncodeDate(2025, 5, 7), 9001, 55, 56);    // FV/3 never reached the head office
  hoDoc(10, "KOR/X", EncodeDate(2025, 5, 8), 9001, 57, 58);    // no station correction at all
  const std::string fv1 =
      SalesDb::Text(*db->centrala, "select NaglDokStacjaID from NaglDokStacja where NrDok = 'FV/1'");

  auto w = Run();
  ASSERT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(db->SynchHistory(), (std::vector<std::string>{"RapSprz.Synchronizacja nie zakończona|1|7", "|0|7"}));
  EXPECT_EQ(Ho("select NrDok, KontrahentID, KontrahentHID, RefNaglDokStacjaID, RefFirstNaglDokStacjaID "
               "from NaglDokStacja order by NrDok"),
            (Rows{{"FV/1", "9002", "9102", "0", "0"},
                  {"KOR/1", "9001", "", fv1, fv1},
                  {"KOR/3", "9001", "", "0", "0"},
                  {"KOR/X", "9001", "", "57", "58"}}));
  EXPECT_EQ(db->HoCount("RapSprzNagl"), 0);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), EncodeDate(2026, 3, 1));
}

TEST_F(ExportTest, ACounterpartyChangedSinceTheExportStartIsCopiedAfterTheRun) {
  db->Document({.ID = 1, .NrDok = "FV/1", .Data = EncodeDate(2026, 2, 20), .RazemWartosc = 1000, .KontrahID = 101,
                .PlatnikID = 103, .DataMod = EncodeDate(2026, 3, 10)});
  db->Document({.ID = 2, .NrDok = "FV/2", .Data = EncodeDate(2026, 2, 20), .RazemWartosc = 2000, .KontrahID = 101,
                .DataMod = EncodeDate(2026, 2, 25)});
  for (const char* nr : {"FV/1", "FV/2"}) {
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, KontrahentID, "
           "PlatnikID) values (0, 7, 1, :N, :D, :B, 9001, 9001)",
           {{"N", T(nr)}, {"D", D(EncodeDate(2026, 2, 20))}, {"B", R(nr == std::string("FV/1") ? 10 : 20)}});
  }

  Run();
  EXPECT_EQ(Ho("select NrDok, KontrahentID, KontrahentHID, PlatnikID, PlatnikHID, DataMod from NaglDokStacja "
               "order by NrDok"),
            (Rows{{"FV/1", "9002", "9102", "9003", "9103", DateText(Now())}, {"FV/2", "9001", "", "9001", "", ""}}));
}

// After the run's commit a row that cannot be changed is skipped and logged;
// the rest are changed and the run ends as finished.
TEST_F(ExportTest, ACounterpartyThatCannotBeCopiedIsLoggedAndTheOthersAreCopied) {
  db->Report(1, 1, kDay1, kDay2);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  for (const auto& [id, nr] : {std::pair{2, "FV/2"}, std::pair{3, "FV/3"}}) {
    db->Document({.ID = id, .NrDok = nr, .Data = EncodeDate(2026, 2, 20), .RazemWartosc = 1000, .KontrahID = 101,
                  .DataMod = EncodeDate(2026, 3, 10) + id});
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, KontrahentID, "
           "PlatnikID) values (0, 7, 1, :N, :D, 10, 9001, 0)",
           {{"N", T(nr)}, {"D", D(EncodeDate(2026, 2, 20))}});
  }
  db->centrala->ExecSQL("create native trigger FAIL before update of KontrahentID on NaglDokStacja "
                        "when old.NrDok = 'FV/2' begin select RAISE(ABORT, 'test: refused'); end;");

  auto w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(SynchRow(), "|0");
  EXPECT_EQ(Ho("select NrDok, KontrahentID from NaglDokStacja where NrDok in ('FV/2', 'FV/3') order by NrDok"),
            (Rows{{"FV/2", "9001"}, {"FV/3", "9002"}}));
  EXPECT_EQ(St("select ID, Stan from NaglRapD5"), (Rows{{"1", "1"}}));
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay2);
  EXPECT_EQ(Occurrences(DatedLog("Lumbrez.log"), "Błąd wykonania AktualizujKontrahentow. ORA-20000: test: refused"),
            1);
}

// A failing step anywhere in the run leaves both databases as they were and
// the next run sends everything.
TEST_F(ExportTest, AFailureRollsBackBothDatabasesAndTheNextRunSendsEverything) {
  struct Case {
    const char* where;
    bool onStation;
    const char* trigger;  // after "create native trigger FAIL "
    const char* status;
    int logged;  // the failing step's own line, and the run's
  };
  const Case cases[] = {
      {"report line", false,
       "before insert on RapSprzPoz when (select NrRap from RapSprzNagl where RapSprzNaglID = new.RapSprzNaglID) = '3' "
       "begin select RAISE(ABORT, 'test: refused'); end;",
       "Błąd wykonania ExOneRap. ", 2},
      {"document line", false,
       "before insert on PozDokStacja when (select NrDok from NaglDokStacja where NaglDokStacjaID = "
       "new.NaglDokStacjaID) = 'FV/3' begin select RAISE(ABORT, 'test: refused'); end;",
       "Błąd wykonania ExpFakturyKredytowe. ", 2},
      {"cancellation mark", false,
       "before update of Anul on NaglDokStacja begin select RAISE(ABORT, 'test: refused'); end;",
       "Błąd ExpRap zewnętrzna pętla. ", 1},
      {"sent mark", true,
       "before update of Stan on NaglRapD5 when new.ID = 3 begin select RAISE(ABORT, 'test: refused'); end;",
       "Błąd wykonania ExOneRap. ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TearDown();
    SetUp();
    db->Report(1, 1, kDay1, kDay2);
    db->Report(2, 2, kDay2, kDay3);
    db->Report(3, 3, kDay3, kDay4);
    CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
    CashInvoice(2, "FV/2", kDay2 + kHour, 2000);
    CashInvoice(3, "FV/3", kDay3 + kHour, 3000);
    db->Document({.ID = 4, .TypDok = 65, .NrDok = "AN/1", .Data = kDay3 + 2 * kHour, .PrevID = 1});
    (c.onStation ? *db->station : *db->centrala).ExecSQL(std::string("create native trigger FAIL ") + c.trigger);

    auto w = Run();
    EXPECT_FALSE(w->IsOK);
    EXPECT_EQ(db->HeadOfficeSnapshot(), std::vector<std::string>{});
    EXPECT_EQ(St("select ID, Stan from NaglRapD5 order by ID"), (Rows{{"1", "0"}, {"2", "0"}, {"3", "0"}}));
    EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), EncodeDate(2026, 3, 1));
    EXPECT_EQ(SynchRow(), std::string(c.status) + "ORA-20000: test: refused|1");
    EXPECT_EQ(Occurrences(DatedLog("Lumbrez.log"), "ORA-20000: test: refused"), c.logged);

    (c.onStation ? *db->station : *db->centrala).ExecSQL("drop trigger FAIL");
    w = Run();
    EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
    EXPECT_EQ(SynchRow(), "|0");
    EXPECT_EQ(Ho("select NrRap from RapSprzNagl order by NrRap"), (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(Ho("select NrDok, Anul from NaglDokStacja order by NrDok"),
              (Rows{{"FV/1", "1"}, {"FV/2", "0"}, {"FV/3", "0"}}));
    EXPECT_EQ(St("select ID, Stan from NaglRapD5 order by ID"), (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}}));
    EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay4);
  }
}

TEST_F(ExportTest, AStationCommitThatFailsAfterTheHeadOfficeCommitOnlyCausesAResend) {
  db->Report(1, 1, kDay1, kDay2);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  // A check the station database makes only at commit.
  db->St("create table Parent (ID NUMBER(10) PRIMARY KEY)");
  db->St("create table Child (ID NUMBER(10), ParentID NUMBER(10) REFERENCES Parent (ID) "
         "DEFERRABLE INITIALLY DEFERRED)");
  db->station->ExecSQL("create native trigger ORPHAN after update of Stan on NaglRapD5 begin insert into Child "
                       "values (1, 999); end;");

  auto w = Run();
  EXPECT_FALSE(w->IsOK);
  EXPECT_EQ(SynchRow().rfind("Błąd ExpRap zewnętrzna pętla. ORA-02291", 0), 0u) << SynchRow();
  // Sent but not marked: the next run sends the report again, never loses it.
  EXPECT_EQ(db->HoCount("RapSprzNagl"), 1);
  EXPECT_EQ(db->HoCount("NaglDokStacja"), 1);
  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5"), 0);

  const int64_t lines = db->HoCount("RapSprzPoz");
  ASSERT_GT(lines, 0);

  db->station->ExecSQL("drop trigger ORPHAN");
  w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5"), 1);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay2);
  // The report's copy is replaced, not doubled; the document is skipped by
  // the existence match.
  EXPECT_EQ(Ho("select StacjaID, NrRap from RapSprzNagl"), (Rows{{"7", "1"}}));
  EXPECT_EQ(db->HoCount("RapSprzPoz"), lines);
  EXPECT_EQ(db->HoCount("NaglDokStacja"), 1);
  EXPECT_EQ(db->HoCount("PozDokStacja"), 1);
}

// A copy is replaced only when station, number and period all match.
TEST_F(ExportTest, OnlyTheSameReportOfTheSameStationIsReplaced) {
  db->Report(1, 1, kDay1, kDay2);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  const auto hoReport = [&](int id, int stacja, const char* nr, TDateTime od, TDateTime to) {
    db->Ho("insert into RapSprzNagl (RapSprzNaglID, StacjaID, NrRap, DataOd, DataDo) values (:I, :S, :N, :O, :D)",
           {{"I", I(id)}, {"S", I(stacja)}, {"N", T(nr)}, {"O", D(od)}, {"D", D(to)}});
    db->Ho("insert into RapSprzPoz (RapSprzPozID, RapSprzNaglID, Brutto) values (:I, :I, 1)", {{"I", I(id)}});
  };
  hoReport(101, 7, "1", kDay1, kDay2);  // this report, sent before
  hoReport(102, 8, "1", kDay1, kDay2);  // another station's
  hoReport(103, 7, "2", kDay1, kDay2);  // another number
  hoReport(104, 7, "1", kDay2, kDay3);  // another period

  auto w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(Ho("select RapSprzNaglID, StacjaID, NrRap from RapSprzNagl where RapSprzNaglID > 100 order by 1"),
            (Rows{{"102", "8", "1"}, {"103", "7", "2"}, {"104", "7", "1"}}));
  EXPECT_EQ(Ho("select RapSprzPozID from RapSprzPoz where RapSprzPozID > 100 order by 1"),
            (Rows{{"102"}, {"103"}, {"104"}}));
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from RapSprzNagl where StacjaID = 7 and NrRap = '1' and "
                                        "DataOd = :O and DataDo = :D",
                         {{"O", D(kDay1)}, {"D", D(kDay2)}}),
            1);
}

// The run's transactions are open before its steps: when one cannot start,
// no step runs and the status row keeps its not-finished text.
TEST_F(ExportTest, ATransactionThatCannotStartEndsTheRunBeforeItsSteps) {
  db->RecordSynchHistory();
  db->Report(1, 1, kDay1, kDay2);
  CashInvoice(1, "FV/1", kDay1 + kHour, 1000);
  auto w = Worker();
  w->OraSessionLocal->FailNextCallAsLostConnection();
  w->ExpRap();
  EXPECT_TRUE(w->ErrorMsg.empty()) << w->ErrorMsg;
  EXPECT_EQ(db->SynchHistory(), (std::vector<std::string>{"RapSprz.Synchronizacja nie zakończona|1|7"}));
  EXPECT_EQ(db->HeadOfficeSnapshot(), std::vector<std::string>{});
  EXPECT_EQ(St("select ID, Stan from NaglRapD5"), (Rows{{"1", "0"}}));
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), EncodeDate(2026, 3, 1));
  EXPECT_EQ(Occurrences(DatedLog("Lumbrez.log"), "ORA-03113"), 1);
}

// ------------------------------------------------------------------ creation

TEST_F(LumbrezTest, CreationReadsTheSettingsAndCreatesTheMissingOnes) {
  clock.SetNow(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  auto reg = db->Settings();
  reg->WriteInteger("Dokumenty", "IloscDniEdycjiFakturyUslugowej", 3);

  auto w = Worker();
  ASSERT_TRUE(w->ConnectedToDB()) << w->ConnectErrorMsg();
  EXPECT_EQ(w->StacjaID, kStacjaID);
  EXPECT_EQ(w->IloscDniEdycjiFaktury, 3);
  EXPECT_DOUBLE_EQ(w->ExportOd, EncodeDate(2026, 11, 16));
  EXPECT_DOUBLE_EQ(w->KSEFDataOd, EncodeDate(2026, 2, 1));
  EXPECT_DOUBLE_EQ(w->ExportDo, 0);
  // The default start is only read, never written.
  EXPECT_FALSE(reg->ValueExists("DoCentrali", "ExpD5DataOd"));
  for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto", "ExpD5NaprawaFakZPar"}) {
    EXPECT_TRUE(reg->ReadBool("DoCentrali", flag, false)) << flag;
  }
  EXPECT_TRUE(reg->ValueExists("DoCentrali", "ExpD5WykonajExportOdListopad2017"));
  EXPECT_FALSE(reg->ReadBool("DoCentrali", "ExpD5WykonajExportOdListopad2017", true));
  EXPECT_FALSE(reg->ReadBool("DoCentrali", "ExpD5PonownePrzeslanie", true));
  EXPECT_DOUBLE_EQ(reg->ReadDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataOd", -1), 0);
  EXPECT_DOUBLE_EQ(reg->ReadDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataDo", -1), 0);

  // A value found true is put back to false.
  reg->WriteBool("DoCentrali", "ExpD5WykonajExportOdListopad2017", true);
  Worker();
  EXPECT_FALSE(reg->ReadBool("DoCentrali", "ExpD5WykonajExportOdListopad2017", true));
}

TEST_F(LumbrezTest, CreationThatCannotConnectReadsAndWritesNothing) {
  SalesDb::WriteProfiles(tmp / "host" / "pluginhost", "wrong-password");
  FreeProfileList();

  auto w = Worker();
  EXPECT_FALSE(w->ConnectedToDB());
  EXPECT_EQ(w->StacjaID, 0);
  EXPECT_DOUBLE_EQ(w->ExportOd, 0);
  EXPECT_EQ(w->ConnectErrorMsg().find("wrong-password"), std::string::npos);
  auto reg = db->Settings();
  for (const char* value : {"ExpD5NaprawaGrup", "ExpD5WykonajExportOdListopad2017", "ExpD5PonownePrzeslanie"}) {
    EXPECT_FALSE(reg->ValueExists("DoCentrali", value)) << value;
  }
}

// ------------------------------------------------------------ one-off repairs

class RepairTest : public LumbrezTest {
 protected:
  void SetUp() override {
    LumbrezTest::SetUp();
    // Written by an old export: amounts in grosze, station group ids.
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, Netto) "
           "values (0, 7, 1, 'OLD/1', :D, 12345, 12321.92)",
           {{"D", D(EncodeDate(2017, 11, 5))}});
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, Netto) "
           "values (0, 8, 1, 'OTHER/1', :D, 12345, 12321.92)",
           {{"D", D(EncodeDate(2017, 11, 5))}});
    // Identifiers far above what the sequences hand out in a test.
    db->Ho("insert into RapSprzNagl (RapSprzNaglID, StacjaID, NrRap) values (101, 7, 'R')");
    db->Ho("insert into RapSprzNagl (RapSprzNaglID, StacjaID, NrRap) values (102, 8, 'R')");
    for (const auto& [id, nagl, grupa] : {std::tuple{101, 101, 1}, std::tuple{102, 101, 3}, std::tuple{103, 102, 1}}) {
      db->Ho("insert into RapSprzPoz (RapSprzPozID, RapSprzNaglID, GrupaID) values (:I, :N, :G)",
             {{"I", I(id)}, {"N", I(nagl)}, {"G", I(grupa)}});
    }
    db->Group(1, 501);
    db->Group(501, 9999);  // a station group whose id equals a head-office id
    db->Goods(11, 2, 1);
    db->Counterparty(100, 9001, 9101);
    // Invoices issued to receipts since the end of 2017, and the report
    // that closes the window 100 days in.
    db->Report(1, 1, EncodeDate(2018, 1, 1), EncodeDate(2018, 4, 10));
    db->Document({.ID = 1, .NrDok = "FP/1", .Data = EncodeDate(2018, 1, 10), .RazemWartosc = 1000, .RazemVAT = 187,
                  .KontrahID = 100, .PlatnikID = 100, .DotyczyTypDok = 12});
    db->Line({.ID = 1, .DokID = 1, .PozTowID = 11, .Ilosc = 1, .CenaJed = 1000});
    db->Document({.ID = 2, .TypDok = 10, .NrDok = "FPK/1", .Data = EncodeDate(2018, 1, 20), .RazemWartosc = 600,
                  .RazemVAT = 112, .KontrahID = 100, .PlatnikID = 100, .PrevID = 1, .DotyczyDokID = 1,
                  .DotyczyTypDok = 12});
    db->Line({.ID = 2, .DokID = 2, .PozTowID = 11, .Ilosc = 1, .CenaJed = 600, .DodID = 1});
  }

  Rows Docs() {
    return SalesDb::Rows(*db->centrala,
                         "select NrDok, StacjaID, Fisk, Brutto, Netto, KontrahentHID, RefNaglDokStacjaID "
                         "from NaglDokStacja order by NrDok");
  }
  bool Flag(const char* name) { return db->Settings()->ReadBool("DoCentrali", name, false); }
};

TEST_F(RepairTest, RunOnceInOrderAndSetTheirFlags) {
  Worker();
  // Old amounts become złoty (gross 123.45 in grosze, net 123.45 less the VAT
  // of 23.08 in złoty: 100.37); the documents of
  // the invoice-to-receipt pass come after that repair and stay as sent.
  const Rows once = {{"FP/1", "7", "2", "10", "8.13", "9101", ""},
                     {"FPK/1", "7", "2", "-4", "-3.25", "9101", ""},
                     {"OLD/1", "7", "", "123.45", "100.37", "", ""},
                     {"OTHER/1", "8", "", "12345", "12321.92", "", ""}};
  EXPECT_EQ(Docs(), once);
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select P.Brutto from PozDokStacja P join NaglDokStacja N on "
                                         "N.NaglDokStacjaID = P.NaglDokStacjaID order by N.NrDok"),
            (Rows{{"10"}, {"-4"}}));
  // Station group 1 is head-office group 501; an unknown group stays.
  const Rows groups = {{"101", "501"}, {"102", "3"}, {"103", "1"}};
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select RapSprzPozID, GrupaID from RapSprzPoz order by 1"), groups);
  for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto", "ExpD5NaprawaFakZPar"}) {
    EXPECT_TRUE(Flag(flag)) << flag;
  }

  // Never again: amounts are not divided twice, group 501 (a station id too)
  // is not mapped again, no document is sent twice.
  Worker();
  EXPECT_EQ(Docs(), once);
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select RapSprzPozID, GrupaID from RapSprzPoz order by 1"), groups);

  // The export then finds the pass's documents at the head office.
  db->Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", EncodeDate(2018, 1, 1));
  auto w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from NaglDokStacja where NrDok like 'FP%'"), 2);
}

TEST_F(RepairTest, ARepairTheHeadOfficeRecordsIsNotRunAgainWhenTheStationFlagIsMissing) {
  Worker();
  const Rows docs = Docs();
  const Rows groups = SalesDb::Rows(*db->centrala, "select RapSprzPozID, GrupaID from RapSprzPoz order by 1");
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select StacjaID, Naprawa from NaprawyStacji order by 2"),
            (Rows{{"7", "NaprawaBruttoNetto"}, {"7", "NaprawaGrup"}}));
  // Ended after the head office committed, before the station wrote its flags.
  for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto"}) db->Settings()->DelValue("DoCentrali", flag);
  Worker();
  EXPECT_EQ(Docs(), docs);
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select RapSprzPozID, GrupaID from RapSprzPoz order by 1"), groups);
  EXPECT_TRUE(Flag("ExpD5NaprawaGrup"));
  EXPECT_TRUE(Flag("ExpD5NaprawaBruttoNetto"));
  // Another station's repair is its own.
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select Brutto from NaglDokStacja where NrDok = 'OTHER/1'"), "12345");
}

TEST_F(RepairTest, AFailedInvoiceToReceiptPassKeepsItsFlagAndResumesWithoutDuplicates) {
  db->centrala->ExecSQL("create native trigger FAIL before insert on NaglDokStacja when new.NrDok = 'FPK/1' "
                        "begin select RAISE(ABORT, 'test: refused'); end;");
  Worker();
  EXPECT_TRUE(Flag("ExpD5NaprawaGrup"));
  EXPECT_TRUE(Flag("ExpD5NaprawaBruttoNetto"));
  EXPECT_FALSE(Flag("ExpD5NaprawaFakZPar"));
  // The rest of the settings block was skipped.
  EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "ExpD5PonownePrzeslanie"));
  EXPECT_NE(DatedLog("Lumbrez.log").find("ORA-20000: test: refused"), std::string::npos);
  // The document before the failing one stays sent, without a line of the failed one.
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from NaglDokStacja where NrDok like 'FP%'"), 1);
  EXPECT_EQ(db->HoCount("PozDokStacja"), 1);

  db->centrala->ExecSQL("drop trigger FAIL");
  Worker();
  EXPECT_TRUE(Flag("ExpD5NaprawaFakZPar"));
  EXPECT_EQ(SalesDb::Rows(*db->centrala, "select NrDok, Brutto from NaglDokStacja where NrDok like 'FP%' order by 1"),
            (Rows{{"FP/1", "10"}, {"FPK/1", "-4"}}));
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select Brutto from NaglDokStacja where NrDok = 'OLD/1'"), "123.45");
}

TEST_F(RepairTest, TheInvoiceToReceiptPassNeedsAFinishedReportWithin220Days) {
  struct Case {
    const char* name;
    std::optional<TDateTime> reportEnd;  // of the only D5 report since 2017-12-31
    int64_t sent;
  };
  const Case cases[] = {
      {"no report", std::nullopt, 0},
      {"221 days", EncodeDate(2017, 12, 31) + 221, 0},
      {"220 days", EncodeDate(2017, 12, 31) + 220, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->St("delete from NaglRapD5");
    db->Ho("delete from NaglDokStacja where NrDok like 'FP%'");
    db->Settings()->DelValue("DoCentrali", "ExpD5NaprawaFakZPar");
    if (c.reportEnd) db->Report(1, 1, *c.reportEnd - 1, *c.reportEnd);
    Worker();
    EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from NaglDokStacja where NrDok like 'FP%'"), c.sent);
    EXPECT_TRUE(Flag("ExpD5NaprawaFakZPar"));
  }
}

// ---------------------------------------------------------- re-send window

class ResendTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // Two sent reports and their documents at the head office, a third one
    // marked sent without a copy, and another station's report.
    db->Report(1, 1, kDay1, kDay2, 1);
    db->Report(2, 2, kDay2, kDay3, 1);
    db->Report(3, 3, EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 11), 3);
    db->Report(4, 4, kDay1, kDay2, 1, 2);  // a report of another type
    const auto hoReport = [&](int stacja, const char* nr, TDateTime od, TDateTime to) {
      db->Ho("insert into RapSprzNagl (RapSprzNaglID, StacjaID, NrRap, DataOd, DataDo) values (0, :S, :N, :O, :D)",
             {{"S", I(stacja)}, {"N", T(nr)}, {"O", D(od)}, {"D", D(to)}});
    };
    const auto hoDoc = [&](int stacja, const char* nr, TDateTime data) {
      db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto) "
             "values (0, :S, 1, :N, :D, 0)",
             {{"S", I(stacja)}, {"N", T(nr)}, {"D", D(data)}});
    };
    hoReport(7, "1", kDay1, kDay2);
    hoReport(7, "2", kDay2, kDay3);
    hoReport(8, "1", kDay1, kDay3);
    hoDoc(7, "FV/1", kDay1 + kHour);
    hoDoc(7, "FV/2", kDay2 + kHour);
    hoDoc(8, "FV/8", kDay2 + kHour);
  }

  void Request(TDateTime od, TDateTime to) {
    auto reg = db->Settings();
    reg->WriteBool("DoCentrali", "ExpD5PonownePrzeslanie", true);
    reg->WriteDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataOd", od);
    reg->WriteDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataDo", to);
  }
  std::vector<std::string> Column(TOraSession& s, const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : SalesDb::Rows(s, sql)) out.push_back(row[0] + (row.size() > 1 ? "/" + row[1] : ""));
    return out;
  }
};

TEST_F(ResendTest, TheWindowClearsMarksAndHeadOfficeCopiesItOverlaps) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    TDateTime od, to;
    V marked;       // station reports still marked, "ID/Stan"
    V reports;      // head-office reports left, "StacjaID/NrRap"
    V docs;         // head-office documents left
    TDateTime exportOd;
  };
  const V allMarked = {"1/1", "2/1", "3/3", "4/1"};
  const V allReports = {"7/1", "7/2", "8/1"};
  const V allDocs = {"7/FV/1", "7/FV/2", "8/FV/8"};
  const TDateTime future = EncodeDate(2026, 4, 1);
  const Case cases[] = {
      // 1899-12-30 to now: every report of any type, every copy of the station.
      {"both bounds 0", 0, 0, {}, {"8/1"}, {"8/FV/8"}, 0},
      {"start after end", EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 5), allMarked, allReports, allDocs,
       EncodeDate(2026, 3, 10)},
      {"start in the future", future, 0, allMarked, allReports, allDocs, future},
      // Only report 3 lies in it, and it has no head-office copy: the
      // document delete finds an empty bound.
      {"no overlap with a sent copy", EncodeDate(2026, 3, 9), EncodeDate(2026, 3, 12), {"1/1", "2/1", "4/1"},
       allReports, allDocs, EncodeDate(2026, 3, 9)},
      {"overlap", kDay2 + 6 * kHour, kDay2 + 12 * kHour, {"1/1", "3/3", "4/1"}, {"7/1", "8/1"}, {"7/FV/1", "8/FV/8"},
       kDay2 + 6 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Request(c.od, c.to);
    auto w = Worker();
    EXPECT_EQ(Column(*db->station, "select ID, Stan from NaglRapD5 where Stan <> 0 order by ID"), c.marked);
    EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrRap from RapSprzNagl order by 1, 2"), c.reports);
    EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrDok from NaglDokStacja order by 1, 2"), c.docs);
    EXPECT_DOUBLE_EQ(w->ExportOd, c.exportOd);
    EXPECT_FALSE(db->Settings()->ReadBool("DoCentrali", "ExpD5PonownePrzeslanie", true));
    // The window's values stay as they are.
    EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataOd", -1), c.od);
  }
}

TEST_F(ResendTest, TheRunAfterTheWindowSendsItAgain) {
  Request(kDay2 + 6 * kHour, kDay2 + 12 * kHour);
  CashInvoice(2, "FV/2", kDay2 + kHour, 1000);

  auto w = Worker();
  w->ExpRap();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrRap from RapSprzNagl order by 1, 2"),
            (std::vector<std::string>{"7/1", "7/2", "8/1"}));
  EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrDok from NaglDokStacja order by 1, 2"),
            (std::vector<std::string>{"7/FV/1", "7/FV/2", "8/FV/8"}));
  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5 where ID = 2"), 1);
}

// The window's reports are unsent again, and so they stay until a run sends
// them: one that fails leaves them to the next, which starts early enough.
TEST_F(ResendTest, AWindowWhoseRunFailsIsSentByTheNextRun) {
  db->Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", EncodeDate(2026, 3, 11));
  Request(kDay2 + 6 * kHour, kDay2 + 12 * kHour);
  CashInvoice(2, "FV/2", kDay2 + kHour, 1000);
  db->centrala->ExecSQL("create native trigger FAIL before insert on RapSprzNagl "
                        "begin select RAISE(ABORT, 'test: refused'); end;");

  auto w = Worker();
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay2 + 6 * kHour);
  w->ExpRap();
  EXPECT_FALSE(w->IsOK);
  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5 where ID = 2"), 0);

  db->centrala->ExecSQL("drop trigger FAIL");
  w = Run();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg;
  EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrRap from RapSprzNagl order by 1, 2"),
            (std::vector<std::string>{"7/1", "7/2", "8/1"}));
  EXPECT_EQ(Column(*db->centrala, "select StacjaID, NrDok from NaglDokStacja order by 1, 2"),
            (std::vector<std::string>{"7/FV/1", "7/FV/2", "8/FV/8"}));
  EXPECT_EQ(SalesDb::Int(*db->station, "select Stan from NaglRapD5 where ID = 2"), 1);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", 0), kDay3);
}

TEST_F(ResendTest, AFailedWindowIsLoggedAndKeepsItsRequest) {
  Request(0, 0);
  db->centrala->ExecSQL("create native trigger FAIL before delete on RapSprzNagl begin "
                        "select RAISE(ABORT, 'test: refused'); end;");
  Worker();
  EXPECT_EQ(Column(*db->station, "select ID, Stan from NaglRapD5 where Stan <> 0 order by ID"),
            (std::vector<std::string>{"1/1", "2/1", "3/3", "4/1"}));
  EXPECT_EQ(db->HoCount("NaglDokStacja"), 3);
  EXPECT_TRUE(db->Settings()->ReadBool("DoCentrali", "ExpD5PonownePrzeslanie", false));
  EXPECT_NE(DatedLog("Lumbrez.log").find("Błąd wykonania PonownePrzeslanie. ORA-20000: test: refused"),
            std::string::npos);

  db->centrala->ExecSQL("drop trigger FAIL");
  Worker();
  EXPECT_EQ(db->HoCount("NaglDokStacja"), 1);
  EXPECT_FALSE(db->Settings()->ReadBool("DoCentrali", "ExpD5PonownePrzeslanie", true));
}

}  // namespace
}  // namespace tarv::test
