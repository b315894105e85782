// Statements of sales documents rendered on fixture data: attribution of
// corrections, the three levels of sums, grouping, the fuel summary, the
// kind list and the statuses the print engine hears.
#include "station/printouts/PTSZDS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/AppGlobals.h"
#include "platform/vcl/controls/Forms.h"
#include "station/business/RecObject.h"
#include "station/printouts/ProgBox.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// SetUp inserts the first three counterparties; kLong has no row until the test that needs it adds
// one.
constexpr int kAlfa = 1, kBeta = 2, kGamma = 3, kLong = 4;
constexpr int kFuel = 1, kOil = 2;

// Each test starts with two units, two products, three counterparties and a period of March 2025
// for kinds 1, 3 and 38. It adds its own documents and may alter params before rendering.
class SZDSTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // inserts below would run on a half-prepared fixture.
    if (HasFatalFailure()) return;
    TemplatesFrom(TARV_TEMPLATES_DIR, "SZDS");
    TemplatesFrom(TARV_TEMPLATES_DIR, "SZDSFPL");
    PTSZDSInitialization();
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')");
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (2, 'szt')");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, JedSprzedID) VALUES (1, 'ON', 1, 1)");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, JedSprzedID) VALUES (2, 'Olej 5W30', 2, 2)");
    Kontrah(kAlfa, "Alfa");
    Kontrah(kBeta, "Beta");
    Kontrah(kGamma, "Gamma");
    params.DataOd = EncodeDateTime(2025, 3, 1, 0, 0, 0, 0);
    params.DataDo = EncodeDateTime(2025, 3, 31, 23, 59, 59, 0);
    params.Include(1);
    params.Include(3);
    params.Include(38);
  }
  // Undone in reverse of SetUp: the printout unit goes first, while the base fixture still stands.
  void TearDown() override {
    PTSZDSFinalization();
    PrintFixture::TearDown();
  }

  void Kontrah(int id, const std::string& name) {
    Exec("INSERT INTO Kontrahent (ID, Nazwa) VALUES (:I, :N)", {{"I", OraValue::Int(id)}, {"N", OraValue::Text(name)}});
  }
  struct Doc {
    int id;
    int typ;
    std::string nr;
    int day;
    int kontrah;
    int64_t wartosc;  // grosze
    int64_t vat;
    std::string rej = {};
    // prev is the document directly before this one in a chain of corrections, dotyczy the invoice
    // the chain began with: FVK/2 has 11 and 10. Zero is stored as NULL in both.
    int prev = 0;
    int dotyczy = 0;
    int stan = 0;
  };
  // The day is a day of March 2025 at 10:30, so a document falls inside the default period unless
  // its date is changed afterwards. Recipient, odometer and card are the same for all documents.
  void Add(const Doc& d) {
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, RazemWartosc, RazemVAT, NumerRej, PrevID, "
         "DotyczyDokID, StanDokumentu, OdbiorcaDok, LicznikKM, NrKartaAuto) "
         "VALUES (:I, :T, :NR, :D, :K, :W, :V, :R, :P, :DT, :S, 'Jan', 12345, 'K-1')",
         {{"I", OraValue::Int(d.id)}, {"T", OraValue::Int(d.typ)}, {"NR", OraValue::Text(d.nr)},
          {"D", OraValue::Real(EncodeDateTime(2025, 3, d.day, 10, 30, 0, 0))}, {"K", OraValue::Int(d.kontrah)},
          {"W", OraValue::Int(d.wartosc)}, {"V", OraValue::Int(d.vat)}, {"R", OraValue::Text(d.rej)},
          {"P", d.prev ? OraValue::Int(d.prev) : OraValue::Null()},
          {"DT", d.dotyczy ? OraValue::Int(d.dotyczy) : OraValue::Null()}, {"S", OraValue::Int(d.stan)}});
  }
  // Quantities of fuel in hundredths, prices and gross in grosze.
  void Line(int id, int doc, int lp, int towar, int64_t ilosc, int64_t cena, int64_t kwota, int dod = 0,
            int64_t cenaPrzedRabatem = 0) {
    // The name is copied from PozTow, so the product row must exist first. A cenaPrzedRabatem of 0
    // stores cena again, which means no discount, and dod is the line of the preceding document
    // that this one replaces.
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, PozTowNazwa, Ilosc, CenaJed, "
         "CenaJednPrzedRabatem, VATWartProc, Kwota, DodID) "
         "VALUES (:I, :D, :LP, :T, (SELECT Nazwa FROM PozTow WHERE ID = :T), :Q, :C, :CP, 2300, :K, :DOD)",
         {{"I", OraValue::Int(id)}, {"D", OraValue::Int(doc)}, {"LP", OraValue::Int(lp)}, {"T", OraValue::Int(towar)},
          {"Q", OraValue::Int(ilosc)}, {"C", OraValue::Int(cena)},
          {"CP", OraValue::Int(cenaPrzedRabatem ? cenaPrzedRabatem : cena)}, {"K", OraValue::Int(kwota)},
          {"DOD", dod ? OraValue::Int(dod) : OraValue::Null()}});
  }

  // An invoice of Alfa corrected twice: first for Beta (quantity down),
  // then for Gamma (price only); delivery notes of Alfa on two vehicles; a
  // cancelled debit note of Beta; and documents the statement leaves out.
  void Fixture() {
    // Header amounts equal the sum of the lines: 60,00 for 10,00 l at 6,00 plus 63,00 of oil gives
    // 123,00. The fuel line also carries a price before discount of 6,50.
    Add({10, 1, "FV/1", 2, kAlfa, 12300, 2300, "WA111"});
    Line(101, 10, 1, kFuel, 1000, 600, 6000, 0, 650);
    Line(102, 10, 2, kOil, 1, 6300, 6300);
    // Corrections hold the full state after the change, not the difference: 9,00 l at 6,00 is
    // 54,00, and with the oil 117,00.
    Add({11, 10, "FVK/1", 5, kBeta, 11700, 2188, "WA111", 10, 10});
    Line(111, 11, 1, kFuel, 900, 600, 5400, 101);
    Line(112, 11, 2, kOil, 1, 6300, 6300, 102);
    // The second correction points to the first through PrevID and DodID, but to the invoice
    // through DotyczyDokID. Its fuel line is 9,00 l at 5,50, or 49,50, so the total falls to
    // 112,50.
    Add({12, 10, "FVK/2", 7, kGamma, 11250, 2104, "WA111", 11, 10});
    Line(121, 12, 1, kFuel, 900, 550, 4950, 111);
    Line(122, 12, 2, kOil, 1, 6300, 6300, 112);
    Add({20, 3, "WZ/1", 3, kAlfa, 3000, 561, "WA111"});
    Line(201, 20, 1, kFuel, 500, 600, 3000);
    Add({21, 3, "WZ/2", 4, kAlfa, 1200, 224, "WA222"});
    Line(211, 21, 1, kFuel, 200, 600, 1200);
    Add({22, 3, "WZ/3", 6, kAlfa, 600, 112, "WA111"});
    Line(221, 22, 1, kFuel, 100, 600, 600);
    Add({30, 38, "NO/1", 8, kBeta, 5000, 0, "", 0, 0, 1});
    Line(301, 30, 1, kOil, 2, 2500, 5000);
    // Documents 40 to 43 are worth 1,00 each, so one that slipped in would change the sums as well
    // as the list.
    Add({40, 3, "WZ/9", 2, kAlfa, 100, 19, "WA111"});  // no lines: not listed
    Add({41, 3, "", 2, kAlfa, 100, 19, "WA111"});      // no number: not listed
    Line(411, 41, 1, kOil, 1, 100, 100);
    Add({42, 3, "WZ/0", 2, kAlfa, 100, 19, "WA111"});  // outside the period
    // Dates count in days, so this moves 2 March to 21 January. Add itself can only place
    // documents in March.
    Exec("UPDATE NaglDokRozch SET Data = Data - 40 WHERE ID = 42");
    Line(421, 42, 1, kOil, 1, 100, 100);
    Add({43, 4, "RW/1", 2, kAlfa, 100, 19, "WA111"});  // a kind not chosen
    Line(431, 43, 1, kOil, 1, 100, 100);
  }

  // The check on the result is not fatal, so the caller still gets the printout and can compare
  // it. Params are read as they stand at the call.
  RenderedPrintout Statement(uint16_t id = 51) {
    RenderedPrintout out = Render(id, &params);
    EXPECT_EQ(out.result, 0);
    return out;
  }
  void ExpectGoldenFile(const RenderedPrintout& out, const std::string& name) {
    ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / name);
  }
  static std::string Text(const RenderedPrintout& out) {
    std::string text;
    for (const std::string& l : out.lines) text += l + "\n";
    return text;
  }

  TSZDSParams params;
};

