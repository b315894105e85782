/*
 * Runs the Oracle-style session and its prepared statements against schema files kept by SQLite,
 * and checks logins, transactions, locks, sequences, dates, error codes, DDL and recovery after a
 * kill. The fixtures that define SetUp open their sessions there, and the tests then execute SQL
 * and compare rows or ORA codes. Where two sessions share a file, the second one shows what has
 * really been committed, because a write stays pending in its own session until something commits
 * it. The order of statements and commits is therefore part of what these tests check.
 */
#include "platform/ora/OraSession.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "platform/win/Clock.h"
#include "tests/platform/ora/OraEngineFixture.h"

namespace {

namespace fs = std::filesystem;
using tarv::test::OraEngineTest;

// ------------------------------------------------------------------ logins

class OraLoginTest : public OraEngineTest {};

TEST_F(OraLoginTest, WrongLoginsFailWithTheServerCodeAndNeverShowThePassword) {
  tarv::ora::CreateSchema("CENTRALA", "hq", "Tajne#Haslo9");
  // The direct flag selects the host:port/name form of the address; code is the ORA number that
  // Connect must raise.
  struct Case {
    const char* connect;
    bool direct;
    int code;
  } cases[] = {
      {"hq/Zle#Haslo9@CENTRALA", false, 1017},        // wrong password
      {"nikt/Tajne#Haslo9@CENTRALA", false, 1017},    // no such schema
      {"hq/Tajne#Haslo9@NIEMA", false, 12154},        // no such address
      {"hq/Tajne#Haslo9@../CENTRALA", false, 12154},  // not a folder name
      {"hq/Tajne#Haslo9@", false, 12154},
      {"../hq/Tajne#Haslo9@CENTRALA", false, 1017},   // not a user name
      {"hq/Tajne#Haslo9@host:1521/xe", true, 12154},  // direct form, folder missing
      {"hq/@CENTRALA", false, 1017},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    auto s = CreateOwnerless<TOraSession>();
    s->SetConnectString(c.connect);
    s->Options.Direct = c.direct;
    try {
      s->Connect();
      // ADD_FAILURE records the failure and goes on, so one bad case does not hide the cases after
      // it.
      ADD_FAILURE() << "connected";
    } catch (const EOraError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      // The right and the wrong password both contain Haslo9, so one search of the message catches
      // a leak of either.
      EXPECT_EQ(std::string(e.what()).find("Haslo9"), std::string::npos) << e.what();
      // A wrong password and an unknown user give the same text, so the message does not tell
      // which of the two was at fault.
      EXPECT_EQ(e.Message(), c.code == 1017 ? "ORA-01017: invalid username/password; logon denied"
                                            : "ORA-12154: TNS:could not resolve the connect identifier specified");
    }
    EXPECT_FALSE(s->Connected());
  }
}

// A schema file holds its owner's password hash and the station's data.
TEST_F(OraLoginTest, SchemaFilesAndFoldersAreTheOwnersAlone) {
  tarv::ora::CreateSchema("NOWA", "hq", "x");
  const fs::path file = tarv::ora::SchemaFile("NOWA", "hq");
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file).permissions(), rw);
  auto s = Connect("hq/x@NOWA");
  // Writing in write-ahead mode makes SQLite create side files next to the main one. They hold the
  // same rows, so the loop below expects the same permissions on those that exist.
  s->ExecSQL("CREATE TABLE T (A NUMBER(10))");
  s->ExecSQL("INSERT INTO T VALUES (1)");
  for (const char* journal : {"-wal", "-shm"}) {
    const fs::path j = file.string() + journal;
    if (fs::exists(j)) {
      EXPECT_EQ(fs::status(j).permissions(), rw) << j;
    }
  }
}

TEST_F(OraLoginTest, ConnectsByEitherFormAndReportsTheItemForm) {
  // The folder stands for the direct address host:1521/xe, with the colon and the slash turned
  // into underscores. The password contains both separators of the login form: the user ends at
  // the first slash and the address starts after the last @, which leaves p@ss/word between them.
  tarv::ora::CreateSchema("host_1521_xe", "hq", "p@ss/word");
  auto s = CreateOwnerless<TOraSession>();
  s->Options.Direct = true;
  s->SetConnectString("hq/p@ss/word@host:1521/xe");
  EXPECT_EQ(s->ConnectString(), "User ID=hq;Password=p@ss/word;Data Source=host:1521/xe");
  s->Connect();
  EXPECT_TRUE(s->Connected());

  // The item form reads back, and the address folder is found whatever its case.
  auto t = CreateOwnerless<TOraSession>();
  t->SetConnectString("User ID=TARV;Password=haslo;Data Source=stacja");
  EXPECT_EQ(t->Username, "TARV");
  t->Connect();
  EXPECT_EQ(Int(*t, "SELECT COUNT(*) FROM DUAL"), 1);
}

TEST_F(OraLoginTest, PasswordChangeAndStoredHash) {
  tarv::ora::ChangePassword(kAddress, kUser, "nowe-haslo");
  // Connect without arguments still logs in with the old password, which must now be refused.
  EXPECT_EQ(CodeOf([&] { Connect(); }), 1017);
  auto s = Connect("tarv/nowe-haslo@STACJA");
  EXPECT_TRUE(s->Connected());
  std::string hash = Text(*s, "SELECT HASH FROM \"TARV$LOGIN\"");
  // These are the crypt prefixes of yescrypt and SHA-512; either scheme is accepted.
  EXPECT_TRUE(hash.starts_with("$y$") || hash.starts_with("$6$")) << hash;
  // Searches the raw bytes of the file instead of one table, so a clear copy elsewhere in it would
  // show as well.
  EXPECT_EQ(tarv::test::ReadFileBytes(File()).find("nowe-haslo"), std::string::npos);
}

// ------------------------------------------------------------------ transactions

class OraTransactionTest : public OraEngineTest {
 protected:
  // Both sessions open the same schema. CREATE TABLE commits by itself, so b sees T without a call
  // to Commit.
  void SetUp() override {
    OraEngineTest::SetUp();
    a = Connect();
    b = Connect();
    a->ExecSQL("CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(40))");
  }
  int64_t Count(TOraSession& s) { return Int(s, "SELECT COUNT(*) FROM T"); }
  // By default the row stays pending in its session; with autoCommit set, the insert also commits
  // whatever was pending before it.
  void Insert(TOraSession& s, int id, bool autoCommit = false) {
    s.ExecSQL("INSERT INTO T (ID, NAZWA) VALUES (:ID, :N)", {{"ID", OraValue::Int(id)}, {"N", OraValue::Text("x")}},
              autoCommit);
  }
  ComponentPtr<TOraSession> a, b;
};

TEST_F(OraTransactionTest, PendingWorkIsInvisibleToOthersUntilCommit) {
  // The first write opens a transaction without StartTransaction. HasPendingWork reports that one,
  // while InTransaction answers only for an explicit start, so the two differ here.
  Insert(*a, 1);
  EXPECT_TRUE(a->HasPendingWork());
  EXPECT_FALSE(a->InTransaction());
  EXPECT_EQ(Count(*a), 1);
  EXPECT_EQ(Count(*b), 0);
  a->Commit();
  EXPECT_FALSE(a->HasPendingWork());
  EXPECT_EQ(Count(*b), 1);
}

