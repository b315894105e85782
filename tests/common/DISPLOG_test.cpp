/*
 * Checks the buffered day logs: their file names, day headers, removal of old days, delayed
 * writing and behaviour on failure. Each test sets the log key, creates a log and feeds it entries
 * while a fake clock stands in for the time, so file names and stamps are exact. An entry put with
 * true is written at once; one put with false waits for the timer, a rename or the end of the
 * object. The clock starts at 2025-03-01 09:05:03.042.
 */
#include "common/DISPLOG.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "common/DebugUt.h"
#include "platform/win/Clock.h"
#include "platform/win/Registry.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::WriteFileBytes;

namespace {

class PumplogTest : public tarv::test::LogFolderTest {
 protected:
  std::string DayFile(const std::string& base, int daysBack, const std::string& ext) {
    // Subtracting whole days from a TDateTime keeps the time of day and moves only the date in the
    // name.
    return base + "_" + FormatDateTime("yyyy-mm-dd", clock.Now() - daysBack) + ext;
  }
  static std::string Header(const std::string& stamp) { return "\r\n----- DATA: " + stamp + " -----\r\n\r\n\r\n"; }
};

TEST_F(PumplogTest, FirstPutWritesDayHeaderThenEachEntryOnItsLine) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("GeneratorDok.log");
  log->Put("nr 1/2025 ą", true);
  clock.AdvanceMs(10);
  log->Put("nr 2/2025", true);
  // The text goes in as UTF-8 and comes out in Windows-1250, one byte per Polish letter. Each
  // entry carries the time of its own Put, hence 042 and 052.
  EXPECT_EQ(Log("GeneratorDok_2025-03-01.log"),
            Header("2025-03-01 09:05:03:042") + "09:05:03:042 nr 1/2025 \xB9\r\n09:05:03:052 nr 2/2025\r\n");
}

TEST_F(PumplogTest, DefaultNamesHaveNoExtensionUntilLogFileNameIsSet) {
  SetLogKey(logDir, true);
  TDDPumplog pump;
  TTARVlog tarv;
  pump.Put("p", true);
  tarv.Put("t", true);
  EXPECT_TRUE(Exists("Pumplog_2025-03-01"));
  EXPECT_TRUE(Exists("tarv_2025-03-01"));
  EXPECT_EQ(pump.MaxFileCount(), 40);
  EXPECT_EQ(pump.SaveGapEv(), 9);
  EXPECT_TRUE(pump.HeaderFooterON());

  // Only the name part of a path is taken; the folder stays.
  pump.SetLogFileName("c:\\elsewhere\\Zap_tank.log");
  // A name with an extension gets the date in front of it; the default names above have none and
  // end with the date.
  EXPECT_EQ(pump.DatedFileName(clock.Now()), logDir + "Zap_tank_2025-03-01.log");
}

TEST_F(PumplogTest, NewDayGetsHeaderAndRemovesTwoOldDays) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("WydrukiTemp.log");
  log->SetMaxFileCount(14);
  clock.SetNow(EncodeDateTime(2025, 3, 1, 23, 59, 59, 500));
  log->Put("late", true);

  // One second later, but past midnight, so the object has to change files and greet the new day
  // with a header.
  clock.SetNow(EncodeDateTime(2025, 3, 2, 0, 0, 0, 500));
  for (int d : {11, 12, 13, 14, 60}) WriteFileBytes(fs::path(logDir) / DayFile("WydrukiTemp", d, ".log"), "x");
  log->Put("early", true);

  EXPECT_EQ(Log("WydrukiTemp_2025-03-02.log"), Header("2025-03-02 00:00:00:500") + "00:00:00:500 early\r\n");
  EXPECT_EQ(Log("WydrukiTemp_2025-03-01.log"), Header("2025-03-01 23:59:59:500") + "23:59:59:500 late\r\n");
  // A limit of 14 removes the files 12 and 13 days old. Days 14 and 60 stay, so the removal covers
  // a fixed pair of days and not everything older.
  for (int d : {12, 13}) EXPECT_FALSE(Exists(DayFile("WydrukiTemp", d, ".log"))) << d;
  for (int d : {11, 14, 60}) EXPECT_TRUE(Exists(DayFile("WydrukiTemp", d, ".log"))) << d;
}

