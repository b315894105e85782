// Fleet issue confirmations: the note with its lines, dispensers and
// times; what a note that cannot be read prints and reports.
#include "station/printouts/dmWzFlotaTorbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "station/print/PrintEntry.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Every test starts from one complete fleet note, ID 70, stored with two lines, its customer,
// user, units and goods. A test sets the global settings it needs, calls Render with a printout
// number and a pointer to the note's ID, then compares the text and the reported statuses. The
// settings and the fiscal suffix must be in place before Render, because the printout is built
// inside that call.
class WzFlotaTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // inserts below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The station's files may differ from the names asked for in letter case.
    for (const char* ext : {".ima", ".tok"}) {
      const std::string name = std::string("WzFlotaTorbk") + ext;
      Template(UpperCase(name), ReadFileBytes(std::filesystem::path(TARV_TEMPLATES_DIR) / name));
      const std::string fisk = std::string("WzFlotaTorbkNaFiskalnejFK") + ext;
      Template(fisk, ReadFileBytes(std::filesystem::path(TARV_TEMPLATES_DIR) / fisk));
    }
    dmWzFlotaTorbkInitialization();
    SetGlobal("Dokumenty", "Miasto", "Radom");
    Exec("INSERT INTO Kontrahent (ID, Nazwa) VALUES (5, 'Trans-Flota')");
    Exec("INSERT INTO Uzytkownik (ID, IMIE, NAZWISKO) VALUES (3, 'Anna', 'Nowak')");
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')");
    Exec("INSERT INTO Miary (ID, NazwaSkr) VALUES (2, 'szt')");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, JedSprzedID) VALUES (1, 'ON', 1, 'P-ON', 1)");
    Exec("INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, JedSprzedID) VALUES (2, 'Płyn', 2, 'A-17', 2)");
    // Sale and issue fall on different days (28 February and 1 March) and at different times, so a
    // printout that swaps the two columns fails.
    Exec("INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, DataSprzedazy, KontrahID, UzytkownikID, KontrahNazwa, "
         "UlicaNumer, KodPoczt, Miejscowosc, NIP, NumerRej, LicznikKM, OdbiorcaDok, NrKartaAuto) VALUES "
         "(70, 3, 'WZ/70/2025', :D, :DS, 5, 3, 'Trans-Flota', 'ul. Długa 5', '26-600', 'Radom', '796-000-00-00', "
         "'WR 12345', 154321, 'Jan Kowal', 'KA-9')",
         {{"D", OraValue::Real(EncodeDateTime(2025, 3, 1, 8, 15, 30, 0))},
          {"DS", OraValue::Real(EncodeDateTime(2025, 2, 28, 17, 40, 5, 0))}});
    Exec("INSERT INTO DodNagRozch (ID, Uwagi1, Uwagi2) VALUES (70, 'Tankowanie', 'do pełna')");
    Exec("INSERT INTO PozTrSprz (ID, NaglTrID, HalaNr) VALUES (900, 1, '')");
    Exec("INSERT INTO PozTrSprz (ID, NaglTrID, HalaNr) VALUES (901, 1, '3')");
    // Only 900 gets a dispenser row, so the note has one line with a dispenser and one without.
    Exec("INSERT INTO TankArch (ID, POZTRSPRZID, NrDystr, WazID) VALUES (1, 900, 4, 2)");
    // The 5025 stored here prints as 50,25 l, in hundredths, while the 2 of the next line prints
    // as 2 szt.
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, PozTowNazwa, Ilosc, PozTransakcID) "
         "VALUES (701, 70, 1, 1, 'ON', 5025, 900)");
    Exec("INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, PozTowNazwa, Ilosc, PozTransakcID) "
         "VALUES (702, 70, 2, 2, 'Płyn', 2, 901)");
  }
};

