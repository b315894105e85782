#pragma once
// A chain of stations on one head office, for the load test and the load
// bench: a folder of its own with the host and its SYNC.EXE copy, the
// profiles and logs, and per station its own data root (its own station
// database with its reports and a counterparty of its own; the head office
// shared). Each station runs as its host would: the export, then the
// counterparty exchange, each a host process; all stations at once.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tarv::test {

class SalesDb;

struct ChainPrograms {
  std::string host, lumbrez, sarvimo;
};

// One station's run: both host processes, or as far as it got.
struct StationRun {
  bool ok = false;      // both exited with 0
  bool killed = false;  // one ended by a signal
  double seconds = 0;
  std::string output;   // of the processes that did not end well
};

class StationChain {
 public:
  // The process's environment points at the chain (data root, registry,
  // settings) while it lives.
  StationChain(int stations, int reports, const ChainPrograms& programs);
  ~StationChain();
  StationChain(const StationChain&) = delete;
  StationChain& operator=(const StationChain&) = delete;

  int size() const { return static_cast<int>(stations_.size()); }

  // Runs every station at once; during runs on the calling thread meanwhile.
  std::vector<StationRun> RunAll(const std::function<void()>& during = {});

  // Station n's process of the moment ended by SIGKILL; false when none ran.
  bool Kill(int n);
  // Whether one of station n's processes is running now; whether it is the
  // counterparty exchange, the second (the export has ended).
  bool Running(int n) const { return stations_[n]->pid > 0; }
  bool Exchanging(int n) const { return Running(n) && stations_[n]->step == 1; }
  // Reports of station n at the head office, read on a session of its own.
  int64_t ReportsArrived(int n) const;

  // What breaks the chain's promises: a report, document or counterparty
  // of a station not at the head office exactly once, a station link that
  // does not point at its record, a run given up on a busy row. With
  // everyRunClean, any statement that failed in any run too, and any
  // failure the runs recorded at the head office.
  std::vector<std::string> Problems(bool everyRunClean) const;

 private:
  struct Station {
    int64_t id = 0;
    std::filesystem::path dataDir;
    SalesDb* db = nullptr;
    std::atomic<pid_t> pid{0};
    std::atomic<int> step{0};  // the plug-in run by pid: 0 the export, 1 the exchange
  };
  StationRun Run(Station& s);
  void Fill(const Station& s) const;
  std::string Logs() const;

  ChainPrograms programs_;
  int reports_;
  TempDir tmp_;
  std::filesystem::path logDir_ = tmp_ / "log";
  ScopedEnv dataDir_{"TARV_DATA_DIR", (tmp_ / "data").string()};
  ScopedEnv registryFile_{"TARV_REGISTRY", (tmp_ / "registry.reg").string()};
  ScopedEnv config_{"TARV_CONFIG", (tmp_ / "tarv.conf").string()};
  std::vector<std::unique_ptr<SalesDb>> dbs_;
  std::vector<std::unique_ptr<Station>> stations_;
};

}  // namespace tarv::test