TEST_F(SZDSTest, CorrectionsFollowTheLatestCorrectionsCounterpartyWithThreeLevelsOfSums) {
  Fixture();
  const RenderedPrintout out = Statement();
  ExpectGoldenFile(out, "SZDS_plain.txt");
  // Status 3 marks an empty statement, so a filled one must leave the list empty.
  EXPECT_TRUE(out.statuses.empty());
}

TEST_F(SZDSTest, RegistrationGroupsAndLinesOfEveryDocument) {
  Fixture();
  params.WgNrRej = true;
  params.ZPozycjami = true;
  const RenderedPrintout out = Statement();
  ExpectGoldenFile(out, "SZDS_rej_lines.txt");
  EXPECT_TRUE(out.statuses.empty());
}

TEST_F(SZDSTest, OneCounterpartyAfterAttribution) {
  Fixture();
  TRecKontrahent k{};
  k.ID = kGamma;
  k.Nazwa.Set("Gamma");
  // SetUp put Gamma only into the database; the pool needs its own row.
  PutRow(kPoolTableKontrahent, k);
  // Gamma stands only on FVK/2 in the document rows. Selecting by each document's own KontrahID
  // would leave nothing but that correction, so the golden file depends on the filter coming after
  // the attribution.
  params.KontrahID = kGamma;
  ExpectGoldenFile(Statement(), "SZDS_gamma.txt");
}

