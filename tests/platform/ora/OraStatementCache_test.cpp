// The session's statement cache behind the components, and the bound on
// what one statement allocates.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/ora/ComponentFixture.h"

namespace {

using tarv::test::ComponentTest;

// The statements prepared on a connection right now.
std::vector<sqlite3_stmt*> Statements(TOraSession& s) {
  // The order is the connection's own list order, so two results compare equal only if the same
  // handles are present in the same order. Preparing or finalizing even one statement between two
  // calls shows up as a difference.
  std::vector<sqlite3_stmt*> out;
  for (sqlite3_stmt* st = sqlite3_next_stmt(s.Handle(), nullptr); st; st = sqlite3_next_stmt(s.Handle(), st))
    out.push_back(st);
  return out;
}

class StatementCacheTest : public ComponentTest {
 protected:
  // The base set-up comes first because it provides the session used here. The tests count on the
  // rows getting the IDs 1, 2 and 3 in the order A, B, C.
  void SetUp() override {
    ComponentTest::SetUp();
    db->StatementCacheSize = 20;
    for (const char* name : {"A", "B", "C"}) AddKontrahent(name);
  }
};

TEST_F(StatementCacheTest, AnUnpreparedQueryRunsItsEarlierStatementAgain) {
  auto* q = Make<TOraQuery>("SELECT NAZWA FROM KONTRAHENT WHERE ID = :ID");
  q->ParamByName("ID")->SetAsInteger(1);
  q->Open();
  q->Close();
  // Taken after the first run has closed, so the list already holds whatever the cache keeps,
  // along with any other statement alive on the connection.
  const std::vector<sqlite3_stmt*> kept = Statements(*db);
  // ID 1 comes back last, after two other values were bound to the same statement, so a value left
  // over from an earlier run would give the wrong name. For ID 3 the expected text is 'A' + 3 - 1,
  // which is "C".
  for (int id : {2, 3, 1}) {
    q->Close();
    q->ParamByName("ID")->SetAsInteger(id);
    q->Open();
    EXPECT_EQ(q->FieldByName("NAZWA")->AsString(), std::string(1, static_cast<char>('A' + id - 1)));
    EXPECT_EQ(Statements(*db), kept) << "nothing prepared again";
  }
  // A second component with the same text shares the cache entry.
  auto* same = Make<TOraQuery>("SELECT NAZWA FROM KONTRAHENT WHERE ID = :ID");
  same->ParamByName("ID")->SetAsInteger(2);
  same->Open();
  EXPECT_EQ(same->FieldByName("NAZWA")->AsString(), "B");
  EXPECT_EQ(Statements(*db), kept);
}

TEST_F(StatementCacheTest, EveryChangeOfTheFinalTextRunsTheNewText) {
  auto* q = Make<TOraQuery>("SELECT NAZWA FROM KONTRAHENT WHERE ID > 0 &M ORDER BY ID");
  q->Open();  // all three rows, and the statement is in the cache now
  ASSERT_EQ(q->RecordCount(), 3);
  // The cases build on each other, as each change acts on the state the one before left.
  // "condition added" gives only C because the macro still excludes A while the new condition
  // excludes B. RestoreSQL then drops the added condition but keeps the macro, so B and C return.
  // Reordering the cases changes the expected rows.
  struct Case {
    const char* what;
    std::function<void(TOraQuery&)> change;
    int rows;
    std::string first;
  } cases[] = {
      {"macro value", [](TOraQuery& x) { x.MacroByName("M")->Value = "AND NAZWA <> 'A'"; }, 2, "B"},
      {"macro switched off", [](TOraQuery& x) { x.MacroByName("M")->Active = false; }, 3, "A"},
      {"macro back on", [](TOraQuery& x) { x.MacroByName("M")->Active = true; }, 2, "B"},
      {"condition added", [](TOraQuery& x) { x.AddWhere("NAZWA <> 'B'"); }, 1, "C"},
      {"condition restored", [](TOraQuery& x) { x.RestoreSQL(); }, 2, "B"},
      {"filter", [](TOraQuery& x) { x.FilterSQL = "NAZWA = 'C'"; }, 1, "C"},
      {"filter removed", [](TOraQuery& x) { x.FilterSQL = ""; }, 2, "B"},
      {"new text", [](TOraQuery& x) { x.SQL = "SELECT NAZWA FROM KONTRAHENT WHERE ID = 1"; }, 1, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q->Close();
    c.change(*q);
    q->Open();
    EXPECT_EQ(q->RecordCount(), c.rows);
    EXPECT_EQ(q->FieldByName("NAZWA")->AsString(), c.first);
  }
}

TEST_F(StatementCacheTest, EachSessionRunsItsOwnStatements) {
  auto other = Connect();
  other->StatementCacheSize = 20;
  const char* sql = "SELECT COUNT(*) AS N FROM KONTRAHENT";
  auto* mine = Make<TOraQuery>(sql);
  auto* theirs = Make<TOraQuery>(sql);
  // Both queries carry identical text, so only the session tells their statements apart. Each runs
  // once before the insert, which gives both sessions a chance to have the text cached.
  theirs->Session = other.get();
  mine->Open();
  mine->Close();
  theirs->Open();
  theirs->Close();
  // Work pending in one session is seen by that session alone.
  other->ExecSQL("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'D')");
  mine->Open();
  theirs->Open();
  EXPECT_EQ(mine->FieldByName("N")->AsInteger(), 3);
  EXPECT_EQ(theirs->FieldByName("N")->AsInteger(), 4);
  // The reading query is closed before the pending insert is rolled back, so row D is never
  // committed.
  theirs->Close();
  other->Rollback();
}

// With SELECT * the column list is fixed when the statement is prepared, so a cached statement run
// again must still pick up a column added in between, whichever session added it.
TEST_F(StatementCacheTest, ASchemaChangeIsSeenByTheNextRun) {
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT WHERE ID = 1");
  auto other = Connect();
  struct Case {
    const char* what;
    TOraSession* by;
    const char* ddl;
    const char* column;
  } cases[] = {
      {"own session", db.get(), "ALTER TABLE KONTRAHENT ADD (UWAGI VARCHAR2(100))", "UWAGI"},
      {"another session", other.get(), "ALTER TABLE KONTRAHENT ADD (TELEFON VARCHAR2(20))", "TELEFON"},
  };
  // Each pass first opens the query to prove the column is absent and to have the text run before
  // the ALTER. The second pass starts with UWAGI already in the table and looks only for TELEFON.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q->Open();
    EXPECT_EQ(q->FindField(c.column), nullptr);
    q->Close();
    c.by->ExecSQL(c.ddl);
    q->Open();
    EXPECT_NE(q->FindField(c.column), nullptr);
    EXPECT_EQ(q->FieldByName("NAZWA")->AsString(), "A");
    q->Close();
  }
}

TEST_F(StatementCacheTest, KeepsAtMostItsSizeAndNoneWhenOff) {
  db->StatementCacheSize = 2;
  auto run = [&](int id) {
    auto* q = Make<TOraQuery>("SELECT NAZWA FROM KONTRAHENT WHERE ID = " + std::to_string(id));
    q->Open();
    q->Close();
    return q;
  };
  run(1);
  run(2);
  // The count is a baseline taken with two texts cached, not the literal 2, since the connection
  // may hold other statements too. The third text must then replace one instead of adding to it.
  const size_t full = Statements(*db).size();
  run(3);
  EXPECT_EQ(Statements(*db).size(), full) << "the least recently used text makes room";
  db->StatementCacheSize = 0;
  // With the size at 0, the count must neither rise for the fourth text nor fall for the
  // statements held before. The query is kept so it can be opened again after the reconnect, where
  // it needs a statement on the new connection; no row has ID 4, so it returns nothing.
  auto* q = run(4);
  EXPECT_EQ(Statements(*db).size(), full);
  // A disconnect lets go of every statement.
  db->Disconnect();
  db->Connect();
  EXPECT_EQ(Statements(*db).size(), 0u);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 0);
}

