// Receipts behind an invoice: the receipt lines with the running sum and
// the fuels per vehicle with their VAT.
#include "station/printouts/PTParFak.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Sets up invoice 90 with two receipts of its own and a third receipt that belongs to invoice 91.
// Both tests render printout 188 from this data, and the foreign receipt must stay out of it.
class ParFakTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // inserts below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    TemplatesFrom(TARV_TEMPLATES_DIR, "ParFak");
    PTParFakInitialization();
    SetGlobal("Dokumenty", "Miasto", "Kielce");
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, JedSprzedID) VALUES (1, 'PB95', 1, 1)");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow) VALUES (2, 'Kawa', 2)");
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, KontrahNazwa, UlicaNumer, KodPoczt, "
         "Miejscowosc, NIP, Regon) VALUES (90, 1, 'FV/90', :D, 0, 'Firma ABC', 'Główna 1', '25-001', 'Kielce', "
         "'6570000000', '0')",
         {{"D", OraValue::Real(EncodeDate(2025, 3, 1))}});
    // Two receipts of the invoice and one of another invoice.
    Receipt(501, 1, 11, "TK 111", 2);
    Receipt(502, 2, 12, "TK 222", 3);
    Receipt(503, 3, 13, "XX 999", 1);
    // RefDok ties an invoice to a receipt by the receipt number: 501 is the Numer stored by
    // Receipt, not the PozTrSprz row ID, which is 1.
    Exec("INSERT INTO RefDok (ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (18, 90, 103, 501)");
    Exec("INSERT INTO RefDok (ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (18, 90, 103, 502)");
    Exec("INSERT INTO RefDok (ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (18, 91, 103, 503)");
    Line(1, 1, 1, 1000, 500, 1000);  // 10,00 PLN of fuel at 23 %: 1,87 VAT
    Line(2, 1, 2, 2, 900, 1800);
    Line(3, 2, 1, 2050, 600, 1230);
    Line(4, 3, 1, 100, 600, 600);
  }
  void Receipt(int numer, int ptsId, int trId, const char* rej, int day) {
    Exec("INSERT INTO NaglTr (NaglTrID, NrParagonu, NrRej) VALUES (:T, :N, :R)",
         {{"T", OraValue::Int(trId)}, {"N", OraValue::Int(numer)}, {"R", OraValue::Text(rej)}});
    Exec("INSERT INTO PozTrSprz (ID, NaglTrID, Numer, TypDok, Data) VALUES (:I, :T, :N, 12, :D)",
         {{"I", OraValue::Int(ptsId)}, {"T", OraValue::Int(trId)}, {"N", OraValue::Int(numer)},
          {"D", OraValue::Real(EncodeDateTime(2025, 2, day, 12, 0, 0, 0))}});
  }
  // Kwota is stored as passed and not worked out from quantity and price. Row IDs start above
  // 1000, so Line(1, ...) becomes row 1001, the one the VAT test keeps.
  void Line(int id, int pts, int towar, int64_t ilosc, int64_t cena, int64_t kwota) {
    Exec("INSERT INTO PozDokRozch (ID, NaglTrID, PozTransakcID, PozTowID, PozTowNazwa, Ilosc, CenaJed, VATWartProc, "
         "Kwota) VALUES (:I, 0, :P, :T, (SELECT Nazwa FROM PozTow WHERE ID = :T), :Q, :C, 2300, :K)",
         {{"I", OraValue::Int(1000 + id)}, {"P", OraValue::Int(pts)}, {"T", OraValue::Int(towar)},
          {"Q", OraValue::Int(ilosc)}, {"C", OraValue::Int(cena)}, {"K", OraValue::Int(kwota)}});
  }
};

TEST_F(ParFakTest, ReceiptLinesAndFuelsPerVehicle) {
  int32_t id = 90;
  const RenderedPrintout out = Render(188, &id);
  EXPECT_EQ(out.result, 0);
  ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / "ParFak.txt");
}

// With one line left, the vehicle line and the total must agree. Gross 10,00 at 23 % holds 10,00 *
// 23 / 123 = 1,8699, rounded to 1,87 of VAT, which leaves 8,13 net.
TEST_F(ParFakTest, ATenZlotyFuelLineCountsOneEightySevenOfVat) {
  Exec("DELETE FROM PozDokRozch WHERE ID <> 1001");
  int32_t id = 90;
  const RenderedPrintout out = Render(188, &id);
  // Stops here on a short printout, because size() - 2 is unsigned and would wrap to a huge index.
  ASSERT_GE(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[out.lines.size() - 2], "1. TK 111 PB95 l 10,00 netto 8,13 VAT 1,87 brutto 10,00");
  EXPECT_EQ(out.lines.back(), "Razem netto 8,13 VAT 1,87 brutto 10,00");
}

}  // namespace
}  // namespace tarv::test
