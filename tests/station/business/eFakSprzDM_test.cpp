/*
 * Checks two rounding helpers, then the data module that keeps a document's payment forms. The
 * module tests share one pattern: rows go into FormPlat, FPLDok and related tables by plain SQL,
 * methods of dm are called, and the outcome is read back from the in-memory list vtFPl through
 * List() or from the table FPLDok through Stored(). AddFormPlat merges amounts into the list, the
 * document and receipt methods feed it from the database, and ZapiszFormPl writes it out with the
 * VAT divided among the forms.
 */
#include "station/business/eFakSprzDM.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dmMainODAC.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

Currency C(double v) { return Currency::FromDouble(v); }

TEST(Round2Test, HalvesAwayFromZeroAndPositivesUpFromFourNineNineNine) {
  // The threshold shows in cents: 0.014999 is 1.4999 cents and goes up to 0.02, while 0.01499 is
  // 1.499 cents and goes down to 0.01. A negative half moves away from zero, so -1.235 becomes
  // -1.24.
  const std::vector<std::pair<double, double>> cases = {
      {1.234, 1.23}, {1.235, 1.24}, {0.014999, 0.02}, {0.01499, 0.01},  {-1.235, -1.24},
      {-1.2349, -1.23}, {0, 0},     {-0.004, 0},      {2.5, 2.5},      {1000000.005, 1000000.01}};
  for (const auto& [x, want] : cases) EXPECT_DOUBLE_EQ(round2(x), want) << x;
}

TEST(Round2Test, ShareOfTheVat) {
  struct Case {
    double vat, part, total, share;
  };
  // The share is vat * part / total rounded to cents: 0.05 * 1 / 2 is 0.025 and gives 0.03. A zero
  // total gives zero instead of a division error. Currency counts ten-thousandths, so in the large
  // case each raw amount is 922337200000 and the product, about 8.5e23, is beyond a 64-bit
  // integer.
  const std::vector<Case> cases = {
      {23.00, 60.00, 100.00, 13.80}, {23.00, 40.00, 100.00, 9.20}, {10.00, 1.00, 3.00, 3.33},
      {0.05, 1.00, 2.00, 0.03},      {-0.05, 1.00, 2.00, -0.03},   {-23.00, 60.00, 100.00, -13.80},
      {23.00, 60.00, -100.00, -13.80}, {1.00, 1.4999, 100.00, 0.02},  // the .4999 rule
      {23.00, 60.00, 0.00, 0.00},    {0.00, 60.00, 100.00, 0.00},
      {92233720.00, 92233720.00, 92233720.00, 92233720.00},  // no overflow on large amounts
  };
  for (const Case& c : cases)
    EXPECT_EQ(Round2Share(C(c.vat), C(c.part), C(c.total)), C(c.share)) << c.vat << " " << c.part << " " << c.total;
}

class FakSprzTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    eFakSprzDMInitialization();
    // Forms 1 and 3 share type 1, which the saving test relies on as cash. Form 2 has a name
    // longer than the list's field, and form 4 is of a type that no other form has.
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (1, 1, 'Gotówka')");
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (2, 2, 'Karta płatnicza Visa Electron')");
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (3, 1, 'Gotówka EUR')");
    Exec("insert into FormPlat (ID, Typ, Nazwa) values (4, 3, 'Przelew')");
    dm = CreateOwnerless<TdmeFakSprz>();
  }
  void TearDown() override {
    // The module must be gone before its unit is finalized, so the steps run in the reverse order
    // of SetUp.
    dm.reset();
    eFakSprzDMFinalization();
    PrintFixture::TearDown();
  }
  // The list as "id:amount/vat/term" in its order.
  std::vector<std::string> List() {
    // This walks the dataset's own cursor and leaves it at the end, so a test that reads the
    // current row has to do so before calling it.
    std::vector<std::string> rows;
    for (dm->vtFPl->First(); !dm->vtFPl->Eof(); dm->vtFPl->Next()) {
      rows.push_back(std::to_string(dm->vtFPlID->AsInteger()) + ":" + FormatCurr("0.00", dm->vtFPlKwota->AsCurrency()) +
                     "/" + FormatCurr("0.00", dm->vtFPlKwotaVAT->AsCurrency()) + "/" +
                     std::to_string(dm->vtFPlTerminPl->AsInteger()));
    }
    return rows;
  }
  // Stored forms of a document and table as "form:amount/vat".
  std::vector<std::string> Stored(int dok, int table) {
    std::vector<std::string> rows;
    auto st = session->Prepare(
        "select FormaPlID, ROUND(Kwota * 100), ROUND(KwotaVAT * 100) from FPLDok where DokID = :D and TableDok = :T "
        "order by FormaPlID");
    st->Bind("D", OraValue::Int(dok));
    st->Bind("T", OraValue::Int(table));
    st->Execute();
    // The query returns whole cents. Currency's raw unit is a ten-thousandth, hence the factor
    // 100: 40.00 comes back as 4000, becomes raw 400000 and prints as "40,00".
    auto grosze = [](const OraValue& v) { return FormatCurr("0.00", Currency::FromRaw(*WholeNumber(v) * 100)); };
    while (st->Next()) {
      rows.push_back(std::to_string(*WholeNumber(st->Column(0))) + ":" + grosze(st->Column(1)) + "/" +
                     grosze(st->Column(2)));
    }
    st->Close();
    return rows;
  }
  // The VAT is stored as 0, so a row that a save left alone is recognised by its "/0,00" ending.
  void Store(int dok, int table, int form, double kwota, int term = 0) {
    Exec("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota, KwotaVAT) values (:D, :T, :F, :P, :K, 0)",
         {{"D", OraValue::Int(dok)}, {"T", OraValue::Int(table)}, {"F", OraValue::Int(form)},
          {"P", OraValue::Int(term)}, {"K", OraValue::Real(kwota)}});
  }

  ComponentPtr<TdmeFakSprz> dm;
};

TEST_F(FakSprzTest, AddingAndTakingAwayForms) {
  struct Step {
    int form;
    double amount;
    int term;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> list;
  };
  // A row disappears once a negative add brings it to zero or below, so 50 - 80 leaves no row
  // rather than -30. The check applies to an existing row: a negative amount for a form not yet
  // listed is kept as it is, which corrections depend on.
  const std::vector<Case> cases = {
      {"add then take the same away", {{1, 50, 0}, {1, -50, 0}}, {}},
      {"take more than was added", {{1, 50, 0}, {1, -80, 0}}, {}},
      {"a first negative add stays", {{2, -30, 0}}, {"2:-30,00/0,00/0"}},
      {"adds merge, the first term stays", {{4, 10, 14}, {1, 5, 0}, {4, 2.5, 30}}, {"4:12,50/0,00/14", "1:5,00/0,00/0"}},
      {"a partial take", {{1, 50, 0}, {1, -20.01, 0}}, {"1:29,99/0,00/0"}},
  };
  for (const Case& c : cases) {
    dm->ClearFormPlat();
    for (const Step& s : c.steps) dm->AddFormPlat(s.form, C(s.amount), s.term);
    EXPECT_EQ(List(), c.list) << c.what;
  }
  // Name and type come from the form; the name is cut to the list's width.
  dm->ClearFormPlat();
  // The name is cut to 20 characters, counted as letters and not as UTF-8 bytes, since "ł" takes
  // two bytes and the result still ends in a whole "Visa".
  dm->AddFormPlat(2, C(1), 0);
  EXPECT_EQ(dm->vtFPlNazwa->AsString(), "Karta płatnicza Visa");
  EXPECT_EQ(dm->vtFPlTyp->AsInteger(), 2);
}