TEST_F(OraTransactionTest, ReadsOutsideATransactionSeeTheLatestCommit) {
  // One prepared statement runs again in each round and must see the row b has just committed, so
  // the expected count equals the round number.
  auto q = a->Prepare("SELECT COUNT(*) FROM T");
  for (int round = 1; round <= 3; ++round) {
    Insert(*b, round, true);
    q->Execute();
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(std::get<int64_t>(q->Column(0).v), round);
    EXPECT_FALSE(q->Next());
    EXPECT_FALSE(a->HasPendingWork()) << "a read must not open a transaction";
  }
  // A query fetched to its end keeps no snapshot either.
  auto all = a->Prepare("SELECT ID FROM T");
  all->Execute();
  while (all->Next()) {
  }
  Insert(*b, 10, true);
  // Three rows from the loop and row 10 make four; a lasting snapshot would still give three.
  EXPECT_EQ(Count(*a), 4);
}

// Readers and a writer work side by side (write-ahead log): a commit never
// waits for an open read, and the read keeps the rows it started with.
TEST_F(OraTransactionTest, AnOpenReadNeverHoldsUpAnotherSessionsCommit) {
  Insert(*b, 1, true);
  Insert(*b, 2, true);
  auto q = a->Prepare("SELECT ID FROM T ORDER BY ID");
  q->Execute();
  // Fetching the first row fixes what the query sees: rows 1 and 2. The insert below commits while
  // this read is still open.
  ASSERT_TRUE(q->Next());
  Insert(*b, 3, true);
  EXPECT_EQ(Count(*b), 3);
  // Starts at 1 for the row fetched above. The loop adds row 2 and must not meet row 3.
  int rows = 1;
  while (q->Next()) ++rows;
  EXPECT_EQ(rows, 2);
}

TEST_F(OraTransactionTest, AutoCommitCommitsPendingWorkOnlyOutsideAnExplicitTransaction) {
  Insert(*a, 1);
  // Row 1 was pending and row 2 carries the flag, so its commit publishes both.
  Insert(*a, 2, true);
  EXPECT_EQ(Count(*b), 2) << "the flagged statement commits what was pending";

  a->StartTransaction();
  EXPECT_TRUE(a->InTransaction());
  Insert(*a, 3, true);
  EXPECT_EQ(Count(*b), 2) << "inside an explicit transaction it only joins";
  a->Commit();
  EXPECT_FALSE(a->InTransaction());
  EXPECT_EQ(Count(*b), 3);

  a->AutoCommit = false;  // the session switch overrides the statement's flag
  Insert(*a, 4, true);
  EXPECT_EQ(Count(*b), 3);
  a->Rollback();
}

TEST_F(OraTransactionTest, RollbackAndDisconnectUndoEverythingPending) {
  Insert(*a, 1, true);
  a->StartTransaction();
  Insert(*a, 2);
  Insert(*a, 3);
  a->Rollback();
  EXPECT_EQ(Count(*a), 1);
  Insert(*a, 4);
  // Disconnecting rolls back, it does not commit: row 4 is lost and b still counts only row 1.
  a->Disconnect();
  EXPECT_EQ(Count(*b), 1);
}

// As on the server, a name set again moves the mark: a loop that marks each
// row rolls back only its last row, however many rows came before.
TEST_F(OraTransactionTest, ASavepointSetAgainMovesItsMark) {
  Insert(*a, 1);
  // S is set before rows 2, 3 and 4 in turn, so it ends up just before row 4. Rolling back to it
  // leaves rows 1 to 3.
  for (int i = 2; i <= 4; ++i) {
    a->Savepoint("S");
    Insert(*a, i);
  }
  a->RollbackToSavepoint("S");
  EXPECT_EQ(Count(*a), 3);
  a->RollbackToSavepoint("S");  // the mark stays after a rollback to it
  a->Savepoint("s");            // names ignore case
  Insert(*a, 5);
  a->Savepoint("T");
  Insert(*a, 6);
  // T was set after row 5, and S now moves to a point after row 6. Rolling back to T must still
  // work and drops rows 6 and 7, which leaves rows 1, 2, 3 and 5.
  a->Savepoint("S");  // not the newest mark: T and its work stay
  Insert(*a, 7);
  a->RollbackToSavepoint("T");
  EXPECT_EQ(Count(*a), 4);
  a->Commit();
  EXPECT_EQ(Count(*b), 4);
  // A new transaction starts with no marks.
  Insert(*a, 8);
  // Row 8 came before the new mark and row 9 after it, so only row 8 joins the four committed
  // rows.
  a->Savepoint("S");
  Insert(*a, 9);
  a->RollbackToSavepoint("S");
  a->Commit();
  EXPECT_EQ(Count(*b), 5);
}

TEST_F(OraTransactionTest, SavepointsRollBackToTheirMark) {
  Insert(*a, 1);
  // S1 stands after row 1 and S2 after row 2. The first rollback drops row 3, the second row 2,
  // and the third row 4, so only row 1 is left to commit.
  a->Savepoint("S1");
  Insert(*a, 2);
  a->Savepoint("S2");
  Insert(*a, 3);
  a->RollbackToSavepoint("S2");
  EXPECT_EQ(Count(*a), 2);
  a->RollbackToSavepoint("S1");  // still there after rolling back past a later mark
  EXPECT_EQ(Count(*a), 1);
  Insert(*a, 4);
  a->RollbackToSavepoint("S1");
  a->Commit();
  EXPECT_EQ(Count(*b), 1);
  EXPECT_EQ(CodeOf([&] { a->RollbackToSavepoint("S1"); }), 1086) << "commit ends the savepoints";
  // A name that is not a plain identifier is refused with the code of an unknown savepoint. The
  // counts further down show that T still exists.
  EXPECT_EQ(CodeOf([&] { a->Savepoint("x'; DROP TABLE T; --"); }), 1086);

  // The statement forms do the same.
  a->ExecSQL("SAVEPOINT P");
  // Undone by the statement that follows, so the COMMIT adds nothing and b still counts one row.
  Insert(*a, 5);
  a->ExecSQL("ROLLBACK TO SAVEPOINT P");
  a->ExecSQL("COMMIT");
  EXPECT_EQ(Count(*b), 1);
}

TEST_F(OraTransactionTest, DdlCommitsPendingWork) {
  a->StartTransaction();
  Insert(*a, 1);
  // Creating the index ends even an explicitly started transaction, so b sees row 1 without a call
  // to Commit.
  a->ExecSQL("CREATE INDEX IDX_T_NAZWA ON T (NAZWA)");
  EXPECT_FALSE(a->HasPendingWork());
  EXPECT_EQ(Count(*b), 1);
  // A failing DDL still commits what came before it, as the server does.
  Insert(*a, 2);
  EXPECT_EQ(CodeOf([&] { a->ExecSQL("CREATE TABLE T (X NUMBER)"); }), 955);
  EXPECT_EQ(Count(*b), 2);
}

TEST_F(OraTransactionTest, AFailingStatementKeepsEarlierWorkPendingAndTheFileIntact) {
  Insert(*a, 1);
  Insert(*a, 2);
  // The duplicate key and the unknown column undo only their own statement. Rows 1 and 2 stay
  // pending and can still be committed.
  EXPECT_EQ(CodeOf([&] { Insert(*a, 1); }), 1);
  EXPECT_EQ(CodeOf([&] { a->ExecSQL("UPDATE T SET NIEMA = 1"); }), 904);
  EXPECT_TRUE(a->HasPendingWork());
  EXPECT_EQ(Count(*a), 2);
  a->Commit();
  EXPECT_EQ(Count(*b), 2);
  // SQLite's own check of the file structure; it answers with the single word ok when it finds no
  // damage.
  EXPECT_EQ(Text(*b, "PRAGMA integrity_check"), "ok");
}

