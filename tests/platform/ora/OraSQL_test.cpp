// Single statements: output parameters, rows changed, commits, parameters
// surviving a new text.
#include "platform/ora/OraSQL.h"

#include <gtest/gtest.h>

#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;

namespace {
class OraSQLTest : public ComponentTest {};
}  // namespace

TEST_F(OraSQLTest, ReturningIntoHandsBackWhatTheTriggerSet) {
  AddKontrahent("first");
  auto* ins = Make<TOraSQL>(
      "INSERT INTO KONTRAHENT (ID, NAZWA, DATA) VALUES (:ID, :NAZWA, SYSDATE) RETURNING ID, AKTYWNY INTO :ID, :AKT");
  ins->ParamByName("ID")->SetAsInteger(0);
  ins->ParamByName("NAZWA")->SetAsString("second");
  ins->Execute();
  EXPECT_EQ(ins->RowsAffected(), 1);
  EXPECT_EQ(ins->ParamByName("ID")->AsInteger(), 2) << "the sequence's value, not the 0 bound";
  EXPECT_EQ(ins->ParamByName("AKT")->AsInteger(), 1) << "the column default";
  // The same component again: the output does not leak into the next input.
  ins->ParamByName("ID")->SetAsInteger(0);
  ins->Execute();
  EXPECT_EQ(ins->ParamByName("ID")->AsInteger(), 3);
}

TEST_F(OraSQLTest, CommitsOnItsOwnUnlessTheSessionIsInATransaction) {
  AddKontrahent("A");
  auto* upd = Make<TOraSQL>("UPDATE KONTRAHENT SET NAZWA = :N");
  upd->ParamByName("N")->SetAsString("auto");
  upd->Execute();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));

  db->StartTransaction();
  upd->ParamByName("N")->SetAsString("joined");
  upd->Execute();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));
  db->Rollback();

  upd->AutoCommit = false;
  upd->Execute();
  EXPECT_TRUE(db->HasPendingWork());
  db->Rollback();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));

  db->AutoCommit = false;  // the session's flag switches it off for every component
  upd->AutoCommit = true;
  upd->Execute();
  EXPECT_TRUE(db->HasPendingWork());
  db->Rollback();
}

TEST_F(OraSQLTest, ANewTextKeepsTheValuesOfSurvivingParameters) {
  AddKontrahent("A");
  AddKontrahent("B");
  auto* del = Make<TOraSQL>("DELETE FROM KONTRAHENT WHERE ID = :ID");
  del->ParamByName("ID")->SetAsInteger(2);
  del->SQL = "DELETE FROM KONTRAHENT WHERE ID = :id AND NAZWA = :N";
  del->ParamByName("N")->SetAsString("B");
  EXPECT_EQ(del->ParamCount(), 2);
  del->Execute();
  EXPECT_EQ(del->RowsAffected(), 1);
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"A"}));
  del->Prepare();
  del->ParamByName("ID")->SetAsInteger(1);
  del->ParamByName("N")->SetAsString("A");
  del->Execute();
  EXPECT_TRUE(del->Prepared());
  EXPECT_EQ(CommittedNames(), std::vector<std::string>{});
  del->SQL = "DELETE FROM KONTRAHENT";
  EXPECT_FALSE(del->Prepared()) << "a new text needs a new statement";
}

TEST_F(OraSQLTest, AFailingStatementLeavesEarlierWorkPending) {
  db->StartTransaction();
  AddKontrahent("A");
  auto* bad = Make<TOraSQL>("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (1, 'dup')");
  EXPECT_EQ(CodeOf([&] { bad->Execute(); }), 1) << "unique key";
  EXPECT_TRUE(db->HasPendingWork());
  db->Commit();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"A"}));
}

// The engines' own transaction statements would end the transaction under
// the session (the file commits at END, the server rolls back at ABORT):
// refused as the database the SQL is written for refuses them.
TEST_F(OraSQLTest, TheEnginesOwnTransactionStatementsAreRefused) {
  db->StartTransaction();
  AddKontrahent("A");
  for (const char* sql : {"ABORT", "abort work", "ABORT TRANSACTION", "END", "END TRANSACTION", "END WORK",
                          "START TRANSACTION", "PREPARE TRANSACTION 'x'", "/* ! */ End;"}) {
    EXPECT_EQ(CodeOf([&] { Make<TOraSQL>(sql)->Execute(); }), 900) << sql;
  }
  AddKontrahent("B");
  EXPECT_TRUE(db->HasPendingWork());
  EXPECT_EQ(CommittedNames(), std::vector<std::string>{});
  db->Rollback();
  EXPECT_EQ(CommittedNames(), std::vector<std::string>{});
}
