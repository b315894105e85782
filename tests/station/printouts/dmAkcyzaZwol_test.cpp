// Delivery documents of excise-exempt goods: the form with its two line
// lists and the agent's settings, and what an unreadable note leaves out.
#include "station/printouts/dmAkcyzaZwol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Renders printout 147 for a delivery document with two lines and checks the form. The fixture
// sets the agent's details as globals and inserts counterparty 8, two products and document 80
// with its lines. One test compares the full form with a golden file; the other removes the
// counterparty row first and checks which header fields turn blank.
class ZwolAkcyzaTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // inserts would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    TemplatesFrom(TARV_TEMPLATES_DIR, "ZwolAkcyza");
    dmAkcyzaZwolInitialization();
    SetGlobal("AJENT", "Nazwa", "Paliwex s.c.");
    SetGlobal("AJENT", "Adres", "Kraków, ul. Łąkowa 2");
    SetGlobal("AJENT", "NIP", "pl6790000000");
    SetGlobal("AJENT", "NrAkcyzowy", "PL00001");
    SetGlobal("AkcyzaDane", "AdrWysOdbWyrobow", "Baza Kraków");
    Exec("INSERT INTO Kontrahent (ID, Nazwa, Logo) VALUES (8, 'Rolnik', 'ROL')");
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, JedSprzedID) VALUES (1, 'Olej opałowy', 1, 'OP', 1)");
    // The second product has no sales unit, so the form also has to cope with a NULL in
    // JedSprzedID.
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, JedSprzedID) VALUES (2, 'Kanister', 2, 'K20', NULL)");
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID, KontrahNazwa, UlicaNumer, KodPoczt, "
         "Miejscowosc, NIP, NumerRej, OdbiorcaDok) VALUES (80, 3, 'WZ/80', :D, 8, 'Rolnik Jan', 'Polna 3', "
         "'32-000', 'Wieliczka', '6830000000', 'KR 1234', 'Jan Rolnik')",
         {{"D", OraValue::Real(EncodeDateTime(2025, 3, 1, 7, 5, 0, 0))}});
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, PozTowNazwa, Ilosc) "
         "VALUES (801, 80, 1, 1, 'Olej opałowy', 100050)");
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, PozTowNazwa, Ilosc) "
         "VALUES (802, 80, 2, 2, 'Kanister', 3)");
  }
};

TEST_F(ZwolAkcyzaTest, FormListsTheLinesTwice) {
  TZwolAkcyzaParams p{80, 0, "Zamówienie 12/2025"};
  const RenderedPrintout out = Render(147, &p);
  EXPECT_EQ(out.result, 0);
  ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / "ZwolAkcyza.txt");
}

TEST_F(ZwolAkcyzaTest, UnreadableNoteLeavesItsDataFieldsBlank) {
  // Document 80 itself stays in place, yet without its counterparty the name, address and date
  // come out empty.
  Exec("DELETE FROM Kontrahent WHERE ID = 8");
  TZwolAkcyzaParams p{80, 0, "x"};
  const RenderedPrintout out = Render(147, &p);
  EXPECT_EQ(out.result, 0);
  ASSERT_GE(out.lines.size(), 5u);
  // Header fields that do not depend on the read still print.
  EXPECT_EQ(out.lines[2], "Odbiorca:  ,   ( ) NIP 6830000000");
  EXPECT_EQ(out.lines[4], "Data:    , pojazd KR 1234");
}

}  // namespace
}  // namespace tarv::test