TEST_F(OraTransactionTest, AFailingFirstStatementLeavesNoLockBehind) {
  Insert(*b, 1, true);
  // The key is taken by the row b committed, so the first write of a fails. With no earlier work
  // to keep, the transaction opened for it has to be closed again.
  EXPECT_EQ(CodeOf([&] { Insert(*a, 1); }), 1);
  EXPECT_FALSE(a->HasPendingWork());
  // With no waiting time, a lock left behind shows at once as an error instead of a delay.
  tarv::ora::SetLockWaitTimeoutMs(0);
  Insert(*b, 2, true);  // would fail with 54 if a still held the write lock
  EXPECT_EQ(Count(*a), 2);
}

TEST_F(OraTransactionTest, TheWriteLockCoversTheWholeFile) {
  // A second table shows that the lock belongs to the file: a has written only to T, yet b cannot
  // write to INNA.
  a->ExecSQL("CREATE TABLE INNA (X NUMBER)");
  Insert(*a, 1);  // pending: a holds the file's write lock
  tarv::ora::SetLockWaitTimeoutMs(20);
  EXPECT_EQ(CodeOf([&] { b->ExecSQL("INSERT INTO INNA (X) VALUES (1)"); }), 54);
  EXPECT_EQ(Count(*b), 0) << "readers never wait";
  // A statement time-out shorter than the lock wait cancels the wait instead.
  tarv::ora::SetLockWaitTimeoutMs(60000);
  b->StatementTimeout = 1;
  EXPECT_EQ(CodeOf([&] { b->ExecSQL("INSERT INTO INNA (X) VALUES (1)"); }), 1013);
  a->Commit();
  // The same insert goes through once the commit of a has freed the lock.
  b->ExecSQL("INSERT INTO INNA (X) VALUES (1)", {}, true);
}

// ------------------------------------------------------------------ locks

class OraLockTest : public OraTransactionTest {};

TEST_F(OraLockTest, NowaitFailsAtOnceWhileAnotherSessionHoldsTheLock) {
  Insert(*a, 1, true);
  // Left uncommitted on purpose, so that a holds the write lock while b tries to take it.
  a->ExecSQL("UPDATE T SET NAZWA = 'a' WHERE ID = 1");
  tarv::ora::SetLockWaitTimeoutMs(60000);  // NOWAIT must not wait for this
  // The same prepared statement runs twice, first refused and then successful, without a new
  // Prepare or Bind in between. A failed Execute must leave both the statement and its value
  // usable.
  auto lock = b->Prepare("SELECT * FROM T WHERE ID = :ID FOR UPDATE NOWAIT");
  lock->Bind("ID", OraValue::Int(1));
  try {
    lock->Execute();
    FAIL() << "locked";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 54);
    EXPECT_EQ(e.Message(), "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
  }
  // The refused attempt must not leave a transaction open on b.
  EXPECT_FALSE(b->HasPendingWork());
  a->Commit();
  lock->Execute();
  ASSERT_TRUE(lock->Next());
  // Column 1 is NAZWA. The value proves that b reads what a has committed in the meantime, not the
  // 'x' from the start.
  EXPECT_EQ(std::get<std::string>(lock->Column(1).v), "a");
  EXPECT_TRUE(b->HasPendingWork()) << "the lock is held until commit";
  b->Commit();
}

// A retry from a mark set before any work: each rollback to it lets go of
// the write lock, so the next attempt can meet a holder again or get through.
TEST_F(OraLockTest, ASavepointSetWithNothingPendingTakesNoLockAndARollbackToItLetsGo) {
  Insert(*a, 1, true);
  b->StartTransaction();
  // With no work pending, the mark is only noted and no lock is taken. That is why a can still
  // start writing two lines below.
  b->Savepoint("S");
  EXPECT_FALSE(b->HasPendingWork());
  a->ExecSQL("UPDATE T SET NAZWA = 'a' WHERE ID = 1");  // a holds the lock, uncommitted
  EXPECT_EQ(CodeOf([&] { b->ExecSQL("SELECT * FROM T WHERE ID = 1 FOR UPDATE NOWAIT"); }), 54);
  b->RollbackToSavepoint("S");
  a->Commit();
  // The second attempt from the same mark succeeds now that a has committed, and b holds the lock
  // from here on.
  b->ExecSQL("SELECT * FROM T WHERE ID = 1 FOR UPDATE NOWAIT");
  Insert(*b, 2);
  b->Savepoint("T");
  Insert(*b, 3);
  // Drops rows 2 and 3, the mark T and the write lock together. The explicit transaction stays
  // open, because it began before the mark.
  b->RollbackToSavepoint("S");  // past the later mark too
  EXPECT_FALSE(b->HasPendingWork());
  EXPECT_TRUE(b->InTransaction());
  EXPECT_EQ(CodeOf([&] { b->RollbackToSavepoint("T"); }), 1086);
  tarv::ora::SetLockWaitTimeoutMs(0);
  // A row with autocommit from the other session; it also proves that b has let go.
  Insert(*a, 4, true);  // would fail with 54 if b still held the lock
  // The mark stays until the transaction ends.
  Insert(*b, 5);
  b->RollbackToSavepoint("S");
  b->Commit();
  EXPECT_EQ(CodeOf([&] { b->RollbackToSavepoint("S"); }), 1086);
  // Rows 1 and 4 are left, as row 5 was rolled back before the commit.
  EXPECT_EQ(Count(*a), 2);
  // Set again once work is pending, the name marks that later point.
  b->Savepoint("S");
  Insert(*b, 6);
  // The first S was set with nothing pending and this one after row 6. Rolling back drops only row
  // 7, so the count goes from two to three.
  b->Savepoint("S");
  Insert(*b, 7);
  b->RollbackToSavepoint("S");
  b->Commit();
  EXPECT_EQ(Count(*a), 3);
}

TEST_F(OraLockTest, PlainForUpdateWaitsForTheHolderAndThenReadsItsCommit) {
  Insert(*a, 1, true);
  a->ExecSQL("UPDATE T SET NAZWA = 'po' WHERE ID = 1");
  // Holds back the commit of a until b has met the lock. Without it the commit could come first
  // and the NOWAIT attempt would succeed.
  std::latch conflictSeen(1);
  int nowaitCode = 0;
  std::string seen;
  std::string error;
  std::thread waiter([&] {
    try {
      // Proves that the lock is held at this moment, before the waiting form is tried.
      nowaitCode = CodeOf([&] { b->ExecSQL("SELECT * FROM T FOR UPDATE NOWAIT"); });
      conflictSeen.count_down();
      // Without NOWAIT, Execute blocks until the lock is free. It must then read 'po', the value a
      // committed, and not the one from before the wait.
      auto q = b->Prepare("SELECT NAZWA FROM T WHERE ID = 1 FOR UPDATE");
      q->Execute();
      if (q->Next()) seen = std::get<std::string>(q->Column(0).v);
      b->Commit();
    } catch (const std::exception& e) {
      // An exception that leaves a thread function ends the whole program, so its text is kept and
      // compared after the join.
      error = e.what();
      conflictSeen.count_down();
    }
  });
  conflictSeen.wait();
  a->Commit();
  // The variables written by the thread may be read only after this join.
  waiter.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(nowaitCode, 54);
  EXPECT_EQ(seen, "po");
}

// ------------------------------------------------------------------ identifiers

class OraIdentityTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    s = Connect();
    s->ExecSQL("CREATE TABLE DOK (ID NUMBER(10) PRIMARY KEY, NR VARCHAR2(20), KWOTA NUMBER(12,4))");
    // The start and step are unusual on purpose: 100, 105, 110 cannot be mistaken for row counts
    // or keys typed by hand.
    s->ExecSQL("CREATE SEQUENCE SEQ_DOK START WITH 100 INCREMENT BY 5 NOCACHE");
    // Fills ID from the sequence when an insert brings zero or NULL, and leaves other values
    // alone.
    s->ExecSQL("CREATE IDENTITY TRIGGER DOK_BI ON DOK (ID) FROM SEQ_DOK");
  }
  ComponentPtr<TOraSession> s;
};

