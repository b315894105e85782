/*
 * Exercises two lists of timed dispenser flags, a name-to-value cache with expiry, and a work log
 * that records memory use. Module initialization creates the global lists and the cache and sets
 * the unlock delay; finalization writes a stop line to the log and sets those globals back to
 * null. Each fixture that loads the module therefore redirects the log folder first. Time comes
 * from a replaceable clock, so the cache and log tests move it forward by hand and compare exact
 * stamps instead of sleeping.
 */
#include "common/TankKonfigDm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "common/DebugUt.h"
#include "common/Objects.h"
#include "platform/win/Clock.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::WriteFileBytes;

namespace {

// ------------------------------------------------------------- flag lists

class Dispensers : public IDispenserList {
 public:
  // Count bounds the indexes a caller may use; the two accessors below go through at(), so an
  // index outside the list throws instead of reading stray memory.
  int32_t Count() const override { return static_cast<int32_t>(items.size()); }
  int32_t DispNrAt(int32_t index) const override { return items.at(index).first; }
  TObject* DispAt(int32_t index) const override { return items.at(index).second; }
  std::vector<std::pair<int32_t, TObject*>> items;
};

// The unit's unload writes the work log: into the fixture's log folder.
class TankFlagsTest : public tarv::test::LogFolderTest {
 protected:
  TankFlagsTest() : LogFolderTest(EncodeDateTime(2025, 3, 1, 12, 0, 0, 0)) {}
  void SetUp() override {
    // The log folder has to be redirected before the load, since the finalization in TearDown
    // already writes to it.
    LogFolderTest::SetUp();
    UseLogDir();
    TankKonfigDmInitialization();
    // Number 2 is listed twice, at indexes 1 and 3, so a lookup by number has to choose between
    // d2a and d2b.
    dispensers.items = {{1, &d1}, {2, &d2a}, {3, &d3}, {2, &d2b}};
    list.AppDispList = &dispensers;
  }
  void TearDown() override {
    TankKonfigDmFinalization();
    LogFolderTest::TearDown();
  }

  // Returns the dispenser numbers in list order, so comparing the result checks the order of the
  // flags as well as which ones are left.
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetspTankEventFlag(i)->DispNr);
    return out;
  }

  // These objects matter only by their addresses. The list keeps a raw pointer to the dispensers,
  // so it is declared last and destroyed first.
  TObject d1, d2a, d2b, d3;
  Dispensers dispensers;
  TankFlgListObjectList list;
};

TEST_F(TankFlagsTest, AutoUnlockFlagNeedsADispenserAndRunsForTheDelay) {
  struct Case {
    int32_t delay;
    int32_t runsSecs;
  };
  // A positive delay is used as it is, while 0 and -5 both fall back to two seconds.
  for (const Case& c : {Case{3, 3}, Case{10, 10}, Case{0, 2}, Case{-5, 2}}) {
    // The delay is a global that is read when a flag is added. Changing it here does not leak into
    // the next test, because the next load sets it again.
    TankUnlockDelaySecs = c.delay;
    list.AddAutoOdblokuj(2);
    TspTankEventFlag* flag = list.GetspTankEventFlag(list.Count() - 1);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->DispNr, 2);
    // The last dispenser with the number.
    EXPECT_EQ(flag->App, &d2b);
    EXPECT_EQ(flag->Ev.ExpireTics - flag->Ev.StartTics, SecsToTicks(c.runsSecs)) << c.delay;
  }

  // Neither call below may add a flag: number 9 is not among the dispensers, and without a
  // dispenser list even the known number 1 cannot be resolved.
  const int32_t before = list.Count();
  list.AddAutoOdblokuj(9);
  list.AppDispList = nullptr;
  list.AddAutoOdblokuj(1);
  EXPECT_EQ(list.Count(), before);
}

