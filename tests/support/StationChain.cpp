/*
 * Builds several stations' databases around one shared head office, runs their host processes at
 * the same time and checks what reached the head office. The constructor lays out the folder and
 * fills each station; RunAll then gives each station a thread in which Run starts the two plug-ins
 * in turn. Meanwhile the calling thread can kill a process by the station's atomic pid, or count
 * arrivals on a session of its own. Problems compares counts and links with what Fill put in, so
 * the two must change together; call it once the runs are over.
 */
#include "tests/support/StationChain.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/DebugUt.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OraTestDb.h"

namespace tarv::test {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Ids count up from here, so a chain of three has stations 7, 8 and 9. Fill also compares with it
// to do the work the shared head office needs just once.
constexpr int64_t kFirstStation = 7;

// Problems looks these names up at the head office and selects them by the prefix "Firma stacji",
// so a change here must be made there too.
std::string Firm(int64_t station) { return "Firma stacji " + std::to_string(station); }

// The head office on a session of the caller's own: the chain's may have
// lost its server.
ComponentPtr<TOraSession> HeadOffice() {
  return OpenSession(std::string(SalesDb::kCentralaUser) + "/" + SalesDb::kCentralaPassword + "@" +
                     SalesDb::kCentrala);
}

}  // namespace

// The ScopedEnv members are set before this body runs, so the registry written and the databases
// made below already belong to tmp_.
StationChain::StationChain(int stations, int reports, const ChainPrograms& programs)
    : programs_(programs), reports_(reports) {
  fs::create_directories(tmp_ / "host");
  for (const char* name : {"pluginhost", "SYNC.EXE"}) {
    fs::copy_file(programs_.host, tmp_ / "host" / name);
    fs::permissions(tmp_ / "host" / name, fs::perms::owner_all);
  }
  {
    TRegistry reg(TRegistry::Access::Write);
    reg.OpenKey(kLogRegistryKey, true);
    reg.WriteString("Log", logDir_.string() + "/");
    reg.WriteBool("ZapisLogow", true);
  }
  SalesDb::WriteProfiles(tmp_ / "host" / "pluginhost");
  // Made before the loop because the other stations link to its head-office folder. The reference
  // first is to the heap object, so it stays valid when dbs_ grows.
  dbs_.push_back(std::make_unique<SalesDb>(tmp_ / "data"));
  SalesDb& first = *dbs_.front();
  first.RecordSynchHistory();
  for (int n = 0; n < stations; ++n) {
    auto s = std::make_unique<Station>();
    s->id = kFirstStation + n;
    s->dataDir = tmp_ / "data";
    s->db = &first;
    if (n > 0) {
      // Its own data root, whose head office is the first station's.
      s->dataDir = tmp_ / ("data" + std::to_string(s->id));
      fs::create_directories(s->dataDir);
      fs::create_directory_symlink(tmp_ / "data" / SalesDb::kCentrala, s->dataDir / SalesDb::kCentrala);
      dbs_.push_back(std::make_unique<SalesDb>(s->dataDir, SalesDb::Data::AnotherStation));
      s->db = dbs_.back().get();
    }
    first.Ho("insert into Stacja (StacjaID, Nazwa) values (:I, :N)",
             {{"I", I(s->id)}, {"N", T("Stacja " + std::to_string(s->id))}});
    s->db->Settings()->WriteInteger("DoCentrali", "StacjaID", s->id);
    Fill(*s);
    stations_.push_back(std::move(s));
  }
}

StationChain::~StationChain() {
  // Cleared by hand so the databases are gone before the host path is reset; the environment is
  // restored later, when the members are destroyed.
  dbs_.clear();
  tarv::win::SetHostExePathForTest("");
}