TEST_F(FakSprzTest, DocumentsReceiptsAndCorrectionsAddAndTakeAway) {
  Store(10, 18, 1, 100);
  Store(10, 18, 4, 50, 14);
  Store(10, 104, 2, 999);  // a receipt's forms are not the document's
  // Documents 11 and 12 are tied to document 10 by DotyczyDokID, and their stored forms carry
  // negative amounts.
  Exec("insert into NaglDokRozch (ID, TypDok, Data, DotyczyDokID) values (11, 10, :D, 10)",
       {{"D", OraValue::Real(EncodeDate(2025, 3, 2))}});
  Exec("insert into NaglDokRozch (ID, TypDok, Data, DotyczyDokID) values (12, 10, :D, 10)",
       {{"D", OraValue::Real(EncodeDate(2025, 3, 1))}});
  Store(11, 18, 1, -30);
  Store(12, 18, 4, -50, 14);
  Exec("insert into FPLPlatnosc (TypDok, NrTransakcji, FormaPLID, Kwota, TerminPL) values (12, 77, 2, 20, 0)");
  // A payment of the same transaction under another TypDok: its 500 must not show up when the
  // receipt's forms are added.
  Exec("insert into FPLPlatnosc (TypDok, NrTransakcji, FormaPLID, Kwota, TerminPL) values (31, 77, 1, 500, 0)");

  dm->AddFormPlDok(10);
  EXPECT_EQ(List(), (std::vector<std::string>{"1:100,00/0,00/0", "4:50,00/0,00/14"}));
  dm->AddFormPlParagon(77);
  EXPECT_EQ(List(), (std::vector<std::string>{"1:100,00/0,00/0", "4:50,00/0,00/14", "2:20,00/0,00/0"}));
  dm->UsunFormPlParagon(77);
  dm->UsunFormPlDok(10);
  EXPECT_EQ(List(), std::vector<std::string>{});

  // The corrections are netted in: 100 - 30 leaves 70 for form 1, and 50 - 50 removes form 4.
  dm->AddFormPlDokWithKor(10, 10);
  EXPECT_EQ(List(), (std::vector<std::string>{"1:70,00/0,00/0"}));
  dm->AddFormPlDok(10);
  // Before this call the list holds 170 and 50. Taking away the netted 70 and 0 gives back the
  // document's own 100 and 50.
  dm->UsunFormPlDokWithKor(10, 10);
  EXPECT_EQ(List(), (std::vector<std::string>{"1:100,00/0,00/0", "4:50,00/0,00/14"}));

  dm->OpenformPlat_dokRozch(10);
  // FindTypFP takes a type, not a form's ID, and returns it when an opened form has it, otherwise
  // 0. Type 2 is stored for number 10 under table 104 alone, so it is found after the receipt is
  // opened.
  EXPECT_EQ(dm->FindTypFP(3), 3);
  EXPECT_EQ(dm->FindTypFP(2), 0);
  EXPECT_EQ(dm->GetTerminPl(), 14);
  dm->OpenformPlat_Paragon(10);
  EXPECT_EQ(dm->FindTypFP(2), 2);
  EXPECT_EQ(dm->GetTerminPl(), 0);
}