TEST_F(TankFlagsTest, BlockCommandLeavesOneBareFlagPerDispenser) {
  list.AddAutoOdblokuj(2);
  list.AddAutoOdblokuj(1);
  list.AddAutoOdblokuj(2);
  // The flags stand as 2, 1, 2 at this point. Both flags for 2 go and one new flag is appended,
  // which leaves 1, 2.
  list.AddWykonanKomendeZablokujDystr(2);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
  TspTankEventFlag* bare = list.GetspTankEventFlag(1);
  EXPECT_EQ(bare->App, nullptr);
  EXPECT_EQ(bare->Ev.StartTics, 0);
  EXPECT_EQ(bare->Ev.ExpireTics, 0);

  // Works for a number the station does not know, too.
  list.AddWykonanKomendeZablokujDystr(7);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 7}));
}

TEST_F(TankFlagsTest, FindBlockedRemovesEveryFlagOfTheDispenser) {
  // Number 2 sits at the start, in the middle and at the end, so a removal loop that skips an
  // element after deleting would leave one behind.
  for (int32_t nr : {2, 1, 2, 3, 2}) list.AddAutoOdblokuj(nr);
  EXPECT_TRUE(list.FindBlckedDisp(2));
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3}));
  EXPECT_FALSE(list.FindBlckedDisp(2));
  // Two flags remain, so index 2 is one past the end. It gives null, as a negative index does, and
  // no exception.
  EXPECT_EQ(list.GetspTankEventFlag(2), nullptr);
  EXPECT_EQ(list.GetspTankEventFlag(-1), nullptr);
}

// Unlike the fixture above, this one does not load the module itself, so the test can look at the
// globals on both sides of the load.
class TankKonfigLoad : public tarv::test::LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
  }
};

TEST_F(TankKonfigLoad, LoadSetsTheDelayAndCreatesTheListsAndAnInactiveCache) {
  // Start from a value other than the expected 3, so the check proves that the load assigns it.
  TankUnlockDelaySecs = 0;
  TankKonfigDmInitialization();
  EXPECT_EQ(TankUnlockDelaySecs, 3);
  ASSERT_NE(TankFlgList1, nullptr);
  ASSERT_NE(TankFlgList2, nullptr);
  ASSERT_NE(RegCacheLst, nullptr);
  EXPECT_FALSE(RegCacheLst->isON);
  TankKonfigDmFinalization();
  EXPECT_EQ(TankFlgList1, nullptr);
  EXPECT_EQ(TankFlgList2, nullptr);
  EXPECT_EQ(RegCacheLst, nullptr);
}

// ------------------------------------------------------------------ cache

class RegCacheTest : public ::testing::Test {
 protected:
  tarv::win::FakeClock clock;
  // Installs the fake clock for the fixture's lifetime. It refers to clock and must be declared
  // after it, so that it is destroyed first.
  tarv::win::ScopedClock useClock{clock};
  TRecRegCacheLst cache;
};

bool IsNull(const TRegCacheValue& v) { return std::holds_alternative<std::monostate>(v); }

TEST_F(RegCacheTest, SwitchedOffPassesValuesThroughAndKeepsNothing) {
  EXPECT_EQ(cache.oRead("NrStacji", int32_t{12}), TRegCacheValue(int32_t{12}));
  // The name is remembered even while the cache is off, so the oGet below asks for "NrStacji" and
  // still finds nothing.
  EXPECT_EQ(cache.VariableName, "NrStacji");
  EXPECT_EQ(cache.oAdd(std::string("x"), 5), TRegCacheValue(std::string("x")));
  EXPECT_TRUE(IsNull(cache.oGet()));
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(cache.Count(), 0);
}

