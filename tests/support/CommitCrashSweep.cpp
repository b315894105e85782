#include "tests/support/CommitCrashSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace tarv::test {

using tarv::ora::CommitPoint;

std::string Describe(const CommitCrash& crash) {
  return "commit " + std::to_string(crash.commit) + (crash.point == CommitPoint::After ? " after" : " before");
}

std::vector<std::string> EnvironmentWithCrash(const CommitCrash& crash) {
  return SweepEnvironment(tarv::ora::kCommitHookEnv,
                          std::to_string(crash.commit) + (crash.point == CommitPoint::After ? ":after" : ":before"));
}

void ExpectSameSnapshot(std::vector<std::string> actual, std::vector<std::string> expected) {
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> extra, missing;
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
  std::string report;
  for (const std::string& row : extra) report += "\n  extra:   " + row;
  for (const std::string& row : missing) report += "\n  missing: " + row;
  EXPECT_TRUE(report.empty()) << "after the next run the snapshot differs from an uninterrupted run's:" << report;
}

namespace {

// A job of more commits than this is taken for a hook that never fires.
constexpr int kMostCommits = 1000;

// Runs the job uninterrupted; false when it did not complete.
bool Recover(const CommitCrashSweep& sweep) {
  const RunResult r = sweep.run(EnvironmentWithCrash({}));
  EXPECT_EQ(r.exitCode, sweep.exitCode) << r.out << r.err;
  return r.exitCode == sweep.exitCode;
}

// Ends the job at crash, runs it again and compares; false when the job
// completed without reaching that commit (or the reset failed).
bool EndAndRecover(const CommitCrashSweep& sweep, const CommitCrash& crash, const std::vector<std::string>& expected) {
  SCOPED_TRACE(Describe(crash));
  sweep.reset();
  if (::testing::Test::HasFatalFailure()) return false;
  const RunResult ended = sweep.run(EnvironmentWithCrash(crash));
  if (ended.exitCode != tarv::ora::kCommitHookExitCode) {
    EXPECT_EQ(ended.exitCode, sweep.exitCode) << ended.out << ended.err;
    return false;
  }
  bool recovered = true;
  for (int i = 0; i < sweep.recoveryRuns && recovered; ++i) recovered = Recover(sweep);
  if (recovered) ExpectSameSnapshot(sweep.snapshot(), expected);
  return true;
}

}  // namespace

int SweepCommitCrashes(const CommitCrashSweep& sweep) {
  sweep.reset();
  if (::testing::Test::HasFatalFailure() || !Recover(sweep)) return 0;
  const std::vector<std::string> expected = sweep.snapshot();

  // Before each commit, until the job completes without reaching the next.
  int commits = 0;
  while (EndAndRecover(sweep, {commits + 1, CommitPoint::Before}, expected)) {
    if (++commits == kMostCommits) {
      ADD_FAILURE() << "the job made more than " << kMostCommits << " commits";
      return commits;
    }
  }
  // After each of them.
  for (int n = 1; n <= commits && !::testing::Test::HasFatalFailure(); ++n) {
    if (!EndAndRecover(sweep, {n, CommitPoint::After}, expected)) {
      if (!::testing::Test::HasFatalFailure()) ADD_FAILURE() << "the job made fewer commits than before";
      break;
    }
  }
  return commits;
}

}  // namespace tarv::test