TEST_F(OraIdentityTest, ZeroOrNullGetsTheNextValueAndReturningHandsItBack) {
  // The name :ID serves as input and as output, so it appears once among the parameters and again
  // among the outputs. NR_OUT is only an output.
  auto ins = s->Prepare("INSERT INTO DOK (ID, NR) VALUES (:ID, :NR) RETURNING ID, NR INTO :ID, :NR_OUT");
  EXPECT_EQ(ins->ParamNames(), (std::vector<std::string>{"ID", "NR", "NR_OUT"}));
  EXPECT_EQ(ins->OutParamNames(), (std::vector<std::string>{"ID", "NR_OUT"}));
  // The cases share one sequence and depend on their order: 0 takes 100, NULL takes 105, 7 is kept
  // and takes nothing, and the next 0 takes 110.
  struct Case {
    OraValue id;
    int64_t expected;
  } cases[] = {{OraValue::Int(0), 100}, {OraValue::Null(), 105}, {OraValue::Int(7), 7}, {OraValue::Int(0), 110}};
  for (const Case& c : cases) {
    ins->Bind("id", c.id);
    ins->Bind("NR", OraValue::Text("F/1"));
    EXPECT_EQ(ins->Execute(), 1);
    EXPECT_EQ(std::get<int64_t>(ins->OutValue("ID").v), c.expected);
    EXPECT_EQ(std::get<std::string>(ins->OutValue("nr_out").v), "F/1");
  }
  // CURRVAL repeats the last value this session took and does not move the sequence; NEXTVAL then
  // steps to 115.
  EXPECT_EQ(Int(*s, "SELECT SEQ_DOK.CURRVAL FROM DUAL"), 110);
  EXPECT_EQ(Int(*s, "SELECT SEQ_DOK.NEXTVAL FROM DUAL"), 115);
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_SEQUENCES WHERE SEQUENCE_NAME = 'SEQ_DOK'"), 1);
}

TEST_F(OraIdentityTest, UpdateAndDeleteReturnTheirRow) {
  s->ExecSQL("INSERT INTO DOK (ID, KWOTA) VALUES (0, 10)");
  // RETURNING on an update gives the new value, 10 * 2 = 20. The row has ID 100, the first value
  // of the sequence.
  auto up = s->Prepare("UPDATE DOK SET KWOTA = KWOTA * 2 WHERE ID = :ID RETURNING KWOTA INTO :K");
  up->Bind("ID", OraValue::Int(100));
  EXPECT_EQ(up->Execute(), 1);
  EXPECT_EQ(std::get<int64_t>(up->OutValue("K").v), 20);
  // For a delete, the returned value comes from the row as it was before it went.
  auto del = s->Prepare("DELETE FROM DOK WHERE ID = :ID RETURNING ID INTO :OLD");
  del->Bind("ID", OraValue::Int(100));
  EXPECT_EQ(del->Execute(), 1);
  EXPECT_EQ(std::get<int64_t>(del->OutValue("OLD").v), 100);
}

TEST_F(OraIdentityTest, SequenceErrors) {
  // CURRVAL belongs to a session: a new one has taken no value yet, so it gets 8002 even though
  // the sequence exists.
  auto fresh = Connect();
  EXPECT_EQ(CodeOf([&] { Int(*fresh, "SELECT SEQ_DOK.CURRVAL FROM DUAL"); }), 8002);
  EXPECT_EQ(CodeOf([&] { Int(*s, "SELECT NIEMA.NEXTVAL FROM DUAL"); }), 2289);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("CREATE SEQUENCE SEQ_DOK"); }), 955);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("DROP SEQUENCE NIEMA"); }), 2289);
  s->ExecSQL("DROP SEQUENCE SEQ_DOK");
  // The trigger outlives its sequence, so an insert that needs a value fails with the code for a
  // missing sequence.
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO DOK (ID) VALUES (0)"); }), 2289);
}

TEST_F(OraIdentityTest, ConcurrentSessionsNeverShareAnIdentifier) {
  constexpr int kRows = 200;
  // Each thread writes only to its own slot in both arrays, and the test reads them after the
  // joins, so no mutex is needed.
  std::vector<int64_t> ids[2];
  std::string errors[2];
  auto worker = [&](int w) {
    try {
      // A session per thread makes the two inserts compete through the file, as separate programs
      // would.
      auto own = Connect();
      auto ins = own->Prepare("INSERT INTO DOK (ID, NR) VALUES (0, :NR) RETURNING ID INTO :ID");
      for (int i = 0; i < kRows; ++i) {
        ins->Bind("NR", OraValue::Text(std::to_string(w)));
        // Committing each row frees the write lock, so the other session can get its turn between
        // two inserts.
        ins->Execute(true);
        ids[w].push_back(std::get<int64_t>(ins->OutValue("ID").v));
      }
    } catch (const std::exception& e) {
      errors[w] = e.what();
    }
  };
  std::thread t0(worker, 0), t1(worker, 1);
  t0.join();
  t1.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<int64_t> all(ids[0].begin(), ids[0].end());
  all.insert(ids[1].begin(), ids[1].end());
  // The set drops duplicates: 400 entries from 2 * 200 inserts mean that no value was handed out
  // twice.
  EXPECT_EQ(all.size(), 2u * kRows);
  EXPECT_EQ(Int(*s, "SELECT COUNT(DISTINCT ID) FROM DOK"), 2 * kRows);
}

// ------------------------------------------------------------------ dates

class OraDateTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    // The clock belongs to this database file. The function reads the member at each call, so a
    // test moves the time just by assigning to now.
    tarv::ora::SetDatabaseClock(File(), [this] { return now; });
    s = Connect();
  }
  // The 700 milliseconds are there to show how SYSDATE treats the fraction.
  TDateTime now = EncodeDateTime(2025, 3, 10, 14, 30, 15, 700);
  ComponentPtr<TOraSession> s;
};

TEST_F(OraDateTest, SysdateReadsTheDatabaseClockInWholeSeconds) {
  auto q = s->Prepare("select sysdate from dual");
  q->Execute();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->ColumnName(0), "SYSDATE");
  EXPECT_EQ(q->ColumnType(0), TFieldType::ftDateTime);
  // The fraction is cut, not rounded: 15.7 seconds read as 15, where rounding would give 16.
  EXPECT_DOUBLE_EQ(std::get<double>(q->Column(0).v), EncodeDateTime(2025, 3, 10, 14, 30, 15, 0));
  now = EncodeDateTime(2030, 1, 1, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(std::get<double>(Scalar(*s, "SELECT SYSDATE AS Data FROM DUAL").v), now);
  // The word inside literals and comments stays as written.
  EXPECT_EQ(Text(*s, "SELECT 'SYSDATE' /* SYSDATE */ FROM DUAL -- SYSDATE"), "SYSDATE");
}

TEST_F(OraDateTest, OtherDatabasesKeepTheProcessClock) {
  // Replaces the process clock for the length of this test. The new schema has no clock of its own
  // and follows it, while the fixture's database keeps the time set in SetUp.
  tarv::win::FakeClock clock(EncodeDateTime(2024, 12, 24, 18, 0, 0, 0));
  tarv::win::ScopedClock scoped(clock);
  tarv::ora::CreateSchema("CENTRALA", "hq", "x");
  auto hq = Connect("hq/x@CENTRALA");
  EXPECT_DOUBLE_EQ(std::get<double>(Scalar(*hq, "SELECT SYSDATE FROM DUAL").v), clock.Now());
  EXPECT_DOUBLE_EQ(std::get<double>(Scalar(*s, "SELECT SYSDATE FROM DUAL").v),
                   EncodeDateTime(2025, 3, 10, 14, 30, 15, 0));
}