TEST_F(RegCacheTest, FirstReadIsKeptAndLaterReadsGetIt) {
  cache.isON = true;
  EXPECT_EQ(cache.oRead("NrStacji", int32_t{12}), TRegCacheValue(int32_t{12}));
  // The value passed in is used only when the name is not stored yet, so 99 is dropped in favour
  // of the stored 12.
  EXPECT_EQ(cache.oRead("NrStacji", int32_t{99}), TRegCacheValue(int32_t{12}));
  EXPECT_EQ(cache.oRead("Miasto", std::string("Kalisz")), TRegCacheValue(std::string("Kalisz")));
  EXPECT_EQ(cache.Count(), 2);

  // Names match exactly when read...
  EXPECT_EQ(cache.oRead("NRSTACJI", int32_t{7}), TRegCacheValue(int32_t{7}));
  EXPECT_EQ(cache.Count(), 3);
  // ...but in any case when cleared: the first of the two goes.
  cache.ClearItem("nrstacji");
  EXPECT_EQ(cache.Count(), 2);
  // "NrStacji" was the entry removed, so 13 is stored as new, while "NRSTACJI" still answers with
  // its old 7.
  EXPECT_EQ(cache.oRead("NrStacji", int32_t{13}), TRegCacheValue(int32_t{13}));
  EXPECT_EQ(cache.oRead("NRSTACJI", int32_t{0}), TRegCacheValue(int32_t{7}));
}

TEST_F(RegCacheTest, EntryExpiresAfterItsTimeToLive) {
  cache.isON = true;
  // oAdd and oGet take no name; both work on the entry that VariableName selects.
  cache.VariableName = "Kurs";
  EXPECT_EQ(cache.oAdd(4.25, 5), TRegCacheValue(4.25));
  // A second add for a live name changes nothing.
  cache.oAdd(9.0, 5);
  EXPECT_EQ(cache.Count(), 1);

  // The time to live is in seconds: 5 means 5000 ms. The entry is still there at 4999 ms and gone
  // at exactly 5000 ms.
  clock.AdvanceMs(4999);
  EXPECT_EQ(cache.oGet(), TRegCacheValue(4.25));
  clock.AdvanceMs(1);
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_EQ(cache.Count(), 0);

  // TTL 0 never expires.
  cache.oAdd(1.5, 0);
  clock.AdvanceMs(86400000);
  EXPECT_EQ(cache.oGet(), TRegCacheValue(1.5));
}

TEST_F(RegCacheTest, ClearItemDoesNothingWhileSwitchedOff) {
  cache.isON = true;
  cache.oRead("A", int32_t{1});
  cache.isON = false;
  cache.ClearItem("A");
  cache.isON = true;
  // VariableName is still "A" from the oRead, so this finds the value that the ignored ClearItem
  // left in place.
  EXPECT_EQ(cache.oGet(), TRegCacheValue(int32_t{1}));
}

// --------------------------------------------------------------- work log

class WorkLogTest : public tarv::test::LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
  }
  void TearDown() override {
    // The status file override is process-wide, so it has to be taken back here or later tests
    // would read a deleted temporary file.
    SetProcessStatusFileForTest("");
    LogFolderTest::TearDown();
  }
};

