/*
 * Sets up the databases that job benchmarks run against and does their timing arithmetic. The
 * BenchWorld constructor points the process at a new temporary folder, writes the profiles, builds
 * both schemas, runs the caller's fill and copies the result aside. Restore brings that copy back,
 * which RunTraced does before the job, its replay and the second job. The folder settings are
 * process-wide, so one world must be destroyed before the next is made.
 */
#include "bench/BenchWorld.h"

#include <variant>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>

#include "common/DebugUt.h"
#include "common/ProfilSupport.h"
#include "common/RegAccess.h"
#include "platform/ora/OraScript.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"

namespace fs = std::filesystem;

namespace tarv::bench {

// The same values feed CreateSchema, Connect and the profiles, so a job that logs in through a
// profile reaches the schema Build made.
const Schema kStation{"STACJA", "tarv", "st4cja-Haslo", "station.sql"};
const Schema kCentrala{"CENTRALA", "centrala", "c3ntrala-Haslo", "headoffice.sql"};

ComponentPtr<TOraSession> Connect(const Schema& s) {
  auto session = CreateOwnerless<TOraSession>();
  session->SetConnectString(std::string(s.user) + "/" + s.password + "@" + s.address);
  session->Connect();
  return session;
}

namespace {

void Build(const Schema& s) {
  tarv::ora::CreateSchema(s.address, s.user, s.password);
  auto session = Connect(s);
  std::ifstream in(fs::path(TARV_SCHEMA_DIR) / s.script, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto script = CreateOwnerless<TOraScript>();
  script->Session = session.get();
  script->SQL = text.str();
  script->Execute();
  session->Commit();
  auto reg = CreateGlobalRegAccess();
  reg->SetDBSession(session.get());
  reg->CreateKey("\\WORKSTATIONS", kStationName);
  session->Commit();
}

}  // namespace

BenchWorld::BenchWorld(const std::string& name, int n, const std::function<void(int n)>& fill) : n_(n) {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string, which then
  // holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / (name + "_XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  setenv("TARV_DATA_DIR", (root_ / "data").c_str(), 1);
  setenv("TARV_REGISTRY", (root_ / "registry.reg").c_str(), 1);
  // The profiles below carry their passwords; the settings file names none.
  std::ofstream(root_ / "tarv.conf") << "# benchmark\n";
  setenv("TARV_CONFIG", (root_ / "tarv.conf").c_str(), 1);
  const std::string logDir = (root_ / "log").string() + "/";
  SetDefaultLogDirForTest(logDir);
  DebugUtInitialization();
  {
    TRegistry reg(TRegistry::Access::Write);
    reg.OpenKey(kLogRegistryKey, true);
    reg.WriteString("Log", logDir);
  }
  fs::create_directories(root_ / "host");
  tarv::win::SetHostExePathForTest((root_ / "host" / "pluginhost").string());
  TProfileList profiles;
  for (const auto& [profile, s] : {std::pair{"Default", kStation}, std::pair{"Centrala", kCentrala}}) {
    if (!profiles.WriteProfileNET2(profile, {kStationName, s.user, s.password, s.address, "", "", false})) {
      throw std::runtime_error(profiles.ErrorMsg());
    }
  }
  FreeProfileList();
  Build(kStation);
  Build(kCentrala);
  fill(n);
  // Copied only once fill has returned, so fill must have committed its rows and let go of its
  // sessions by then.
  fs::copy(root_ / "data", root_ / "pristine", fs::copy_options::recursive);
}

BenchWorld::~BenchWorld() {
  FreeProfileList();
  DebugUtFinalization();
  SetDefaultLogDirForTest("");
  tarv::win::SetHostExePathForTest("");
  // With an error code, a failed removal does not throw, which would end the program from inside a
  // destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Close sessions first: one still open would stay on the deleted files instead of the new copies.
void BenchWorld::Restore() {
  fs::remove_all(root_ / "data");
  fs::copy(root_ / "pristine", root_ / "data", fs::copy_options::recursive);
  // The copy's pages go to the disk now, not inside the timed run: the first
  // commits would otherwise wait on writing out files the run never wrote.
  ::sync();
}

std::string BenchWorld::File(const Schema& s) { return tarv::ora::SchemaFile(s.address, s.user); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

namespace {
double ThreadCpuSeconds() {
  timespec t{};
  // This clock counts the calling thread alone, so a Stopwatch must be read on the thread that
  // made it.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

Stopwatch::Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(ThreadCpuSeconds()) {}

Lap Stopwatch::Elapsed() const { return {Seconds(std::chrono::steady_clock::now() - wall_), ThreadCpuSeconds() - cpu_}; }

int64_t FirstInt(TOraSession& session, const std::string& sql) {
  auto st = session.Prepare(sql);
  st->Execute();
  st->Next();
  // std::get throws std::bad_variant_access if the column holds anything but an int64_t.
  const int64_t v = std::get<int64_t>(st->Column(0).v);
  st->Close();
  return v;
}

void Growth::Report(benchmark::State& state, int n, double secondsPerRun) {
  // Sizes must run in ascending order: 10000 looks up 1000, and 21 s against 2 s gives 10.5.
  // Without a tenth-size entry the counter is left out.
  if (auto smaller = secondsBySize_.find(n / 10); smaller != secondsBySize_.end()) {
    state.counters["growth"] = secondsPerRun / smaller->second;
  }
  secondsBySize_[n] = secondsPerRun;
}

void TracedTotals::Add(const TracedRun& run) {
  // Pointers to the sums, since the pairs are copies and the additions must reach the members.
  for (auto [sum, lap] : {std::pair{&job, run.job}, {&replay, run.replay}, {&untraced, run.untraced}}) {
    sum->wall += lap.wall;
    sum->cpu += lap.cpu;
  }
  // Replaced, not summed, so trace_steps describes a single run.
  steps = run.steps;
  ++runs;
}

// Divides sums instead of averaging ratios: jobs of 2 s and 4 s over replays of 1 s and 4 s give
// 1.2, not 1.5. Needs at least one Add before it.
void TracedTotals::Report(benchmark::State& state) const {
  state.counters["trace_steps"] = static_cast<double>(steps);
  state.counters["replay_ratio"] = job.wall / replay.wall;
  state.counters["replay_ratio_cpu"] = job.cpu / replay.cpu;
  state.counters["untraced_ratio"] = untraced.wall / replay.wall;
  state.counters["untraced_ratio_cpu"] = untraced.cpu / replay.cpu;
}

}  // namespace tarv::bench
