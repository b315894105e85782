// Each plug-in's first start on a new machine: the demo databases, a station
// its upgrade steps have not touched and no connection profile. A write that
// fails anywhere in that run (a database file's, or a log's, a profile's or
// the machine registry's) may cost the run, never data: the next run leaves
// both databases, table by table, the profiles and the machine registry as
// one uninterrupted first start does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/DebugUt.h"
#include "common/ProfilSupportAtReg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WriteFailureSweep.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// Both databases under the one address the default profiles name.
constexpr const char* kAddress = "STACJA";

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log key is there: a missing one would point the logs at the
    // system's folder.
    ASSERT_NO_FATAL_FAILURE(InstallHost(tmp.path()));
    registry = ReadFileBytes(tmp / "registry.reg");
    WriteFileBytes(tmp / "tarv.conf", std::string("DefaultDatabaseName=") + kAddress +
                                          "\nDefaultUserName=" + SalesDb::kStationUser +
                                          "\nDefaultProfilePassword=" + SalesDb::kStationPassword +
                                          "\nCentralaUserName=" + SalesDb::kCentralaUser +
                                          "\nCentralaProfilePassword=" + SalesDb::kCentralaPassword +
                                          "\nDefaultStationName=" + SalesDb::kStationName + "\n");
    {
      SalesDb demo(tmp / "demo", SalesDb::Data::Demo);
    }
    fs::rename(tmp / "demo" / SalesDb::kCentrala / "CENTRALA.sqlite", tmp / "demo" / kAddress / "CENTRALA.sqlite");
    since = Now() - 1.0 / 1440;
  }

  // The demo databases again, no profile, no log, the registry with the log key alone.
  void Reset() {
    WriteFileBytes(tmp / "registry.reg", registry);
    fs::remove_all(tmp / "data");
    fs::create_directories(tmp / "data" / kAddress);
    for (const char* file : {"TARV.sqlite", "CENTRALA.sqlite"})
      fs::copy_file(tmp / "demo" / kAddress / file, tmp / "data" / kAddress / file);
    fs::remove_all(tmp / "host" / "Profile");
    fs::remove_all(tmp / "log");
  }

  RunResult Run(const char* plugin, const std::vector<std::string>& env) {
    return RunChild((tmp / "host" / "pluginhost").string(), {plugin}, env, tmp.path());
  }

  // Every table of both databases, its rows sorted, with the times of the
  // runs (stamps, watermarks, status rows) masked and the identifiers the
  // sequences give left out; the registry tables by path, whatever
  // identifiers their keys got; the machine registry's values; and the
  // profiles as they read.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    for (const char* file : {"TARV.sqlite", "CENTRALA.sqlite"}) Dump(tmp / "data" / kAddress / file, out);
    // The registry's values; an empty key (the older profile store's, made
    // on the way to reading it) holds nothing to lose.
    std::string section;
    for (const std::string& line : SplitLines(ReadFileBytes(tmp / "registry.reg"))) {
      if (line.starts_with("[")) section = line;
      if (line.starts_with("\"")) out.push_back("registry " + section + " " + line);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp / "host" / "Profile", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".TarvProfil")) out.push_back("profile " + name + ": " + ProfileLogin(entry.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  WriteFailureSweep Sweep(const char* plugin, const WriteFaultHook& hook) {
    WriteFailureSweep sweep;
    sweep.reset = [this] { Reset(); };
    sweep.run = [this, plugin](const std::vector<std::string>& env) { return Run(plugin, env); };
    sweep.snapshot = [this] { return Snapshot(); };
    sweep.hook = hook;
    sweep.points = 4;
    sweep.gaps = {};
    return sweep;
  }

  TempDir tmp;
  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv registryFile{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  TDateTime since = 0;  // before the first run of the test
  std::string registry;  // the machine registry before the first start

 private:
  // "user/password@database" of a profile file, its scrambled lines read.
  static std::string ProfileLogin(const fs::path& file) {
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(file);
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    if (lines.size() < 7) return "damaged";
    return DeSzyfr(lines[4]) + "/" + DeSzyfr(lines[5]) + "@" + DeSzyfr(lines[6]);
  }

  // A value as text; a date the runs of this test wrote reads as "<run>".
  std::string Value(sqlite3_stmt* st, int i) const {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return "";
    const double d = sqlite3_column_double(st, i);
    if (sqlite3_column_type(st, i) == SQLITE_FLOAT && d >= since && d <= Now() + 1) return "<run>";
    const unsigned char* text = sqlite3_column_text(st, i);
    return text ? reinterpret_cast<const char*>(text) : "";
  }

  void Rows(sqlite3* db, const std::string& sql, const std::string& prefix, std::vector<std::string>& out) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      return;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row = prefix;
      for (int i = 0; i < sqlite3_column_count(st); ++i) row += (i ? "|" : "") + Value(st, i);
      out.push_back(row);
    }
    sqlite3_finalize(st);
  }

  // The columns whose values a database's sequences give (a key its insert
  // trigger fills, and the columns named after such a key): a run that
  // replaces what an ended one wrote gets new ones, so they are left out.
  std::set<std::string> GeneratedColumns(sqlite3* db) const {
    std::vector<std::string> triggers;
    Rows(db, "select sql from sqlite_schema where type = 'trigger'", "", triggers);
    static const std::regex fills(R"re(UPDATE "\w+" SET "(\w+)" = TARV_NEXTVAL\()re");
    std::set<std::string> keys;
    std::smatch m;
    for (const std::string& sql : triggers)
      if (std::regex_search(sql, m, fills)) keys.insert(AnsiUpperCase(m[1].str()));
    return keys;
  }

  static bool Generated(const std::set<std::string>& keys, const std::string& column) {
    const std::string upper = AnsiUpperCase(column);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
      return upper == key || (key.size() > 2 && upper.ends_with(key));
    });
  }

  void Dump(const fs::path& file, std::vector<std::string>& out) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << file;
    const std::string name = file.stem().string();
    Rows(db, "select type, name, sql from sqlite_schema", name + " schema ", out);
    const std::set<std::string> keys = GeneratedColumns(db);
    std::vector<std::string> tables;
    Rows(db, "select name from sqlite_schema where type = 'table' and name not like 'sqlite%'", "", tables);
    for (const std::string& table : tables) {
      if (AnsiUpperCase(table) == "TARV$SEQUENCE") continue;  // what the sequences give next, see above
      if (AnsiUpperCase(table) == "REJESTR") {
        Rows(db,
             "with recursive k(ID, Path) as (select ID, Name from Rejestr where ParentKeyID is null or ParentKeyID = 0 "
             "union all select r.ID, k.Path || '\\' || r.Name from Rejestr r join k on r.ParentKeyID = k.ID) "
             "select k.Path, r.SecurityLevel, r.KeyType, r.DataType, r.DataI, r.DataF, r.DataD, r.DataS, r.DataL, "
             "length(r.DataB) from k join Rejestr r on r.ID = k.ID",
             name + " Rejestr ", out);
      } else {
        std::vector<std::string> columns;
        Rows(db, "select name from pragma_table_info('" + table + "')", "", columns);
        std::string kept;
        for (const std::string& c : columns)
          if (!Generated(keys, c)) kept += (kept.empty() ? "\"" : ", \"") + c + "\"";
        if (!kept.empty()) Rows(db, "select " + kept + " from \"" + table + "\"", name + " " + table + " ", out);
      }
    }
    sqlite3_close(db);
  }
};