TEST_F(SZDSTest, GroupKeysLongerThanTheKeptWidthDoNotSplitGroups) {
  // 126 characters but 127 bytes in UTF-8, because the last letter takes two.
  const std::string longName = std::string(125, 'x') + "ą";
  Kontrah(kLong, longName);
  Add({50, 3, "WZ/50", 2, kLong, 1000, 187, std::string(20, 'R')});
  Line(501, 50, 1, kOil, 1, 1000, 1000);
  Add({51, 3, "WZ/51", 3, kLong, 2000, 374, std::string(20, 'R')});
  Line(511, 51, 1, kOil, 2, 1000, 2000);
  params.WgNrRej = true;
  const std::string out = Text(Statement());
  // Both documents share both keys. If a full key were compared with its shortened copy, they
  // would differ at every row and each document would get its own sum.
  EXPECT_EQ(Occurrences(out, "Razem kontr:"), 1) << out;
  EXPECT_EQ(Occurrences(out, "Razem rej"), 1) << out;
  // Twenty letters are stored and eighteen printed. The sums cover both documents: 1 + 2 pieces,
  // 10,00 + 20,00 and 1,87 + 3,74.
  EXPECT_NE(out.find("Razem rej RRRRRRRRRRRRRRRRRR: 3,000 30,00 5,61"), std::string::npos) << out;
}

