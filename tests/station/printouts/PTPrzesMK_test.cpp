/*
 * Tests the printout of a cash transfer between two tills, from the database row to the rendered
 * page and the print job. SetUp stores two tills, one transfer and its user, and the seller's data
 * as globals. The tests render printout 200 through the fixture, or load the transfer into
 * TePrzesMK and let Drukuj call a substitute print function. That function and its record of
 * printers are global state, so they are reset after each test.
 */
#include "station/printouts/PTPrzesMK.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/RecTypes.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "tests/station/printouts/PrintoutTestValues.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// The printers a print job can be started on.
std::vector<std::string> printedOn;
// Stands in for the real print function: an unknown printer gives 1 and leaves no trace, a known
// one is recorded and gives 0. An accepted job also deletes its file, so the test leaves none
// behind.
uint8_t PrintOnKnownPrinters(TPrintManager*, const std::string& printer, const std::string& file, const std::string&,
                             uint16_t, bool) {
  if (printer != "LPT1" && printer != "Laser") return 1;
  printedOn.push_back(printer);
  std::filesystem::remove(file);
  return 0;
}

class PrzesMKPrintTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    PTPrzesMKInitialization();
    TemplatesFrom(kTemplates, "PrzesMK");
    Exec("insert into Kasa (ID, Nazwa) values (1, 'Kasa główna')");
    Exec("insert into Kasa (ID, Nazwa) values (2, 'Kasa nocna')");
    Exec("insert into PrzesMK (ID, Data, NrDok, UzytkownikID, KasaIDOD, KasaIDDO, Kwota) values "
         "(0, :D, '7/0003/25', 4, 1, 2, 1234.5)",
         {{"D", OraValue::Real(EncodeDateTime(2025, 2, 27, 18, 10, 0, 0))}});
    // The row went in with ID 0, so its key is read back instead of assumed; the transfer is the
    // only row inserted.
    id = static_cast<int32_t>(Int("select max(ID) from PrzesMK"));
    TRecUzytkownik u{};
    u.ID = 4;
    u.Imie.Set("Józef");
    u.Nazwisko.Set("Żak");
    PutRow(8, u);
    SetGlobal("Dokumenty", "Miasto", "Łódź");
    for (const auto& [ident, value] : std::vector<std::pair<const char*, const char*>>{
             {"FaktoringKonto", ""},
             {"Nazwa", "Stacja Paliw Sp. z o.o."},
             {"Adres", "ul. Długa 1"},
             {"NIP", "123-456-78-90"},
             {"Telefon", "42 000 00 00"},
             {"BankKonto", "PL 00 1111"}})
      SetGlobal("Ajent", ident, value);
  }
  void TearDown() override {
    // The drawback of a pointer to a test's local variable: it dangles once the test body ends, so
    // it is cleared first.
    PrintManager = nullptr;
    PrintFileProc = nullptr;
    printedOn.clear();
    PrintFixture::TearDown();
  }

  int32_t id = 0;
};

TEST_F(PrzesMKPrintTest, RegisteredAtLoadUnderItsID) {
  TPrintTempItem* item = nullptr;
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(200, item));
  EXPECT_EQ(item->PrintTempFunc, BuildPrzesMK);
}

TEST_F(PrzesMKPrintTest, PrintsTheTransferToTheGoldenFile) {
  const RenderedPrintout out = Render(200, &id);
  EXPECT_EQ(out.result, 0);
  ExpectGolden(out, kTemplates / "PrzesMK.golden");
  EXPECT_TRUE(Errors().empty());

  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  EXPECT_NE(text.find("PRZESUNIĘCIE MIĘDZYKASOWE NR 7/0003/25"), std::string::npos) << text;
  EXPECT_NE(text.find("Kwota: 1 234,50 zł"), std::string::npos) << text;
}

// Lookups that find nothing leave the field empty and keep the label, with result 0 and no logged
// error. A transfer that isn't there has date 0, which prints as 1899.12.30, day zero of the date
// type.
TEST_F(PrzesMKPrintTest, MissingTillsAndAMissingTransferPrintEmptyFields) {
  Exec("delete from Kasa where ID = 2");
  RenderedPrintout out = Render(200, &id);
  ASSERT_EQ(out.result, 0);
  ASSERT_GE(out.lines.size(), 10u);
  EXPECT_EQ(out.lines[7], "Z kasy: Kasa główna");
  EXPECT_EQ(out.lines[8], "Do kasy: ");

  int32_t none = id + 50;
  out = Render(200, &none);
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(out.lines[5], "PRZESUNIĘCIE MIĘDZYKASOWE NR ");
  EXPECT_EQ(out.lines[7], "Z kasy: ");
  EXPECT_EQ(out.lines[6], "Data: 1899.12.30");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PrzesMKPrintTest, DrukujReportsWhetherAPrintJobTookThePrintout) {
  int manager = 0;
  // PrintOnKnownPrinters ignores its manager argument, so the address of a plain int is enough
  // here.
  PrintManager = reinterpret_cast<TPrintManager*>(&manager);
  PrintFileProc = PrintOnKnownPrinters;
  auto t = CreateOwnerless<TePrzesMK>();
  ASSERT_TRUE(t->GetByID(id));
  EXPECT_TRUE(t->Drukuj(""));  // the default printer entry
  EXPECT_TRUE(t->Drukuj("Laser"));
  EXPECT_FALSE(t->Drukuj("Brak"));
  // The empty name was resolved to LPT1, and the refused "Brak" must not appear.
  EXPECT_EQ(printedOn, (std::vector<std::string>{"LPT1", "Laser"}));
}

}  // namespace
}  // namespace tarv::test
