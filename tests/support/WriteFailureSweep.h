#pragma once
// A job run as a child process meets a failed write (a full disk) at chosen
// points of its run (the data layer's write-fault hook), then runs again
// normally; what the databases hold afterwards must equal what one
// uninterrupted run leaves. A second pass fails two writes in one run.
//
//   WriteFailureSweep sweep;
//   sweep.reset = ...; sweep.run = ...; sweep.snapshot = ...;   // as CommitCrashSweep
//   EXPECT_GT(SweepWriteFailures(sweep), 100);
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ora/WriteFault.h"
#include "platform/win/FileWrite.h"
#include "tests/support/ChildProcess.h"

namespace tarv::test {

// The write-fault hook a sweep arms in its runs: its environment variable
// and the starts of the lines it reports.
struct WriteFaultHook {
  const char* env;
  const char* report;  // "... write k failed"
  const char* total;   // "... writes n" at exit
};
// Writes of the database files (SQLite's).
inline constexpr WriteFaultHook kDatabaseWrites{tarv::ora::kWriteFaultEnv, tarv::ora::kWriteFaultReport,
                                                tarv::ora::kWriteFaultTotal};
// Writes of the logs, profiles, the machine registry and export files.
inline constexpr WriteFaultHook kFileWrites{tarv::win::kFileWriteFaultEnv, tarv::win::kFileWriteFaultReport,
                                            tarv::win::kFileWriteFaultTotal};

struct WriteFailureSweep {
  std::function<void()> reset;
  std::function<RunResult(const std::vector<std::string>& env)> run;
  std::function<std::vector<std::string>()> snapshot;
  // The exit code of a run that completed.
  int exitCode = 0;
  // How many first failures are tried, spread evenly over the writes of an
  // uninterrupted run: the sweep's cost is about twice this many runs per gap.
  int points = 10;
  // Second failures, this many writes after the first, in a second pass.
  std::vector<int> gaps = {3};
  // The writes that fail.
  WriteFaultHook hook = kDatabaseWrites;
};

// The environment variable that asks for full sweeps (run by hand): every
// point instead of the few a suite run tries. "1" runs them all; "i/n" the
// i-th of n shards (points k with k % n == i), for n processes side by side.
inline constexpr const char* kFullSweepEnv = "TARV_FULL_SWEEP";
// Points tried per step by the sweeps of a step-wise job in a suite run.
inline constexpr int kWriteSweepPointsPerStep = 3;

// Whether the environment asks for full sweeps.
bool FullSweeps();
// ciPoints (at most total), or total for a full sweep.
int SweepPoints(int ciPoints, int total);
// n points spread evenly over 1..total, the first and the last included;
// of a full sweep, those of its shard.
std::set<int> SpreadPoints(int n, int total);

// This process's environment with the entry that arms hook to fail the
// writes numbered in which (none: it only counts).
std::vector<std::string> EnvironmentWithWriteFailures(const std::vector<int>& which,
                                                      const WriteFaultHook& hook = kDatabaseWrites);

// Takes the snapshot of one uninterrupted run, then for each point (and each
// point with each gap): resets, runs the job failing those writes, runs it
// again normally and compares (each difference is a test failure naming the
// writes). Returns how many writes the uninterrupted run made.
int SweepWriteFailures(const WriteFailureSweep& sweep);

}  // namespace tarv::test