TEST_F(SZDSTest, PaymentFormVariantListsADocumentOncePerFormAndPrintsNoLines) {
  Fixture();
  Exec("INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (5, 1, 'Gotówka')");
  Exec("INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (6, 2, 'Przelew')");
  // Payments are in whole zlotys, unlike the grosze of the document headers. WZ/1 is split between
  // two forms, 20,00 + 10,00 = 30,00 with VAT 3,74 + 1,87 = 5,61, while WZ/2 is paid by form 5
  // alone.
  const char* pay = "INSERT INTO FPLPlatnosc (ID, TypDok, FormaPLID, Kwota, KwotaVAT) VALUES (:I, 3, :F, :K, :V)";
  Exec(pay, {{"I", OraValue::Int(20)}, {"F", OraValue::Int(5)}, {"K", OraValue::Real(20)}, {"V", OraValue::Real(3.74)}});
  Exec(pay, {{"I", OraValue::Int(20)}, {"F", OraValue::Int(6)}, {"K", OraValue::Real(10)}, {"V", OraValue::Real(1.87)}});
  Exec(pay, {{"I", OraValue::Int(21)}, {"F", OraValue::Int(5)}, {"K", OraValue::Real(12)}, {"V", OraValue::Real(2.24)}});
  params.FormaPlID = 5;
  // Switched on so that the golden file shows this variant leaving the lines out even when they
  // are asked for.
  params.ZPozycjami = true;
  ExpectGoldenFile(Statement(144), "SZDSFPL_cash.txt");
}

TEST_F(SZDSTest, ALongStatementSpansPagesThroughTheGraphicThread) {
  constexpr int kDocs = 60;
  for (int i = 0; i < kDocs; ++i) {
    // The remainder keeps the day between 1 and 28, and documents alternate between two
    // counterparties, 30 for each.
    Add({1000 + i, 3, "WZ/" + std::to_string(100 + i), 1 + i % 28, i % 2 ? kAlfa : kBeta, 600, 112, "WA1"});
    Line(10000 + i, 1000 + i, 1, kFuel, 100, 600, 600);
  }
  engine.PageLength = 30;
  engine.FormFeedSeq = "\f";
  const RenderedPrintout out = Statement();
  // A page break comes back as a line holding only the form feed, so there is one page more than
  // there are such lines.
  const int pages = 1 + static_cast<int>(std::count(out.lines.begin(), out.lines.end(), "\f"));
  // With fewer pages the comparison with the PDF would prove little, so the test stops here.
  ASSERT_GE(pages, 3);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), pages);
  std::string text;
  int lastPage = 0;
  for (const PdfWord& w : PdfWords(pdf)) {
    text += w.text + " ";
    lastPage = w.page;
  }
  // The last word read must lie on the last page, which rules out a blank page at the end.
  EXPECT_EQ(lastPage, pages);
  EXPECT_NE(text.find("WZ/100 "), std::string::npos);
  EXPECT_NE(text.find("WZ/159 "), std::string::npos);
  // Sixty documents of 1,00 l, 6,00 gross and 1,12 VAT.
  EXPECT_NE(text.find("Ogolem: 60,000 360,00 67,20"), std::string::npos) << text;
}

TEST_F(SZDSTest, WithAProgressServiceTheStatementIsTheSameAndItsWindowIsGoneAfterwards) {
  Fixture();
  params.ZPozycjami = true;
  const RenderedPrintout plain = Statement();
  struct Service : IProgressService {} service;
  ProgressService = &service;
  const RenderedPrintout shown = Statement();
  // The service is a local object, so the global pointer must be cleared before the test ends or
  // later printouts would use a dead one.
  ProgressService = nullptr;
  EXPECT_EQ(shown.bytes, plain.bytes);
  int windows = 0;
  // Progress windows belong to Application, so one left behind would still be among its
  // components.
  for (int i = 0; i < Application()->ComponentCount(); ++i)
    if (dynamic_cast<TfProgress*>(Application()->Components(i)) != nullptr) ++windows;
  EXPECT_EQ(windows, 0);
}