TEST_F(OraDateTest, DateArithmeticAndComparisonInSql) {
  s->ExecSQL("CREATE TABLE NAGLRAPD5 (ID NUMBER(10), DATAOD DATE, DATADO DATE)");
  // The mixed-case name finds the table created in upper case, since names that are not quoted
  // ignore case.
  auto ins = s->Prepare("INSERT INTO NaglRapD5 (ID, DataOd, DataDo) VALUES (:ID, :OD, :DO)");
  for (int day = 1; day <= 10; ++day) {
    // Each row covers one day of March from midnight to 23:59:59, and its ID is the number of the
    // day.
    ins->Bind("ID", OraValue::Int(day));
    ins->Bind("OD", tarv::ora::DateValue(EncodeDateTime(2025, 3, day, 0, 0, 0, 0)));
    ins->Bind("DO", tarv::ora::DateValue(EncodeDateTime(2025, 3, day, 23, 59, 59, 0)));
    ins->Execute();
  }
  // 2025-03-10 14:30:15 minus 3 days is 03-07 14:30:15: days 1 to 6 ended before it.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM NaglRapD5 WHERE DataDo <= SysDate - :dni", {{"dni", OraValue::Int(3)}}), 6);
  // Seven days back is 03-03 14:30:15. Midnight of day 3 lies before that, so days 4 to 10 count,
  // which makes seven.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM NaglRapD5 WHERE DataOd >= SYSDATE - 7"), 7);
  // TRUNC removes the time of day, leaving midnight of 03-10, the exact start of row 10.
  EXPECT_EQ(Int(*s, "SELECT MAX(ID) FROM NaglRapD5 WHERE DataOd = TRUNC(SYSDATE)"), 10);
  // From midnight of day 1 to the last second of day 10 is one second short of 240 hours, so ROUND
  // brings it to 240.
  EXPECT_EQ(Int(*s, "SELECT ROUND((MAX(DataDo) - MIN(DataOd)) * 24) FROM NaglRapD5"), 240);
  auto q = s->Prepare("SELECT DataOd, ID FROM NaglRapD5");
  q->Execute();
  // The column types follow the declarations: DATE gives a date and time, NUMBER(10) a whole
  // number.
  EXPECT_EQ(q->ColumnType(0), TFieldType::ftDateTime);
  EXPECT_EQ(q->ColumnType(1), TFieldType::ftLargeint);
}

TEST_F(OraDateTest, WholeSecondsSurviveARoundTrip) {
  s->ExecSQL("CREATE TABLE D (X DATE)");
  TDateTime written = EncodeDateTime(2025, 2, 28, 23, 59, 58, 600);  // rounds up to :59
  s->ExecSQL("INSERT INTO D (X) VALUES (:X)", {{"X", tarv::ora::DateValue(written)}});
  // Unlike DateValue, which rounds 58.6 seconds up to 59, SYSDATE drops its fraction, so 15.7 is
  // stored as 15.
  s->ExecSQL("INSERT INTO D (X) VALUES (SYSDATE)");
  auto q = s->Prepare("SELECT X FROM D ORDER BY X");
  q->Execute();
  ASSERT_TRUE(q->Next());
  // Printing milliseconds shows that the day fraction comes back on a whole second, without a
  // stray .999 or .001.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", std::get<double>(q->Column(0).v)), "2025-02-28 23:59:59.000");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", std::get<double>(q->Column(0).v)), "2025-03-10 14:30:15.000");
}

// ------------------------------------------------------------------ errors

class OraErrorTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    s = Connect();
    s->ExecSQL("CREATE TABLE RODZIC (ID NUMBER(10) PRIMARY KEY)");
    s->ExecSQL(
        "CREATE TABLE DZIECKO (ID NUMBER(10) PRIMARY KEY, RODZICID NUMBER(10) REFERENCES RODZIC (ID),"
        " NAZWA VARCHAR2(10) NOT NULL, ILOSC NUMBER(5) CHECK (ILOSC >= 0))");
    // Committed at once, together with the child row that refers to it. The tests need both for
    // the foreign key cases.
    s->ExecSQL("INSERT INTO RODZIC (ID) VALUES (1)", {}, true);
    s->ExecSQL("INSERT INTO DZIECKO (ID, RODZICID, NAZWA) VALUES (1, 1, 'a')", {}, true);
  }
  ComponentPtr<TOraSession> s;
};

TEST_F(OraErrorTest, SqliteFailuresCarryTheServerCodes) {
  s->ExecSQL("CREATE TABLE ZLE (X NUMBER)");
  // The body is a SQLite trigger, so RAISE(ABORT) can refuse a row with a text of its own. The
  // condition limits it to negative values of X.
  s->ExecSQL("CREATE NATIVE TRIGGER ZLE_BI BEFORE INSERT ON ZLE WHEN NEW.X < 0 BEGIN SELECT RAISE(ABORT, 'Zły wiersz'); END;");
  // Each statement breaks one rule. The two directions of the foreign key have their own codes: a
  // child without a parent gives 2291, and deleting a parent that still has a child gives 2292.
  struct Case {
    const char* sql;
    int code;
  } cases[] = {
      {"INSERT INTO RODZIC (ID) VALUES (1)", 1},
      {"INSERT INTO DZIECKO (ID, RODZICID) VALUES (2, 1)", 1400},
      {"INSERT INTO DZIECKO (ID, RODZICID, NAZWA) VALUES (2, 9, 'b')", 2291},
      {"DELETE FROM RODZIC WHERE ID = 1", 2292},
      {"UPDATE DZIECKO SET ILOSC = -1", 2290},
      {"SELECT * FROM NIEMA", 942},
      {"SELECT NIEMA FROM RODZIC", 904},
      {"SELECT NIEMA(1) FROM DUAL", 904},
      {"SELEC 1 FROM DUAL", 900},
      {"SELECT 1 FROM DUAL; DROP TABLE RODZIC", 911},
      {"CREATE TABLE RODZIC (X NUMBER)", 955},
      {"ALTER TABLE RODZIC ADD (ID NUMBER(5))", 1430},
      {"DROP INDEX NIEMA", 1418},
      {"CREATE OR REPLACE TRIGGER T_BI BEFORE INSERT ON RODZIC FOR EACH ROW BEGIN NULL; END;", 6550},
      {"BEGIN NULL; END;", 6550},
      {"INSERT INTO ZLE (X) VALUES (-1)", 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      // Prepare is inside the try as well, because an error may come up either while the text is
      // prepared or while it runs.
      auto st = s->Prepare(c.sql);
      st->Execute();
      ADD_FAILURE() << "no error";
    } catch (const EOraError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
      char prefix[16];
      // The number is padded to five digits, so code 1 must appear as ORA-00001.
      std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", c.code);
      EXPECT_TRUE(e.Message().starts_with(prefix)) << e.what();
    }
  }
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM RODZIC"), 1) << "nothing ran after the first statement";
  // Tests inject failing rows with a trigger: its text, or its own code, comes through.
  try {
    s->ExecSQL("INSERT INTO ZLE (X) VALUES (-1)");
  } catch (const EOraError& e) {
    EXPECT_EQ(e.Message(), "ORA-20000: Zły wiersz");
  }
  // A trigger text that starts with an ORA number sets the code itself, so this gives 54 and not
  // 20000. Without a condition it also fires for X = 1.
  s->ExecSQL("CREATE OR REPLACE NATIVE TRIGGER ZLE_BI BEFORE INSERT ON ZLE BEGIN SELECT RAISE(ABORT, 'ORA-00054: resource busy'); END");
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO ZLE (X) VALUES (1)"); }), 54);
}