TEST_F(PumplogTest, ShortRetentionNeverRemovesTodaysFile) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("x.log");
  log->Put("kept", true);
  // By the rule of the test above, a limit of 1 reaches 0 days back, which is today's own file; it
  // has to survive.
  log->SetMaxFileCount(1);
  clock.AdvanceMs(86400000);
  WriteFileBytes(fs::path(logDir) / DayFile("x", 0, ".log"), "today\r\n");
  log->Put("more", true);
  // The object has not written on this day yet, so it adds its header even though the file already
  // has content.
  EXPECT_EQ(Log(DayFile("x", 0, ".log")), "today\r\n" + Header("2025-03-02 09:05:03:042") + "09:05:03:042 more\r\n");
}

TEST_F(PumplogTest, SwitchedOffWritesAndRemovesNothing) {
  SetLogKey(logDir, false);
  fs::create_directories(logDir);
  // The default limit is 40, so a file 39 days old would be removed if the day's first write took
  // place.
  WriteFileBytes(fs::path(logDir) / DayFile("GeneratorDok", 39, ".log"), "x");
  auto log = TTARVlog::New("GeneratorDok.log");
  log->Put("entry", true);
  EXPECT_FALSE(Exists("GeneratorDok_2025-03-01.log"));
  EXPECT_TRUE(Exists(DayFile("GeneratorDok", 39, ".log")));
}

TEST_F(PumplogTest, WithoutHeaderFooterOnlyEntriesAreWrittenAndNothingRemoved) {
  SetLogKey(logDir, true);
  fs::create_directories(logDir);
  WriteFileBytes(fs::path(logDir) / DayFile("BO_TR", 39, ".LOG"), "x");
  auto log = TTARVlog::New("BO_TR.LOG");
  log->SetHeaderFooterON(false);
  log->Put("only", true);
  EXPECT_EQ(Log("BO_TR_2025-03-01.LOG"), "09:05:03:042 only\r\n");
  // Removal goes with the day header: without it, a file inside the default removal range stays.
  EXPECT_TRUE(Exists(DayFile("BO_TR", 39, ".LOG")));
}

TEST_F(PumplogTest, BufferedEntriesWaitForTheTimerThenGoOutAsLines) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("ZodoZodoPraca.log");
  log->SetHeaderFooterON(false);
  // Does not touch the timer already running; the new gap counts from the next restart.
  log->SetSaveGapEv(10);
  log->Put("a", false);
  clock.AdvanceMs(100);
  log->Put("b", false);
  EXPECT_FALSE(Exists("ZodoZodoPraca_2025-03-01.log"));

  clock.AdvanceMs(9 * 55);  // past the 9 ticks the object started with
  // 595 ms have passed since the object started, more than nine ticks of 55 ms. The entry joins
  // the buffer before the check, so it goes out in the same batch.
  log->Put("c", false);
  const std::string firstBatch = "09:05:03:042 a\r\n09:05:03:142 b\r\n09:05:03:637 c\r\n";
  EXPECT_EQ(Log("ZodoZodoPraca_2025-03-01.log"), firstBatch);

  // Restarted with SaveGapEv ticks.
  clock.AdvanceMs(9 * 55);
  log->Put("d", false);
  EXPECT_EQ(Log("ZodoZodoPraca_2025-03-01.log"), firstBatch);
  clock.AdvanceMs(2 * 55);
  // An empty entry adds no line but still checks the timer, which is how a caller can push out a
  // finished batch.
  log->Put("", false);
  EXPECT_EQ(Log("ZodoZodoPraca_2025-03-01.log"), firstBatch + "09:05:04:132 d\r\n");
}

TEST_F(PumplogTest, RenamingFlushesBufferToTheOldFile) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("old.log");
  log->SetHeaderFooterON(false);
  log->Put("pending", false);
  // The buffer has to go out before the name changes, or the entry would land in the new file.
  log->SetLogFileName("new.log");
  EXPECT_EQ(Log("old_2025-03-01.log"), "09:05:03:042 pending\r\n");
  log->Put("fresh", true);
  EXPECT_EQ(Log("new_2025-03-01.log"), "09:05:03:042 fresh\r\n");
}