TEST_F(SZDSTest, EmptyPeriodAndEmptyKindListReportStatusThree) {
  struct Case {
    const char* name;
    bool anyKind;
  };
  for (const Case& c : {Case{"no document in the period", true}, Case{"no kind chosen", false}}) {
    SCOPED_TRACE(c.name);
    // Each case works on a copy, so clearing the kinds does not reach the shared params.
    TSZDSParams p = params;
    if (!c.anyKind) p.TypyDok = {};
    const RenderedPrintout r = Render(51, &p);
    // An empty statement is not an error: the result stays 0 and only the status tells of it.
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.statuses, std::vector<uint16_t>{3});
    const std::string out = Text(r);
    // The fuel summary still runs once, empty.
    EXPECT_NE(out.find("P [] 0.00 0.00 0.00 0.00 0.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Ogolem: 0,000 0,00 0,00"), std::string::npos) << out;
  }
}

TEST_F(SZDSTest, KindListFollowsTheChosenElementsInAFixedOrder) {
  struct Case {
    std::vector<uint8_t> elements;
    const char* list;
  };
  // Each chosen element brings a fixed group of kinds: 1 gives 1, 10, 65, and 3 gives 3, 29.
  // Groups are joined by a comma without a space, in the same order whatever the order of Include,
  // and 2, 5 and 200 add nothing.
  const Case cases[] = {{{}, ""},
                        {{38, 1}, "1, 10, 65,38, 39"},
                        {{4, 3, 2, 5, 200}, "3, 29,4, 30"},
                        {{1, 3, 4, 38}, "1, 10, 65,3, 29,4, 30,38, 39"}};
  for (const Case& c : cases) {
    TSZDSParams p;
    for (uint8_t e : c.elements) p.Include(e);
    EXPECT_EQ(tarv::szds::KindList(p), c.list);
  }
}

TEST_F(SZDSTest, OutsideTextReachesTheStatementOnlyAsBoundValues) {
  const std::string nasty = "O'Reilly \"100%\" '; DROP TABLE NaglDokRozch; --";
  Kontrah(7, nasty);
  Add({60, 3, "WZ/60", 2, 7, 1000, 187, "WA'1%_"});
  Line(601, 60, 1, kOil, 1, 1000, 1000);
  // A second document, of another counterparty and with a wildcard in its registration, which the
  // filter on counterparty 7 must keep out.
  Add({61, 3, "WZ/61", 3, kAlfa, 1000, 187, "WA%"});
  Line(611, 61, 1, kOil, 1, 1000, 1000);
  params.WgNrRej = true;
  params.KontrahID = 7;
  // No payments are inserted in this test, yet with form 0 variant 144 must still print the
  // counterparty's group.
  params.FormaPlID = 0;
  for (uint16_t id : {uint16_t{51}, uint16_t{144}}) {
    const std::string sql = tarv::szds::DokumentySQL(params) + tarv::szds::PaliwaSQL(params);
    EXPECT_EQ(sql.find("O'Reilly"), std::string::npos);
    EXPECT_EQ(sql.find('%'), std::string::npos);
    // This holds only while the SQL text has no other number beginning with 7 after a space; a new
    // constant such as 70 would break it.
    EXPECT_EQ(sql.find(" 7"), std::string::npos) << "the counterparty is bound, not spliced";
    const std::string out = Text(Render(id, &params));
    EXPECT_NE(out.find("K: O'Reilly \"100%\""), std::string::npos) << out;
    EXPECT_NE(out.find("Rej: WA'1%_"), std::string::npos) << out;
    EXPECT_EQ(out.find("WZ/61"), std::string::npos) << out;
  }
  // Both rows are still there, so the statement inside the name was stored as text and not run.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM NaglDokRozch"), 2);
}

}  // namespace
}  // namespace tarv::test
