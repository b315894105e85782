#pragma once
// A job run as a child process is ended at each commit of either database in
// turn (the data layer's commit hook, before and after the commit reaches the
// file), then run again uninterrupted; what the databases hold afterwards must
// equal what one uninterrupted run leaves.
//
//   CommitCrashSweep sweep;
//   sweep.reset = [&] { ... fresh databases, settings, logs ... };
//   sweep.run = [&](const std::vector<std::string>& env) { return RunChild(exe, args, env, folder); };
//   sweep.snapshot = [&] { ... the rows that must not differ, without generated ids ... };
//   EXPECT_GT(SweepCommitCrashes(sweep), 10);
#include <functional>
#include <string>
#include <vector>

#include "platform/ora/CommitHook.h"
#include "tests/support/ChildProcess.h"

namespace tarv::test {

struct CommitCrash {
  int commit = 0;  // 1 is the job's first commit
  tarv::ora::CommitPoint point = tarv::ora::CommitPoint::Before;
};

// "commit 3 before" / "commit 3 after".
std::string Describe(const CommitCrash& crash);

// This process's environment with the entry that arms the commit hook
// (commit 0 arms nothing).
std::vector<std::string> EnvironmentWithCrash(const CommitCrash& crash);

// Names, as a test failure, the rows one snapshot has and the other has not
// (counting repeats).
void ExpectSameSnapshot(std::vector<std::string> actual, std::vector<std::string> expected);

struct CommitCrashSweep {
  // Puts back everything the job reads and writes as it was before the job.
  std::function<void()> reset;
  // Runs the job once as a child process with env as its whole environment.
  std::function<RunResult(const std::vector<std::string>& env)> run;
  // What must come out the same, one text per row (the order does not count).
  std::function<std::vector<std::string>()> snapshot;
  // The exit code of a run that completed.
  int exitCode = 0;
  // Uninterrupted runs after the ended one, before the snapshot is taken.
  int recoveryRuns = 1;
};

// Takes the snapshot of one uninterrupted run, then for every commit of it,
// before and after: resets, runs the job ended at that point, runs it again
// and compares the snapshot (each difference is a test failure naming the
// point). Returns how many commits the uninterrupted run made.
int SweepCommitCrashes(const CommitCrashSweep& sweep);

}  // namespace tarv::test