// Reports with one invoice each for the export, and a counterparty of the
// station's own for the exchange.
void StationChain::Fill(const Station& s) const {
  const TDateTime start = Date() - 30;
  SalesDb& at = *s.db;
  at.Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", start);
  at.Group(1, 501);
  at.Goods(11, 2, 1);
  at.PaymentForm(1, 1, "Gotówka");
  if (s.id == kFirstStation)
    at.Counterparty(100, 9001, 9101);
  else
    at.Counterparty(100, 9001);
  // Report 1 runs from start + 1 to half a day later, with its invoice a quarter day in, so
  // between the two; Ilosc 1 times CenaJed 1000 gives RazemWartosc 1000. The ids and numbers
  // repeat at each station, which is why Problems filters by StacjaID.
  for (int64_t i = 1; i <= reports_; ++i) {
    at.Report(i, i, start + i, start + i + 0.5);
    at.Document({.ID = i, .NrDok = "FV/" + std::to_string(i), .Data = start + i + 0.25, .RazemWartosc = 1000,
                 .RazemVAT = 187, .KontrahID = 100, .PlatnikID = 100});
    at.Line({.ID = i, .DokID = i, .PozTowID = 11, .Ilosc = 1, .CenaJed = 1000});
    at.Payment(i, 1, 10.0);
  }
  // Paid by a form both sides know: a counterparty without one fails the
  // download of the stations that take it down.
  if (s.id == kFirstStation)
    at.Ho("insert into FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, DataH) values (30, 1, 'Przelew', 2, :D)",
          {{"D", D(EncodeDate(2001, 5, 1))}});
  at.St("insert into FormPlat (ID, Nazwa, Typ, CentralaID) values (2, 'Przelew', 2, 30)");
  // CentralaID stays unset here: Problems expects it to be filled for this row, ID 5, after the
  // runs. FormaPl 2 is the form inserted just above, tied to head-office form 30.
  at.St("insert into Kontrahent (ID, Nazwa, NIP, Aktywny, FormaPl) values (5, :N, :P, 1, 2)",
        {{"N", T(Firm(s.id))}, {"P", T("555000" + std::to_string(s.id))}});
}