TEST_F(OraErrorTest, BoundValuesNeverBecomeSql) {
  // Pasted into the statement, this text would close the literal and drop the parent table. Bound,
  // it is stored unchanged, all 26 characters, although the column is declared with 10.
  std::string evil = "x'); DROP TABLE RODZIC; --";
  s->ExecSQL("INSERT INTO DZIECKO (ID, RODZICID, NAZWA) VALUES (2, 1, :N)", {{"N", OraValue::Text(evil)}});
  EXPECT_EQ(Text(*s, "SELECT NAZWA FROM DZIECKO WHERE ID = 2"), evil);
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM DZIECKO WHERE NAZWA LIKE :P", {{"P", OraValue::Text("%DROP%")}}), 1);
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM RODZIC"), 1);
}

TEST_F(OraErrorTest, AStatementTimeOutCancelsWith1013) {
  s->StatementTimeout = 1;
  // Counting to ten billion cannot finish within the time-out. COUNT(*) also gives no row before
  // the end, so the cancel reaches the caller from Execute.
  auto slow = s->Prepare(
      "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 10000000000) SELECT COUNT(*) FROM N");
  try {
    slow->Execute();
    FAIL() << "finished";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1013);
    EXPECT_EQ(e.Message(), "ORA-01013: user requested cancel of current operation");
  }
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM RODZIC"), 1) << "the session goes on";
}

TEST_F(OraErrorTest, ALostConnectionDropsPendingWorkAndComesBackOnConnect) {
  auto q = s->Prepare("SELECT COUNT(*) FROM DZIECKO");
  // Left pending, so that it can be seen to vanish with the connection.
  s->ExecSQL("INSERT INTO DZIECKO (ID, RODZICID, NAZWA) VALUES (2, 1, 'b')");
  s->FailNextCallAsLostConnection();
  // The call that meets the loss gets 3113; later calls on the closed session get 3114, until
  // Connect.
  EXPECT_EQ(CodeOf([&] { s->Ping(); }), 3113);
  EXPECT_FALSE(s->Connected());
  EXPECT_EQ(CodeOf([&] { q->Execute(); }), 3114);
  s->Connect();
  // The statement prepared before the loss works again after Connect, without a new Prepare.
  q->Execute();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(std::get<int64_t>(q->Column(0).v), 1) << "the pending insert was lost with the connection";

  // The simulated loss strikes once: the calls after Connect went through, so it has to be set
  // again.
  s->FailNextCallAsLostConnection();
  EXPECT_EQ(CodeOf([&] { q->Execute(); }), 3113) << "a statement meets the loss too";
  EXPECT_FALSE(s->Connected());
}

// ------------------------------------------------------------------ values and statements

class OraStatementTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    s = Connect();
    s->ExecSQL("CREATE TABLE K (ID NUMBER(10), NAZWA VARCHAR2(40), CENA NUMBER(10,2), FOTO BLOB)");
  }
  ComponentPtr<TOraSession> s;
};

TEST_F(OraStatementTest, ValuesOfEveryKindRoundTrip) {
  auto ins = s->Prepare("INSERT INTO K (ID, NAZWA, CENA, FOTO) VALUES (:Id, :Nazwa, :Cena, :Foto)");
  // Does not fit in 32 bits, so a narrowing on the way in or out would show.
  ins->Bind("ID", OraValue::Int(5000000000));
  ins->Bind("nazwa", OraValue::Text("Żółć"));
  ins->Bind("CENA", OraValue::Real(12.5));
  // The zero byte would cut the value short if it were treated as a C string.
  ins->Bind("FOTO", OraValue::Bytes({0, 1, 255}));
  ins->Bind("NIEMA", OraValue::Int(1));  // unknown names are ignored
  EXPECT_EQ(ins->Execute(), 1);
  // Parameters without a value go in as NULL, so the second row is NULL throughout; NULLS LAST
  // puts it after the first.
  ins->ClearBindings();
  ins->Execute();
  auto q = s->Prepare("SELECT id, Nazwa, CENA, FOTO FROM K ORDER BY ID NULLS LAST");
  q->Execute();
  ASSERT_EQ(q->ColumnCount(), 4);
  EXPECT_EQ(q->ColumnName(0), "ID");
  EXPECT_EQ(q->ColumnName(1), "NAZWA");
  EXPECT_EQ(q->ColumnType(1), TFieldType::ftString);
  EXPECT_EQ(q->ColumnType(2), TFieldType::ftFloat);
  EXPECT_EQ(q->ColumnType(3), TFieldType::ftBlob);
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(std::get<int64_t>(q->Column(0).v), 5000000000);
  EXPECT_EQ(std::get<std::string>(q->Column(1).v), "Żółć");
  EXPECT_DOUBLE_EQ(std::get<double>(q->Column(2).v), 12.5);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(q->Column(3).v), (std::vector<uint8_t>{0, 1, 255}));
  ASSERT_TRUE(q->Next());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q->Column(i).IsNull());
  EXPECT_FALSE(q->Next());
  // A further Next after the end must stay false. SQLite itself would start the statement again
  // when stepped past its end.
  EXPECT_FALSE(q->Next());
}

TEST_F(OraStatementTest, TheEmptyStringIsNull) {
  s->ExecSQL("INSERT INTO K (ID, NAZWA) VALUES (1, :N)", {{"N", OraValue::Text("")}});
  s->ExecSQL("INSERT INTO K (ID, NAZWA) VALUES (2, '')");  // a literal too reads back as NULL
  // Only row 1 is checked here: the bound empty string is stored as NULL.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM K WHERE NAZWA IS NULL AND ID = 1"), 1);
  auto q = s->Prepare("SELECT NAZWA FROM K");
  q->Execute();
  while (q->Next()) EXPECT_TRUE(q->Column(0).IsNull());
  // NVL replaces the empty literal of row 2 as well as the NULL of row 1, so both count.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM K WHERE NVL(NAZWA, 'brak') = 'brak'"), 2);
}

TEST_F(OraStatementTest, ParametersAreSlotsByNameCaseInsensitive) {
  // The four spellings make two slots, named as first written, and the quoted ':a' is plain text.
  // With a = 10 and b = 1 the sum is 10 + 1 + 10 = 21.
  auto q = s->Prepare("SELECT :a + :B + :A, ':a' FROM DUAL WHERE :b > 0");
  EXPECT_EQ(q->ParamNames(), (std::vector<std::string>{"a", "B"}));
  q->Bind("A", OraValue::Int(10));
  q->Bind("b", OraValue::Int(1));
  q->Execute();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(std::get<int64_t>(q->Column(0).v), 21);
  EXPECT_EQ(std::get<std::string>(q->Column(1).v), ":a");
}

TEST_F(OraStatementTest, PreparedStatementsSurviveAReconnect) {
  auto ins = s->Prepare("INSERT INTO K (ID) VALUES (:ID)");
  ins->Bind("ID", OraValue::Int(1));
  // Committed, because Disconnect would otherwise undo the row.
  ins->Execute(true);
  s->Disconnect();
  EXPECT_EQ(CodeOf([&] { ins->Execute(); }), 3114);
  s->Connect();
  ins->Execute(true);  // re-prepared, bindings kept
  // ID has no key in this table, so the same value goes in twice, once before the reconnect and
  // once after it.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM K WHERE ID = 1"), 2);
  // Destroys the session while the statement still exists. The statement must notice this and
  // raise an error instead of using the dead session.
  s.reset();
  EXPECT_EQ(CodeOf([&] { ins->Execute(); }), 3114) << "a statement outliving its session fails cleanly";
}