TEST_F(WorkLogTest, WorkingSetComesFromTheResidentSize) {
  struct Case {
    const char* status;
    uint64_t bytes;
    const char* logged;
  };
  // The first text surrounds VmRSS with similar fields that must not be picked up; 12345 kB gives
  // 12345 * 1024 = 12641280 bytes. It also has to stay first: it expects an empty log, and the
  // failing cases write to that same file.
  const Case cases[] = {
      {"Name:\tpluginhost\nVmHWM:\t  9000 kB\nVmRSS:\t   12345 kB\nRssAnon:\t 100 kB\n", 12345u * 1024, ""},
      {"Name:\tpluginhost\nVmSize:\t 1 kB\n", 0, "No resident set size"},
      {"VmRSS:\t  many kB\n", 0, "No resident set size"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path status = tmp / ("status" + std::to_string(n++));
    WriteFileBytes(status, c.status);
    SetProcessStatusFileForTest(status.string());
    EXPECT_EQ(GetWorkingSetSize(), c.bytes) << c.status;
    const std::string log = Log("PumoraCzasPracy2025-03-01.log");
    if (*c.logged == '\0') {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }

  // A status file that cannot be opened also yields 0, and the system's error text goes to the
  // log.
  SetProcessStatusFileForTest((tmp / "no-such-file").string());
  EXPECT_EQ(GetWorkingSetSize(), 0u);
  EXPECT_NE(Log("PumoraCzasPracy2025-03-01.log").find("No such file or directory"), std::string::npos);

  // The real process has a resident size.
  SetProcessStatusFileForTest("");
  EXPECT_GT(GetWorkingSetSize(), 0u);
}

TEST_F(WorkLogTest, EntriesCarryTheMemoryUseAndAreWrittenAtOnce) {
  // 2048 kB is 2048 * 1024 = 2097152 bytes, the number expected after "mem:" on both lines.
  WriteFileBytes(tmp / "status", "VmRSS:\t 2048 kB\n");
  SetProcessStatusFileForTest((tmp / "status").string());
  TankKonfigDmInitialization();
  // An empty text is logged as "Praca". Being the first entry, it also brings the date header with
  // it.
  LogWorkInfo("");
  clock.AdvanceMs(10);
  LogWorkInfo("Wydruk raportu");
  // The file is read before finalization, so the lines cannot come from a flush at shutdown.
  EXPECT_EQ(Log("ZodoZodoPraca_2025-03-01.log"),
            "\r\n----- DATA: 2025-03-01 09:05:03:042 -----\r\n\r\n\r\n"
            "09:05:03:042 Praca  mem:2097152\r\n"
            "09:05:03:052 Wydruk raportu  mem:2097152\r\n");
  TankKonfigDmFinalization();
}

TEST_F(WorkLogTest, WorkLogKeepsSevenDays) {
  fs::create_directories(logDir);
  for (int back : {5, 6, 7}) {
    WriteFileBytes(fs::path(logDir) / ("ZodoZodoPraca_" + FormatDateTime("yyyy-mm-dd", clock.Now() - back) + ".log"),
                   "x");
  }
  TankKonfigDmInitialization();
  LogWorkInfo("Start");
  TankKonfigDmFinalization();
  EXPECT_FALSE(fs::exists(fs::path(logDir) / "ZodoZodoPraca_2025-02-24.log"));
  EXPECT_FALSE(fs::exists(fs::path(logDir) / "ZodoZodoPraca_2025-02-23.log"));
  EXPECT_TRUE(fs::exists(fs::path(logDir) / "ZodoZodoPraca_2025-02-22.log"));
}

TEST_F(WorkLogTest, EveryUnloadAppendsAStopLineToTheDaysLog) {
  for (int run = 0; run < 2; ++run) {
    TankKonfigDmInitialization();
    // One minute per run from 09:05:03:042 gives the two stop stamps 09:06:03:042 and
    // 09:07:03:042.
    clock.AdvanceMs(60000);
    TankKonfigDmFinalization();
  }
  const std::string log = Log("ZodoZodoPraca_2025-03-01.log");
  const std::string stop = " \r\n\r\nStop aplikacji\r\n\r\n  mem:";
  std::vector<std::string> stamps;
  for (size_t pos = log.find(stop); pos != std::string::npos; pos = log.find(stop, pos + 1)) {
    // A stamp such as 09:06:03:042 is 12 characters long and stands directly before the marker.
    stamps.push_back(log.substr(pos - 12, 12));
    // The real working-set size of this process, then the line end.
    const size_t digits = pos + stop.size();
    const std::string mem = log.substr(digits, log.find("\r\n", digits) - digits);
    EXPECT_FALSE(mem.empty() || mem[0] == '0' || mem.find_first_not_of("0123456789") != std::string::npos) << mem;
  }
  EXPECT_EQ(stamps, (std::vector<std::string>{"09:06:03:042", "09:07:03:042"})) << log;
}

TEST_F(WorkLogTest, UnwritableLogLosesTheLineQuietly) {
  // "plain" is a regular file, so no folder can be created below it and writing the log must fail.
  WriteFileBytes(tmp / "plain", "x");
  ASSERT_NO_FATAL_FAILURE(SetLogKey((tmp / "plain" / "log").string() + "/", std::nullopt));
  ResetLogSettingsForTest();
  TankKonfigDmInitialization();
  EXPECT_NO_THROW(LogWorkInfo("Praca"));
  // Finalization writes its stop line to the same unusable folder, so it has to swallow the
  // failure too.
  EXPECT_NO_THROW(TankKonfigDmFinalization());
}

}  // namespace
