// libLumbrez.so run by pluginhost on the demo station and head office, ended
// at every commit of either database in turn and run again: the head office,
// the station's sent marks and its watermark must end as after one
// uninterrupted run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/DebugUt.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommitCrashSweep.h"
#include "tests/support/WriteFailureSweep.h"
#include "tests/support/TempDir.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// The demo station's id at the head office.
constexpr int kDemoStacjaID = 12;

class LumbrezCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallHost(tmp.path()));
    SalesDb::WriteProfiles(tmp / "host" / "pluginhost");
  }

  void TearDown() override {
    db.reset();
    tarv::win::SetHostExePathForTest("");
  }

  // Fresh demo databases; what a killed child left of the old ones (its
  // journal included) goes with them.
  void Reset() {
    db.reset();
    fs::remove_all(tmp / "data");
    db = std::make_unique<SalesDb>(tmp / "data", SalesDb::Data::Demo);
  }

  RunResult Run(const std::vector<std::string>& env) {
    return RunChild((tmp / "host" / "pluginhost").string(), {LUMBREZ_PATH}, env, tmp.path());
  }

  // Every row of a query, its columns named "name=value" and those in skip
  // left out, so that rows compare without the ids the head office assigns.
  static void AddRows(TOraSession& s, const std::string& sql, const std::vector<std::string>& skip,
                      std::vector<std::string>& out) {
    auto st = s.Prepare(sql);
    st->Execute();
    while (st->Next()) {
      std::string line;
      for (int i = 0; i < st->ColumnCount(); ++i) {
        const std::string name = UpperCase(st->ColumnName(i));
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        line += name + "=" + SalesDb::Show(st->Column(i)) + " ";
      }
      out.push_back(line);
    }
    st->Close();
  }

  // What the head office holds of the station and what the station says it
  // sent; generated ids are replaced by the numbers of what they point at.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    TOraSession& c = *db->centrala;
    AddRows(c, "select 'RapSprzNagl' T, N.* from RapSprzNagl N", {"RAPSPRZNAGLID"}, out);
    AddRows(c, "select 'RapSprzPoz' T, N.NrRap, P.* from RapSprzPoz P left join RapSprzNagl N "
               "on N.RapSprzNaglID = P.RapSprzNaglID", {"RAPSPRZPOZID", "RAPSPRZNAGLID"}, out);
    const std::vector<std::string> docIds = {"NAGLDOKSTACJAID", "REFNAGLDOKSTACJAID", "REFFIRSTNAGLDOKSTACJAID",
                                             "DATAMOD"};
    AddRows(c, "select 'NaglDokStacja' T, R.NrDok RefNrDok, F.NrDok RefFirstNrDok, N.* from NaglDokStacja N "
               "left join NaglDokStacja R on R.NaglDokStacjaID = N.RefNaglDokStacjaID "
               "left join NaglDokStacja F on F.NaglDokStacjaID = N.RefFirstNaglDokStacjaID", docIds, out);
    AddRows(c, "select 'PozDokStacja' T, N.NrDok, N.TypDok, P.* from PozDokStacja P left join NaglDokStacja N "
               "on N.NaglDokStacjaID = P.NaglDokStacjaID", {"POZDOKSTACJAID", "NAGLDOKSTACJAID"}, out);
    AddRows(c, "select 'FormaPlDokStacja' T, N.NrDok, N.TypDok, P.* from FormaPlDokStacja P "
               "left join NaglDokStacja N on N.NaglDokStacjaID = P.NaglDokStacjaID",
            {"FORMAPLDOKSTACJAID", "NAGLDOKSTACJAID"}, out);
    AddRows(c, "select 'Synch' T, StacjaID, DLLID, Info, Status from Synch where StacjaID = " +
                   std::to_string(kDemoStacjaID), {}, out);
    AddRows(*db->station, "select 'NaglRapD5' T, ID, Stan from NaglRapD5", {}, out);
    // Lines of one report or document are told apart by their content only.
    std::sort(out.begin(), out.end());
    out.push_back("ExpD5DataOd=" + SalesDb::Show(OraValue::Real(
                                       db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", -1))));
    return out;
  }

  TempDir tmp;
  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv registryFile{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  std::unique_ptr<SalesDb> db;
};

TEST_F(LumbrezCrashTest, AnExportEndedAtAnyCommitIsCompletedByTheNextRunWithoutDoubles) {
  CommitCrashSweep sweep;
  sweep.reset = [this] { Reset(); };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [this] { return Snapshot(); };

  const int commits = SweepCommitCrashes(sweep);
  // The settings the creation writes, the status rows and the run's two
  // commits at least.
  EXPECT_GE(commits, 6);
  // The demo's 21 finished reports all reached the head office once.
  EXPECT_EQ(db->HoCount("RapSprzNagl"), 21);
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(distinct NrRap) from RapSprzNagl"), 21);
}

// A full disk at chosen writes of an export: the next run sends every
// report the failed one did not, none twice.
TEST_F(LumbrezCrashTest, AnExportMeetingAFullDiskIsCompletedByTheNextRunWithoutDoubles) {
  WriteFailureSweep sweep;
  sweep.reset = [this] { Reset(); };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [this] { return Snapshot(); };
  EXPECT_GT(SweepWriteFailures(sweep), 20);
  EXPECT_EQ(db->HoCount("RapSprzNagl"), 21);
}

// The one-off repairs of the head-office rows still to run: ended anywhere,
// no repair runs twice (amounts divided again, groups mapped again).
TEST_F(LumbrezCrashTest, RepairsEndedAtAnyCommitAreNeverRunTwice) {
  const char* const flags[] = {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto"};
  CommitCrashSweep sweep;
  sweep.reset = [&] {
    Reset();
    for (const char* flag : flags) db->Settings()->WriteBool("DoCentrali", flag, false);
    // Written by an old export, in grosze: divided twice it would show.
    db->Ho("insert into NaglDokStacja (NaglDokStacjaID, StacjaID, TypDok, NrDok, DataWyst, Brutto, Netto) "
           "values (0, 12, 1, 'OLD/1', :D, 12345, 12321.92)",
           {{"D", OraValue::Real(EncodeDate(2017, 11, 5))}});
  };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [&] {
    std::vector<std::string> out = Snapshot();
    AddRows(*db->centrala, "select 'NaprawyStacji' T, StacjaID, Naprawa from NaprawyStacji order by 3", {}, out);
    for (const char* flag : flags)
      out.push_back(std::string(flag) + "=" + (db->Settings()->ReadBool("DoCentrali", flag, false) ? "1" : "0"));
    return out;
  };

  EXPECT_GE(SweepCommitCrashes(sweep), 8);
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from NaprawyStacji where StacjaID = 12"), 2);
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select Brutto from NaglDokStacja where NrDok = 'OLD/1'"), "123.45");
}

// The demo's reports sent once, then sent again through a re-send window
// over six of them: ended anywhere, the window and its run are completed by
// the next run.
TEST_F(LumbrezCrashTest, AResendEndedAtAnyCommitIsCompletedByTheNextRunWithoutDoubles) {
  CommitCrashSweep sweep;
  sweep.reset = [this] {
    Reset();
    ASSERT_EQ(Run(EnvironmentWithCrash({})).exitCode, 0);
    const auto report = [this](int id, const char* column) {
      return SalesDb::Rows(*db->station, std::string("select ") + column + " from NaglRapD5 where ID = " +
                                             std::to_string(id))[0][0];
    };
    auto reg = db->Settings();
    reg->WriteBool("DoCentrali", "ExpD5PonownePrzeslanie", true);
    reg->WriteDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataOd", std::stod(report(410, "DataOd")));
    reg->WriteDateTime("DoCentrali", "ExpD5PonownePrzeslanieDataDo", std::stod(report(415, "DataDo")));
  };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [this] {
    std::vector<std::string> out = Snapshot();
    out.push_back(db->Settings()->ReadBool("DoCentrali", "ExpD5PonownePrzeslanie", true) ? "request" : "no request");
    return out;
  };

  EXPECT_GE(SweepCommitCrashes(sweep), 6);
  EXPECT_EQ(db->HoCount("RapSprzNagl"), 21);
  EXPECT_EQ(SalesDb::Int(*db->station, "select count(*) from NaglRapD5 where TypRap = 1 and Stan = 1"), 21);
}

}  // namespace
}  // namespace tarv::test
