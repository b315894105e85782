#pragma once
// A station and a head office for a job benchmark, in a private data root of
// their own with profiles, registry and log folder: built from schema/,
// filled once, and put back from a pristine copy before every run. Also the
// timing helpers the job benchmarks share.
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/ora/OraSession.h"
#include "platform/ora/OraTrace.h"
#include "platform/vcl/Classes.h"

namespace tarv::bench {

struct Schema {
  const char* address;
  const char* user;
  const char* password;
  const char* script;
};
extern const Schema kStation;
extern const Schema kCentrala;
inline constexpr const char* kStationName = "SERV";

ComponentPtr<TOraSession> Connect(const Schema& s);

class BenchWorld {
 public:
  // Builds both databases in a new folder named after name and runs fill(n)
  // on them; the profiles "Default" and "Centrala" point at them.
  BenchWorld(const std::string& name, int n, const std::function<void(int n)>& fill);
  ~BenchWorld();
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  int n() const { return n_; }
  // Both files as they were after fill.
  void Restore();
  static std::string File(const Schema& s);

 private:
  int n_;
  std::filesystem::path root_;
};

double Seconds(std::chrono::steady_clock::duration d);

// Wall time and the calling thread's CPU time since it was made. On a loaded
// machine the wall time also holds the waits for a processor, which fall
// unevenly on a job and its replay; the CPU time leaves them out (and the
// waits for the disk, which both make alike).
struct Lap {
  double wall = 0;
  double cpu = 0;
};
class Stopwatch {
 public:
  Stopwatch();
  Lap Elapsed() const;

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// The first column of the first row of sql, an integer.
int64_t FirstInt(TOraSession& session, const std::string& sql);

// One run of a job against bare SQLite doing the same: the job on the world
// as filled, recording its statements, then its trace replayed on the world
// as filled again, then the job once more on the world as filled without a
// recorder (the recording, a copy of every statement and value, is no part
// of the job's own cost). job runs the work once, with the recorder attached
// to its sessions when it gets one, and returns its times (or throws
// std::runtime_error); written reads what a run left, which the replay and
// the second run must leave too.
struct TracedRun {
  Lap job;
  Lap replay;
  Lap untraced;
  size_t steps = 0;
};
// The sums of a benchmark's traced runs and the ratios they give.
struct TracedTotals {
  Lap job, replay, untraced;
  size_t steps = 0;
  int runs = 0;

  void Add(const TracedRun& run);
  double JobPerRun() const { return job.wall / runs; }
  // trace_steps, replay_ratio(_cpu) and untraced_ratio(_cpu).
  void Report(benchmark::State& state) const;
};

template <class Written>
TracedRun RunTraced(BenchWorld& world, const std::function<Lap(tarv::ora::TraceRecorder*)>& job,
                    const std::function<Written()>& written, Written& wrote) {
  world.Restore();
  tarv::ora::TraceRecorder recorder;
  TracedRun run;
  run.job = job(&recorder);
  run.steps = recorder.Steps().size();
  wrote = written();
  world.Restore();
  {
    tarv::ora::TraceReplay replay(recorder.Steps());
    const Stopwatch watch;
    replay.Run();
    run.replay = watch.Elapsed();
  }
  if (!(written() == wrote)) throw std::runtime_error("the replay did not write what the job wrote");
  world.Restore();
  run.untraced = job(nullptr);
  if (!(written() == wrote)) throw std::runtime_error("the second run did not write what the first wrote");
  return run;
}

// Values and statements for filling a world through bare statements.
inline OraValue I(int64_t v) { return OraValue::Int(v); }
inline OraValue T(const std::string& v) { return OraValue::Text(v); }
inline OraValue D(TDateTime v) { return tarv::ora::DateValue(v); }
using Params = std::vector<std::pair<std::string, OraValue>>;
inline void Exec(OraStatement& st, const Params& params) {
  for (const auto& [name, value] : params) st.Bind(name, value);
  st.Execute();
}

// The "growth" counter: this size's time per run over the time of one tenth
// of it (10 is linear), from the sizes measured before in this process.
class Growth {
 public:
  void Report(benchmark::State& state, int n, double secondsPerRun);

 private:
  std::map<int, double> secondsBySize_;
};

}  // namespace tarv::bench
