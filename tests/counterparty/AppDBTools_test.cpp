/*
 * Runs the station database helpers for schema checks, payment forms and payment terminals, and
 * checks both what they return and what they leave in the tables. The fixtures build on each
 * other: a plain station, then one with three payment forms, then one with four workstations whose
 * terminal settings are in the registry. Most helpers take the session as their last argument, and
 * the tests read the results back through that same session unless a commit has to be proved. The
 * terminal query at the end needs the migration to have run first, since it lists the terminals
 * that the migration wrote.
 */
#include "counterparty/AppDBTools.h"

#include <gtest/gtest.h>

#include "common/AppGlobals.h"
#include "counterparty/dmObliczenia.h"
#include "counterparty/dmUpg_2117_2118.h"
#include "tests/counterparty/StationTestDb.h"

namespace tarv::test {
namespace {

using AppDBToolsTest = StationDbTest;

TEST_F(AppDBToolsTest, ColumnTestIgnoresLetterCase) {
  EXPECT_TRUE(TAppDBTools::CzyIstniejeKolumna("rejestr", "parentkeyid", session.get()));
  EXPECT_TRUE(TAppDBTools::CzyIstniejeKolumna("REJESTR", "ParentKeyID", session.get()));
  EXPECT_FALSE(TAppDBTools::CzyIstniejeKolumna("rejestr", "brak", session.get()));
  EXPECT_FALSE(TAppDBTools::CzyIstniejeKolumna("brak", "ID", session.get()));
  // Without a session the call throws instead of answering false, which a caller would take for a
  // missing column.
  EXPECT_THROW(TAppDBTools::CzyIstniejeKolumna("rejestr", "ID"), Exception) << "no session, no host module";
}

// The minor number is appended as decimal digits, not scaled: 2 and 126 give 2.126, raw 21260. So
// 5 and 50 give the same version, 2.5, and 12345 is rounded to four decimals, from 2.12345 to raw
// 21235.
TEST_F(AppDBToolsTest, SchemaVersionJoinsTheTwoNumbers) {
  struct Case {
    int major, minor;
    int64_t raw;  // ten-thousandths
  } cases[] = {{2, 126, 21260}, {2, 5, 25000}, {2, 50, 25000}, {3, 0, 30000}, {2, 12345, 21235}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    Exec("update TablesVer set MajVersion = :A, MinVersion = :B", {{"A", OraValue::Int(c.major)}, {"B", OraValue::Int(c.minor)}});
    EXPECT_EQ(TAppDBTools::GetDBVersion(session.get()).Raw(), c.raw);
  }
  // An empty version table gives 0 and no exception.
  Exec("delete from TablesVer");
  EXPECT_EQ(TAppDBTools::GetDBVersion(session.get()).Raw(), 0);
}

TEST_F(AppDBToolsTest, ItemAndFuellingLookUps) {
  Exec("insert into PozTow (ID, Nazwa, TypPozTow) values (3, 'ON', 1)");
  Exec("insert into TankArch (ID, POZTRSPRZID) values (8, 30)");
  // The station's table does not have this column yet at this point, so the test adds it before
  // the helpers use it.
  Exec("alter table Tankowania add POZTRSPRZID INTEGER DEFAULT 0");
  Exec("insert into Tankowania (ID) values (5)");
  EXPECT_EQ(TAppDBTools::GetTypPozTow(3, session.get()), 1);
  EXPECT_EQ(TAppDBTools::GetTypPozTow(4, session.get()), 0);
  EXPECT_EQ(TAppDBTools::FindTankInArch(30, session.get()), 8);
  EXPECT_TRUE(TAppDBTools::SavePozTrSprzInTank(5, 31, session.get()));
  // A second session sees only committed rows, so reading 31 here shows that the save does not
  // leave the commit to its caller.
  auto other = OpenSession(kConnect);
  EXPECT_EQ(WholeNumber(FirstValue(*other, "select POZTRSPRZID from Tankowania where ID = 5")), 31) << "committed";
  EXPECT_EQ(TAppDBTools::GetPozTrSprzFromTank(5, session.get()), 31);

  Exec("insert into PayTermTr (ID, DOCID, TABLEDOK, ISSUEDATE, TRANSACTIONTYPE, WORKSTATIONID, WORKERID, AMOUNT) "
       "values (1, 7, 18, 100, 1, 2, 3, 10.5)");
  Exec("insert into PayTermTr (ID, DOCID, TABLEDOK, ISSUEDATE, TRANSACTIONTYPE, WORKSTATIONID, WORKERID, AMOUNT) "
       "values (2, 7, 18, 101, 2, 4, 5, 12.25)");
  // Starting from -1 shows that the call writes each of these outputs.
  int32_t ws = -1, worker = -1, type = -1;
  Currency amount;
  // Both rows match document 7 of table 18. Row 2 has the later ISSUEDATE, 101 against 100, and
  // its 12.25 is raw 122500 because Currency counts in ten-thousandths.
  TAppDBTools::GetInfoFromPayTermTr(7, 18, ws, worker, type, amount, session.get());
  EXPECT_EQ(std::tuple(ws, worker, type, amount.Raw()), std::tuple(4, 5, 2, int64_t{122500})) << "the newest";
  // No row has table 104, and the outputs go back to zero instead of keeping 4, 5, 2 and 12.25.
  TAppDBTools::GetInfoFromPayTermTr(7, 104, ws, worker, type, amount, session.get());
  EXPECT_EQ(std::tuple(ws, worker, type, amount.Raw()), std::tuple(0, 0, 0, int64_t{0}));
}

// Form 6 is stored with type 132, which is 128 + 4, so it equals form 4's type once the high bit
// is cleared. The tests use this pair to show which calls clear the bit and which compare the
// stored number.
class PaymentFormsTest : public StationDbTest {
 protected:
  void SetUp() override {
    StationDbTest::SetUp();
    Exec("alter table FormPlat add IndPlat NUMBER(5)");
    Exec("insert into FormPlat (ID, Typ, Nazwa, IndPlat) values (1, 1, 'Gotówka', 0)");
    Exec("insert into FormPlat (ID, Typ, Nazwa, IndPlat) values (6, 132, 'Karta', 2)");  // 4 with bit 0x80
    Exec("insert into FormPlat (ID, Typ, Nazwa, IndPlat) values (4, 4, 'Terminal', 3)");
  }
};

TEST_F(PaymentFormsTest, LookUpsClearTheHighTypeBit) {
  int32_t fpid = 0;
  std::string name;
  // The answer is form 4 and not form 6, whose stored type is 132.
  TAppDBTools::GetFormaPlatnosciFromType(4, fpid, name, session.get());
  EXPECT_EQ(fpid, 4);
  EXPECT_EQ(name, "Terminal");
  TAppDBTools::GetFormaPlatnosciFromType(9, fpid, name, session.get());
  EXPECT_EQ(fpid, 0);
  EXPECT_EQ(name, "");

  int32_t typ = -1, ind = -1;
  ObliczGetFormPlatTypNazwa(6, typ, name, ind, session.get());
  EXPECT_EQ(std::tuple(typ, name, ind), std::tuple(4, std::string("Karta"), 2));
  // For an unknown form the type and name are reset, but the last output keeps the 2 of the
  // previous call. A caller that reuses its variable must set it first.
  ObliczGetFormPlatTypNazwa(99, typ, name, ind, session.get());
  EXPECT_EQ(std::tuple(typ, name, ind), std::tuple(0, std::string(), 2)) << "IndPlat untouched";
  EXPECT_EQ(dmObliczenia->GetTypFormPlat(6), 4);

  // The NULL receipt number gives the fixed text for type 12. The invoice row has the same ID but
  // type 1, so type 2 finds nothing and gets an empty string.
  Exec("insert into NaglTr (NaglTrID, NrParagonu, DataFisk) values (9, NULL, 45000)");
  Exec("insert into NaglDokRozch (ID, TypDok, NrDok, Data) values (9, 1, 'FV 1/2025', 45001)");
  EXPECT_EQ(ObliczGetNrDok(9, 12, session.get()), "Niezafiskalowany");
  EXPECT_EQ(ObliczGetNrDok(9, 1, session.get()), "FV 1/2025");
  EXPECT_EQ(ObliczGetNrDok(9, 2, session.get()), "");
  EXPECT_DOUBLE_EQ(ObliczGetDataDokumentu(9, 1, session.get()), 45001);
  EXPECT_DOUBLE_EQ(ObliczGetDataDokumentu(8, 1, session.get()), 0);
}

TEST_F(PaymentFormsTest, PaymentFormHistoryOfADocument) {
  ComponentPtr<TdmUpg_2117_2118> upg(Create<TdmUpg_2117_2118>(nullptr));
  upg->SetSession(session.get());
  // This runs before FPLOperacje is used below, so the test works on the table as the upgrade
  // module sets it up.
  upg->osFPLOperacje->Execute();
  Exec("insert into NaglDokRozch (ID, TypDok, NrDok, Data) values (9, 1, 'FV 1/2025', 45001)");
  Exec("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota) values (9, 18, 1, 0, 100.5)");
  Exec("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota) values (9, 18, 6, 14, 20)");
  // This row has the same DokID under another table number and must stay out of the two rows
  // expected for document type 1.
  Exec("insert into FPLDok (DokID, TableDok, FormaPlID, TerminPl, Kwota) values (9, 104, 6, 14, 99)");

  ComponentPtr<TVirtualTable> vt;
  // The table pointer is still null here, and the save has to accept that.
  TAppDBTools::SaveFormaPlatnosciHistoryFromDok(9, 1, vt.get(), session.get());
  // Document 8 has no payment forms, but the call still creates the table with its fields. That
  // gives the next save a table without rows.
  TAppDBTools::GetFormaPlatnosciFromDok(8, 1, 3, vt, session.get());
  ASSERT_TRUE(vt);
  EXPECT_EQ(vt->Fields()[vt->FieldCount() - 1]->FieldName(), "DOKIDVersion");
  TAppDBTools::SaveFormaPlatnosciHistoryFromDok(9, 1, vt.get(), session.get());
  EXPECT_EQ(Int("select count(*) from FPLOperacje"), 0) << "an empty table writes nothing";

  TAppDBTools::GetFormaPlatnosciFromDok(9, 1, 3, vt, session.get());
  EXPECT_EQ(vt->RecordCount(), 2);
  // The save takes the user from this global, so it is filled just before the call and emptied
  // right after it.
  CurrentUserDesc.ID = 12;
  CurrentUserDesc.Nazwisko = "Nowak";
  CurrentUserDesc.Imie = "Jan";
  TAppDBTools::SaveFormaPlatnosciHistoryFromDok(9, 1, vt.get(), session.get());
  CurrentUserDesc = {};
  // The history rows carry table 115 although the source rows have 18. Their version 3 is the
  // third argument of the read above, and the user's name is joined surname first.
  EXPECT_EQ(Rows("select ID, TABLEDOK, DOKID, DOKTYPE, DOKNUMER, FORMAPLID, FORMAPLNAZWA, FORMAPLTERMIN, FORMAPLKWOTA, "
                 "FORMAPLVERSION, DATADOK, UZYTKOWNIKID, UZYTKOWNIKNAZWA from FPLOperacje order by ID"),
            (std::vector<std::string>{"1|115|9|1|FV 1/2025|1|Gotówka|0|100.5|3|45001|12|Nowak Jan",
                                      "2|115|9|1|FV 1/2025|6|Karta|14|20|3|45001|12|Nowak Jan"}));
  EXPECT_EQ(Int("select count(distinct DATA) from FPLOperacje"), 1) << "one time for the whole document";
}

class PaymentTerminalsTest : public PaymentFormsTest {
 protected:
  // An ASSERT in here leaves only this helper, so SetUp goes on to the next workstation after a
  // failure.
  void Terminal(const std::string& station, int id, const std::string& worker, bool enabled) {
    auto local = CreateLocalRegAccess(station);
    local->SetDBSession(session.get());
    ASSERT_TRUE(local->WriteInteger("Siec", "TerminalID", id));
    ASSERT_TRUE(local->WriteString("RESTService\\PaymentTerminal", "PaymentTerminalWorkerId", worker));
    ASSERT_TRUE(local->WriteBool("RESTService\\PaymentTerminal", "PaymentTerminalEnabled", enabled));
    ASSERT_TRUE(local->WriteBool("RESTService\\PaymentTerminal", "PaymentTerminalCancellationEnabled", true));
  }
  void SetUp() override {
    PaymentFormsTest::SetUp();
    auto g = Global();
    for (const char* s : {"KASA1", "KASA2", "PELV", "KASA3"}) ASSERT_TRUE(g->CreateKey("\\WORKSTATIONS", s));
    Terminal("KASA1", 1, "W1", true);
    Terminal("KASA2", 2, "W2", true);
    Terminal("PELV", 9, "W9", true);
    Terminal("KASA3", 3, "W3", false);
    // This old row tells the outcomes apart: a successful migration removes it and a failed one
    // must bring it back.
    Exec("insert into PayTermConfiguration (ID, ACTIVE, TERMINALNAME) values (0, 1, 'stary')");
  }
};

TEST_F(PaymentTerminalsTest, MigrationWritesEveryEnabledTerminalButPelv) {
  ComponentPtr<TOraQuery> list;
  TAppDBTools::GetPaymentTerminalsForWorkstations(list, session.get());
  ASSERT_TRUE(list);
  // The call hands over a prepared query, and opening it is left to the caller.
  EXPECT_FALSE(list->Active());
  EXPECT_NE(TAppDBTools::MigratePaymentTerminalsRegistrySettings(session.get()), 0);
  // TerminalID from the settings becomes WORKSTATIONID, and payment method 4 is the form stored
  // with plain type 4, not form 6. KASA3 is missing because it is disabled.
  EXPECT_EQ(Rows("select ACTIVE, TERMINALNAME, USETERMINALNAME, PAYMENTMETHODID, WORKSTATIONID, WORKERID, "
                 "CANCELENABLED, WITHOUTPRINT from PayTermConfiguration order by WORKSTATIONID"),
            (std::vector<std::string>{"1|Terminal KASA1|1|4|1|W1|1|", "1|Terminal KASA2|1|4|2|W2|1|"}));
}

TEST_F(PaymentTerminalsTest, AFailedMigrationKeepsTheOldConfiguration) {
  // Only the row of KASA2 is refused, so one bad terminal is enough to undo the whole migration.
  Exec("create native trigger PTC_NO_2 before insert on PayTermConfiguration when new.WORKSTATIONID = 2 begin "
       "select raise(abort, 'blad'); end;");
  EXPECT_EQ(TAppDBTools::MigratePaymentTerminalsRegistrySettings(session.get()), 0);
  EXPECT_EQ(Rows("select TERMINALNAME from PayTermConfiguration"), std::vector<std::string>{"stary"});
}

TEST_F(PaymentTerminalsTest, DeletingTheTerminalSettingsOfEveryWorkstation) {
  EXPECT_DOUBLE_EQ(TAppDBTools::DeletePaymentTerminalsRegistrySettings(session.get()), clock.Now());
  auto local = CreateLocalRegAccess("KASA2");
  local->SetDBSession(session.get());
  EXPECT_FALSE(local->ValueExists("RESTService\\PaymentTerminal", "PaymentTerminalEnabled"));
  EXPECT_FALSE(local->ValueExists("RESTService\\PaymentTerminal", "PaymentTerminalWorkerId"));
  // Only the RESTService settings go. The workstation keeps its TerminalID, which is stored in
  // another section.
  EXPECT_TRUE(local->ValueExists("Siec", "TerminalID"));
}

TEST_F(PaymentTerminalsTest, PaymentMethodsWithTerminalsQuery) {
  // The query needs more columns than the fixture's table has. Aktywny defaults to 1, so the
  // existing forms count as active.
  Exec("alter table FormPlat add (Aktywny NUMBER(1) DEFAULT 1, TypPar NUMBER(5), Operator NUMBER(5), "
       "KodPlat VARCHAR2(10), Fiskalizowac NUMBER(1), CentralaID NUMBER(10), Data DATE)");
  ASSERT_NE(TAppDBTools::MigratePaymentTerminalsRegistrySettings(session.get()), 0);
  auto q = CreateOwnerless<TOraQuery>();
  q->Session = session.get();
  auto names = [&](bool only, int ws, int id) {
    // The call rewrites the SQL of a closed query, which is why the lambda closes it again after
    // reading. In both number arguments 0 means no restriction.
    TAppDBTools::ReplacePaymentMethodsWithTerminals(q->SQL, only, ws, id);
    q->Open();
    std::vector<std::string> out;
    for (q->First(); !q->Eof(); q->Next()) out.push_back(q->FieldByName("NAZWA")->AsString());
    q->Close();
    return out;
  };
  // Karta's type carries the 0x80 bit: not a terminal form here.
  EXPECT_EQ(names(false, 0, 0), (std::vector<std::string>{"Gotówka", "Karta", "Terminal KASA1", "Terminal KASA2"}));
  EXPECT_EQ(names(true, 2, 0), std::vector<std::string>{"Terminal KASA2"});
  // Both migrated terminals belong to a workstation, so the names alone could not show that rows
  // with workstation 0 are let in too. The SQL text is checked for that condition.
  EXPECT_NE(q->SQL.Text().find(") WHERE 1 = 1\n   AND TYP = 4\n   AND (WORKSTATIONID = 2 OR WORKSTATIONID = 0)"),
            std::string::npos)
      << q->SQL.Text();
  EXPECT_EQ(names(false, 0, 1), std::vector<std::string>{"Gotówka"});
}

}  // namespace
}  // namespace tarv::test
