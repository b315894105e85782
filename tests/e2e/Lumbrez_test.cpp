// libLumbrez.so run by pluginhost (and its SYNC.EXE copy) as a child
// process, against fresh station and head-office databases: both databases,
// the Synch row, the settings and the logs are compared afterwards. The
// child runs on the real clock, so the data is placed relative to it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "common/DebugUt.h"
#include "common/KeltPlugin.h"
#include "common/ProfilSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

class LumbrezE2ETest : public HostRunTest {
 protected:
  void SetUp() override {
    HostRunTest::SetUp();
    db->Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", Start());
    db->Group(1, 501);
    db->Goods(11, 2, 1);
    db->PaymentForm(1, 1, "Gotówka");
    db->Counterparty(100, 9001, 9101);
  }

  // The export's start in most tests: 30 days back, at midnight.
  static TDateTime Start() { return Date() - 30; }

  RunResult Run(const char* exe = "pluginhost") { return RunHost(LUMBREZ_PATH, exe); }

  // A D5 report with one invoice of 10.00 paid in cash in its middle.
  void ReportWithInvoice(int64_t id, TDateTime od, TDateTime to) { ReportWithInvoice(*db, id, od, to); }
  static void ReportWithInvoice(SalesDb& at, int64_t id, TDateTime od, TDateTime to) {
    at.Report(id, id, od, to);
    const std::string nr = "FV/" + std::to_string(id);
    at.Document({.ID = id, .NrDok = nr, .Data = od + (to - od) / 2, .RazemWartosc = 1000, .RazemVAT = 187,
                 .KontrahID = 100, .PlatnikID = 100});
    at.Line({.ID = id, .DokID = id, .PozTowID = 11, .Ilosc = 1, .CenaJed = 1000});
    at.Payment(id, 1, 10.0);
  }

  Rows Ho(const std::string& sql) { return SalesDb::Rows(*db->centrala, sql); }
  Rows Marks() { return SalesDb::Rows(*db->station, "select ID, Stan from NaglRapD5 order by ID"); }
  TDateTime Watermark() { return db->Settings()->ReadDateTime("DoCentrali", "ExpD5DataOd", -1); }
  std::string SynchRow() {
    auto rows = Ho("select StacjaID, Info, Status from Synch where DLLID = 10");
    std::string out;
    for (const auto& r : rows) out += r[0] + "|" + r[1] + "|" + r[2] + ";";
    return out;
  }

};

const std::vector<std::string> kNotFinishedThenDone = {"RapSprz.Synchronizacja nie zakończona|1|7", "|0|7"};

TEST_F(LumbrezE2ETest, NothingToExportLeavesTheWatermarkAndReportsSuccess) {
  const RunResult r = Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Parameter 0 (type 0): Eksport raportu sprzedaży opartego na raporcie D5 (Drenvik)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Result: 0"), std::string::npos) << r.out;

  EXPECT_EQ(db->SynchHistory(), kNotFinishedThenDone);
  EXPECT_EQ(SynchRow(), "7||0;");
  EXPECT_EQ(db->HeadOfficeSnapshot(), std::vector<std::string>{});
  EXPECT_NE(SalesDb::Text(*db->centrala, "select StacjaKom from Stacja where StacjaID = 7"), "");
  EXPECT_DOUBLE_EQ(Watermark(), Start());
  auto reg = db->Settings();
  for (const char* flag : {"ExpD5NaprawaGrup", "ExpD5NaprawaBruttoNetto", "ExpD5NaprawaFakZPar"}) {
    EXPECT_TRUE(reg->ReadBool("DoCentrali", flag, false)) << flag;
  }
  EXPECT_TRUE(reg->ValueExists("DoCentrali", "ExpD5PonownePrzeslanie"));
  EXPECT_EQ(Log("Lumbrez"), "");
  EXPECT_EQ(Log("KeltoGen_").find("Session: "), std::string::npos);
}

