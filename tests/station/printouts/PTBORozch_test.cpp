// Fleet refuelling statements through the renderer on a small fleet: two
// counterparties, two drivers (one a VIP), two vehicles, fuels and a shop
// article, refuellings paid with and without fleet cards.
#include "station/printouts/PTBORozch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/dmMainODAC.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Document dates carry an hour, so several refuellings can be put in a definite order; the minutes
// and seconds stay zero.
OraValue Day(int day, int hour) { return OraValue::Real(EncodeDateTime(2025, 3, day, hour, 0, 0, 0)); }

// Each test starts from the same seven documents and eight lines loaded in SetUp. The expected row
// counts, totals and golden files all depend on them, so a new row inside 1 to 10 March can change
// several tests at once.
class BORozchTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    TemplatesFrom(TARV_TEMPLATES_DIR, "BORozch");
    TemplatesFrom(TARV_TEMPLATES_DIR, "BORozch_zlecenie");

    PTBORozchInitialization();
    for (const char* sql : {
        "INSERT INTO Kontrahent (ID, Nazwa, NIP, Regon) VALUES (1, 'Alfa Trans', '111', '')",
        "INSERT INTO Kontrahent (ID, Nazwa, NIP, Regon) VALUES (2, 'Beta Spedycja', '222', '9')",
        "INSERT INTO BODzial (ID, Nr, Nazwa) VALUES (30, 7, 'Dział Północ')",
        "INSERT INTO BOKierowca (ID, NrEwid, Nazwisko, Imie, VIP) VALUES (10, 'E1', 'Kowalski', 'Jan', 0)",
        "INSERT INTO BOKierowca (ID, NrEwid, Nazwisko, Imie, VIP) VALUES (11, 'E2', 'Żak', 'Anna', 1)",
        "INSERT INTO Auto (ID, NrRej, NrInw) VALUES (20, 'WA 1001', 'I-1')",
        "INSERT INTO Auto (ID, NrRej, NrInw) VALUES (21, 'WA 2002', '')",
        "INSERT INTO PozTow (ID, Nazwa, NazwaSkr, TypPozTow, IndTow) VALUES (1, 'Olej napędowy', 'ON', 1, '001')",
        "INSERT INTO PozTow (ID, Nazwa, NazwaSkr, TypPozTow, IndTow) VALUES (2, 'Benzyna 95', 'PB95', 1, '002')",
        "INSERT INTO PozTow (ID, Nazwa, NazwaSkr, TypPozTow, IndTow) VALUES (3, 'Płyn do spryskiwaczy', 'Płyn', 2, "
        "'003')",
        "INSERT INTO PozTrSprz (ID) VALUES (500)",
        "INSERT INTO TankArch (ID, PozTrSprzID, BOZLECENIE) VALUES (1, 500, 'ZL/7')",
         }) {
      Exec(sql);
    }
    // id, kind, number, day, hour, counterparty, driver, vehicle, odometer,
    // driver card, vehicle card
    Doc(1, 3, "WZ/1", 1, 8, 1, 10, 20, 10000, "K10", "A20");
    Doc(2, 3, "WZ/2", 2, 9, 1, 10, 20, 10500, "K10", "A20");
    Doc(3, 3, "WZ/3", 3, 10, 1, 11, 21, 0, "K11", "");
    // Driver 0 is stored as NULL and only the vehicle card is filled. This document shows that a
    // card on either side is enough, and that a missing driver must not drop the row.
    Doc(4, 4, "WZ/4", 4, 11, 2, 0, 21, 20300, "", "A21");
    Doc(5, 18, "RN/1", 4, 12, 2, 10, 20, 0, "K10", "");  // extraordinary issue
    Doc(6, 3, "WZ/6", 5, 8, 1, 10, 20, 0, "", "");       // no card
    Doc(7, 3, "WZ/7", 20, 8, 1, 10, 20, 0, "K10", "");   // after the period
    // id, document, product, quantity (hundredths for fuels), price (grosze)
    Line(1, 1, 1, 4000, 600);
    // This is the only line with a sale link. Its 500 matches the PozTrSprz row and, through
    // TankArch.PozTrSprzID, the order ZL/7.
    Line(2, 2, 1, 5000, 600, 500);
    Line(3, 3, 2, 3050, 650);
    // The shop article is counted in whole pieces, so 2 means two items, while 3050 on the fuel
    // line of the same document means 30.50.
    Line(4, 3, 3, 2, 2500);
    Line(5, 4, 1, 2049, 610);
    Line(6, 5, 1, 1000, 600);
    Line(7, 6, 1, 1000, 600);
    Line(8, 7, 1, 1000, 600);
  }
  // The unit is finalized before the base fixture goes down, the reverse of SetUp. The rights are
  // global and one test changes them, so they are cleared here to keep them from reaching the next
  // test.
  void TearDown() override {
    PTBORozchFinalization();
    CurrentUserRights = {};
    PrintFixture::TearDown();
  }

  // Every document gets KontoID 30, the identifier of the one BODzial row, so a department filter
  // on 30 matches them all. A zero driver becomes NULL, while missing cards are stored as empty
  // text.
  void Doc(int id, int kind, const std::string& nr, int day, int hour, int kontrah, int kierowca, int autoId, int km,
           const std::string& kartaK, const std::string& kartaA) {
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, IDKierowca, IDAuto, KontoID, LicznikKM, "
         "NrKartaKierowca, NrKartaAuto) VALUES (:ID, :T, :Nr, :D, :Kon, :K, :A, 30, :KM, :KK, :KA)",
         {{"ID", OraValue::Int(id)},
          {"T", OraValue::Int(kind)},
          {"Nr", OraValue::Text(nr)},
          {"D", Day(day, hour)},
          {"Kon", OraValue::Int(kontrah)},
          {"K", kierowca ? OraValue::Int(kierowca) : OraValue::Null()},
          {"A", OraValue::Int(autoId)},
          {"KM", OraValue::Int(km)},
          {"KK", OraValue::Text(kartaK)},
          {"KA", OraValue::Text(kartaA)}});
  }
  // A zero saleLine is stored as NULL, meaning that the line has no sale behind it.
  void Line(int id, int doc, int product, int quantity, int price, int saleLine = 0) {
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, PozTowID, Ilosc, CenaJed, PozTransakcID) "
         "VALUES (:ID, :Doc, :P, :Q, :C, :S)",
         {{"ID", OraValue::Int(id)},
          {"Doc", OraValue::Int(doc)},
          {"P", OraValue::Int(product)},
          {"Q", OraValue::Int(quantity)},
          {"C", OraValue::Int(price)},
          {"S", saleLine ? OraValue::Int(saleLine) : OraValue::Null()}});
  }

  // The period runs from 1 March 00:00 to 10 March 23:59, which takes in WZ/6 on the 5th and
  // leaves out WZ/7 on the 20th. Fields not set here keep their defaults, and tests override them
  // one by one.
  static TBORozchParams Params(uint16_t rodzaj, uint16_t sort1, uint16_t grupa2, uint16_t sort2) {
    TBORozchParams p;
    p.DataOd = EncodeDateTime(2025, 3, 1, 0, 0, 0, 0);
    p.DataDo = EncodeDateTime(2025, 3, 10, 23, 59, 0, 0);
    p.Rodzaj = rodzaj;
    p.Sort1 = sort1;
    p.Grupa2 = grupa2;
    p.Sort2 = sort2;
    return p;
  }

  // The built statement of one OpenData, and the data rows it gave.
  std::string OpenedSQL(TBORozchParams p, int* rows = nullptr) {
    // The parameters are passed by address, and p is this function's own copy, which lives until
    // the report is done. The row count and the SQL text are read before CloseData, while the
    // query is still open.
    TBORozchTemplate report(67, &engine);
    report.SetParams(&p);
    report.OpenData();
    if (rows) *rows = report.Zapytanie->RecordCount();
    std::string sql = report.MainSQL();
    report.CloseData();
    return sql;
  }
};