// The uninterrupted first start, which every sweep compares with, does what a
// first start must: the three profiles, the upgrade to its last step, and the
// exchange.
TEST_F(FirstStartTest, AnUninterruptedFirstStartWritesTheProfilesAndRunsToTheEnd) {
  Reset();
  const RunResult sarvimo = Run(SARVIMO_PATH, CurrentEnvironment());
  EXPECT_EQ(sarvimo.exitCode, 0) << sarvimo.out << sarvimo.err;
  const std::vector<std::string> after = Snapshot();
  for (const std::string& line :
       {std::string("profile Default.TarvProfil: tarv/") + SalesDb::kStationPassword + "@" + kAddress,
        std::string("profile Centrala.TarvProfil: centrala/") + SalesDb::kCentralaPassword + "@" + kAddress,
        std::string("profile Install.TarvProfil: system/") + SalesDb::kStationPassword + "@" + kAddress}) {
    EXPECT_EQ(std::count(after.begin(), after.end(), line), 1) << line;
  }
  auto station = OpenSession(std::string(SalesDb::kStationUser) + "/" + SalesDb::kStationPassword + "@" + kAddress);
  auto reg = SalesDb::View(station.get());
  reg->SetDefaultPath("KELTO", false);
  EXPECT_EQ(reg->ReadInteger("", "AlterDBVer", 0), 59);
  EXPECT_GT(SalesDb::Int(*station, "select count(*) from KodKreskowy where Kod_EMB is not null or TableID > 1"), 0)
      << "driver and vehicle codes came down";
}

// The sweeps: dozens of child runs each, which the plain build makes; the
// sanitizers add nothing to them (and skip them before the demo is built).
class FirstStartSweepTest : public FirstStartTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "dozens of child runs: the plain build sweeps them, the sanitizers add nothing to it";
#endif
    FirstStartTest::SetUp();
  }
};

TEST_F(FirstStartSweepTest, SarvimoMeetingAFailedDatabaseWriteLosesNothing) {
  EXPECT_GT(SweepWriteFailures(Sweep(SARVIMO_PATH, kDatabaseWrites)), 100);
}

TEST_F(FirstStartSweepTest, SarvimoMeetingAFailedFileWriteLosesNothing) {
  EXPECT_GT(SweepWriteFailures(Sweep(SARVIMO_PATH, kFileWrites)), 20);
}

TEST_F(FirstStartSweepTest, LumbrezMeetingAFailedDatabaseWriteLosesNothing) {
  EXPECT_GT(SweepWriteFailures(Sweep(LUMBREZ_PATH, kDatabaseWrites)), 50);
}

TEST_F(FirstStartSweepTest, LumbrezMeetingAFailedFileWriteLosesNothing) {
  EXPECT_GT(SweepWriteFailures(Sweep(LUMBREZ_PATH, kFileWrites)), 10);
}

}  // namespace
}  // namespace tarv::test
