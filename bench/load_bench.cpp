// A chain's load on one head office: S stations (S = 1, 5, 10, 25, 50), each
// its own embedded station database with 10 reports and a counterparty of
// its own, run the export and the counterparty exchange (each a host
// process, as at the station) all at once against one head office on a
// private PostgreSQL server started for the program (about 3 s). Afterwards
// every report and counterparty must be at the head office exactly once,
// every station link on its record and no run given up on a busy row; a
// size that breaks any of it fails with what broke.
//
// BM_ChainLoad: the time to the last station's end. Counters:
// stations_per_minute, median_s and worst_s (one station's run), and their
// growth over S = 1 (median_growth, worst_growth).
// BM_ChainLoadWithFaults: the same, with every fifth station's process
// killed (SIGKILL) and the server restarted once the first station's
// reports arrive; then every station starts again, and the checks hold
// after that second round, whose times the counters give (broken_runs: the
// runs of the first round that failed).
// The sizes run a few minutes together; by hand:
//   load_bench --benchmark_filter='BM_ChainLoad/'
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PgTestServer.h"
#include "tests/support/StationChain.h"

namespace {

using tarv::test::PgTestServer;
using tarv::test::StationChain;
using tarv::test::StationRun;

constexpr int kReports = 10;
const tarv::test::ChainPrograms kPrograms{PLUGINHOST_PATH, LUMBREZ_PATH, SARVIMO_PATH};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Median and worst of a round's station times, with their growth over the
// smallest chain measured before in this process by the same benchmark.
class RoundTimes {
 public:
  void Report(benchmark::State& state, const std::vector<StationRun>& runs, double wall) {
    std::vector<double> seconds;
    for (const StationRun& r : runs) seconds.push_back(r.seconds);
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds.size() % 2 ? seconds[seconds.size() / 2]
                                             : (seconds[seconds.size() / 2 - 1] + seconds[seconds.size() / 2]) / 2;
    const double worst = seconds.back();
    state.counters["stations"] = static_cast<double>(runs.size());
    state.counters["stations_per_minute"] = static_cast<double>(runs.size()) / wall * 60;
    state.counters["median_s"] = median;
    state.counters["worst_s"] = worst;
    if (!first_) first_ = {median, worst};
    state.counters["median_growth"] = median / first_->first;
    state.counters["worst_growth"] = worst / first_->second;
  }

 private:
  std::optional<std::pair<double, double>> first_;
};

// Every problem found, as a benchmark error; false when there was one.
bool Checked(benchmark::State& state, const std::vector<StationRun>& runs, const StationChain& chain,
             bool everyRunClean, std::string& error) {
  error.clear();
  for (size_t n = 0; n < runs.size(); ++n)
    if (!runs[n].ok) error += "station " + std::to_string(n) + " failed: " + runs[n].output.substr(0, 300) + "\n";
  for (const std::string& p : chain.Problems(everyRunClean)) error += p + "\n";
  if (error.empty()) return true;
  state.SkipWithError(error.c_str());
  return false;
}

RoundTimes loadTimes, faultTimes;

// One run of each chain size, timed from the first start to the last end.
void StationCounts(benchmark::internal::Benchmark* b) {
  for (int64_t s : {1, 5, 10, 25, 50}) b->Arg(s);
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
void BM_ChainLoad(benchmark::State& state) {
  std::string error;  // the library keeps the pointer it is given
  for (auto _ : state) {
    StationChain chain(static_cast<int>(state.range(0)), kReports, kPrograms);
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<StationRun> runs = chain.RunAll();
    const double wall = Seconds(std::chrono::steady_clock::now() - t0);
    state.SetIterationTime(wall);
    if (!Checked(state, runs, chain, true, error)) break;
    loadTimes.Report(state, runs, wall);
  }
}
BENCHMARK(BM_ChainLoad)->Apply(StationCounts);

void BM_ChainLoadWithFaults(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    StationChain chain(static_cast<int>(state.range(0)), kReports, kPrograms);
    const std::vector<StationRun> broken = chain.RunAll([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
      while (chain.ReportsArrived(0) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int n = 0; n < chain.size(); n += 5) chain.Kill(n);
      PgTestServer::Shared().Restart();
    });
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<StationRun> runs = chain.RunAll();
    const double wall = Seconds(std::chrono::steady_clock::now() - t0);
    state.SetIterationTime(wall);
    if (!Checked(state, runs, chain, false, error)) break;
    faultTimes.Report(state, runs, wall);
    state.counters["broken_runs"] =
        static_cast<double>(std::count_if(broken.begin(), broken.end(), [](const StationRun& r) { return !r.ok; }));
  }
}
BENCHMARK(BM_ChainLoadWithFaults)->Apply(StationCounts);

}  // namespace

int main(int argc, char** argv) {
  // The head office on a server of the program's own, which the fault
  // runs restart.
  setenv("TARV_TEST_BACKEND", "server", 1);
  PgTestServer::OwnServer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
