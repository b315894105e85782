// The statement trace of a session and its replay through bare SQLite.
#include "platform/ora/OraTrace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/ora/ComponentFixture.h"

namespace {

namespace fs = std::filesystem;
using Kind = OraTraceEvent::Kind;
using tarv::test::ComponentTest;

// Checks what a session reports through its trace hook, and that the recorded steps rebuild the
// same data. The first two tests copy each event into one shared list and compare its kinds, texts
// and bound values, clearing the list between phases. The last attaches a recorder to two
// sessions, puts back copies of both files taken before the recording, replays the steps and
// compares the tables. That comparison needs strict order: copy, record, detach, read, disconnect,
// restore, replay, reconnect.
class TraceTest : public ComponentTest {
 protected:
  // An event's own copy: what it points at lasts for the call only.
  struct Seen {
    Kind kind;
    // sql keeps the caller's text with its :NAMES, after macros are filled in; executed is the
    // text that was run, such as SAVEPOINT "PRZED".
    std::string sql, executed;
    std::vector<std::pair<int, OraValue>> binds;
  };
  void Record(TOraSession& s) {
    // The hook captures this, so the fixture must outlive the tracing. Sessions passed to Record
    // append to the same list.
    s.OnTrace = [this](const OraTraceEvent& e) {
      Seen& seen = events.emplace_back(Seen{e.kind, std::string(e.sql), std::string(e.executed), {}});
      for (const auto& [slot, value] : e.binds) seen.binds.emplace_back(slot, *value);
    };
  }
  std::vector<Kind> Kinds() const {
    std::vector<Kind> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
  }
  std::vector<Seen> events;
};

TEST_F(TraceTest, RecordsStatementsWithTheirValuesAndEveryCommitAndRollback) {
  Record(*db);
  auto* insert = Make<TOraSQL>("INSERT INTO GRUPY (GK_NAZWA, GK_NR) VALUES (:NAZWA, :NR)");
  db->StartTransaction();
  insert->ParamByName("NAZWA")->SetAsString("Paliwa");
  insert->ParamByName("NR")->SetAsString("");
  insert->Execute();
  db->Commit();
  ASSERT_EQ(Kinds(), (std::vector<Kind>{Kind::Begin, Kind::Statement, Kind::Commit}));
  const Seen& run = events[1];
  EXPECT_EQ(run.sql, "INSERT INTO GRUPY (GK_NAZWA, GK_NR) VALUES (:NAZWA, :NR)");
  EXPECT_NE(run.executed.find("INSERT INTO GRUPY"), std::string::npos);
  ASSERT_EQ(run.binds.size(), 2u);
  // Slots count from 1, as in SQLite's own binding, so :NAZWA is 1.
  EXPECT_EQ(run.binds[0].first, 1);
  EXPECT_EQ(std::get<std::string>(run.binds[0].second.v), "Paliwa");
  EXPECT_TRUE(run.binds[1].second.IsNull()) << "'' is bound as NULL";

  // A read opens no transaction; a query names its final text.
  events.clear();
  auto* q = Make<TOraQuery>("SELECT * FROM GRUPY &WHERE");
  q->MacroByName("WHERE")->Value = "WHERE GK_NR IS NULL";
  q->Open();
  ASSERT_EQ(Kinds(), std::vector<Kind>{Kind::Statement});
  EXPECT_EQ(events[0].sql, "SELECT * FROM GRUPY WHERE GK_NR IS NULL");
  q->Close();

  // A failing statement that opened the transaction rolls it back; so does Rollback.
  events.clear();
  // Both rows carry ID 1, so the second breaks the primary key and the whole statement fails.
  EXPECT_NE(CodeOf([&] { db->ExecSQL("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (1, 'A'), (1, 'B')"); }), 0);
  db->ExecSQL("UPDATE GRUPY SET GK_NR = '1'");
  db->Savepoint("PRZED");
  db->RollbackToSavepoint("PRZED");
  db->Rollback();
  // Events 0 to 2 are the failed insert, 3 and 4 the update's Begin and Statement, 5 and 6 the
  // savepoint and the return to it, which count as statements, and 7 the full rollback.
  EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Begin, Kind::Statement, Kind::Rollback, Kind::Begin, Kind::Statement,
                                        Kind::Statement, Kind::Statement, Kind::Rollback}));
  EXPECT_EQ(events[5].executed, "SAVEPOINT \"PRZED\"");

  // Switched off, nothing more is recorded.
  events.clear();
  db->OnTrace = nullptr;
  db->ExecSQL("UPDATE GRUPY SET GK_NR = '2'", {}, true);
  EXPECT_TRUE(events.empty());
}

TEST_F(TraceTest, NeverRecordsALoginOrAPassword) {
  auto s = CreateOwnerless<TOraSession>();
  // Hooked up before Connect, so that anything traced during the login is checked too.
  Record(*s);
  s->SetConnectString("tarv/haslo@STACJA");
  s->Connect();
  s->ExecSQL("SELECT COUNT(*) FROM GRUPY");
  try {
    s->ExecSQL("ALTER USER TARV IDENTIFIED BY Tajne1");
  } catch (const EOraError&) {
    // Whether it runs here or not, it must not be recorded.
  }
  s->Disconnect();
  // With no events the loop below would pass without checking anything.
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    for (const std::string& text : {e.sql, e.executed}) {
      EXPECT_EQ(text.find("haslo"), std::string::npos) << text;
      EXPECT_EQ(text.find("Tajne1"), std::string::npos) << text;
    }
  }
}

