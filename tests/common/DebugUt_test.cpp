/*
 * Checks the shared logging functions: dated logs with removal of old days, undated logs with
 * their output modes, the settings from the registry and the small text helpers. Most tests point
 * the log key at a temporary folder, write through the public functions and compare the resulting
 * bytes. The last argument of WriteLog chooses the kind of log: 0 gives one undated file, a
 * positive number a file per day and the days to keep. Settings are cached after the first read,
 * so the key has to be written before a test logs anything.
 */
#include "common/DebugUt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ora/OraLog.h"
#include "platform/win/Clock.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::WriteFileBytes;

namespace {

const std::string kDashes50(50, '-');

class DebugUtTest : public tarv::test::LogFolderTest {
 protected:
  // The dated file name of a log the given number of days before the clock.
  std::string DayFile(const std::string& base, int daysBack, const std::string& ext) {
    // No separator is added before the date, unlike the names of the buffered logs; a base such as
    // "old_" brings its own.
    return base + FormatDateTime("yyyy-mm-dd", clock.Now() - daysBack) + ext;
  }
};

// ------------------------------------------------------------------ dated logs

TEST_F(DebugUtTest, DatedLogStartsEachDayWithHeaderThenTimeStampedLines) {
  UseLogDir();
  WriteLog("KeltoGen_.log", "Session: start", 21);
  clock.AdvanceMs(1000);
  WriteLog("KeltoGen_.log", "Zażółć", 21);
  // Each part of the time is padded with blanks, two places wide and three for the milliseconds,
  // so 9:05:03.042 becomes " 9: 5: 3. 42". The Polish letters are written as single Windows-1250
  // bytes.
  EXPECT_EQ(Log("KeltoGen_2025-03-01.log"),
            "01-03-2025\r\n" + kDashes50 + "\r\n" + " 9: 5: 3. 42 Session: start\r\n" +
                " 9: 5: 4. 42 Za\xBF\xF3\xB3\xE6\r\n");

  // The next day goes to a file of its own, with its own header; the old day
  // is left alone.
  const std::string firstDay = Log("KeltoGen_2025-03-01.log");
  clock.SetNow(EncodeDateTime(2025, 3, 2, 0, 0, 0, 7));
  WriteLog("KeltoGen_.log", "next", 21);
  EXPECT_EQ(Log("KeltoGen_2025-03-02.log"), "02-03-2025\r\n" + kDashes50 + "\r\n" + " 0: 0: 0.  7 next\r\n");
  EXPECT_EQ(Log("KeltoGen_2025-03-01.log"), firstDay);
}

// Logs hold the station's sales and its users' names.
TEST_F(DebugUtTest, LogFilesAndTheFoldersMadeForThemAreTheOwnersAlone) {
  // Neither "a" nor "b" exists yet, so the test covers the rights of an intermediate folder as
  // well as those of the last one.
  SetLogKey(logDir + "a/b/", true);
  WriteLog("KeltoGen_.log", "dated", 21);
  WriteLog("tarv.log", "undated", 0);
  const fs::path dir = fs::path(logDir) / "a" / "b";
  EXPECT_EQ(fs::status(fs::path(logDir) / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  for (const char* name : {"KeltoGen_2025-03-01.log", "tarv.log"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(fs::status(dir / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
}

TEST_F(DebugUtTest, DatedFileNamesPutTheDateBeforeTheExtension) {
  UseLogDir();
  fs::create_directories(fs::path(logDir) / "sub");
  struct Case {
    std::string name;
    std::string file;  // relative to the log folder
  } cases[] = {
      {"Data.LOG", "Data2025-03-01.LOG"},
      {"tank", "tank2025-03-01.log"},           // no extension: ".log" is added
      {"notes.json", "notes.json2025-03-01.log"},  // only a three-letter extension counts
      {"KeltoGen_.log  ", "KeltoGen_2025-03-01.log"},
      {"d:\\other\\x.log", "x2025-03-01.log"},  // a drive letter keeps the name only
      {"sub\\y.log", "sub/y2025-03-01.log"},
  };
  for (const auto& c : cases) {
    // The retention of 7 matters only in being positive, which selects a dated file.
    WriteLog(c.name, "line", 7);
    EXPECT_TRUE(Exists(c.file)) << c.name;
  }
}

TEST_F(DebugUtTest, FirstWriteOfDayRemovesOnlyTheRetentionWindow) {
  // The switch is on and the folder known before the cases run; each case then rebuilds only the
  // folder's contents.
  UseLogDir();
  struct Case {
    int retention;
    std::vector<int> kept;
    std::vector<int> removed;
  } cases[] = {
      {3, {1, 20, 52, 60}, {21, 35, 51}},  // below 21 still keeps 21 days
      {30, {29, 61, 90}, {30, 45, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retention);
    // Removal runs only with the first write of a day, so today's file from the previous case has
    // to go.
    fs::remove_all(logDir);
    fs::create_directories(logDir);
    for (int d : c.kept) WriteFileBytes(fs::path(logDir) / DayFile("old_", d, ".log"), "x");
    for (int d : c.removed) WriteFileBytes(fs::path(logDir) / DayFile("old_", d, ".log"), "x");
    // A retention of N removes the ages N to N+30, with N raised to at least 21. For 3 that is 21
    // to 51 days, so 20 and 52 stay; for 30 it is 30 to 60, so 29 and 61 stay. Files beyond the
    // window are not searched for.
    WriteLog("old_.log", "today", c.retention);
    for (int d : c.kept) EXPECT_TRUE(Exists(DayFile("old_", d, ".log"))) << d;
    for (int d : c.removed) EXPECT_FALSE(Exists(DayFile("old_", d, ".log"))) << d;
  }
}

TEST_F(DebugUtTest, ExistingDayFileIsAppendedWithoutHeaderOrRemoval) {
  UseLogDir();
  fs::create_directories(logDir);
  WriteFileBytes(fs::path(logDir) / DayFile("k_", 0, ".log"), "earlier\r\n");
  WriteFileBytes(fs::path(logDir) / DayFile("k_", 21, ".log"), "x");
  WriteLog("k_.log", "more", 3);
  // Today's file exists, so this is not the day's first write: no header, and the file 21 days old
  // stays although it is at the edge of the window.
  EXPECT_EQ(Log(DayFile("k_", 0, ".log")), "earlier\r\n 9: 5: 3. 42 more\r\n");
  EXPECT_TRUE(Exists(DayFile("k_", 21, ".log")));
}

TEST_F(DebugUtTest, DayFileThatCannotBeOpenedIsNeitherRecreatedNorTriggersRemoval) {
  UseLogDir();
  // Today's "file" is a folder: opening it for writing fails with the file
  // present, which must not count as the day's first write.
  fs::create_directories(fs::path(logDir) / DayFile("k_", 0, ".log") / "inside");
  // 25 days is inside the window of 21 to 51, so this file would vanish if the failed open were
  // taken for a new day.
  WriteFileBytes(fs::path(logDir) / DayFile("k_", 25, ".log"), "x");
  WriteLog("k_.log", "lost", 3);
  EXPECT_TRUE(fs::is_directory(fs::path(logDir) / DayFile("k_", 0, ".log") / "inside"));
  EXPECT_TRUE(Exists(DayFile("k_", 25, ".log")));
}

TEST_F(DebugUtTest, ManyThreadsOnOneDatedLogWriteWholeLines) {
  UseLogDir();
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // The long tail makes a line that was written in pieces likely to show up as mixed text.
        WriteLog("multi.log", "T" + std::to_string(t) + "-" + std::to_string(i) + " " + std::string(100, 'x'), 21);
      }
    });
  }
  for (auto& th : threads) th.join();

  std::istringstream in(Log("multi2025-03-01.log"));
  std::string line;
  std::getline(in, line);
  // The threads race for the first write of the day, yet the header must appear once, before all
  // entries. A second one would fail the pattern in the loop below.
  EXPECT_EQ(line, "01-03-2025\r");
  std::getline(in, line);
  EXPECT_EQ(line, kDashes50 + "\r");
  const auto entry = testing::MatchesRegex(" 9: 5: 3\\. 42 T[0-9]+-[0-9]+ x{100}\r");
  int count = 0;
  while (std::getline(in, line)) {
    EXPECT_THAT(line, entry);
    ++count;
  }
  // 8 threads with 200 lines each: 1600 entries, none lost.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(DebugUtTest, SharedWriterStartsAtHostExecutableAndTakesEachLogPath) {
  UseLogDir();
  tarv::win::SetHostExePathForTest("/opt/station/host.bin");
  TDebugUtLog log;
  // The object took the path in its constructor, so changing it here does not affect the checks
  // that follow.
  tarv::win::SetHostExePathForTest("");
  EXPECT_EQ(log.LogFileDir(), "/opt/station/");
  EXPECT_EQ(log.LogFileNameOnly(), "host.bin");
  EXPECT_EQ(log.MaxFileCount(), 21);
  EXPECT_EQ(log.DefPath(), logDir);

  struct Case {
    std::string path, dir, name, dated;
  } cases[] = {
      {"/a/b/c.log", "/a/b/", "c.log", "/a/b/c2025-03-01.log"},
      {"c.log", "", "c.log", "c2025-03-01.log"},
      {"x\\y\\Data.LOG", "x/y/", "Data.LOG", "x/y/Data2025-03-01.LOG"},
      {"/a/noext", "/a/", "noext", "/a/noext2025-03-01"},
  };
  for (const auto& c : cases) {
    // Each call replaces both folder and name, so "c.log" ends up with no folder instead of
    // keeping the previous one. A name without an extension gets the date alone here, while
    // WriteLog adds ".log" for it.
    log.SetLogFileName(c.path);
    EXPECT_EQ(log.LogFileDir(), c.dir) << c.path;
    EXPECT_EQ(log.LogFileNameOnly(), c.name) << c.path;
    EXPECT_EQ(log.DatedFileName(clock.Now()), c.dated) << c.path;
  }
}

// ---------------------------------------------------- undated logs and modes

TEST_F(DebugUtTest, UndatedLogAppendsStampAndConvertedMessage) {
  UseLogDir();
  struct Case {
    int mode;
    std::string msg;
    std::string written;  // bytes after the stamp
  } cases[] = {
      {0, "plain ł", "plain \xB3"},
      {0, "two\nlines", "two\r\nlines"},
      {1, "a\tb\r", "a<09>b<0D>"},
      {1, " ~\x7F", " ~\x7F"},  // 32..127 stay
      {1, "ą", "<05>"},          // low 8 bits of U+0105
      {1, "\xF0\x9F\x98\x80", "<3D><00>"},  // one UTF-16 unit at a time
      {2, "AB", "4142"},
      {2, "ą\n", "050A"},
      {7, "as is", "as is"},
  };
  std::string expected;
  for (const auto& c : cases) {
    // Mode 0 converts the text to Windows-1250 and line feeds to CR LF, mode 1 writes characters
    // outside 32 to 127 as <hex>, mode 2 writes hex throughout, and 7 stands for an unknown mode.
    // The hex modes take the low byte of each UTF-16 unit: U+1F600 is D83D DE00 and gives
    // <3D><00>.
    WriteLogMode("tarvReg.log", c.msg, c.mode, 0);
    expected += "2025-03-01,09:05:03:042" + c.written + "\r\n";
  }
  // The message follows the stamp with no blank between them. All cases share one file, so the
  // comparison also proves that each call appends in order.
  EXPECT_EQ(Log("tarvReg.log"), expected);
}

TEST_F(DebugUtTest, AppendLogLineUsesShortStampAndIgnoresTheSwitch) {
  SetLogKey(logDir, false);
  AppendLogLine("brak numeru ś", "tarv_err.log");
  // 61 seconds move the clock from 09:05:03 to 09:06:04; the short stamp has no seconds, so only
  // the minute changes.
  clock.AdvanceMs(61000);
  AppendLogLine("again", "tarv_err.log");
  // Both lines are there although the key switches logging off, so this function suits messages
  // that must not be suppressed.
  EXPECT_EQ(Log("tarv_err.log"), "2025-03-01  09:05 - brak numeru \x9C\r\n2025-03-01  09:06 - again\r\n");
}

TEST_F(DebugUtTest, SwitchedOffWritesNoDatedOrUndatedLine) {
  SetLogKey(logDir, false);
  WriteLog("KeltoGen_.log", "first", 21);
  WriteLogMode("tarvReg.log", "undated", 1, 0);
  EXPECT_FALSE(IsLogEnabled());
  EXPECT_FALSE(Exists("KeltoGen_2025-03-01.log"));
  EXPECT_FALSE(Exists("tarvReg.log"));
}

TEST_F(DebugUtTest, UnwritableFolderLosesLinesWithoutThrowing) {
  // Below a regular file every open fails, even for root.
  WriteFileBytes(tmp / "file", "x");
  SetLogKey((tmp / "file" / "sub").string(), true);
  EXPECT_NO_THROW(WriteLog("KeltoGen_.log", "a", 21));
  EXPECT_NO_THROW(WriteLog("tarvReg.log", "b", 0));
  EXPECT_NO_THROW(AppendLogLine("c", "tarv_err.log"));
  // The file standing in the way keeps its content: nothing was written to it in place of the
  // folder.
  EXPECT_EQ(ReadFileBytes(tmp / "file"), "x");
}

TEST_F(DebugUtTest, EmptyNameWritesNothing) {
  UseLogDir();
  // Trailing blanks are trimmed from names, so a name of blanks counts as empty.
  WriteLog("  ", "a", 21);
  WriteLog("", "b", 0);
  AppendLogLine("c", "");
  ASSERT_TRUE(fs::is_directory(logDir));
  EXPECT_TRUE(fs::is_empty(logDir));
}

// The data layer writes its own lines (a server's notices) through the log
// unit while it is loaded, and to standard error, never a file, once it is not.
TEST_F(DebugUtTest, TheDataLayersLinesGoToItsDatedLogWhileTheUnitIsLoaded) {
  UseLogDir();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::string line = "centrala@postgresql:/srv/tarv: NOTICE:  identifier cut";
  tarv::ora::LayerLog(line);
  // Both streams were captured before the call, so this shows the line is not echoed to the
  // console in addition to the log.
  EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Log("tarvOra_2025-03-01.log"), "01-03-2025\r\n" + kDashes50 + "\r\n" + " 9: 5: 3. 42 " + line + "\r\n");

  // Unloading has to detach the data layer from this unit; its lines then fall back to standard
  // error.
  DebugUtFinalization();
  testing::internal::CaptureStderr();
  tarv::ora::LayerLog("after unload");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after unload\n");
  // Loads the unit again so that the test ends in the state it started from. The check below shows
  // that the line sent in between was not kept and written later.
  DebugUtInitialization();
  EXPECT_EQ(Occurrences(Log("tarvOra_2025-03-01.log"), "after unload"), 0);
}

// ------------------------------------------------------------------- settings

TEST_F(DebugUtTest, SettingsFromTheLogKey) {
  struct Case {
    const char* what;
    std::optional<std::string> dir;
    std::optional<bool> enabled;
    bool stringSwitch;  // ZapisLogow written as text: the wrong type
    std::string wantDir;
    bool wantEnabled;
  } cases[] = {
      {"both values", logDir, false, false, logDir, false},
      {"trailing slash added", logDir.substr(0, logDir.size() - 1), true, false, logDir, true},
      {"backslashes read as slashes", (tmp / "w").string() + "\\log", true, false, (tmp / "w").string() + "/log/",
       true},
      {"empty folder", std::string(), true, false, "", true},
      {"no Log value", std::nullopt, false, false, defaultDir, false},
      {"no switch", logDir, std::nullopt, false, logDir, true},
      {"switch of the wrong type", logDir, std::nullopt, true, logDir, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TRegistry reg(TRegistry::Access::Write);
      // Each case starts without a key, so a value left by the previous one cannot pass for a
      // default.
      reg.DeleteKey(kLogRegistryKey);
    }
    SetLogKey(c.dir, c.enabled);
    if (c.stringSwitch) {
      TRegistry reg(TRegistry::Access::Write);
      ASSERT_TRUE(reg.OpenKey(kLogRegistryKey, false));
      // Text under the name of a boolean counts as a missing switch. Logging is therefore on,
      // although the text itself is "0".
      reg.WriteString("ZapisLogow", "0");
    }
    // Without this the settings cached by the previous case would be returned and the new key
    // never read.
    ResetLogSettingsForTest();
    EXPECT_EQ(GetLogDirectory(), c.wantDir);
    EXPECT_EQ(IsLogEnabled(), c.wantEnabled);
    if (!c.wantDir.empty()) {
      EXPECT_TRUE(fs::is_directory(c.wantDir));
    }
  }
}

TEST_F(DebugUtTest, MissingKeyIsCreatedWithDefaultsWhenRegistryIsWritable) {
  // This first read has a side effect: it finds no key, creates the folder and writes the defaults
  // back, which the registry checks below confirm.
  EXPECT_EQ(GetLogDirectory(), defaultDir);
  EXPECT_TRUE(IsLogEnabled());
  EXPECT_TRUE(fs::is_directory(defaultDir));
  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kLogRegistryKey));
  EXPECT_EQ(reg.ReadString("Log"), defaultDir);
  EXPECT_TRUE(reg.ReadBool("ZapisLogow"));
}

TEST_F(DebugUtTest, MissingKeyWithReadOnlyRegistryKeepsDefaultsAndCreatesNothing) {
  WriteFileBytes(tmp / "file", "x");
  // The registry file is placed below a regular file, so it can be neither opened nor created. The
  // defaults must then come from memory alone.
  tarv::test::ScopedEnv unwritable("TARV_REGISTRY", (tmp / "file" / "sub" / "registry.reg").string());
  EXPECT_EQ(GetLogDirectory(), defaultDir);
  EXPECT_TRUE(IsLogEnabled());
  EXPECT_FALSE(fs::exists(tmp / "file" / "sub"));
}

TEST_F(DebugUtTest, SettingsAreReadOncePerProcess) {
  UseLogDir();
  WriteLog("a.log", "one", 0);
  // Changes folder and switch at once, so the second line proves that neither is read again: it is
  // written, and to the old folder.
  SetLogKey((tmp / "elsewhere").string(), false);
  WriteLog("a.log", "two", 0);
  EXPECT_EQ(GetLogDirectory(), logDir);
  EXPECT_EQ(Log("a.log"), "2025-03-01,09:05:03:042one\r\n2025-03-01,09:05:03:042two\r\n");
}

TEST_F(DebugUtTest, MakeLogFilePathPutsNamesUnderTheLogFolder) {
  UseLogDir();
  struct Case {
    std::string name, path;
  } cases[] = {
      {"x.log", logDir + "x.log"},
      {"x.log \t ", logDir + "x.log"},
      {"d:\\other\\x.log", logDir + "x.log"},
      {"C:x.log", logDir + "x.log"},
      {"sub\\x.log", logDir + "sub/x.log"},
      {"", ""},
      {"   ", ""},
  };
  // A path with a drive letter loses its folders and keeps the name, so it cannot lead out of the
  // log folder. A relative subfolder is kept, with its backslash turned into a slash.
  for (const auto& c : cases) EXPECT_EQ(MakeLogFilePath(c.name), c.path) << c.name;
}

// ------------------------------------------------------------- text helpers

TEST(DebugUtText, PadNumRightAlignsWithBlanksAndNeverCuts) {
  EXPECT_EQ(PadNum(9, 2), " 9");
  EXPECT_EQ(PadNum(42, 3), " 42");
  // The width is a minimum: a number that is too long is written in full.
  EXPECT_EQ(PadNum(12345, 2), "12345");
  EXPECT_EQ(PadNum(-5, 3), " -5");
  EXPECT_EQ(PadNum(0, 0), "0");
  EXPECT_EQ(PadNum(static_cast<uint16_t>(65535), 7), "  65535");
  // An eight-bit argument must be printed as a number, although streams treat that type as a
  // character.
  EXPECT_EQ(PadNum(static_cast<uint8_t>(255), 4), " 255");
}

TEST(DebugUtText, TrimRightCharRemovesEveryTrailingOccurrenceOnly) {
  std::string body(297, 'a');
  // The blank inside the text must survive; only the run at the end is removed.
  body[10] = ' ';
  EXPECT_EQ(TrimRightSpaces(body + "   "), body);
  EXPECT_EQ(TrimRightChar("x..y...", '.'), "x..y");
  // Text made up of the character alone shrinks to nothing, so the search has to stop at the start
  // of the string.
  EXPECT_EQ(TrimRightChar("aaa", 'a'), "");
  EXPECT_EQ(TrimRightChar("", 'a'), "");
  EXPECT_EQ(TrimRightChar(" a", ' '), " a");
}

}  // namespace
