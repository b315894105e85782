// Receipts on the invoice layout and invoice-correction headers through the
// renderer: a receipt with discounts, a fractional VAT rate and two payment
// forms, its twin in the QMV register, and a correction of an invoice made
// from two delivery notes, with remarks, vignette and personal-data notice.
#include "station/printouts/dmWZFV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/RecTypes.h"
#include "common/dmMainODAC.h"
#include "station/print/PrintTempList.h"
#include "station/printouts/PTBORozch.h"
#include "station/printouts/PTWRW.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Renders receipts (printout 90) and invoice-correction headers (printout 204) and checks text,
// totals, refusals and the release of pooled objects. The fixture fills the tables by SQL and adds
// invoice 61 and correction 60 as whole records; the correction points to the invoice, which in
// turn points to delivery notes or receipts. Tests reread a record, change a field, write it back
// and render again through RenderDoc, or call SetParams on a report directly. Two helpers for
// addresses and for cutting text are tested on their own at the end.
constexpr uint16_t kNaglDokRozch = 18;
constexpr uint16_t kNaglDokRozchQMV = 44;

// Takes year, month, day, but TData is filled in the order day, month, year.
TData Date(int year, int month, int day) {
  return TData{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint16_t>(year)};
}

class WZFVTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    dmWZFVInitialization();
    const std::filesystem::path dir = TARV_TEMPLATES_DIR;
    Template("PARAG.IMA", ReadFileBytes(dir / "PARAG.IMA"));
    Template("FAKTURA.TOK", ReadFileBytes(dir / "FAKTURA.TOK"));
    TemplatesFrom(dir, "FVKORNAGL");
    // Dates in these rows are day numbers counted from 30 December 1899, with the time as the
    // fraction: 45717.5 is noon on 1 March 2025 and 45720.2 falls on 4 March. Receipt lines are
    // inserted as 3, 1, 2, so a printout in insertion order would differ from one in order of Lp.
    // Prices and line amounts are in hundredths, while the payments in FPLDok are in złoty.
    for (const char* sql : {
             "INSERT INTO Kontrahent (ID, Nazwa, NIP, Regon, UlicaNumer, KodPoczt, Miejscowosc, Poczta) "
             "VALUES (1, 'Alfa Trans', '111', '0', 'Polna 1', '00-001', 'Wólka', 'Warszawa')",
             "INSERT INTO Miary (ID, NazwaSkr) VALUES (1, 'l')",
             "INSERT INTO Miary (ID, NazwaSkr) VALUES (3, 'szt')",
             "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, SWW) VALUES (1, 'Olej napędowy', 1, '001', '23.20')",
             "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, SWW) VALUES (3, 'Płyn', 2, '003', '')",
             "INSERT INTO PozTow (ID, Nazwa, TypPozTow, IndTow, SWW) VALUES (4, 'Hot-dog', 2, '004', '')",
             "INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (1, 1, 'Gotówka')",
             "INSERT INTO FormPlat (ID, Typ, Nazwa) VALUES (2, 2, 'Karta')",
             "INSERT INTO NaglTr (NaglTrID, KontrahID, NrRej, Odbiorca) VALUES (800, 1, 'WA 1001', 'Jan Nowak')",
             "INSERT INTO FPLDok (DokID, TableDok, FormaPlID, Kwota) VALUES (800, 104, 1, 100)",
             "INSERT INTO FPLDok (DokID, TableDok, FormaPlID, Kwota) VALUES (800, 104, 2, 1234.5)",
             "INSERT INTO PozTrSprz (ID, Numer, Data, TypTransakcji) VALUES (801, 5001, 45717.5, 'W')",
             "INSERT INTO PozTrSprz (ID, Numer, Data, TypTransakcji) VALUES (802, 5001, 45717.5, 'W')",
             "INSERT INTO PozTrSprz (ID, Numer, Data, TypTransakcji) VALUES (803, 5001, 45717.5, 'W')",
             // Lines by number: a fuel with a percentage discount, an article
             // at 5.5 % with an amount discount, one without a discount.
             "INSERT INTO PozDokRozch (ID, NaglTrID, PozTransakcID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
             "VATWartProc, VATSymbol, JedSprzedID, RabatProc, RabatWartosc) "
             "VALUES (3, 800, 803, 3, 4, 'Hot-dog', 1, 800, 800, 800, '2', 3, 0, 0)",
             "INSERT INTO PozDokRozch (ID, NaglTrID, PozTransakcID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
             "VATWartProc, VATSymbol, JedSprzedID, RabatProc, RabatWartosc) "
             "VALUES (1, 800, 801, 1, 1, 'Olej napędowy', 4000, 600, 24000, 2300, '1', 1, 1, 500)",
             "INSERT INTO PozDokRozch (ID, NaglTrID, PozTransakcID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, Kwota, "
             "VATWartProc, VATSymbol, JedSprzedID, RabatProc, RabatWartosc) "
             "VALUES (2, 800, 802, 2, 3, 'Płyn', 2, 2500, 5000, 550, '4', 3, 2, 150)",
             // The same transaction number in the QMV register.
             "INSERT INTO NaglTrQMV (ID, NaglTrID, KontrahID, Odbiorca) VALUES (1, 900, 0, 'QMV')",
             "INSERT INTO PozTrSprzQMV (ID, Numer, Data, TypTransakcji) VALUES (901, 5001, 45718, 'W')",
             "INSERT INTO PozDokRozchQMV (ID, NaglTrID, PozTransakcID, Lp, PozTowID, PozTowNazwa, Ilosc, CenaJed, "
             "Kwota, VATWartProc, VATSymbol, JedSprzedID) VALUES (1, 900, 901, 1, 1, 'Olej QMV', 1000, 500, 5000, "
             "2300, '1', 1)",
             "INSERT INTO FPLDok (DokID, TableDok, FormaPlID, Kwota) VALUES (900, 104, 1, 50)",
             // Two delivery notes of 3 and 7 May behind invoice 61.
             "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data) VALUES (70, 3, 'WZ/1', 45780.4)",
             "INSERT INTO NaglDokRozch (ID, TypDok, NrDok, Data) VALUES (71, 3, 'WZ/2', 45784.6)",
             "INSERT INTO RefDok (ID, ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (1, 18, 61, 18, 70)",
             "INSERT INTO RefDok (ID, ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (2, 18, 61, 18, 71)",
             // Receipts 5001 and 5002 of 1 and 4 March behind the same invoice,
             // for an invoice made from receipts.
             "INSERT INTO PozTrSprz (ID, Numer, Data, TypTransakcji) VALUES (804, 5002, 45720.2, 'W')",
             "INSERT INTO RefDok (ID, ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (3, 18, 61, 103, 5001)",
             "INSERT INTO RefDok (ID, ID_Typ, ID_Rec, ID_TypDotyczy, ID_RecDotyczy) VALUES (4, 18, 61, 103, 5002)",
             "INSERT INTO DodNagRozch (ID, Uwagi, Uwagi1, NrDowoduTozsamosci, NrWiniety) "
             "VALUES (60, ' Zwrot towaru ', 'uszkodzony', 'ABC123', 'W-9')",
             "INSERT INTO DodNagRozch (ID, Uwagi1, Uwagi2, NrDowoduTozsamosci) VALUES (61, 'pierwsza', 'druga', 'XYZ')",
         }) {
      Exec(sql);
    }

    // Invoice 61 is the document being corrected. Its DotyczyTypDok of 3 says that it was made
    // from delivery notes; the tests overwrite this field to reach the other cases.
    TRecNaglDokRozch f{};
    f.ID = 61;
    f.TypDok = 1;
    f.NrDok.Set("FV/1/2025");
    f.Data = Date(2025, 5, 8);
    f.DataSprzedazy = Date(2025, 5, 7);
    f.CzasSprzedazy = TCzas{0, 0, 30, 14};
    f.DotyczyTypDok = 3;
    f.KontrahID = 1;
    f.KontrahNazwa.Set("Alfa Trans");
    f.UlicaNumer.Set("Polna 1");
    f.KodPoczt.Set("00-001");
    f.Miejscowosc.Set("Wólka");
    f.NIP.Set("111");
    f.IdAuto = 5;
    f.TerminPl = 14;
    f.MPK.Set("M1");
    PutRow(kNaglDokRozch, f);
    // Correction 60 finds its invoice through DotyczyDokID, so the two IDs have to stay in step.
    // The buyer's name of 130 characters makes the golden files cover a very long name.
    TRecNaglDokRozch k{};
    k.ID = 60;
    k.TypDok = 10;
    k.NrDok.Set("KOR/1/2025");
    k.Data = Date(2025, 5, 20);
    k.Czas = TCzas{0, 0, 5, 9};
    k.DataSprzedazy = Date(2025, 5, 20);
    k.DotyczyDokID = 61;
    k.KontrahNazwa.Set(std::string(130, 'N'));
    k.Poczta.Set("Warszawa");
    k.Miejscowosc.Set("Wólka");
    k.KodPoczt.Set("00-001");
    k.REGON.Set("123");
    k.NumerRej.Set("WA 1001");
    k.TerminPl = 7;
    k.SplitPayment = 1;
    k.StanDokumentu = 1;
    k.OdbiorcaDok.Set("Jan Nowak");
    PutRow(kNaglDokRozch, k);
  }
  void TearDown() override {
    dmWZFVFinalization();
    PrintFixture::TearDown();
  }

  // The parameters live only inside this call, which is enough because Render hands back finished
  // lines. A qmv of 1 looks the document up in the QMV register, where the same number names
  // another receipt.
  RenderedPrintout RenderDoc(uint16_t id, int32_t doc, uint16_t qmv = 0, bool duplikat = false) {
    TDrukDokParams p;
    p.ID = doc;
    p.DokQMV = qmv;
    p.Duplikat = duplikat;
    return Render(id, &p);
  }
  static std::filesystem::path Golden(const char* name) { return std::filesystem::path(TARV_GOLDEN_DIR) / name; }
};