// ------------------------------------------------------------------ DDL mapping

class OraDdlTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    // A fixed time, so that a column default of SysDate has a known value.
    tarv::ora::SetDatabaseClock(File(), [] { return EncodeDateTime(2025, 5, 1, 8, 0, 0, 0); });
    s = Connect();
  }
  ComponentPtr<TOraSession> s;
};

TEST_F(OraDdlTest, AddingAColumnWithAnExpressionDefaultKeepsRowsIndexesAndTriggers) {
  // SQLite has no TABLESPACE or PCTFREE, so these storage clauses have to be accepted and left
  // out.
  s->ExecSQL(
      "CREATE TABLE DodKontrah (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2 (40), CONSTRAINT UQ_DK UNIQUE (Nazwa))"
      " TABLESPACE USERS PCTFREE 10");
  s->ExecSQL("CREATE INDEX IDX_DK_NAZWA ON DodKontrah (Nazwa) TABLESPACE INDX");
  s->ExecSQL("CREATE SEQUENCE SEQ_DK");
  s->ExecSQL("CREATE IDENTITY TRIGGER DK_BI ON DodKontrah (ID) FROM SEQ_DK");
  s->ExecSQL("INSERT INTO DodKontrah (ID, Nazwa) VALUES (0, 'a')", {}, true);

  // SQLite itself cannot change a column's type, nor add a column with a default that is not
  // constant to a table with rows. The checks below therefore look for what a rebuild of the table
  // could lose: rows, the index, the unique constraint and the identity trigger.
  for (const char* sql : {"ALTER TABLE DodKontrah ADD KontrahentID NUMBER(10)",
                          "ALTER TABLE DodKontrah ADD Data Date DEFAULT SysDate",
                          "ALTER TABLE DodKontrah ADD (Opcje NUMBER(10) DEFAULT 0 NOT NULL, Stanowisko VARCHAR2 (50))",
                          "ALTER TABLE DodKontrah MODIFY (Nazwa VARCHAR2(100))"}) {
    SCOPED_TRACE(sql);
    s->ExecSQL(sql);
  }
  // The catalogue lists names in upper case, however the statements wrote them.
  EXPECT_EQ(Int(*s,
                "SELECT COUNT(*) FROM USER_TAB_COLS WHERE TABLE_NAME = :T AND COLUMN_NAME = :C",
                {{"T", OraValue::Text("DODKONTRAH")}, {"C", OraValue::Text("DATA")}}),
            1);
  EXPECT_DOUBLE_EQ(std::get<double>(Scalar(*s, "SELECT Data FROM DodKontrah WHERE ID = 1").v),
                   EncodeDateTime(2025, 5, 1, 8, 0, 0, 0))
      << "existing rows take the default, as on the server";
  s->ExecSQL("INSERT INTO DodKontrah (ID, Nazwa) VALUES (0, 'b')", {}, true);
  EXPECT_EQ(Int(*s, "SELECT MAX(ID) FROM DodKontrah"), 2) << "the identifier trigger survived";
  EXPECT_EQ(Int(*s, "SELECT Opcje FROM DodKontrah WHERE ID = 2"), 0);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO DodKontrah (ID, Nazwa) VALUES (0, 'a')"); }), 1)
      << "the unique constraint survived";
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_DK_NAZWA'"), 1);
  EXPECT_EQ(Text(*s, "PRAGMA integrity_check"), "ok");
}

TEST_F(OraDdlTest, ModifyAndDropConstraintTakeEffectOnLaterStatements) {
  s->ExecSQL("CREATE TABLE PozTow (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(40))");
  s->ExecSQL("CREATE INDEX IDX_PT ON PozTow (Nazwa)");
  s->ExecSQL("ALTER TABLE PozTow ADD NAWAGE NUMBER(10) CONSTRAINT CHK_POZTOWNAWAGE CHECK (NAWAGE IN (0, 1))");
  s->ExecSQL("INSERT INTO PozTow (ID, Nazwa, NAWAGE) VALUES (1, 'a', 1)", {}, true);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO PozTow (ID, NAWAGE) VALUES (2, 5)"); }), 2290);

  // Changes the size and the default but does not mention the check; the insert of 5 further down
  // must still be refused.
  s->ExecSQL("ALTER TABLE POZTOW Modify ( NAWAGE NUMBER (12) DEFAULT 0 )");
  s->ExecSQL("ALTER TABLE PozTow MODIFY Nazwa VARCHAR2(100) NOT NULL");
  s->ExecSQL("INSERT INTO PozTow (ID, Nazwa) VALUES (2, 'b')", {}, true);
  EXPECT_EQ(Int(*s, "SELECT NAWAGE FROM PozTow WHERE ID = 2"), 0) << "the new default";
  EXPECT_EQ(Int(*s, "SELECT NAWAGE FROM PozTow WHERE ID = 1"), 1) << "rows kept";
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO PozTow (ID) VALUES (3)"); }), 1400);
  // NAWAGE has the new precision of 12 and still allows NULL, since its MODIFY said nothing about
  // that.
  EXPECT_EQ(Text(*s, "SELECT DATA_PRECISION || '/' || NULLABLE FROM USER_TAB_COLS WHERE TABLE_NAME = 'POZTOW' AND "
                     "COLUMN_NAME = 'NAWAGE'"),
            "12/Y");
  EXPECT_EQ(Text(*s, "SELECT DATA_LENGTH || '/' || NULLABLE FROM USER_TAB_COLS WHERE TABLE_NAME = 'POZTOW' AND "
                     "COLUMN_NAME = 'NAZWA'"),
            "100/N");
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("INSERT INTO PozTow (ID, Nazwa, NAWAGE) VALUES (3, 'c', 5)"); }), 2290)
      << "a modify keeps the column's check";

  s->ExecSQL("ALTER TABLE POZTOW DROP CONSTRAINT CHK_POZTOWNAWAGE");
  // The value refused a moment ago is accepted, which shows that the constraint is really gone and
  // not just unlisted.
  s->ExecSQL("INSERT INTO PozTow (ID, Nazwa, NAWAGE) VALUES (3, 'c', 5)", {}, true);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("ALTER TABLE POZTOW DROP CONSTRAINT CHK_POZTOWNAWAGE"); }), 2443);
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("ALTER TABLE POZTOW MODIFY BRAK NUMBER(5)"); }), 904);
  // A unique constraint on a column that already has an ordinary index: dropping the constraint
  // must leave IDX_PT in place.
  s->ExecSQL("ALTER TABLE PozTow ADD CONSTRAINT UQ_PT UNIQUE (Nazwa)");
  s->ExecSQL("ALTER TABLE PozTow DROP CONSTRAINT UQ_PT");
  EXPECT_EQ(Text(*s, "SELECT INDEX_NAME FROM USER_INDEXES WHERE INDEX_NAME IN ('IDX_PT', 'UQ_PT')"), "IDX_PT");
  s->ExecSQL("ALTER TABLE PozTow RENAME COLUMN Nazwa TO RabatNazwa");
  s->ExecSQL("ALTER TABLE PozTow DROP COLUMN NAWAGE");
  EXPECT_EQ(Text(*s, "SELECT RabatNazwa FROM PozTow WHERE ID = 3"), "c");
  EXPECT_EQ(Text(*s, "PRAGMA integrity_check"), "ok");
}