// What a replay must reproduce: the rows, identifiers from the sequence
// included, of both tables.
std::vector<std::string> Contents(TOraSession& s) {
  std::vector<std::string> out;
  // Each row becomes one text, such as "2|B|0", and the ORDER BY makes two readings comparable
  // element by element.
  for (const char* sql : {"SELECT ID || '|' || NAZWA || '|' || AKTYWNY FROM KONTRAHENT ORDER BY ID",
                          "SELECT GK_NAZWA || '|' || GK_NR FROM GRUPY ORDER BY GK_NAZWA"}) {
    auto st = s.Prepare(sql);
    st->Execute();
    while (st->Next()) out.push_back(std::get<std::string>(st->Column(0).v));
    st->Close();
  }
  return out;
}

TEST_F(TraceTest, TheReplayWritesWhatTheSessionsWrote) {
  // Two files, as the plug-ins have them: the test's schema and a second one.
  tarv::ora::CreateSchema("CENTRALA", "hq", "hq");
  auto hq = tarv::test::OpenSession("hq/hq@CENTRALA");
  hq->ExecSQL("CREATE TABLE RAPORT (ID NUMBER(10) PRIMARY KEY, OPIS VARCHAR2(40))");
  // Both sessions let go of their files before the copy, which already holds the empty RAPORT
  // table, as the recording starts later.
  db->Disconnect();
  hq->Disconnect();
  const fs::path files[] = {File(), tarv::ora::SchemaFile("CENTRALA", "hq")};
  for (const fs::path& f : files) fs::copy_file(f, f.string() + ".pristine");
  db->Connect();
  hq->Connect();

  tarv::ora::TraceRecorder recorder;
  recorder.Attach(*db);
  recorder.Attach(*hq);
  auto* add = Make<TSmartQuery>("SELECT * FROM KONTRAHENT WHERE ID = :ID");
  db->StartTransaction();
  for (const char* name : {"A", "B", "C"}) {
    add->Close();
    add->Open();
    add->Append();
    add->FieldByName("ID")->SetAsInteger(0);  // the sequence gives it
    add->FieldByName("NAZWA")->SetAsString(name);
    add->Post();
    // The second session stores the ID the first has just received, so the two files' writes are
    // interleaved and their transactions overlap.
    auto* report = Make<TOraSQL>("INSERT INTO RAPORT (ID, OPIS) VALUES (:ID, :OPIS)");
    report->Session = hq.get();
    report->ParamByName("ID")->SetAsInteger(add->FieldByName("ID")->AsInteger());
    report->ParamByName("OPIS")->SetAsString(std::string("dodano ") + name);
    report->Execute();
  }
  // The delete is undone, so B must survive for the edit of ID 2 below; a replay that lost the
  // savepoint would lose the row.
  db->Savepoint("S");
  db->ExecSQL("DELETE FROM KONTRAHENT WHERE NAZWA = 'B'");
  db->RollbackToSavepoint("S");
  db->Commit();
  add->Close();
  add->ParamByName("ID")->SetAsInteger(2);
  add->Open();
  add->Edit();
  add->FieldByName("AKTYWNY")->SetAsInteger(0);
  add->Post();  // commits on its own
  add->Close();
  // ID 2 already belongs to B. This is the one failure that the replay must count.
  EXPECT_NE(CodeOf([&] { db->ExecSQL("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (2, 'X')", {}, true); }), 0);
  db->ExecSQL("INSERT INTO GRUPY (GK_NAZWA, GK_NR) VALUES ('Sklep', '7')", {}, true);
  hq->Commit();
  // Detached first, so the reads below do not become steps; the recorder keeps those it has.
  recorder.Detach(*db);
  recorder.Detach(*hq);
  const std::vector<std::string> written = Contents(*db);
  const std::string reports = Text(*hq, "SELECT GROUP_CONCAT(ID || OPIS, ';') FROM RAPORT");
  // Three KONTRAHENT rows come first, then one from GRUPY, so index 1 is B with AKTYWNY set to 0.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[1], "2|B|0");

  db->Disconnect();
  hq->Disconnect();
  for (const fs::path& f : files) {
    // The written file goes first, so that the untouched copy can take over its path.
    fs::remove(f);
    fs::rename(f.string() + ".pristine", f);
  }
  {
    tarv::ora::TraceReplay replay(recorder.Steps());
    EXPECT_EQ(replay.Run(), 1) << "the duplicate key fails again";
  }
  db->Connect();
  hq->Connect();
  EXPECT_EQ(Contents(*db), written);
  EXPECT_EQ(Text(*hq, "SELECT GROUP_CONCAT(ID || OPIS, ';') FROM RAPORT"), reports);
}

}  // namespace