TEST_F(BORozchTest, StatementsAgainstGoldenFiles) {
  struct Case {
    const char* golden;
    uint16_t id;
    TBORozchParams params;
    bool litry;
  };
  TBORozchParams byVehicle = Params(1, 1, 3, 1);
  TBORozchParams byDriver = Params(4, 8, 2, 3);
  byDriver.WszystkieDok = true;
  TBORozchParams list = Params(5, 1, 1, 0);
  // The blanks and the trailing comma are deliberate: empty items are skipped, so this gives the
  // identifiers 2 and 1.
  list.KontrahIDs = " 2, 1,";
  list.PaliwoID = 1;
  TBORozchParams empty = Params(1, 1, 1, 0);
  // The period lies a year before the first document, so the statement has to be printed with no
  // rows.
  empty.DataOd = EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
  empty.DataDo = EncodeDateTime(2024, 1, 2, 0, 0, 0, 0);
  // Kind 7 selects one vehicle, and 20 is the identifier of WA 1001.
  TBORozchParams oneVehicle = Params(7, 0, 1, 0);
  oneVehicle.KrytID = 20;
  const Case cases[] = {
      {"BORozch_kontrah_data.txt", 67, Params(1, 1, 1, 0), false},
      {"BORozch_kontrah_auto.txt", 67, byVehicle, false},
      {"BORozch_kierowca_wszystkie.txt", 67, byDriver, false},
      {"BORozch_lista_paliwo.txt", 67, list, false},
      {"BORozch_litry.txt", 67, Params(1, 1, 1, 0), true},
      {"BORozch_lista_litry.txt", 67, list, true},
      {"BORozch_pusty.txt", 67, empty, false},
      {"BORozch_zlecenie_auto.txt", 201, oneVehicle, false},
  };
  for (const Case& c : cases) {
    // The setting is global and outlives an iteration, so it is written for every case, also when
    // false. Otherwise the case after a litres case would inherit true.
    SetGlobalBool("Raporty", "BORozchLitryNazwaSkr", c.litry);
    TBORozchParams p = c.params;
    ExpectGolden(Render(c.id, &p), std::filesystem::path(TARV_GOLDEN_DIR) / c.golden);
  }
}

