// A chain's stations, each with its own station database and changes, run
// both plug-ins at the same time against one head office: every run ends
// well (none gives up on a busy row), every report and new counterparty
// arrives once, and every station link points at its own record. Then the
// same with faults: a station's process killed and the server restarted in
// the middle of the runs; the runs that failed finish at their next start.
// The short form of the load bench; registered with the head office on the
// test run's server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PgTestServer.h"
#include "tests/support/StationChain.h"

namespace tarv::test {
namespace {

constexpr int kStations = 4;
constexpr int kReports = 5;

const ChainPrograms kPrograms{PLUGINHOST_PATH, LUMBREZ_PATH, SARVIMO_PATH};

void ExpectAllEndedWell(const std::vector<StationRun>& runs) {
  for (size_t n = 0; n < runs.size(); ++n) EXPECT_TRUE(runs[n].ok) << "station " << n << ": " << runs[n].output;
}

TEST(ChainLoadTest, StationsRunningBothPlugInsAtOnceLeaveEachRecordOnceAndEveryLinkOnIt) {
  StationChain chain(kStations, kReports, kPrograms);
  ExpectAllEndedWell(chain.RunAll());
  EXPECT_EQ(chain.Problems(true), std::vector<std::string>{});
}

TEST(ChainLoadTest, RunsBrokenByAKilledStationOrARestartedServerFinishAtTheirNextStartWithNothingDoubled) {
  // The server restarted here is this test's own: the run's serves other
  // tests at the same time.
  PgTestServer::OwnServer();
  StationChain chain(kStations, kReports, kPrograms);
  bool killed = false;
  int othersRunning = 0;
  const std::vector<StationRun> broken = chain.RunAll([&] {
    // Once the second station's export has sent something, it dies in its
    // exchange (an export that has sent ends at once: a kill may find only
    // its exit status left), and the server goes down under every run
    // still going.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((chain.ReportsArrived(1) == 0 || !chain.Exchanging(1)) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    killed = chain.Kill(1);
    for (int n = 0; n < chain.size(); ++n) othersRunning += n != 1 && chain.Running(n);
    PgTestServer::Shared().Restart();
  });
  EXPECT_TRUE(killed);
  EXPECT_TRUE(broken[1].killed);
  // The server went down under the others' runs too (the fault this test is
  // about). Which of them it broke the exit codes cannot all tell: an export
  // that loses its connection ends as a failed export does, with result 0.
  EXPECT_GT(othersRunning, 0);

  ExpectAllEndedWell(chain.RunAll());
  EXPECT_EQ(chain.Problems(false), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarv::test
