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
  std::vector<std::string> env;
  const std::string prefix = std::string(tarv::ora::kCommitHookEnv) + "=";
  for (std::string& entry : CurrentEnvironment()) {
    if (entry.rfind(prefix, 0) != 0) env.push_back(std::move(entry));
  }
  env.push_back(prefix + std::to_string(crash.commit) + (crash.point == CommitPoint::After ? ":after" : ":before"));
  return env;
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

// Names the rows one snapshot has and the other has not (counting repeats).
void ExpectSame(std::vector<std::string> actual, std::vector<std::string> expected) {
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

}  // namespace

int SweepCommitCrashes(const CommitCrashSweep& sweep) {
  sweep.reset();
  if (!Recover(sweep)) return 0;
  const std::vector<std::string> expected = sweep.snapshot();

  int commits = 0;
  for (CommitPoint point : {CommitPoint::Before, CommitPoint::After}) {
    for (int n = 1; point == CommitPoint::Before ? n <= kMostCommits : n <= commits; ++n) {
      const CommitCrash crash{n, point};
      SCOPED_TRACE(Describe(crash));
      sweep.reset();
      const RunResult ended = sweep.run(EnvironmentWithCrash(crash));
      if (ended.exitCode != tarv::ora::kCommitHookExitCode) {
        // The job is over before this commit: every point has been seen.
        EXPECT_EQ(point, CommitPoint::Before) << "the job made fewer commits than before";
        EXPECT_EQ(ended.exitCode, sweep.exitCode) << ended.out << ended.err;
        commits = n - 1;
        break;
      }
      bool recovered = true;
      for (int i = 0; i < sweep.recoveryRuns && recovered; ++i) recovered = Recover(sweep);
      if (recovered) ExpectSame(sweep.snapshot(), expected);
      if (::testing::Test::HasFatalFailure()) return commits;
    }
  }
  return commits;
}

}  // namespace tarv::test
