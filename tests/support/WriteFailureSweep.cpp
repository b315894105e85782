/*
 * Runs a job undisturbed to learn its write count and the state it leaves, then for chosen writes
 * resets, runs it with those failing, runs it again without faults and compares the state with the
 * first. The numbers of the failing writes go to the child through an environment variable, and
 * the count comes back as text in its error output. Single failures are tried first, pairs after
 * them.
 */
#include "tests/support/WriteFailureSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tests/support/CommitCrashSweep.h"

namespace tarv::test {

bool FullSweeps() {
  const char* full = std::getenv(kFullSweepEnv);
  return full != nullptr && *full != '\0' && std::string(full) != "0";
}

int SweepPoints(int ciPoints, int total) { return FullSweeps() ? total : std::min(ciPoints, total); }

std::set<int> SpreadPoints(int n, int total) {
  std::set<int> points;
  n = std::min(n, total);
  int shard = 0, shards = 1;
  // "2/4" fills both numbers, "1" only the first, and then every point is kept. FullSweeps is
  // asked first, so sscanf gets no null pointer.
  if (FullSweeps() && std::sscanf(std::getenv(kFullSweepEnv), "%d/%d", &shard, &shards) != 2) shards = 1;
  for (int i = 0; i < n; ++i) {
    // With n 3 and total 10 this gives 1, 5 and 10. A single point is write 1, which also avoids
    // dividing by zero; the product is computed in 64 bits.
    const int k = 1 + (n == 1 ? 0 : static_cast<int>(int64_t{total - 1} * i / (n - 1)));
    if (shards <= 1 || k % shards == shard) points.insert(k);
  }
  return points;
}

std::vector<std::string> EnvironmentWithWriteFailures(const std::vector<int>& which, const WriteFaultHook& hook) {
  std::string list;
  for (int k : which) list += (list.empty() ? "" : ",") + std::to_string(k);
  return SweepEnvironment(hook.env, list.empty() ? "0" : list);
}

namespace {

std::string Describe(const std::vector<int>& which) {
  std::string text = "failed write";
  for (int k : which) text += " " + std::to_string(k);
  return text;
}

// The writes the run reported at its exit; -1 when it did not.
int TotalWrites(const RunResult& r, const WriteFaultHook& hook) {
  const size_t at = r.err.rfind(hook.total);
  if (at == std::string::npos) return -1;
  return std::atoi(r.err.c_str() + at + std::string(hook.total).size());
}

void FailAndRecover(const WriteFailureSweep& sweep, const std::vector<int>& which,
                    const std::vector<std::string>& expected) {
  SCOPED_TRACE(Describe(which));
  sweep.reset();
  // A fatal assertion inside reset only leaves reset itself, so it has to be looked for here.
  if (::testing::Test::HasFatalFailure()) return;
  const RunResult failed = sweep.run(EnvironmentWithWriteFailures(which, sweep.hook));
  // A failed write is reported, never a crash: the run ends with a result code.
  EXPECT_GE(failed.exitCode, 0) << failed.err;
  EXPECT_LT(failed.exitCode, 100) << failed.err;
  // A run whose inputs follow the clock may make a write or two fewer than
  // the uninterrupted one; one that made write k must have failed it.
  if (failed.err.find(sweep.hook.report + std::to_string(which.front()) + " failed") == std::string::npos) {
    EXPECT_LT(TotalWrites(failed, sweep.hook), which.front()) << failed.out << failed.err;
  }
  // There is no reset before this run: it has to cope with what the failed one left behind.
  const RunResult next = sweep.run(EnvironmentWithWriteFailures({}, sweep.hook));
  EXPECT_EQ(next.exitCode, sweep.exitCode) << next.out << next.err;
  if (next.exitCode == sweep.exitCode) ExpectSameSnapshot(sweep.snapshot(), expected);
}

}  // namespace

int SweepWriteFailures(const WriteFailureSweep& sweep) {
  sweep.reset();
  if (::testing::Test::HasFatalFailure()) return 0;
  const RunResult clean = sweep.run(EnvironmentWithWriteFailures({}, sweep.hook));
  EXPECT_EQ(clean.exitCode, sweep.exitCode) << clean.out << clean.err;
  const int writes = TotalWrites(clean, sweep.hook);
  EXPECT_GT(writes, 0) << clean.err;
  if (clean.exitCode != sweep.exitCode || writes <= 0) return 0;
  const std::vector<std::string> expected = sweep.snapshot();

  const std::set<int> points = SpreadPoints(std::max(1, SweepPoints(sweep.points, writes)), writes);
  for (int k : points) {
    if (::testing::Test::HasFatalFailure()) break;
    FailAndRecover(sweep, {k}, expected);
  }
  for (int gap : sweep.gaps) {
    for (int k : points) {
      if (::testing::Test::HasFatalFailure()) break;
      // k + gap may lie past the last write; then the first failure is the only one.
      FailAndRecover(sweep, {k, k + gap}, expected);
    }
  }
  return writes;
}

}  // namespace tarv::test