TEST_F(OraDdlTest, IdentityTriggersAboveTheHighestKeyAndReplacedUnderANewName) {
  s->ExecSQL("CREATE TABLE Log (ID NUMBER(10) PRIMARY KEY, X NUMBER(5))");
  s->ExecSQL("CREATE SEQUENCE SEQ_LOG START WITH 1 INCREMENT BY 1 CACHE 5");
  // With ABOVE MAX the trigger skips sequence values up to the highest key in the table. After the
  // explicit 40 the next value is 41, although the sequence itself started at 1.
  s->ExecSQL("CREATE IDENTITY TRIGGER LOG_BI ON Log (ID) FROM SEQ_LOG ABOVE MAX");
  s->ExecSQL("INSERT INTO Log (ID, X) VALUES (40, 0)", {}, true);
  s->ExecSQL("INSERT INTO Log (ID, X) VALUES (0, 1)", {}, true);
  EXPECT_EQ(Int(*s, "SELECT ID FROM Log WHERE X = 1"), 41) << "values up to the highest key are passed over";
  // The sequence has really moved on; the trigger did not just compute a key beside it.
  EXPECT_EQ(Int(*s, "SELECT SEQ_LOG.CURRVAL FROM DUAL"), 41);
  // The new name does not replace LOG_BI, so both triggers now serve the ID column. The next
  // insert must still give 42, not 43.
  s->ExecSQL("CREATE OR REPLACE IDENTITY TRIGGER TRIG_LOG_BINS ON Log (ID) FROM SEQ_LOG");
  s->ExecSQL("INSERT INTO Log (ID, X) VALUES (NULL, 2)", {}, true);
  EXPECT_EQ(Int(*s, "SELECT ID FROM Log WHERE X = 2"), 42) << "two triggers on one column take one value";
}

TEST_F(OraDdlTest, StatementsTheServerNeedsButSqliteLacks) {
  s->ExecSQL("CREATE TABLE A (ID NUMBER(10), X VARCHAR2(5))");
  s->ExecSQL("INSERT INTO A (ID) VALUES (1)", {}, true);
  // The statements build on each other and must run in this order: the view is replaced while the
  // table is called A, then the table becomes B and is emptied.
  for (const char* sql : {"COMMENT ON TABLE A IS 'opis'", "GRANT SELECT ON A TO PUBLIC", "ALTER SESSION SET X = 1",
                          "ALTER TABLE A ADD CONSTRAINT FK_A FOREIGN KEY (ID) REFERENCES A (ID)", "ALTER TABLE A DROP (X)",
                          "CREATE OR REPLACE VIEW V_A AS SELECT ID FROM A",
                          "CREATE OR REPLACE VIEW V_A AS SELECT ID AS NR FROM A", "RENAME A TO B", "TRUNCATE TABLE B"}) {
    SCOPED_TRACE(sql);
    s->ExecSQL(sql);
  }
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM B"), 0);
  // One column is left, because the list dropped X.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_TAB_COLS WHERE TABLE_NAME = 'B'"), 1);
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_NAME = 'V_A' AND OBJECT_TYPE = 'VIEW'"), 1);
  EXPECT_EQ(Int(*s, "SELECT COUNT(NR) FROM V_A"), 0) << "the view follows the renamed table";
  EXPECT_EQ(CodeOf([&] { s->ExecSQL("CREATE OR REPLACE PROCEDURE P AS BEGIN NULL; END;"); }), 6550);
}

// ------------------------------------------------------------------ crash safety

TEST_F(OraEngineTest, AProcessKilledWhileCommittingLeavesAConsistentFile) {
  {
    // The block closes this session before the fork, since an open SQLite connection must not be
    // carried into a child process.
    auto s = Connect();
    s->ExecSQL("CREATE TABLE PARTIA (NR NUMBER(10), POZ NUMBER(5), TEKST VARCHAR2(200))");
  }
  constexpr int kBatch = 20;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    try {
      auto s = Connect();
      auto ins = s->Prepare("INSERT INTO PARTIA (NR, POZ, TEKST) VALUES (:NR, :POZ, :T)");
      // Batches are numbered from 1 without gaps, one transaction each. The checks at the end rely
      // on this.
      for (int nr = 1;; ++nr) {
        for (int poz = 0; poz < kBatch; ++poz) {
          ins->Bind("NR", OraValue::Int(nr));
          ins->Bind("POZ", OraValue::Int(poz));
          ins->Bind("T", OraValue::Text(std::string(150, static_cast<char>('a' + nr % 26))));
          ins->Execute();
        }
        s->Commit();
        // The number is sent only after Commit has returned, so whatever the parent reads must be
        // found in the file later. _exit leaves the child without running the test program's own
        // shutdown a second time.
        if (write(fds[1], &nr, sizeof nr) != sizeof nr) _exit(2);
      }
    } catch (...) {
      _exit(3);
    }
  }
  // With its own copy of the write end closed, the parent's read returns at the end of the pipe if
  // the child dies, instead of waiting for ever.
  close(fds[1]);
  int committed = 0;
  // Up to 30 reports let the child get well into its work; committed keeps the last number read.
  for (int n = 0; n < 30 && read(fds[0], &committed, sizeof committed) == sizeof committed; ++n) {
  }
  // SIGKILL cannot be caught, so the child stops wherever it is, possibly in the middle of a batch
  // or a commit.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  // An exit with 2 or 3 would mean that the child failed by itself, and the checks below would
  // then say nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;

  // Opening the file again lets SQLite recover from the write-ahead log.
  auto s = Connect();
  EXPECT_EQ(Text(*s, "PRAGMA integrity_check"), "ok");
  int64_t rows = Int(*s, "SELECT COUNT(*) FROM PARTIA");
  int64_t batches = Int(*s, "SELECT COUNT(DISTINCT NR) FROM PARTIA");
  EXPECT_EQ(rows, batches * kBatch) << "no batch is half there";
  // The child may have committed further batches after the last report that was read, so more is
  // allowed but not fewer.
  EXPECT_GE(batches, committed) << "every reported commit survived";
  // The highest number equals the number of batches, so no batch is missing in the middle.
  EXPECT_EQ(Int(*s, "SELECT MAX(NR) FROM PARTIA"), batches);
}

}  // namespace

namespace {

class OraFetchTest : public tarv::test::OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    s = Connect();
    s->ExecSQL("CREATE TABLE R (ID NUMBER(10), STAN NUMBER(5))");
    for (int i = 1; i <= 5; ++i) s->ExecSQL("INSERT INTO R (ID, STAN) VALUES (:I, 0)", {{"I", OraValue::Int(i)}});
    // Commits the five rows, so the rollbacks in the test cannot take them away.
    s->Commit();
  }
  ComponentPtr<TOraSession> s;
};

// The system walks a query and writes (and commits, or rolls back) row by
// row on the same session while the query is still being fetched.
TEST_F(OraFetchTest, WritingAndEndingTransactionsWhileAQueryIsOpen) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    auto q = s->Prepare("SELECT ID FROM R ORDER BY ID");
    auto up = s->Prepare("UPDATE R SET STAN = STAN + 1 WHERE ID = :ID");
    q->Execute();
    int seen = 0;
    while (q->Next()) {
      ++seen;
      // The value fetched from the open query is bound directly, while that query waits at its
      // current row.
      up->Bind("ID", q->Column(0));
      up->Execute();
      if (commit)
        s->Commit();
      else
        s->Rollback();
    }
    // Ending the transaction after each row must neither close the query nor make it skip or
    // repeat rows.
    EXPECT_EQ(seen, 5);
  }
  // The commit pass adds 1 to each of the five rows and the rollback pass leaves nothing, so the
  // sum is 5; kept rollback updates would give 10.
  EXPECT_EQ(Int(*s, "SELECT SUM(STAN) FROM R"), 5);
}

}  // namespace
