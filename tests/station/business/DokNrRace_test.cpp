// Stations numbering the same counters at once: two connections of one
// process, and two processes, each taking numbers of three counters in turn
// (one yearly counter meeting the new year, one continuous and one new
// counter that both create), must never get the same number twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/business/DokNrGen.h"
#include "tests/station/business/DokNrTestDb.h"
#include "tests/support/ChildProcess.h"

namespace tarv::test {
namespace {

constexpr int32_t kTypes[] = {36, 14, 60};
constexpr int kPerRacer = 200;
constexpr const char* kRaceDataEnv = "TARV_DOKNR_RACE_DATA";
constexpr const char* kRaceOutEnv = "TARV_DOKNR_RACE_OUT";
// The station database of RegistryDbTest.
constexpr const char* kStationConnect = "tarv/haslo@STACJA";

// One racer: kPerRacer numbers on its own session, as "type number" lines.
// A failure ends the list with a line saying why.
std::string TakeNumbers(const std::string& connect) {
  std::string out;
  try {
    auto session = OpenSession(connect);
    TDokNrGen gen(session.get());
    for (int i = 0; i < kPerRacer; ++i) {
      const int32_t typ = kTypes[i % 3];
      int32_t nr = 0;
      if (gen.GetNewDokNr(typ, 0, nr) != 1) return out + "no counter row\n";
      out += std::to_string(typ) + " " + std::to_string(nr) + "\n";
    }
  } catch (const std::exception& e) {
    out += std::string("failed: ") + e.what() + "\n";
  }
  return out;
}

class DokNrRaceTest : public DokNrTest {
 protected:
  void SetUp() override {
    DokNrTest::SetUp();
    // The yearly counter last numbered in 2024: the racers also race to
    // archive that year.
    AddCounter(36, 0, 345, 2024);
  }

  // Every number of every type handed out exactly once, 1 to the count.
  void ExpectEachNumberOnce(const std::vector<std::string>& outputs) {
    std::map<int32_t, std::multiset<int32_t>> got;
    for (const std::string& text : outputs) {
      std::istringstream in(text);
      int32_t typ = 0, nr = 0;
      int lines = 0;
      while (in >> typ >> nr) {
        got[typ].insert(nr);
        ++lines;
      }
      EXPECT_EQ(lines, kPerRacer) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    }
    for (int32_t typ : kTypes) {
      const std::multiset<int32_t>& numbers = got[typ];
      std::multiset<int32_t> expected;
      for (int32_t n = 1; n <= static_cast<int32_t>(numbers.size()); ++n) expected.insert(n);
      EXPECT_EQ(numbers, expected) << "type " << typ;
      EXPECT_EQ(CurrentNr(typ), static_cast<int64_t>(numbers.size())) << "type " << typ;
    }
    EXPECT_EQ(Rows(36), "0 2025 " + std::to_string(got[36].size()) + "; 1 2024 345");
    EXPECT_EQ(Int("select count(*) from DokNrGnr"), 4);
  }
};

TEST_F(DokNrRaceTest, TwoConnectionsNeverShareANumber) {
  std::string a, b;
  std::thread first([&] { a = TakeNumbers(kConnect); });
  std::thread second([&] { b = TakeNumbers(kConnect); });
  first.join();
  second.join();
  ExpectEachNumberOnce({a, b});
}

TEST_F(DokNrRaceTest, TwoProcessesNeverShareANumber) {
  const std::vector<std::string> outputs =
      RunRacingChildren("DokNrRaceChild.DISABLED_TakesNumbers", 2, tmp.path(),
                        {std::string(kRaceDataEnv) + "=" + (tmp / "data").string()}, kRaceOutEnv);
  ExpectEachNumberOnce(outputs);
}

// Runs only as a child of the test above, on the database it names.
TEST(DokNrRaceChild, DISABLED_TakesNumbers) {
  const char* data = std::getenv(kRaceDataEnv);
  const char* out = std::getenv(kRaceOutEnv);
  ASSERT_TRUE(data && out);
  ScopedEnv dataDir("TARV_DATA_DIR", std::string(data));
  tarv::win::FakeClock clock(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0));
  tarv::win::ScopedClock scopedClock(clock);
  DokNrGenDmInitialization();
  const std::string numbers = TakeNumbers(kStationConnect);
  DokNrGenDmFinalization();
  std::ofstream(out, std::ios::binary) << numbers;
}

}  // namespace
}  // namespace tarv::test