TEST_F(FakSprzTest, SavingSplitsTheVatAndReplacesOnlyThatDocumentsForms) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> forms;
    double wart, vat;
    std::vector<std::string> saved;
  };
  // Each form gets its rounded share, and what is missing to the totals goes to the first row of
  // type 1, or to the first row if there is none. With 0.10 over three equal forms, 3 * 0.03
  // leaves 0.01 for form 1. With 0.01 over two, both shares round up to 0.01, so the first row
  // gives one back and ends at 0.00.
  const std::vector<Case> cases = {
      {"the plain split", {{2, 60}, {1, 40}}, 100, 23, {"1:40,00/9,20", "2:60,00/13,80"}},
      {"the odd cent to the first cash form", {{2, 1}, {1, 1}, {3, 1}}, 3, 0.10, {"1:1,00/0,04", "2:1,00/0,03", "3:1,00/0,03"}},
      {"no cash form: the first row", {{2, 1}, {4, 1}}, 2, 0.01, {"2:1,00/0,00", "4:1,00/0,01"}},
      {"the amounts' difference too", {{2, 60}, {1, 39.99}}, 100, 23, {"1:40,00/9,20", "2:60,00/13,80"}},
      {"a single form gets the totals", {{2, 99}}, 123, 23, {"2:123,00/23,00"}},
      {"a zero total: all VAT to the first cash form", {{2, 10}, {1, 10}}, 0, 4.60, {"1:-10,00/4,60", "2:10,00/0,00"}},
  };
  for (const Case& c : cases) {
    Exec("delete from FPLDok");
    // The first row has to vanish with the save. The other two differ from it in the table or in
    // the document number alone, and must survive.
    Store(5, 18, 4, 1);
    Store(5, 104, 4, 2);
    Store(6, 18, 4, 3);
    dm->ClearFormPlat();
    for (const auto& [form, amount] : c.forms) dm->AddFormPlat(form, C(amount), 0);
    dm->ZapiszFormPl(5, 18, C(c.wart), C(c.vat));
    EXPECT_EQ(Stored(5, 18), c.saved) << c.what;
    EXPECT_EQ(Stored(5, 104), std::vector<std::string>{"4:2,00/0,00"}) << c.what;
    EXPECT_EQ(Stored(6, 18), std::vector<std::string>{"4:3,00/0,00"}) << c.what;
  }
  // A save under the receipts' table replaces the receipt's forms only.
  dm->ClearFormPlat();
  dm->AddFormPlat(2, C(7), 0);
  dm->ZapiszFormPl(5, 104, C(7), C(1));
  EXPECT_EQ(Stored(5, 104), std::vector<std::string>{"2:7,00/1,00"});
  EXPECT_EQ(Stored(5, 18), (std::vector<std::string>{"1:-10,00/4,60", "2:10,00/0,00"}));
}

TEST_F(FakSprzTest, AFailingInsertLeavesTheStoredForms) {
  Store(5, 18, 4, 1);
  // The trigger lets form 1 in and rejects form 2, so the save breaks off half done. The old row
  // alone being there afterwards shows that the whole save is one transaction and is rolled back.
  session->ExecSQL("CREATE NATIVE TRIGGER FPLDOK_BI BEFORE INSERT ON FPLDok WHEN NEW.FormaPlID = 2 "
                   "BEGIN SELECT RAISE(ABORT, 'odrzucony'); END;");
  dm->AddFormPlat(1, C(10), 0);
  dm->AddFormPlat(2, C(10), 0);
  EXPECT_ANY_THROW(dm->ZapiszFormPl(5, 18, C(20), C(2)));
  EXPECT_EQ(Stored(5, 18), std::vector<std::string>{"4:1,00/0,00"});
  EXPECT_FALSE(dm->GetSession()->InTransaction());
}

TEST_F(FakSprzTest, LinesOfADocumentAndTheSession) {
  Exec("insert into PozDokRozch (ID, NaglDokRozchID, PozTowID) values (3, 9, 1)");
  Exec("insert into PozDokRozch (ID, NaglDokRozchID, PozTowID) values (2, 9, 1)");
  Exec("insert into PozDokRozch (ID, NaglDokRozchID, PozTowID) values (4, 8, 1)");
  Exec("insert into PozDokRozchQMV (ID, NaglDokRozchID) values (7, 9)");
  dm->SetQuery(9);
  std::vector<int> ids;
  for (dm->quPozDokRozch->First(); !dm->quPozDokRozch->Eof(); dm->quPozDokRozch->Next())
    ids.push_back(dm->quPozDokRozch->FieldByName("ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{2, 3}));
  // The same query component is switched to the other table, so the lines read before are
  // replaced.
  dm->SetQueryQMV(9);
  EXPECT_EQ(dm->quPozDokRozch->RecordCount(), 1);

  EXPECT_EQ(dm->GetSession(), dmMainODAC->OraSession);
  // A null session leaves the module on the main one, while a real session is also handed to the
  // module's SQL components.
  dm->SetSession(nullptr);
  EXPECT_EQ(dm->GetSession(), dmMainODAC->OraSession);
  dm->SetSession(session.get());
  EXPECT_EQ(dm->GetSession(), session.get());
  EXPECT_EQ(dm->osFPLDokDel->Session, session.get());
}

}  // namespace
}  // namespace tarv::test