TEST_F(LumbrezE2ETest, AReportIsSentOnlyOnceTheInvoiceEditPeriodIsOver) {
  db->Settings()->WriteInteger("Dokumenty", "IloscDniEdycjiFakturyUslugowej", 3);
  const TDateTime now = tarv::ora::RoundToSecond(Now());
  ReportWithInvoice(1, now - 6, now - 5);  // ended 5 days ago
  ReportWithInvoice(2, now - 5, now - 1);  // ended yesterday: still editable

  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Ho("select NrRap from RapSprzNagl"), (Rows{{"1"}}));
  EXPECT_EQ(Ho("select NrDok from NaglDokStacja"), (Rows{{"FV/1"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "1"}, {"2", "0"}}));
  EXPECT_DOUBLE_EQ(Watermark(), now - 5);
  EXPECT_EQ(db->SynchHistory(), kNotFinishedThenDone);
  EXPECT_EQ(Log("Lumbrez"), "");
}

TEST_F(LumbrezE2ETest, WithoutAWatermarkTheRunStartsFifteenDaysBeforeTheMonth) {
  db->Settings()->DelValue("DoCentrali", "ExpD5DataOd");
  const auto defaultStart = [] {
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return EncodeDate(y, m, 1) - 15;
  };
  const TDateTime start = defaultStart();
  ReportWithInvoice(1, start - 2, start - 1);      // ended before the start
  ReportWithInvoice(2, start - 1, start + 0.25);   // ended after it

  EXPECT_EQ(Run().exitCode, 0);
  if (defaultStart() != start) GTEST_SKIP() << "the month changed during the run";
  EXPECT_EQ(Ho("select NrRap from RapSprzNagl"), (Rows{{"2"}}));
  EXPECT_EQ(Ho("select NrDok from NaglDokStacja"), (Rows{{"FV/2"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "0"}, {"2", "1"}}));
  EXPECT_DOUBLE_EQ(Watermark(), start + 0.25);
  EXPECT_EQ(db->SynchHistory(), kNotFinishedThenDone);
  EXPECT_EQ(Log("Lumbrez"), "");
}

TEST_F(LumbrezE2ETest, StationIdZeroExportsUnderStationZero) {
  db->Settings()->DelValue("DoCentrali", "StacjaID");
  ReportWithInvoice(1, Start() + 1, Start() + 2);

  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(db->SynchHistory(), (std::vector<std::string>{"RapSprz.StacjaID = 0;|1|0", "|0|0"}));
  EXPECT_EQ(SynchRow(), "0||0;");
  EXPECT_EQ(Ho("select StacjaID, NrRap from RapSprzNagl"), (Rows{{"0", "1"}}));
  EXPECT_EQ(Ho("select StacjaID, NrDok from NaglDokStacja"), (Rows{{"0", "FV/1"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "1"}}));
  EXPECT_DOUBLE_EQ(Watermark(), Start() + 2);
  EXPECT_EQ(Log("Lumbrez"), "");
  // No station 0 exists to be stamped alive.
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select StacjaKom from Stacja where StacjaID = 7"), "");
}

