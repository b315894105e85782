/*
 * Checks the module that keeps one status row per station and plug-in in the Synch table of the
 * central database. The module works on one session, while a second session sets up rows and reads
 * them back, so the assertions see committed data only. Database errors must not reach the caller:
 * they go to the log named by LogFileName, and the old row has to survive.
 */
#include "common/dmCSynch.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/common/MultiSessionTestDb.h"

namespace {

using tarv::test::MultiSessionDbTest;

struct SynchRow {
  int64_t stacja, dll;
  TDateTime dataWyk;
  std::string info;
  int64_t status;
  // Times are compared as exact doubles, which works because the test times are rounded to whole
  // seconds before they are stored.
  bool operator==(const SynchRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SynchRow& r) {
  return os << "{" << r.stacja << "," << r.dll << "," << r.dataWyk << ",'" << r.info << "'," << r.status << "}";
}

class SynchTest : public MultiSessionDbTest {
 protected:
  void SetUp() override {
    MultiSessionDbTest::SetUp();
    centrala = ConnectCentrala();
    observer = ConnectCentrala();
    // Created without an owner, so the fixture's pointer has to release it.
    synch.reset(Create<TSynch>(nullptr));
    synch->LogFileName = "Lumbrez.log";
  }
  void TearDown() override {
    // The module goes before the session it was bound to, and both sessions go before the base
    // fixture cleans up.
    synch.reset();
    centrala.reset();
    observer.reset();
    MultiSessionDbTest::TearDown();
  }

  void Insert(int32_t stacja, int32_t dll, TDateTime when, const std::string& info, int32_t status) {
    observer->ExecSQL("INSERT INTO Synch (StacjaID, DLLID, DataWyk, Info, Status) VALUES (:S, :D, :W, :I, :T)",
                      {{"S", OraValue::Int(stacja)},
                       {"D", OraValue::Int(dll)},
                       {"W", tarv::ora::DateValue(when)},
                       {"I", OraValue::Text(info)},
                       {"T", OraValue::Int(status)}},
                      true);
  }

  // Every committed row, as another session sees them.
  std::vector<SynchRow> Rows() {
    auto st = observer->Prepare(
        "SELECT StacjaID, DLLID, DataWyk, NVL(Info, ''), Status FROM Synch ORDER BY StacjaID, DLLID, DataWyk");
    st->Execute();
    std::vector<SynchRow> rows;
    while (st->Next()) {
      auto text = [&](int i) {
        // Oracle treats an empty string as NULL, so NVL with '' can still return NULL; both are
        // read as an empty string here.
        OraValue v = st->Column(i);
        return v.IsNull() ? std::string() : std::get<std::string>(v.v);
      };
      rows.push_back({std::get<int64_t>(st->Column(0).v), std::get<int64_t>(st->Column(1).v),
                      std::get<double>(st->Column(2).v), text(3), std::get<int64_t>(st->Column(4).v)});
    }
    st->Close();
    return rows;
  }

