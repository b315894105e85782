// Two processes issuing prizes from one card at once: whatever each of them
// is refused, the documents stored never spend more than the card held, and
// the balance left is exactly what they did not spend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/controls/Forms.h"
#include "station/business/KeltPktDm.h"
#include "tests/station/business/DokNrTestDb.h"
#include "tests/support/ChildProcess.h"

namespace tarv::test {
namespace {

constexpr int kIssuesPerRacer = 25;
constexpr int32_t kStartBalance = 170;
constexpr int32_t kPrizePoints = 10;
constexpr const char* kPrizeRaceDataEnv = "TARV_KELTPKT_RACE_DATA";
constexpr const char* kPrizeRaceOutEnv = "TARV_KELTPKT_RACE_OUT";
constexpr const char* kPrizeStationConnect = "tarv/haslo@STACJA";

// One racer: kIssuesPerRacer prize issues on its own session, one line per
// issue with the document it stored (0: refused). A failure ends the list
// with a line saying why.
std::string IssuePrizes(const std::string& connect) {
  std::string out;
  try {
    auto session = OpenSession(connect);
    auto dm = CreateOwnerless<TdmKeltPkt>(session.get());
    for (int i = 0; i < kIssuesPerRacer; ++i)
      out += std::to_string(dm->ZapiszDokWydania(3, "Jan", "123", 4, "Kubek", 1, kPrizePoints)) + "\n";
  } catch (const std::exception& e) {
    out += std::string("failed: ") + e.what() + "\n";
  }
  return out;
}

class KeltPktRaceTest : public DokNrTest {};

TEST_F(KeltPktRaceTest, TwoProcessesNeverSpendMoreThanTheBalance) {
  session->ExecSQL("insert into KeltPktKarta (KELTPKTKARTAID, KONTRAHID, NRKARTY, PUNKTY) values (0, 3, '123', :P)",
                   {{"P", OraValue::Int(kStartBalance)}}, true);
  const std::vector<std::string> outputs =
      RunRacingChildren("KeltPktRaceChild.DISABLED_IssuesPrizes", 2, tmp.path(),
                        {std::string(kPrizeRaceDataEnv) + "=" + (tmp / "data").string()}, kPrizeRaceOutEnv);

  int64_t stored = 0;
  for (const std::string& text : outputs) {
    std::istringstream in(text);
    int64_t id = 0;
    int lines = 0;
    while (in >> id) {
      if (id > 0) ++stored;
      ++lines;
    }
    EXPECT_EQ(lines, kIssuesPerRacer) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  }
  const int64_t balance = Int("select PUNKTY from KeltPktKarta where NRKARTY = '123'");
  EXPECT_GE(balance, 0);
  EXPECT_EQ(Int("select count(*) from KeltPktWydanie"), stored);
  EXPECT_EQ(balance, kStartBalance - stored * kPrizePoints);
  EXPECT_GT(stored, 0);
}

// Runs only as a child of the test above, on the database it names.
TEST(KeltPktRaceChild, DISABLED_IssuesPrizes) {
  const char* data = std::getenv(kPrizeRaceDataEnv);
  const char* out = std::getenv(kPrizeRaceOutEnv);
  ASSERT_TRUE(data && out);
  ScopedEnv dataDir("TARV_DATA_DIR", std::string(data));
  tarv::win::FakeClock clock(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0));
  tarv::win::ScopedClock scopedClock(clock);
  SetMessageBoxHook([](const std::string&, const std::string&, int) { return IDOK; });
  DokNrGenDmInitialization();
  const std::string issues = IssuePrizes(kPrizeStationConnect);
  DokNrGenDmFinalization();
  SetMessageBoxHook({});
  std::ofstream(out, std::ios::binary) << issues;
}

}  // namespace
}  // namespace tarv::test