TEST_F(LumbrezE2ETest, AFailureInTheThirdOfFiveReportsLeavesNothingAndTheNextRunSendsAllFive) {
  for (int64_t i = 1; i <= 5; ++i) ReportWithInvoice(i, Start() + i, Start() + i + 1);
  db->RefuseHeadOfficeInsert("RapSprzNagl", "new.NrRap = '3'", "report 3 refused");

  RunResult r = Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;  // a failed export still returns 0
  EXPECT_EQ(db->HeadOfficeSnapshot(), std::vector<std::string>{});
  EXPECT_EQ(Marks(), (Rows{{"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "0"}}));
  EXPECT_DOUBLE_EQ(Watermark(), Start());
  const std::string failed = "Błąd wykonania ExOneRap. ORA-20000: report 3 refused";
  EXPECT_EQ(db->SynchHistory(),
            (std::vector<std::string>{"RapSprz.Synchronizacja nie zakończona|1|7", failed + "|1|7"}));
  // ExOneRap and the run's handler each log the message.
  const std::string log = Log("Lumbrez");
  size_t count = 0;
  for (size_t p = log.find("ORA-20000: report 3 refused"); p != std::string::npos;
       p = log.find("ORA-20000: report 3 refused", p + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << log;

  db->centrala->ExecSQL("drop trigger FAIL");
  r = Run();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Ho("select NrRap from RapSprzNagl order by NrRap"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
  EXPECT_EQ(Ho("select count(*) from NaglDokStacja"), (Rows{{"5"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "1"}}));
  EXPECT_DOUBLE_EQ(Watermark(), Start() + 6);
  EXPECT_EQ(SynchRow(), "7||0;");

  // A third run finds nothing new.
  const auto snapshot = db->HeadOfficeSnapshot();
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(db->HeadOfficeSnapshot(), snapshot);
}

TEST_F(LumbrezE2ETest, TheSyncHostLogsTheStationSessionWithoutItsPassword) {
  ReportWithInvoice(1, Start() + 1, Start() + 2);
  const RunResult r = Run("SYNC.EXE");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log("KeltoGen_");
  EXPECT_NE(log.find("Session: User ID=tarv;Data Source=STACJA"), std::string::npos) << log;
  EXPECT_EQ(log.find(SalesDb::kStationPassword), std::string::npos);
  EXPECT_EQ(log.find("Password"), std::string::npos);
  EXPECT_EQ(Ho("select NrRap from RapSprzNagl"), (Rows{{"1"}}));
  EXPECT_EQ(Ho("select NrDok from NaglDokStacja"), (Rows{{"FV/1"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "1"}}));
  EXPECT_DOUBLE_EQ(Watermark(), Start() + 2);
  EXPECT_EQ(db->SynchHistory(), kNotFinishedThenDone);
  EXPECT_EQ(Log("Lumbrez"), "");
}

TEST_F(LumbrezE2ETest, AHeadOfficeThatCannotBeConnectedGives99AndLeavesNoTrace) {
  SalesDb::WriteProfiles(tmp / "host" / "pluginhost", "wrong-password");
  ReportWithInvoice(1, Start() + 1, Start() + 2);
  for (const char* exe : {"pluginhost", "SYNC.EXE"}) {
    SCOPED_TRACE(exe);
    const RunResult r = Run(exe);
    EXPECT_EQ(r.exitCode, 99) << r.err;
    EXPECT_EQ(db->SynchHistory(), std::vector<std::string>{});
    EXPECT_EQ(Marks(), (Rows{{"1", "0"}}));
    EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "ExpD5PonownePrzeslanie"));
    EXPECT_EQ(Log("Lumbrez"), "");
  }
  // The sync host logs its line before the connection test, even now.
  const std::string log = Log("KeltoGen_");
  EXPECT_NE(log.find("Session: "), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong-password"), std::string::npos);
  EXPECT_EQ(log.find(SalesDb::kStationPassword), std::string::npos);
  // The profile log names the cause; a server's own words follow its code.
  const std::string profiles = Log("tarvProfil");
  EXPECT_NE(profiles.find("ORA-01017: invalid username/password; logon denied"), std::string::npos) << profiles;
  if (db->centrala->OnServer())
    EXPECT_NE(profiles.find("FATAL:  password authentication failed for user \"centrala\")"), std::string::npos)
        << profiles;
  EXPECT_EQ(profiles.find("wrong-password"), std::string::npos);
}

// Two stations export to one head office at the same time: both runs wait
// for what the other holds, neither fails as busy, and each station's
// reports arrive once.
TEST_F(LumbrezE2ETest, TwoStationsExportingAtOnceBothFinishWithNothingDoubledOrLost) {
  constexpr int kReports = 15;
  // The second station has its own data root, whose head office is the first's.
  fs::create_directories(tmp / "data8");
  fs::create_directory_symlink(tmp / "data" / SalesDb::kCentrala, tmp / "data8" / SalesDb::kCentrala);
  SalesDb second(tmp / "data8", SalesDb::Data::AnotherStation);
  db->Ho("insert into Stacja (StacjaID, Nazwa) values (8, 'Stacja 8')");
  second.Settings()->WriteInteger("DoCentrali", "StacjaID", 8);
  second.Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", Start());
  second.Group(1, 501);
  second.Goods(11, 2, 1);
  second.PaymentForm(1, 1, "Gotówka");
  second.Counterparty(100, 9001);
  for (int64_t i = 1; i <= kReports; ++i) {
    ReportWithInvoice(i, Start() + i, Start() + i + 0.5);
    ReportWithInvoice(second, i, Start() + i, Start() + i + 0.5);
  }

  std::vector<std::string> env8;
  for (const std::string& e : CurrentEnvironment())
    env8.push_back(e.starts_with("TARV_DATA_DIR=") ? "TARV_DATA_DIR=" + (tmp / "data8").string() : e);
  const std::string host = (tmp / "host" / "pluginhost").string();
  auto run8 = std::async(std::launch::async, [&] { return RunChild(host, {LUMBREZ_PATH}, env8, tmp.path()); });
  const RunResult r7 = Run();
  const RunResult r8 = run8.get();
  EXPECT_EQ(r7.exitCode, 0) << r7.err;
  EXPECT_EQ(r8.exitCode, 0) << r8.err;

  EXPECT_EQ(Ho("select StacjaID, Info, Status from Synch where DLLID = 10 order by StacjaID"),
            (Rows{{"7", "", "0"}, {"8", "", "0"}}));
  EXPECT_EQ(Ho("select StacjaID, count(*), count(distinct NrRap) from RapSprzNagl group by StacjaID order by 1"),
            (Rows{{"7", std::to_string(kReports), std::to_string(kReports)},
                  {"8", std::to_string(kReports), std::to_string(kReports)}}));
  EXPECT_EQ(Ho("select StacjaID, count(*), count(distinct NrDok) from NaglDokStacja group by StacjaID order by 1"),
            (Rows{{"7", std::to_string(kReports), std::to_string(kReports)},
                  {"8", std::to_string(kReports), std::to_string(kReports)}}));
  EXPECT_EQ(Ho("select count(*) from PozDokStacja"), (Rows{{std::to_string(2 * kReports)}}));
  EXPECT_EQ(Ho("select count(*) from FormaPlDokStacja"), (Rows{{std::to_string(2 * kReports)}}));
  EXPECT_EQ(SalesDb::Rows(*second.station, "select count(*) from NaglRapD5 where Stan = 1"),
            (Rows{{std::to_string(kReports)}}));
  EXPECT_EQ(SalesDb::Rows(*db->station, "select count(*) from NaglRapD5 where Stan = 1"),
            (Rows{{std::to_string(kReports)}}));
  EXPECT_EQ(Log("Lumbrez"), "");
}

// With the head office on a server (registered for the server run only).
class LumbrezServerTest : public LumbrezE2ETest {};

// The server ends the run's connection while it writes its first report:
// the run ends as an export that failed (0, the lost connection logged,
// nothing of it kept), and the next run sends everything. What the server
// says on the way (a trigger's notice) goes to the data layer's log, not to
// the host's output.
TEST_F(LumbrezServerTest, AConnectionTheServerEndsMidRunFailsThatRunAndTheNextCompletes) {
  ASSERT_TRUE(db->centrala->OnServer());
  for (int64_t i = 1; i <= 3; ++i) ReportWithInvoice(i, Start() + i, Start() + i + 0.5);
  // The run's insert waits on a lock this session holds, so that its
  // connection is ended while it is inside the export.
  SalesDb::Rows(*db->centrala, "select pg_advisory_lock(4711) from dual");
  db->centrala->ExecSQL("create server trigger WAIT_HERE before insert on RapSprzNagl for each row begin "
                        "raise notice 'raport % czeka', new.NrRap; "
                        "perform pg_advisory_xact_lock(4711); return new; end;");
  db->centrala->Commit();
  auto run = std::async(std::launch::async, [&] { return Run(); });
  Rows waiting;
  for (int i = 0; i < 600 && waiting.empty(); ++i) {
    waiting = Ho("select pid from pg_stat_activity where wait_event = 'advisory' and pid <> pg_backend_pid()");
    if (waiting.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(waiting.size(), 1u) << "the run never reached the head office's insert";
  Ho("select pg_terminate_backend(" + waiting[0][0] + ") from dual");
  SalesDb::Rows(*db->centrala, "select pg_advisory_unlock(4711) from dual");
  const RunResult ended = run.get();
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_NE(Log("Lumbrez").find("ORA-03113"), std::string::npos) << Log("Lumbrez");
  EXPECT_NE(Log("tarvOra_").find("NOTICE:  raport 1 czeka"), std::string::npos) << Log("tarvOra_");
  EXPECT_EQ((ended.out + ended.err).find("czeka"), std::string::npos) << ended.out << ended.err;
  EXPECT_EQ(db->HeadOfficeSnapshot(), std::vector<std::string>{});
  EXPECT_EQ(Marks(), (Rows{{"1", "0"}, {"2", "0"}, {"3", "0"}}));
  EXPECT_DOUBLE_EQ(Watermark(), Start());

  db->centrala->ExecSQL("drop trigger WAIT_HERE");
  const RunResult next = Run();
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(Ho("select NrRap from RapSprzNagl order by NrRap"), (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(Marks(), (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}}));
  EXPECT_EQ(SynchRow(), "7||0;");
}

// A head office that cannot be connected: the run gives 99 and the profile
// log says why, with the server's code and never a password.
struct UnreachableCase {
  const char* name;
  const char* code;  // in the logged line (a file that is no schema of ours is an unknown login)
  // Breaks the head office; the test's own sessions are closed by then.
  void (*breakIt)(const fs::path& hostExe, const fs::path& file);
};

class LumbrezUnreachableTest : public LumbrezE2ETest, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(LumbrezUnreachableTest, TheProfileLogSaysWhyTheRunGave99) {
  const fs::path file = db->CentralaFile();
  db.reset();
  GetParam().breakIt(tmp / "host" / "pluginhost", file);
  EXPECT_EQ(Run().exitCode, 99);
  const std::string log = Log("tarvProfil");
  EXPECT_NE(log.find("Brak połączenia:"), std::string::npos) << log;
  EXPECT_NE(log.find(GetParam().code), std::string::npos) << log;
  EXPECT_NE(log.find("Data Source=CENTRALA"), std::string::npos) << log;
  for (const char* secret : {SalesDb::kCentralaPassword, SalesDb::kStationPassword, "wrong-password"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LumbrezUnreachableTest,
    ::testing::Values(
        UnreachableCase{"missing", "ORA-01017",
                        [](const fs::path&, const fs::path& file) { fs::remove(file); }},
        UnreachableCase{"unreadable", "ORA-01017",
                        [](const fs::path&, const fs::path& file) {
                          fs::remove(file);
                          fs::create_directory(file);
                        }},
        UnreachableCase{"damaged", "ORA-01017",
                        [](const fs::path&, const fs::path& file) {
                          for (const char* side : {"-wal", "-shm"}) fs::remove(file.string() + side);
                          std::FILE* f = std::fopen(file.c_str(), "r+b");
                          ASSERT_NE(f, nullptr);
                          std::fputs("nie jest to plik bazy danych, tylko tekst w jego miejscu", f);
                          std::fclose(f);
                        }},
        UnreachableCase{"wrong password", "ORA-01017",
                        [](const fs::path& hostExe, const fs::path&) {
                          SalesDb::WriteProfiles(hostExe, "wrong-password");
                        }}),
    [](const auto& tested) {
      std::string name = tested.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// The exports, called as a host calls them.
TEST_F(LumbrezE2ETest, ThePluginObjectLivesFromRegisterToFree) {
  void* lib = dlopen(LUMBREZ_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RegisterFn = TPlugin* (*)();
  using FreeFn = void (*)();
  const auto registerPlugin = reinterpret_cast<RegisterFn>(dlsym(lib, "KeltoRegisterPlugin"));
  const auto freePlugin = reinterpret_cast<FreeFn>(dlsym(lib, "KeltoRegisterPluginFree"));
  ASSERT_NE(registerPlugin, nullptr);
  ASSERT_NE(freePlugin, nullptr);

  TPlugin* first = registerPlugin();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(registerPlugin(), first);
  EXPECT_EQ(first->KeltoPluginVersion(), 1);
  ASSERT_EQ(first->GetParamCount(), 1);
  EXPECT_EQ(first->GetParamType(0), 0);
  EXPECT_EQ(first->GetParamName(0).str(),
            tarv::win::Utf8ToCp1250("Eksport raportu sprzedaży opartego na raporcie D5 (Drenvik)"));
  EXPECT_EQ(first->GetParamName(0).Length, 59);
  int marker = 0;
  first->SetParam(0, &marker);

  freePlugin();
  TPlugin* second = registerPlugin();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetParam(0), nullptr);  // a new object, whatever its address
  freePlugin();
  freePlugin();  // nothing left to free
  dlclose(lib);
}

}  // namespace
}  // namespace tarv::test