TEST_F(BORozchTest, AStatementThroughTheGraphicThread) {
  TBORozchParams p = Params(3, 5, 1, 0);
  const RenderedPrintout out = Render(67, &p);
  // The PDF is made from this output, so a failed render stops the test here.
  ASSERT_EQ(out.result, 0);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  // Words are joined with single spaces, so the expected strings test the text and its order, not
  // the exact positions on the page.
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  EXPECT_NE(text.find("Wszystkie tankowania wg samochodów"), std::string::npos) << text;
  EXPECT_NE(text.find("Grupa: WA 1001 I-1"), std::string::npos) << text;
  EXPECT_NE(text.find("WZ WZ/2 WA 1001 Kowalski Jan km 10500"), std::string::npos) << text;
  // The total covers WZ/1, WZ/2 and WZ/4: 40.00 + 50.00 + 20.49 = 110.49 litres, and 240.00 +
  // 300.00 + 124.989 = 664.99 after rounding. RN/1 and WZ/6 are also diesel within the period, but
  // stay out because WszystkieDok is not set.
  EXPECT_NE(text.find("RAZEM | Olej napędowy 110,490 664,99"), std::string::npos) << text;
}

TEST_F(BORozchTest, VipRefuellingsHiddenOnlyWithTheSettingAndWithoutTheRight) {
  struct Case {
    bool setting;
    int32_t rights;
    int rows;
  };
  // Six lines in the period; the VIP driver's document has two. A
  // refuelling without a driver is never a VIP's.
  const Case cases[] = {{false, 0, 6}, {true, 0, 4}, {true, 2, 6}, {true, 1, 4}};
  for (const Case& c : cases) {
    SetGlobalBool("BO", "VIP", c.setting);
    // With the setting on, rights 0 and 1 both hide the VIP's two lines, giving 6 - 2 = 4, and
    // only 2 shows them.
    CurrentUserRights[64] = c.rights;
    TBORozchParams p = Params(1, 1, 1, 0);
    p.WszystkieDok = true;
    int rows = 0;
    OpenedSQL(p, &rows);
    EXPECT_EQ(rows, c.rows) << c.setting << " " << c.rights;
  }
}