TEST_F(WZFVTest, ReceiptsAgainstGoldenFiles) {
  struct Case {
    const char* golden;
    uint16_t qmv;
    bool duplikat;
  };
  const Case cases[] = {{"PARAG.txt", 0, false}, {"PARAG_QMV_duplikat.txt", 1, true}};
  // The setting is on for both cases, but only the second asks for a duplicate, so the first shows
  // that the setting alone does not decide the output.
  SetGlobalBool("Dokumenty", "DrukujDuplikat", true);
  for (const Case& c : cases) {
    const RenderedPrintout out = RenderDoc(90, 5001, c.qmv, c.duplikat);
    EXPECT_EQ(out.result, 0);
    ExpectGolden(out, Golden(c.golden));
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(WZFVTest, AReceiptThroughTheGraphicThread) {
  const RenderedPrintout out = RenderDoc(90, 5001);
  const auto pdf = GraphicPdf(out);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  std::string text;
  for (const PdfWord& w : PdfWords(pdf)) text += w.text + " ";
  // Amounts include VAT: 240 + 50 + 8 = 298. VAT is taken out rate by rate: 240 x 23 / 123 =
  // 44,88, then 50 x 5,5 / 105,5 = 2,61 and 8 x 8 / 108 = 0,59, together 48,08, which leaves
  // 249,92 net. Cutting the rate of 5,5 to a whole number would change the result.
  EXPECT_NE(text.find("Razem: 298,00 VAT 48,08 netto 249,92"), std::string::npos) << text;
  // Payments print as stored and are not checked against the total: 100 + 1234,50 is far from 298.
  EXPECT_NE(text.find("Gotówka 100,00 zł , Karta 1 234,50 zł"), std::string::npos) << text;
}

TEST_F(WZFVTest, AReceiptWithoutHeaderIsRefusedAndWithoutTheHostModuleFails) {
  TParagTemplate report(90, &engine);
  TDrukDokParams p;
  p.ID = 4040;
  // An unknown number and a null pointer are ordinary refusals and return false, unlike the lost
  // host module below, which raises an error.
  EXPECT_FALSE(report.SetParams(&p));
  EXPECT_FALSE(report.SetParams(nullptr));
  // From here on the host module is gone, so even the valid receipt 5001 has to fail, with a
  // message that names the module.
  DmMainODACFinalization();
  p.ID = 5001;
  try {
    report.SetParams(&p);
    // Reached only if SetParams returned normally, which would mean that the lost module went
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("dmMainODAC"), std::string::npos) << e.Message();
  }
  // CloseData has to work after a SetParams that threw, when the report was opened only in part.
  report.CloseData();
}

TEST(PrintoutRegistrationTest, EachUnitRegistersItsPrintouts) {
  // This test has no fixture, so it creates the list itself, before the units that register in it,
  // and frees it at the end.
  PrintTempListInitialization();
  PTBORozchInitialization();
  PTWRWInitialization();
  dmWZFVInitialization();
  // Six entries in all, together with the six IDs found below, prove that nothing else was
  // registered.
  EXPECT_EQ(PrintTempList->Count(), 6u);
  for (uint16_t id : {67, 201, 6, 130, 90, 204}) {
    TPrintTempItem* item = nullptr;
    EXPECT_TRUE(PrintTempList->FindPrintTempItem(id, item)) << id;
  }
  PrintTempListFinalization();
}

TEST_F(WZFVTest, CorrectionHeadersAgainstGoldenFiles) {
  struct Case {
    const char* golden;
    const char* setting;
    int16_t dotyczy;
  };
  // Each case names the one setting to switch on and the kind of source document: 3 for delivery
  // notes, 12 for receipts, 0 for neither. The fourth case turns on the delivery-note setting for
  // an invoice made from receipts and expects the file without the short dates.
  const Case cases[] = {
      {"FVKORNAGL_WZ.txt", nullptr, 3},
      {"FVKORNAGL_WZ_skrot.txt", "DataSkrNaFakturzezWZ", 3},
      {"FVKORNAGL_godzina.txt", "GodzinaNaDokumentach", 0},
      {"FVKORNAGL_PAR.txt", "DataSkrNaFakturzezWZ", 12},
      {"FVKORNAGL_PAR_skrot.txt", "DataSkrNaFakturzeZPar", 12},
  };
  // The notice has three lines, the middle one 170 characters long, so the golden files also show
  // how an overlong line is handled.
  SetGlobal("Dokumenty", "RODOInfo", "Administratorem danych jest Alfa.\r\n" + std::string(170, 'r') + "\r\nKoniec.");
  for (const Case& c : cases) {
    for (const char* s : {"DataSkrNaFakturzezWZ", "DataSkrNaFakturzeZPar", "GodzinaNaDokumentach"}) {
      // All three settings are written in every round, since a value left on by the previous case
      // would change the next one. The null check has to come first, because a string cannot be
      // compared with a null pointer.
      SetGlobalBool("Dokumenty", s, c.setting != nullptr && std::string(s) == c.setting);
    }
    TRecNaglDokRozch f{};
    // The whole record is read back before the change, so that only DotyczyTypDok differs when it
    // is written again.
    ASSERT_TRUE(GetRow(kNaglDokRozch, 61, f));
    f.DotyczyTypDok = c.dotyczy;
    PutRow(kNaglDokRozch, f);
    const RenderedPrintout out = RenderDoc(204, 60);
    EXPECT_EQ(out.result, 0);
    ExpectGolden(out, Golden(c.golden));
  }
}

TEST_F(WZFVTest, PayerBlocksKeepTheTaxNumber) {
  TRecKontrahent shortPayer{};
  shortPayer.ID = 2;
  shortPayer.Nazwa.Set("Płatnik Sp. z o.o.");
  shortPayer.UlicaNumer.Set("Długa 5");
  shortPayer.KodPoczt.Set("90-001");
  shortPayer.Miejscowosc.Set("Łódź");
  shortPayer.Poczta.Set("Łódź 1");
  shortPayer.NIP.Set("7251234567");
  PutRow(1, shortPayer);
  TRecKontrahent longPayer = shortPayer;
  longPayer.ID = 3;
  longPayer.Nazwa.Set(std::string(120, 'P'));
  longPayer.UlicaNumer.Set(std::string(52, 'U'));
  longPayer.Miejscowosc.Set(std::string(40, 'M'));
  PutRow(1, longPayer);
  TRecKontrahent noNip = shortPayer;
  noNip.ID = 4;
  // A tax number of "0" counts as none: the expected payer block ends after the address, without a
  // NIP part.
  noNip.NIP.Set("0");
  PutRow(1, noNip);

  struct Case {
    int32_t invoicePayer;
    int32_t correctionPayer;
    std::string invoiceLine;
    std::string correctionLine;
  };
  // The length is 120 + 1 + 4 + 52 + 2 + 7 + 40 + 1 = 227. The block may hold 225 characters and
  // "NIP 7251234567" takes 14, so 211 remain for name and address. The cut falls inside the town,
  // of which 25 of the 40 letters survive, and the closing @ is lost as well.
  const std::string longBody = std::string(120, 'P') + "@ul. " + std::string(52, 'U') + ", 90-001 " +
                               std::string(40, 'M') + "@";
  const Case cases[] = {
      {2, 2, "Płatnik Sp. z o.o.@ul. Długa 5, 90-001  Poczta Łódź 1, Łódź@NIP 7251234567",
       "Płatnik Sp. z o.o.@ul. Długa 5, 90-001 Łódź@NIP 7251234567"},
      // 227 characters of name and address: cut to leave room for the NIP.
      {4, 3, "Płatnik Sp. z o.o.@ul. Długa 5, 90-001  Poczta Łódź 1, Łódź@",
       longBody.substr(0, 225 - 14) + "NIP 7251234567"},
  };
  for (const Case& c : cases) {
    TRecNaglDokRozch f{}, k{};
    ASSERT_TRUE(GetRow(kNaglDokRozch, 61, f));
    ASSERT_TRUE(GetRow(kNaglDokRozch, 60, k));
    // Invoice and correction have separate payers, and their blocks differ: the invoice block
    // names the post office, the correction block does not.
    f.PlatnikId = c.invoicePayer;
    k.PlatnikId = c.correctionPayer;
    PutRow(kNaglDokRozch, f);
    PutRow(kNaglDokRozch, k);
    const RenderedPrintout out = RenderDoc(204, 60);
    // Whole lines are compared, so a tax number that is cut short or followed by more text does
    // not pass.
    const auto has = [&out](const std::string& line) {
      return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
    };
    EXPECT_TRUE(has("Platnik faktury: " + c.invoiceLine)) << c.invoiceLine;
    EXPECT_TRUE(has("Platnik korekty: " + c.correctionLine)) << c.correctionLine;
  }
}

TEST_F(WZFVTest, ARefusedCorrectionGivesThePoolObjectBack) {
  struct Case {
    int32_t id;
    uint16_t qmv;
    uint16_t table;
  };
  // No such correction; a correction whose invoice is missing; the QMV
  // register, which holds neither.
  TRecNaglDokRozch orphan{};
  // Only the header exists; there is no invoice 999, so the refusal comes after the correction
  // itself has been found.
  orphan.ID = 62;
  orphan.DotyczyDokID = 999;
  PutRow(kNaglDokRozch, orphan);
  const Case cases[] = {{4040, 0, kNaglDokRozch}, {62, 0, kNaglDokRozch}, {60, 1, kNaglDokRozchQMV}};
  for (const Case& c : cases) {
    TFVKorNaglTemplate report(204, &engine);
    TDrukDokParams p;
    p.ID = c.id;
    p.DokQMV = c.qmv;
    EXPECT_FALSE(report.SetParams(&p)) << c.id;
    // Holders gives -1 when nobody holds the table's object. The report is still alive at this
    // point, so the refused SetParams must have given the object back itself and not left it to
    // the destructor.
    EXPECT_EQ(DBAccessPool->Holders(c.table, kPoolModeReadOnly), -1) << c.id;
  }
  TFVKorNaglTemplate report(204, &engine);
  TDrukDokParams p;
  p.ID = 60;
  ASSERT_TRUE(report.SetParams(&p));
  // An accepted correction keeps the object, one holder, until CloseData returns it. Without that
  // call the object would stay taken beyond the printout.
  EXPECT_EQ(DBAccessPool->Holders(kNaglDokRozch, kPoolModeReadOnly), 1);
  report.CloseData();
  EXPECT_EQ(DBAccessPool->Holders(kNaglDokRozch, kPoolModeReadOnly), -1);
}

TEST_F(WZFVTest, UnreadableRemarksAreLoggedAndLeftOut) {
  // Without the table the read of the remarks fails, yet the printout has to succeed and simply
  // omit them.
  Exec("DROP TABLE DodNagRozch");
  const RenderedPrintout out = RenderDoc(204, 60);
  EXPECT_EQ(out.result, 0);
  for (const std::string& line : out.lines) EXPECT_EQ(line.find("Uwagi"), std::string::npos) << line;
  // The log is closed before its file is read, and opened again afterwards so that later code
  // finds a log to write to.
  TemplateLog.reset();
  EXPECT_NE(LogUtf8("WydrukiTemp_2025-03-01.log").find("TFVKorNaglTemplate.OpenData DodNagRozch: ORA-00942"),
            std::string::npos);
  TemplateLog = TTARVlog::New("WydrukiTemp.log");
}

TEST(AddressLinesTest, BuyerAddresses) {
  struct Case {
    const char* ulica;
    const char* poczta;
    const char* text;
  };
  // With a post office given, the town moves up to the street line and the code stands beside the
  // post office; without one, the town follows the code. A street of "." counts as no street, so
  // its line holds the town alone.
  const Case cases[] = {
      {"Polna 1", "Warszawa", "ul. Polna 1, Wólka@00-001  Poczta Warszawa, @"},
      {".", "Warszawa", "Wólka@00-001  Poczta Warszawa, @"},
      {"Polna 1", "", "ul. Polna 1@00-001 Wólka@"},
      {"", "", "00-001 Wólka@"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressLines(c.ulica, c.poczta, "Wólka", "00-001"), c.text) << c.ulica;
}

TEST(CutCharsTest, CountsCodePageCharacters) {
  // In UTF-8 each of these letters takes two bytes. Three characters are therefore six bytes, and
  // a cut after three bytes would split the second letter. A limit equal to the length leaves the
  // text whole.
  EXPECT_EQ(CutChars("Żółć", 3), "Żół");
  EXPECT_EQ(CutChars("Żółć", 4), "Żółć");
  EXPECT_EQ(CutChars("", 4), "");
}

}  // namespace
}  // namespace tarv::test