  const TDateTime t1 = tarv::ora::RoundToSecond(EncodeDateTime(2025, 2, 28, 23, 0, 0, 0));
  const TDateTime t2 = tarv::ora::RoundToSecond(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0));
  const TDateTime t3 = tarv::ora::RoundToSecond(EncodeDateTime(2025, 3, 1, 10, 0, 0, 0));
  ComponentPtr<TOraSession> centrala;
  ComponentPtr<TOraSession> observer;
  ComponentPtr<TSynch> synch;
};

TEST_F(SynchTest, ReplacesOnlyTheRowOfItsStationAndPlugin) {
  // The neighbours share either the station or the plug-in number with the target, so a delete
  // that tests only one of the two would remove them.
  Insert(7, 1, t1, "stary", 1);
  Insert(7, 10, t1, "inna wtyczka", 1);
  Insert(8, 1, t1, "inna stacja", 0);
  synch->SetSession(centrala.get());
  EXPECT_EQ(synch->GetSession(), centrala.get());

  synch->DodajSynchRec(7, 1, t2, "Pobieranie. Synchronizacja nie zakończona", 1);
  synch->DodajSynchRec(7, 1, t3, "", 0);

  const std::vector<SynchRow> expected = {
      {7, 1, t3, "", 0}, {7, 10, t1, "inna wtyczka", 1}, {8, 1, t1, "inna stacja", 0}};
  EXPECT_EQ(Rows(), expected) << "the second row replaced the first and is committed";
  EXPECT_FALSE(centrala->HasPendingWork());
}

TEST_F(SynchTest, WithoutAUsableSessionNothingIsRaisedOrWritten) {
  Insert(7, 1, t1, "stary", 1);
  // This session is created but never connected, which makes it a valid object that cannot run a
  // statement.
  auto closed = CreateOwnerless<TOraSession>();
  struct Case {
    const char* name;
    TOraSession* session;
  };
  for (const Case& c : {Case{"never bound", nullptr}, Case{"closed session", closed.get()}}) {
    SCOPED_TRACE(c.name);
    ComponentPtr<TSynch> s(Create<TSynch>(nullptr));
    s->LogFileName = "ImpExpKontrah.log";
    if (c.session) s->SetSession(c.session);
    EXPECT_EQ(s->GetSession(), c.session);
    EXPECT_NO_THROW(s->DodajSynchRec(7, 1, t2, "nowy", 0));
    EXPECT_NO_THROW(s->UsunSynchRec(7, 1, t1));
  }
  EXPECT_EQ(Rows(), (std::vector<SynchRow>{{7, 1, t1, "stary", 1}}));
  // Each of the two cases leaves one mention of DodajSynchRec, so the skipped write can still be
  // traced.
  EXPECT_EQ(Occurrences(DatedLog("ImpExpKontrah"), "DodajSynchRec"), 2) << DatedLog("ImpExpKontrah");
}

TEST_F(SynchTest, FailedInsertLeavesTheOldRowAndOtherPendingWork) {
  Insert(7, 1, t1, "stary", 1);
  // The trigger refuses just the text 'odrzuc', so the later insert of "dobry" on the same table
  // goes through.
  observer->ExecSQL(
      "CREATE NATIVE TRIGGER SYNCH_REFUSE BEFORE INSERT ON Synch WHEN NEW.Info = 'odrzuc' "
      "BEGIN SELECT RAISE(ABORT, 'wiersz odrzucony'); END");
  // Work the worker has pending on the same session must survive the failure.
  centrala->ExecSQL("UPDATE Stacja SET Nazwa = 'zmieniona' WHERE StacjaID = 8");
  synch->SetSession(centrala.get());

  EXPECT_NO_THROW(synch->DodajSynchRec(7, 1, t2, "odrzuc", 1));
  // Committing after the failure makes whatever is still pending visible. A half-done replacement
  // would show up as a missing old row, and a full rollback would lose the renamed station.
  centrala->Commit();

  EXPECT_EQ(Rows(), (std::vector<SynchRow>{{7, 1, t1, "stary", 1}}));
  EXPECT_EQ(Text(*observer, "SELECT Nazwa FROM Stacja WHERE StacjaID = 8"), "zmieniona");
  const std::string log = DatedLog("Lumbrez");
  EXPECT_NE(log.find("DodajSynchRec"), std::string::npos) << log;
  EXPECT_NE(log.find("wiersz odrzucony"), std::string::npos) << log;

  // The module is still usable afterwards.
  synch->DodajSynchRec(7, 1, t3, "dobry", 0);
  EXPECT_EQ(Rows(), (std::vector<SynchRow>{{7, 1, t3, "dobry", 0}}));
}

TEST_F(SynchTest, UsunSynchRecDeletesOnlyTheExactRunTime) {
  Insert(7, 1, t1, "a", 0);
  Insert(7, 1, t2, "b", 0);
  Insert(7, 10, t1, "c", 0);
  synch->SetSession(centrala.get());
  // The other two rows each differ from the target in one part, the run time or the plug-in
  // number, and must both stay.
  synch->UsunSynchRec(7, 1, t1);
  EXPECT_EQ(Rows(), (std::vector<SynchRow>{{7, 1, t2, "b", 0}, {7, 10, t1, "c", 0}}));
}

}  // namespace
