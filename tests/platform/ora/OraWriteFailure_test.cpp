// Write errors where SQLite meets the disk (a full disk, a failing device):
// the statement or commit that meets one fails with the server's code, and
// the session never commits half of a transaction SQLite rolled back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "platform/ora/OraSession.h"
#include "tests/platform/ora/OraEngineFixture.h"
#include "tests/support/FailingVfs.h"

namespace {

using tarv::test::FailingVfs;
using tarv::test::OraEngineTest;

class OraWriteFailureTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    s = Connect();
    s->ExecSQL("CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, DANE BLOB)");
  }
  // A row larger than SQLite's page cache reaches the disk while the
  // statement runs; a small one only at the commit.
  void Insert(int id, bool large = false, bool autoCommit = false) {
    std::vector<uint8_t> data(large ? 8u << 20 : 16u, static_cast<uint8_t>(id));
    s->ExecSQL("INSERT INTO T (ID, DANE) VALUES (:ID, :D)", {{"ID", OraValue::Int(id)}, {"D", OraValue::Bytes(data)}},
               autoCommit);
  }
  std::set<int64_t> Committed() {
    auto other = Connect();
    std::set<int64_t> ids;
    auto st = other->Prepare("SELECT ID FROM T");
    st->Execute();
    while (st->Next()) ids.insert(*tarv::test::WholeNumber(st->Column(0)));
    EXPECT_EQ(Text(*other, "PRAGMA integrity_check"), "ok");
    return ids;
  }

  FailingVfs vfs;  // before any session: every file goes through it
  ComponentPtr<TOraSession> s;
};

TEST_F(OraWriteFailureTest, AFailedWriteNeverCommitsHalfATransaction) {
  enum class Where { Statement, Commit };
  struct Case {
    const char* name;
    bool explicitTx;
    bool savepoint;  // the failing statement runs after a savepoint, rolled back to after the failure
    Where where;
    FailingVfs::Op op;
    int sqliteCode;
    int oraCode;
  };
  const Case cases[] = {
      {"explicit, statement, full disk", true, false, Where::Statement, FailingVfs::Op::Write, SQLITE_FULL, 1653},
      {"explicit, statement, I/O error", true, false, Where::Statement, FailingVfs::Op::Write, SQLITE_IOERR, 1115},
      {"implicit, statement, full disk", false, false, Where::Statement, FailingVfs::Op::Write, SQLITE_FULL, 1653},
      {"implicit, statement, I/O error", false, false, Where::Statement, FailingVfs::Op::Write, SQLITE_IOERR, 1115},
      {"savepoint, statement, full disk", true, true, Where::Statement, FailingVfs::Op::Write, SQLITE_FULL, 1653},
      {"explicit, commit, full disk", true, false, Where::Commit, FailingVfs::Op::Write, SQLITE_FULL, 1653},
      {"implicit, commit, I/O error", false, false, Where::Commit, FailingVfs::Op::Write, SQLITE_IOERR, 1115},
      {"explicit, commit, failed sync", true, false, Where::Commit, FailingVfs::Op::Sync, SQLITE_IOERR, 1115},
      {"savepoint, commit, full disk", true, true, Where::Commit, FailingVfs::Op::Write, SQLITE_FULL, 1653},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->ExecSQL("DELETE FROM T", {}, true);
    if (c.explicitTx) s->StartTransaction();
    Insert(1);
    if (c.savepoint) s->Savepoint("S");
    int later = 0, commit = 0;
    if (c.where == Where::Statement) {
      vfs.Arm(c.op, {1}, c.sqliteCode);
      EXPECT_EQ(CodeOf([&] { Insert(2, true); }), c.oraCode);
      EXPECT_EQ(vfs.Failed(), 1);
      vfs.Disarm();
      if (c.savepoint) later = CodeOf([&] { s->RollbackToSavepoint("S"); });
      if (!later) later = CodeOf([&] { Insert(3); });
      commit = CodeOf([&] { s->Commit(); });
    } else {
      Insert(3);
      vfs.Arm(c.op, {1}, c.sqliteCode);
      commit = CodeOf([&] { s->Commit(); });
      EXPECT_EQ(commit, c.oraCode);
      EXPECT_EQ(vfs.Failed(), 1);
      vfs.Disarm();
    }
    // Either the failing statement failed alone, or the whole transaction
    // went and everything after it says so until the caller ends it.
    EXPECT_TRUE(later == 0 || later == 2091) << later;
    if (later == 2091) {
      EXPECT_EQ(commit, 2091);
    }
    EXPECT_FALSE(s->InTransaction());
    EXPECT_FALSE(s->HasPendingWork());
    const std::set<int64_t> all{1, 3}, none{};
    const std::set<int64_t> committed = Committed();
    if (commit == 0) {
      EXPECT_EQ(committed, all);
    } else if (c.op == FailingVfs::Op::Write) {
      EXPECT_EQ(committed, none);
    } else {
      // After a failed sync the disk may or may not hold the commit; never half of it.
      EXPECT_TRUE(committed == all || committed == none);
    }
    // The session goes on with new work.
    Insert(4, false, true);
    EXPECT_TRUE(Committed().count(4));
  }
}

TEST_F(OraWriteFailureTest, AfterSqliteRolledBackEveryStatementFailsUntilTheCallerRollsBack) {
  // A write error while the transaction's own pages spill to the disk ends
  // the whole transaction on SQLite's side.
  s->StartTransaction();
  Insert(1);
  vfs.Arm(FailingVfs::Op::Write, {1}, SQLITE_FULL);
  EXPECT_EQ(CodeOf([&] { Insert(2, true); }), 1653);
  vfs.Disarm();
  if (CodeOf([&] { Insert(3); }) == 0) GTEST_SKIP() << "SQLite kept the transaction";
  EXPECT_EQ(CodeOf([&] { Scalar(*s, "SELECT COUNT(*) FROM T"); }), 2091);
  EXPECT_EQ(CodeOf([&] { s->Savepoint("S"); }), 2091);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("CREATE INDEX IX_T ON T (DANE)"); }), 2091);
  s->Rollback();
  Insert(5, false, true);
  EXPECT_EQ(Committed(), std::set<int64_t>{5});
}

}  // namespace