TEST_F(StatementCacheTest, AFailedStatementLeavesNothingBehindForTheNextRun) {
  auto* sql = Make<TOraSQL>("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (:ID, :N)");
  sql->ParamByName("ID")->SetAsInteger(1);  // taken
  sql->ParamByName("N")->SetAsString("X");
  // Code 1 is Oracle's unique constraint violation. SQLite refuses new bindings on a statement
  // that has been stepped and not reset, so the second Execute works only if the failure left the
  // statement ready for use. N is not set again and keeps "X".
  EXPECT_EQ(CodeOf([&] { sql->Execute(); }), 1);
  sql->ParamByName("ID")->SetAsInteger(50);
  sql->Execute();
  EXPECT_EQ(Text(*db, "SELECT NAZWA FROM KONTRAHENT WHERE ID = 50"), "X");
}

// Sorting, RETURNING and a multi-row update with a trigger inside a
// transaction: SQLite gives each scratch tables and a statement journal. No
// statement may ask the C library for a large block; freeing such blocks
// after each statement shrinks and grows the heap every time.
TEST_F(StatementCacheTest, NoStatementTakesALargeBlock) {
  db->ExecSQL("CREATE TABLE ZMIANY (ID NUMBER(10), KIEDY DATE)");
  ASSERT_EQ(sqlite3_exec(db->Handle(),
                         "CREATE TRIGGER KONTRAHENT_ZMIANY AFTER UPDATE ON KONTRAHENT FOR EACH ROW "
                         "BEGIN INSERT INTO ZMIANY (ID, KIEDY) VALUES (NEW.ID, 0); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // This makes 203 rows, of which the update with ID > 2 touches 201, each firing the trigger
  // once.
  for (int i = 0; i < 200; ++i) AddKontrahent("K" + std::to_string(i));
  auto* sort = Make<TOraQuery>("SELECT NAZWA FROM KONTRAHENT ORDER BY NAZWA DESC");
  auto* distinct = Make<TOraQuery>("SELECT DISTINCT AKTYWNY FROM KONTRAHENT WHERE ID IN (SELECT ID FROM ZMIANY)");
  auto* update = Make<TOraSQL>("UPDATE KONTRAHENT SET AKTYWNY = :A WHERE ID > 2");
  auto* edit = Make<TSmartQuery>("SELECT * FROM KONTRAHENT WHERE ID = 1");
  auto run = [&](int i) {
    db->StartTransaction();
    sort->Open();
    sort->Close();
    update->ParamByName("A")->SetAsInteger(i % 2);
    update->Execute();
    distinct->Open();
    distinct->Close();
    // Row 1 lies outside the bulk update, but posting its edit fires the trigger as well.
    edit->Open();
    edit->Edit();
    edit->FieldByName("NAZWA")->SetAsString("A" + std::to_string(i));
    edit->Post();
    edit->Close();
    db->Commit();
  };
  run(0);  // the schema and the first pages are read once
  sqlite3_int64 current = 0, largest = 0;
  // The last argument resets the high-water mark, so the warm-up run does not count. For this
  // status only the high-water mark has meaning; it is the largest single request in bytes, across
  // the whole process.
  sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &current, &largest, 1);
  for (int i = 1; i < 4; ++i) run(i);
  sqlite3_status64(SQLITE_STATUS_MALLOC_SIZE, &current, &largest, 0);
  // A zero would mean no allocation was recorded, and the upper bound would then pass without
  // proving anything.
  EXPECT_GT(largest, 0);
  EXPECT_LT(largest, 16 * 1024);
}

}  // namespace