// Starts the export and, if that exits with 0, the exchange, waiting for each. The first failure
// ends the run, so output holds the text of one process at most.
StationRun StationChain::Run(Station& s) {
  std::vector<std::string> env;
  // The dataDir_ member has set TARV_DATA_DIR, so the entry is there to be replaced. Changing a
  // copy lets each thread pass its own root, where setenv would change it for all of them.
  for (const std::string& e : CurrentEnvironment())
    env.push_back(e.starts_with("TARV_DATA_DIR=") ? "TARV_DATA_DIR=" + s.dataDir.string() : e);
  // Pointers are taken only once env is complete, since growing that vector can move its strings;
  // env must outlive the spawns.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string host = (tmp_ / "host" / "pluginhost").string();
  const std::string out = (s.dataDir / ("run" + std::to_string(s.id) + ".txt")).string();

  StationRun run;
  run.ok = true;
  const auto t0 = std::chrono::steady_clock::now();
  s.step = 0;
  for (const std::string& plugin : {programs_.lumbrez, programs_.sarvimo}) {
    std::string arg = plugin;
    char* argv[] = {host.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the file for each plug-in, so after a failure it holds the failed one's text
    // alone. The dup2 has to follow the open to send stderr to the same file.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
      run.ok = false;
      run.output += "cannot start " + host + ": " + std::strerror(rc) + "\n";
      break;
    }
    s.pid = pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // pid falls to 0 before step moves on, so step 1 is never stored beside the export's pid, a
    // pair that Exchanging would take for the exchange.
    s.pid = 0;
    ++s.step;
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited) {
      run.ok = false;
      // After SIGKILL the raw status is 9 and killed is set; an exit code of 1 gives status 256
      // and leaves it false.
      run.killed = WIFSIGNALED(status);
      run.output += plugin + " (status " + std::to_string(status) + "):\n" + ReadFileBytes(out);
      break;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return run;
}

std::vector<StationRun> StationChain::RunAll(const std::function<void()>& during) {
  // Sized before the threads start, so each writes a slot of its own without a lock; the slots are
  // read only after the joins.
  std::vector<StationRun> runs(stations_.size());
  std::vector<std::thread> threads;
  for (size_t n = 0; n < stations_.size(); ++n) threads.emplace_back([&, n] { runs[n] = Run(*stations_[n]); });
  if (during) during();
  for (std::thread& t : threads) t.join();
  return runs;
}

bool StationChain::Kill(int n) {
  const pid_t pid = stations_[n]->pid;
  // pid is 0 when no process runs, and kill with pid 0 would signal the test's own process group,
  // hence the check.
  return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

// A lost server and no reports yet both read as 0, so a caller polling through an outage just sees
// no arrivals.
int64_t StationChain::ReportsArrived(int n) const {
  try {
    return std::stoll(SalesDb::Text(*HeadOffice(), "select count(*) from RapSprzNagl where StacjaID = :S",
                                    {{"S", I(stations_[n]->id)}}));
  } catch (const EOraError&) {
    return 0;  // the server is away for now
  }
}

std::string StationChain::Logs() const {
  std::string all;
  std::error_code ec;
  // With ec, a log folder that cannot be opened gives no entries, and so an empty text, instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(logDir_, ec))
    all += tarv::win::Cp1250ToUtf8(ReadFileBytes(entry.path()));
  return all;
}

std::vector<std::string> StationChain::Problems(bool everyRunClean) const {
  std::vector<std::string> problems;
  auto ho = HeadOffice();
  // Records what was found, not what was wanted. With 3 reports wanted, one stored twice gives
  // "4|3|" (rows, then distinct numbers) and one lost gives "2|2|".
  auto expect = [&](const std::string& what, const Rows& got, const Rows& want) {
    if (got == want) return;
    std::string text;
    for (const auto& row : got) {
      for (const auto& v : row) text += v + "|";
      text += " ";
    }
    problems.push_back(what + ": " + text);
  };
  const std::string reports = std::to_string(reports_);
  for (const auto& s : stations_) {
    const std::string at = "station " + std::to_string(s->id) + ", ";
    const SqlParams station{{"S", I(s->id)}};
    expect(at + "reports", SalesDb::Rows(*ho, "select count(*), count(distinct NrRap) from RapSprzNagl "
                                              "where StacjaID = :S", station),
           Rows{{reports, reports}});
    expect(at + "documents", SalesDb::Rows(*ho, "select count(*), count(distinct NrDok) from NaglDokStacja "
                                                "where StacjaID = :S", station),
           Rows{{reports, reports}});
    expect(at + "its counterparty", SalesDb::Rows(*ho, "select count(*) from KontrahentAkt where Nazwa = :N",
                                                  {{"N", T(Firm(s->id))}}),
           Rows{{"1"}});
    if (everyRunClean)
      expect(at + "failed runs", SalesDb::Rows(*ho, "select DLLID, Info, Status from Synch where StacjaID = :S "
                                                    "and Status <> 0", station),
             Rows{});
    // Every linked counterparty of the station (its own, and those of the
    // others it took down) points at the head-office record of its name.
    for (const auto& row : SalesDb::Rows(*s->db->station,
                                         "select Nazwa, CentralaID from Kontrahent where CentralaID is not null "
                                         "and Nazwa like 'Firma stacji%'")) {
      expect(at + "link of " + row[0],
             SalesDb::Rows(*ho, "select Nazwa from KontrahentAkt where KontrahentID = :K",
                           {{"K", I(std::stoll(row[1]))}}),
             Rows{{row[0]}});
    }
    // The loop above passes over rows without a CentralaID, so a missing link of the station's own
    // counterparty shows only here.
    if (SalesDb::Text(*s->db->station, "select CentralaID from Kontrahent where ID = 5").empty())
      problems.push_back(at + "its counterparty is not linked");
  }
  // Counted over the whole chain, one line per invoice: 3 stations with 20 reports each make 60.
  expect("document lines", SalesDb::Rows(*ho, "select count(*) from PozDokStacja"),
         Rows{{std::to_string(size() * reports_)}});
  // A busy row (ORA-00054) fails no run; with everyRunClean no statement
  // of any run fails.
  const std::string logs = Logs();
  // Only the first hit is reported, with up to 300 bytes of log from there on.
  const size_t error = logs.find(everyRunClean ? "ORA-" : "ORA-00054");
  if (error != std::string::npos) problems.push_back("log: " + logs.substr(error, 300));
  return problems;
}

}  // namespace tarv::test