// The first three filters use identifiers that match nothing and must give 0 rows. Department 30
// exists and gives 5, the lines of WZ/1 to WZ/4, which shows that the bound value really reaches
// the query.
TEST_F(BORozchTest, EveryValueIsBoundNeverSpliced) {
  struct Case {
    TBORozchParams params;
    int rows;
  };
  TBORozchParams list = Params(5, 1, 1, 0);
  list.KontrahIDs = "1234567, 7654321";
  TBORozchParams product = Params(1, 1, 1, 0);
  product.PaliwoID = 987654;
  TBORozchParams driver = Params(8, 0, 1, 0);
  driver.KrytID = 4242;
  TBORozchParams dept = Params(6, 0, 1, 0);
  dept.KrytID = 30;
  const Case cases[] = {{list, 0}, {product, 0}, {driver, 0}, {dept, 5}};
  for (const Case& c : cases) {
    // Starting from -1 keeps a count that was never filled in from passing as the expected 0.
    int rows = -1;
    const std::string sql = OpenedSQL(c.params, &rows);
    EXPECT_EQ(rows, c.rows) << sql;
    // 2025 stands for the period dates. The search is for plain substrings, so even a parameter
    // name or a longer number containing 30 would fail the test.
    for (const char* value : {"1234567", "7654321", "987654", "4242", "2025", "30"}) {
      EXPECT_EQ(sql.find(value), std::string::npos) << value << " in " << sql;
    }
  }
}

TEST_F(BORozchTest, WrongCallsFailAtOpenData) {
  struct Case {
    uint16_t rodzaj;
    int32_t kryt;
    const char* ids;
  };
  // Kinds without an entity take no identifier; list items must be numbers.
  const Case cases[] = {{1, 5, ""}, {4, 10, ""}, {5, 0, "1, 2x"}, {5, 0, "1;2"}, {5, 0, "' OR 1=1 --"},
                        {5, 0, "99999999999"}};
  // The bad lists cover a number with trailing letters, a wrong separator, SQL text and a value
  // beyond 32 bits. Kinds 1 and 4 fail because KrytID is set at all, although driver 10 exists.
  for (const Case& c : cases) {
    TBORozchParams p = Params(c.rodzaj, 1, 1, 0);
    p.KrytID = c.kryt;
    p.KontrahIDs = c.ids;
    EXPECT_THROW(OpenedSQL(p), Exception) << c.rodzaj << " " << c.ids;
  }
}

TEST_F(BORozchTest, WithoutARecordOrTheHostMainModule) {
  TBORozchTemplate report(67, &engine);
  EXPECT_FALSE(report.SetParams(nullptr));
  // The main module is taken away before the second report is opened, and the error must name it,
  // so that the cause can be read from the message.
  DmMainODACFinalization();
  TBORozchParams p = Params(1, 1, 1, 0);
  try {
    OpenedSQL(p);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("dmMainODAC"), std::string::npos) << e.Message();
  }
}

TEST(KontrahIDsTest, ListsOfIdentifiers) {
  struct Case {
    const char* text;
    std::vector<int32_t> ids;
  };
  // Empty items vanish, signs are accepted and both ends of the 32-bit range pass. The lowest
  // value is written as a subtraction because the literal 2147483648 does not fit an int before
  // the minus is applied.
  const Case cases[] = {{"", {}},
                        {" , ,", {}},
                        {"7", {7}},
                        {" 1, 22 ,333", {1, 22, 333}},
                        {"-5,+6", {-5, 6}},
                        {"2147483647,-2147483648", {2147483647, -2147483647 - 1}}};
  for (const Case& c : cases) EXPECT_EQ(ParseKontrahIDs(c.text), c.ids) << c.text;
  // Each text breaks one rule: a blank inside a number, a hex prefix, one above the maximum, a
  // letter, a double sign, a sign without digits and a fraction.
  for (const char* bad : {"1 2", "0x10", "2147483648", "1,a", "--1", "+", "1.5"}) {
    EXPECT_THROW(ParseKontrahIDs(bad), EConvertError) << bad;
  }
}

}  // namespace
}  // namespace tarv::test