TEST_F(WzFlotaTest, NoteWithDispensersAndTimes) {
  SetGlobalBool("Sprzedaz", "NrDystrNaWz", true);
  SetGlobalBool("Dokumenty", "GodzinaNaDokumentach", true);
  int32_t id = 70;
  const RenderedPrintout out = Render(158, &id);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(out.statuses.empty());
  ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / "WzFlotaTorbk.txt");
}

TEST_F(WzFlotaTest, PlainNoteCreatesTheMissingDispenserSettingSwitchedOff) {
  // The last two checks prove that printing creates the setting only if it is absent at this
  // point.
  ASSERT_FALSE(appGlobalView->ValueExists("Sprzedaz", "NrDystrNaWz"));
  // The suffix completes the name of the second template registered in SetUp, whose first line is
  // FISKALNA.
  FiscalTemplateSuffix = "FK";
  int32_t id = 70;
  const RenderedPrintout out = Render(215, &id);
  EXPECT_EQ(out.result, 0);
  ASSERT_GE(out.lines.size(), 8u);
  EXPECT_EQ(out.lines[0], "FISKALNA");
  // The brackets hold the times and stay empty, since this test does not switch on
  // GodzinaNaDokumentach.
  EXPECT_EQ(out.lines[5], "Sprzedaz 28.02.2025 [], wystawiono 01.03.2025 []");
  EXPECT_EQ(out.lines[6], "1. ON | P-ON | 50,25 l");
  EXPECT_EQ(out.lines[7], "2. Płyn | A-17 (3) | 2 szt");
  EXPECT_TRUE(appGlobalView->ValueExists("Sprzedaz", "NrDystrNaWz"));
  // The default passed is true, so only a stored false can satisfy this.
  EXPECT_FALSE(appGlobalView->ReadBool("Sprzedaz", "NrDystrNaWz", true));
}

TEST_F(WzFlotaTest, ANoteThatCannotBeReadPrintsOnlyConstantTextsAndReportsIt) {
  const char* doc =
      "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data, KontrahID) VALUES (:I, :T, 'X/1', :D, :K)";
  const char* line = "INSERT INTO PozDokRozch (ID, NaglDokRozchID, LP, PozTowID, Ilosc) VALUES (:I, :N, 1, 2, 1)";
  const OraValue day = OraValue::Real(EncodeDate(2025, 3, 1));
  Exec(doc, {{"I", OraValue::Int(71)}, {"T", OraValue::Int(1)}, {"D", day}, {"K", OraValue::Int(5)}});
  // Note 71 has a line and a known customer, which leaves its type, 1 instead of 3, as the reason
  // for refusal.
  Exec(line, {{"I", OraValue::Int(711)}, {"N", OraValue::Int(71)}});
  Exec(doc, {{"I", OraValue::Int(72)}, {"T", OraValue::Int(3)}, {"D", day}, {"K", OraValue::Int(5)}});
  Exec(doc, {{"I", OraValue::Int(73)}, {"T", OraValue::Int(3)}, {"D", day}, {"K", OraValue::Int(99)}});
  // With this line in place, note 73 can fail only on customer 99, which is not in Kontrahent.
  Exec(line, {{"I", OraValue::Int(731)}, {"N", OraValue::Int(73)}});
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {
      {"another kind of document", 71}, {"no lines", 72}, {"no counterparty", 73}, {"no such document", 4711}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = c.id;
    const RenderedPrintout out = Render(158, &id);
    EXPECT_EQ(out.result, 0);
    // Exactly one status is reported, although the render itself still returns 0.
    EXPECT_EQ(out.statuses, std::vector<uint16_t>{3});
  }
  int32_t other = 71;
  const RenderedPrintout out = Render(158, &other);
  ASSERT_GE(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0], "POTW. WYDANIA FLOTOWEGO NR ");  // no header, no number
  // Note 71 stores no town, so Radom comes from the Miasto setting.
  EXPECT_EQ(out.lines[2], "Radom: 01.03.2025");
}

}  // namespace
}  // namespace tarv::test