TEST_F(PumplogTest, DestructionWritesWhatIsStillBuffered) {
  SetLogKey(logDir, true);
  {
    // The inner scope ends the object's life, so the file can be read after its destructor has
    // run.
    auto log = TTARVlog::New("SchedTread.log");
    log->SetHeaderFooterON(false);
    log->Put("last words", false);
  }
  EXPECT_EQ(Log("SchedTread_2025-03-01.log"), "09:05:03:042 last words\r\n");
}

TEST_F(PumplogTest, SaveGapEvReadsAtLeastOne) {
  SetLogKey(logDir, true);
  TDDPumplog log;
  for (int v : {0, -3}) {
    log.SetSaveGapEv(v);
    // A gap of zero or less becomes one tick.
    EXPECT_EQ(log.SaveGapEv(), 1) << v;
  }
}

TEST_F(PumplogTest, LogDirCreatesANewFolder) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("c.log");
  const std::string other = (tmp / "other" / "deep").string() + "/";
  log->SetLogDir(other);
  EXPECT_TRUE(fs::is_directory(other));
  log->Put("moved", true);
  EXPECT_TRUE(fs::exists(other + "c_2025-03-01.log"));
}

TEST_F(PumplogTest, UnwritableFolderLosesEntriesWithoutThrowing) {
  SetLogKey(logDir, true);
  WriteFileBytes(tmp / "file", "x");
  auto log = TTARVlog::New("c.log");
  // The parent of the folder is a regular file, so the folder cannot be created.
  log->SetLogDir((tmp / "file" / "sub").string());
  EXPECT_NO_THROW(log->Put("a", true));
  EXPECT_NO_THROW(log->Put("b", false));
  // "b" is still buffered here, so the destructor has to live with a failed write as well; an
  // exception from it would end the program.
  EXPECT_NO_THROW(log.reset());
  EXPECT_EQ(ReadFileBytes(tmp / "file"), "x");
}

TEST_F(PumplogTest, ThreadsSharingOneObjectWriteWholeLines) {
  SetLogKey(logDir, true);
  auto log = TTARVlog::New("shared.log");
  log->SetHeaderFooterON(false);
  constexpr int kThreads = 6, kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log->Put("T" + std::to_string(t) + "-" + std::to_string(i), true);
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(Log("shared_2025-03-01.log"));
  // getline cuts at the line feed only, so the carriage return stays and is part of the pattern.
  // The clock stands still, which gives all entries the same stamp.
  const auto entry = testing::MatchesRegex("09:05:03:042 T[0-9]+-[0-9]+\r");
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) EXPECT_THAT(line, entry);
  // 6 threads with 150 lines each give 900; a lost or torn line would show in the count or the
  // pattern.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(PumplogTest, GetHEXDumpsBytes) {
  TDDPumplog log;
  const unsigned char bytes[] = {0x41, 0x0A, 0xB9};
  struct Case {
    const void* p;
    int32_t len;
    bool hex;
    std::string want;
  } cases[] = {
      {bytes, 2, true, "410A"},
      {bytes, 3, false, "A\n\u00B9"},
      {bytes, 0, true, ""},
      {bytes, -1, true, ""},
      {nullptr, 2, true, ""},
      {bytes, 20000, true, " ...... "},
  };
  // Null and lengths up to zero give an empty text. The length 20000 is above the limit of 0x4000
  // (16384), so only a placeholder comes back; the bytes must not be read, as the array has three.
  // In text mode 0xB9 becomes the character U+00B9, with no Windows-1250 decoding.
  for (const auto& c : cases) EXPECT_EQ(log.GetHEX(c.p, c.len, c.hex), c.want) << c.len;

  // Exactly the limit is still dumped in full.
  std::vector<unsigned char> largest(0x4000, 0xAB);
  std::string want;
  for (size_t i = 0; i < largest.size(); ++i) want += "AB";
  EXPECT_EQ(log.GetHEX(largest.data(), 0x4000, true), want);
}

TEST_F(PumplogTest, UnitLoadCreatesKeyAndFolderButNoFile) {
  DisplogInitialization();
  EXPECT_TRUE(fs::is_directory(defaultDir));
  TRegistry reg(TRegistry::Access::Read);
  EXPECT_TRUE(reg.OpenKeyReadOnly(kLogRegistryKey));
  DisplogFinalization();
  // Still empty after the unload step, so neither load nor unload writes a header or an entry.
  EXPECT_TRUE(fs::is_empty(defaultDir));
}

}  // namespace
