/*
 * Runs the profile list that keeps one file for each profile, in a Profile folder beside the
 * program. Building a TProfileList is a whole start: with no profiles in the folder it converts
 * those of the older registry store or writes three defaults, and with some there it mends damaged
 * or password-less defaults. The tests set up folder, registry and settings, start once or several
 * times in a row, and judge by the files' bytes, the records and connect strings read back, and
 * the log. The process-wide list has to be freed between starts.
 */
#include "common/ProfilSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <set>

#include "common/InstallSettings.h"
#include "platform/win/ExePath.h"
#include "platform/win/FileWrite.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::ScopedEnv;
using tarv::test::WriteFileBytes;

namespace {

// Four different passwords, so that a result shows the setting behind it: dflt-pw for Default and
// Install, cent-pw for Centrala, preset-pw for a connect string whose profile file is missing.
const char* kConfig =
    "DefaultProfilePassword=dflt-pw\n"
    "CentralaProfilePassword=cent-pw\n"
    "PresetPassword=preset-pw\n"
    "LegacyPresetPassword=legacy-pw\n";

class ProfileListTest : public tarv::test::LogFolderTest {
 protected:
  void SetUp() override {
    WriteFileBytes(tmp / "tarv.conf", kConfig);
    ResetInstallSettingsForTest();
    LogFolderTest::SetUp();
    // A failed ASSERT inside a helper only leaves the helper; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(UseLogDir());
    fs::create_directory(tmp / "bin");
    // The list takes its folders from the program's path, so this has to be set before a list is
    // built.
    tarv::win::SetHostExePathForTest((tmp / "bin" / "host.exe").string());
    FreeProfileList();
  }
  void TearDown() override {
    // The list goes first, while its folder and log are still there, and the process-wide
    // overrides after it.
    FreeProfileList();
    LogFolderTest::TearDown();
    tarv::win::SetHostExePathForTest("");
    SetHostCommandLineForTest(std::nullopt);
    ResetInstallSettingsForTest();
  }

  // The name carries the day of the fake clock.
  static constexpr const char* kProfileLog = "tarvProfil_2025-03-01.log";
  std::string ProfileLog() const { return LogUtf8(kProfileLog); }
  void RemoveProfileLog() const { fs::remove(fs::path(logDir) / kProfileLog); }
  // How many times the log holds text.
  int LogCount(const std::string& text) const { return Occurrences(ProfileLog(), text); }

  std::set<std::string> ProfileFiles() const {
    std::set<std::string> names;
    // Hidden files are listed too, so a mark left in the folder shows up in the comparison.
    for (const auto& e : fs::directory_iterator(profileDir)) names.insert(e.path().filename().string());
    return names;
  }
  // The CR LF lines of a file, without the empty text after the last CR LF.
  static std::vector<std::string> FileLines(const fs::path& file) {
    std::string text = ReadFileBytes(file);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each round takes the text up to the next CR LF and goes on two bytes later. With a proper
    // end, start stops at the size; text after the last CR LF leaves it short.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    // Not an ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(start, text.size()) << "the file ends with CR LF";
    return lines;
  }
  static void WriteLines(const fs::path& file, const std::vector<std::string>& lines, const char* eol = "\r\n") {
    std::string text;
    for (const auto& l : lines) text += l + eol;
    WriteFileBytes(file, text);
  }

  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  fs::path profileDir = tmp / "bin" / "Profile";
};

TRecTarvProfile Rec(std::string station, std::string user, std::string pass, std::string db, std::string server,
                    std::string port, bool net) {
  // The values go in by position, so the argument order has to follow the fields of the record.
  return TRecTarvProfile{station, user, pass, db, server, port, net};
}

// ------------------------------------------------------------- first start

TEST_F(ProfileListTest, FirstStartCreatesTheFolderAndTheThreeDefaults) {
  ASSERT_TRUE(CreateProfileList());
  TProfileList* list = ProfileList();
  ASSERT_NE(list, nullptr);
  // A second call succeeds without building anything new.
  EXPECT_TRUE(CreateProfileList());
  EXPECT_EQ(ProfileList(), list) << "one list per process";

  EXPECT_EQ(list->Aplikacja, "host.exe");
  EXPECT_EQ(list->DomyslnyKatalogAplikacji, (tmp / "bin").string() + "/");
  EXPECT_EQ(list->DomyslnyKatalogProfili, profileDir.string() + "/");
  EXPECT_EQ(fs::status(profileDir).permissions(), fs::perms::owner_all);
  EXPECT_EQ(ProfileFiles(), (std::set<std::string>{"Centrala.TarvProfil", "Default.TarvProfil", "Install.TarvProfil"}));
  for (const auto& name : ProfileFiles()) {
    // Scrambling can be undone, so only the owner may read the files.
    EXPECT_EQ(fs::status(profileDir / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
  EXPECT_EQ(list->ProfList, (std::vector<std::string>{"Centrala", "Default", "Install"}));

  struct Case {
    std::string profile, user, pass;
  } cases[] = {{"Default", "tarv", "dflt-pw"}, {"Install", "system", "dflt-pw"}, {"Centrala", "centrala", "cent-pw"}};
  for (const auto& c : cases) {
    TRecTarvProfile r;
    EXPECT_TRUE(list->ReadProfileNET2(c.profile, r)) << c.profile;
    EXPECT_EQ(r.StationName, "SERV");
    EXPECT_EQ(r.DBUserName, c.user);
    EXPECT_EQ(r.DBPassword, c.pass);
    EXPECT_EQ(r.DBname, "xe");
    EXPECT_EQ(r.DBSerwer, "");
    EXPECT_EQ(r.DBPort, "1521");
    EXPECT_FALSE(r.DBNetON);
  }

  std::string dir = (tmp / "bin").string();
  struct Line {
    std::string text;
    int count;
  } lines[] = {
      {"host.exe  :  Start\r\n", 1},
      {"host.exe  :  Aplikacja :" + dir + "/\r\n", 1},
      {"host.exe  :  Profile   :" + dir + "/Profile/\r\n", 1},
      {"host.exe  :  Start: 0\r\n", 2},  // before and after looking at the older store
      {"host.exe  :  Brak profili - Tworze domyślne\r\n", 1},
      {"host.exe  :  Start: 3\r\n", 1},
  };
  for (const auto& l : lines) EXPECT_EQ(LogCount(l.text), l.count) << l.text;
  EXPECT_EQ(LogCount("Profil : Default - Zapisano  tarv xe " + dir + "/Profile/Default.TarvProfil"), 1);
  EXPECT_EQ(LogCount("Wykonano konwersje"), 0);
  EXPECT_EQ(LogCount("dflt-pw"), 0) << "no password in the log";

  FreeProfileList();
  EXPECT_EQ(ProfileList(), nullptr);
}

// A first start ended after k of the three defaults (the order it writes
// them in), its mark still in the folder: the next start writes them all.
TEST_F(ProfileListTest, AFirstStartEndedWhileWritingTheDefaultsIsCompletedByTheNext) {
  const char* const order[] = {"Default", "Install", "Centrala"};
  std::map<std::string, std::string> written;
  {
    TProfileList first;
    // Keeps the finished files' bytes, to rebuild the state after the first k writes below.
    for (const char* name : order) written[name] = ReadFileBytes(profileDir / (std::string(name) + ".TarvProfil"));
  }
  const std::set<std::string> all = {"Centrala.TarvProfil", "Default.TarvProfil", "Install.TarvProfil"};
  EXPECT_EQ(ProfileFiles(), all) << "no mark stays after a complete start";
  // k = 3 is the start that ended with all files written but the mark not yet removed.
  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    fs::remove_all(profileDir);
    fs::create_directory(profileDir);
    // The mark is empty; its being there is what counts.
    WriteFileBytes(profileDir / ".TarvProfilDomyslne", "");
    for (int i = 0; i < k; ++i) WriteFileBytes(profileDir / (std::string(order[i]) + ".TarvProfil"), written[order[i]]);
    TProfileList next;
    EXPECT_EQ(next.ProfList, (std::vector<std::string>{"Centrala", "Default", "Install"}));
    EXPECT_EQ(ProfileFiles(), all);
    TRecTarvProfile r;
    EXPECT_TRUE(next.ReadProfileNET2("Centrala", r));
    EXPECT_EQ(r.DBPassword, "cent-pw");
  }
  // Without the mark a folder holding some profile is left as it is.
  fs::remove(profileDir / "Install.TarvProfil");
  TProfileList later;
  EXPECT_EQ(later.ProfList, (std::vector<std::string>{"Centrala", "Default"}));
}

// Every write of a first start (marks, profiles, the folder's syncs, log
// lines) failing in turn: the start either writes all three or says so and
// leaves the mark, and the next start completes the set.
TEST_F(ProfileListTest, AFirstStartMeetingAFullDiskIsCompletedByTheNext) {
  const std::set<std::string> all = {"Centrala.TarvProfil", "Default.TarvProfil", "Install.TarvProfil"};
  // With no write number given nothing fails, but the writes are counted; the count then bounds
  // the loop.
  tarv::win::ArmFileWriteFault({}, ENOSPC);
  { TProfileList counted; }
  const int writes = tarv::win::FileWriteCount();
  ASSERT_GT(writes, 9) << "the mark and three profiles, each written and synced";
  int incomplete = 0;
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("failed write " + std::to_string(k));
    // Each round begins without folder and log, so that the list goes through a first start again.
    fs::remove_all(profileDir);
    RemoveProfileLog();
    // Numbers start at 1: round k makes the k-th write fail and lets the others through.
    tarv::win::ArmFileWriteFault({k}, ENOSPC);
    bool failed = false;
    {
      TProfileList first;
      // Taken inside the block because the list is gone after it.
      failed = first.DefaultsIncomplete();
    }
    // The fault has to be off before the next start, which must be able to write.
    tarv::win::DisarmFileWriteFault();
    if (failed) {
      ++incomplete;
      // The next start must know: by the mark, or by finding no profile at all.
      EXPECT_TRUE(fs::exists(profileDir / ".TarvProfilDomyslne") || ProfileFiles().empty());
      EXPECT_EQ(LogCount("No space left on device"), 1) << ProfileLog();
    } else {
      // The write that failed was one the profiles do not depend on, a log line for instance.
      EXPECT_EQ(ProfileFiles(), all);
    }
    TProfileList next;
    EXPECT_FALSE(next.DefaultsIncomplete());
    EXPECT_EQ(ProfileFiles(), all);
    EXPECT_EQ(next.GetConnectionStr("Default", issNo), "tarv/dflt-pw@xe");
    EXPECT_EQ(next.GetConnectionStr("Install", issNo), "system/dflt-pw@xe");
    EXPECT_EQ(next.GetConnectionStr("Centrala", issNo), "centrala/cent-pw@xe");
  }
  EXPECT_GE(incomplete, 9) << "every write of the mark and the profiles reports its failure";
}

// A default profile whose file is damaged is written again; others stay.
TEST_F(ProfileListTest, ADamagedDefaultProfileIsWrittenAgain) {
  {
    TProfileList first;
    ASSERT_TRUE(first.WriteProfileNET2("Kasa", Rec("K1", "kasa", "pw", "xe", "", "1521", false)));
  }
  fs::remove(profileDir / "Install.TarvProfil");
  const std::vector<std::string> centrala = FileLines(profileDir / "Centrala.TarvProfil");
  WriteLines(profileDir / "Centrala.TarvProfil", std::vector<std::string>(centrala.begin(), centrala.begin() + 4));
  std::vector<std::string> damaged = FileLines(profileDir / "Default.TarvProfil");
  // Swaps one digit behind the four of the checksum for another that differs for certain, so the
  // line no longer fits its checksum.
  damaged[5][10] = damaged[5][10] == 'A' ? 'B' : 'A';
  WriteLines(profileDir / "Default.TarvProfil", damaged);
  std::vector<std::string> kasa = FileLines(profileDir / "Kasa.TarvProfil");
  kasa[5][10] = kasa[5][10] == 'A' ? 'B' : 'A';
  WriteLines(profileDir / "Kasa.TarvProfil", kasa);
  // Otherwise the lines of the first start would be counted too.
  RemoveProfileLog();

  TProfileList list;
  EXPECT_EQ(list.GetConnectionStr("Default", issNo), "tarv/dflt-pw@xe");
  EXPECT_EQ(list.GetConnectionStr("Centrala", issNo), "centrala/cent-pw@xe");
  EXPECT_EQ(LogCount("Profil : Default - uszkodzona linia 5 (hasło), zapisuję profil domyślny"), 1);
  EXPECT_EQ(LogCount("Profil : Centrala - List index out of bounds (4), zapisuję profil domyślny"), 1);
  EXPECT_FALSE(fs::exists(profileDir / "Install.TarvProfil")) << "a missing one is not brought back";
  EXPECT_EQ(FileLines(profileDir / "Kasa.TarvProfil"), kasa) << "not a default profile";
}

TEST_F(ProfileListTest, MissingSettingsAreReportedOnceAndWriteNoProfile) {
  const fs::path conf = tmp / "tarv.conf";
  fs::remove(conf);
  ResetInstallSettingsForTest();
  // The problem is reported on stderr as well as in the log, and has to appear once in each,
  // although several calls below need the settings.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(CreateProfileList());
  TProfileList& list = *ProfileList();
  TRecTarvProfile r;
  EXPECT_FALSE(list.ReadProfileNET2("Default", r));
  EXPECT_EQ(list.GetConnectionStr("Default", issNo), "tarv/@xe") << "the preset record, no password";
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string problem = "Installation settings file " + conf.string() + " is missing";
  EXPECT_EQ(Occurrences(err, problem), 1) << err;
  EXPECT_EQ(LogCount("host.exe  :  " + problem + "\r\n"), 1);
  EXPECT_TRUE(ProfileFiles().empty()) << "no profile without the password the settings give";
  EXPECT_EQ(LogCount("Profil : Default - nie zapisano, brak hasła w ustawieniach instalacji " + conf.string()), 1);
  EXPECT_EQ(LogCount("Profil : Centrala - nie zapisano"), 1);
  // One line from ReadProfileNET2 and one from GetConnectionStr, which reads the file again.
  EXPECT_EQ(LogCount("Default - Błąd odczytu lub brak pliku: " + (profileDir / "Default.TarvProfil").string() +
                     " (brak pliku)"),
            2);

  // Once the settings are there, the next process writes the defaults.
  FreeProfileList();
  WriteFileBytes(conf, kConfig);
  // Settings are read once and kept, so they have to be reset for the new file to count.
  ResetInstallSettingsForTest();
  ASSERT_TRUE(CreateProfileList());
  EXPECT_EQ(ProfileList()->GetConnectionStr("Default", issNo), "tarv/dflt-pw@xe");
  EXPECT_EQ(ProfileList()->GetConnectionStr("Centrala", issNo), "centrala/cent-pw@xe");
}

TEST_F(ProfileListTest, UnreadableSettingsNameTheReason) {
  const fs::path conf = tmp / "tarv.conf";
  fs::remove(conf);
  // A folder of that name can be found but not read as a file.
  fs::create_directory(conf);
  ResetInstallSettingsForTest();
  testing::internal::CaptureStderr();
  TProfileList list;
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string problem = "Installation settings file " + conf.string() + " cannot be read: Is a directory";
  EXPECT_EQ(Occurrences(err, problem), 1) << err;
  EXPECT_EQ(LogCount(problem), 1);
}

// An earlier start without settings wrote the defaults with empty passwords.
TEST_F(ProfileListTest, DefaultsWrittenWithoutAPasswordTakeItFromTheSettings) {
  {
    // This start has written the defaults. They are now replaced, two of them by records without a
    // password, and Centrala gets its own station and database to show that those are kept.
    TProfileList writer;
    ASSERT_TRUE(writer.WriteProfileNET2("Default", Rec("SERV", "tarv", "", "xe", "", "1521", false)));
    ASSERT_TRUE(writer.WriteProfileNET2("Centrala", Rec("HQ", "centrala", "", "hq", "", "1521", false)));
    ASSERT_TRUE(writer.WriteProfileNET2("Install", Rec("SERV", "system", "own-pw", "xe", "", "1521", false)));
    ASSERT_TRUE(writer.WriteProfileNET2("Kasa", Rec("K1", "kasa", "", "xe", "", "1521", false)));
  }
  const std::string kasaBefore = ReadFileBytes(profileDir / "Kasa.TarvProfil");
  const std::string installBefore = ReadFileBytes(profileDir / "Install.TarvProfil");
  RemoveProfileLog();

  TProfileList list;
  EXPECT_EQ(list.GetConnectionStr("Default", issNo), "tarv/dflt-pw@xe");
  EXPECT_EQ(list.GetConnectionStr("Centrala", issNo), "centrala/cent-pw@hq") << "only the password is filled in";
  EXPECT_EQ(list.GetWorkstationName("Centrala"), "HQ");
  EXPECT_EQ(ReadFileBytes(profileDir / "Install.TarvProfil"), installBefore) << "a password of its own stays";
  EXPECT_EQ(ReadFileBytes(profileDir / "Kasa.TarvProfil"), kasaBefore) << "not a default profile";
  EXPECT_EQ(LogCount("Profil : Default - hasło uzupełnione z ustawień instalacji"), 1);
  EXPECT_EQ(LogCount("Profil : Centrala - hasło uzupełnione z ustawień instalacji"), 1);
  EXPECT_EQ(LogCount("Profil : Install - hasło uzupełnione"), 0);
  EXPECT_EQ(LogCount("dflt-pw"), 0) << "no password in the log";

  RemoveProfileLog();
  // The next start finds the passwords in place and fills nothing in.
  TProfileList again;
  EXPECT_EQ(LogCount("hasło uzupełnione"), 0) << "filled once";
}

TEST_F(ProfileListTest, FolderThatCannotBeCreatedLeavesAnEmptyListAndPresetConnects) {
  // A plain file of that name keeps the folder from being created, so the writes of the defaults
  // are tried and fail.
  WriteFileBytes(tmp / "bin" / "Profile", "a file in the way");
  TProfileList list;
  EXPECT_TRUE(list.ProfList.empty());
  EXPECT_NE(list.ErrorMsg().find("Cannot create file"), std::string::npos) << list.ErrorMsg();
  EXPECT_EQ(LogCount("host.exe  :  Zakładanie katalogu Profile "), 1);
  EXPECT_EQ(LogCount("Brak profili - Tworze domyślne"), 1);
  EXPECT_EQ(LogCount("Błąd zapisu profilu: Default\r\n"), 1);
  EXPECT_EQ(LogCount("Błąd zapisu profilu: Centrala\r\n"), 1);
  // The settings are complete in this test, so the preset password stands here, and the call
  // clears the error of the start.
  EXPECT_EQ(list.GetConnectionStr("Default", issNo), "tarv/preset-pw@xe");
  EXPECT_EQ(list.ErrorMsg(), "");
  EXPECT_EQ(list.GetWorkstationName("Default"), "");
  EXPECT_EQ(ReadFileBytes(tmp / "bin" / "Profile"), "a file in the way");
}

// --------------------------------------------------------------- the file

// Scrambled lines worked out by hand for the clock's 2025-03-01 09:05:03.042
// (see the scrambler's known vectors).
TEST_F(ProfileListTest, ProfileFileIsByteExact) {
  TProfileList list;
  ASSERT_TRUE(list.WriteProfileNET2("Łódź 1", Rec("SERV", "tarv", "Łódź", "xe", "", "1521", false)));
  EXPECT_EQ(list.LastFileName, (profileDir / "Łódź1.TarvProfil").string());
  std::vector<std::string> lines = FileLines(profileDir / "Łódź1.TarvProfil");
  ASSERT_EQ(lines.size(), 12u);
  const std::vector<std::string> expected = {
      "\xA3\xF3" "d\x9F" "1",  // the filtered name in code page 1250
      "tarv",
      "xe",
      "1EF991A9819981A191818981A9819981C99A2A92B2",
      "797891A9819981A191818981A9819981C9A30B93B3",
      "038891A9819981A191818981A9819981C91D9F23FC",
      "D4E991A9819981A191818981A9819981C9C32B",
      "487A91A9819981A191818981A9819981C9",
      "7BF991A9819981A191818981A9819981C989A99189",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  EXPECT_EQ(lines[10], " ");
  EXPECT_EQ(lines[11], " ");
  // Line 9: the flag, then a random number from 100 to 10098.
  std::string flag = DeSzyfr(lines[9]);
  // One digit for the flag and at least three for the number.
  ASSERT_GE(flag.size(), 4u) << flag;
  EXPECT_EQ(flag[0], '0') << flag;
  std::string number = flag.substr(1);
  // Checked first because std::stoi throws on text that is no number.
  ASSERT_TRUE(std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) << flag;
  EXPECT_GE(std::stoi(number), 100);
  EXPECT_LE(std::stoi(number), 10098);
  EXPECT_EQ(DeSzyfrDate(lines[9]), "25.03.01  09:05");

  TRecTarvProfile r;
  EXPECT_TRUE(list.ReadProfileNET2("Łódź1", r));
  EXPECT_EQ(r.DBPassword, "Łódź");
}

TEST_F(ProfileListTest, WritingTwiceGivesOtherLinesThatReadTheSame) {
  TProfileList list;
  const TRecTarvProfile written = Rec("KASA", "u1", "pw1", "db1", "srv", "1522", true);
  ASSERT_TRUE(list.WriteProfileNET2("Kasa", written));
  std::vector<std::string> first = FileLines(profileDir / "Kasa.TarvProfil");
  // One millisecond is enough: the stamp in front of each value holds it, so the scrambled lines,
  // 3 to 9, come out different while the plain ones stay equal.
  clock.AdvanceMs(1);
  ASSERT_TRUE(list.WriteProfileNET2("Kasa", written));
  std::vector<std::string> second = FileLines(profileDir / "Kasa.TarvProfil");
  for (size_t i = 3; i <= 9; ++i) EXPECT_NE(first[i], second[i]) << "line " << i;
  TRecTarvProfile r;
  EXPECT_TRUE(list.ReadProfileNET2("Kasa", r));
  EXPECT_EQ(std::tie(r.StationName, r.DBUserName, r.DBPassword, r.DBname, r.DBSerwer, r.DBPort, r.DBNetON),
            std::tie(written.StationName, written.DBUserName, written.DBPassword, written.DBname, written.DBSerwer,
                     written.DBPort, written.DBNetON));
  EXPECT_EQ(LogCount("Profil : Kasa - u1 srv db1   " + (profileDir / "Kasa.TarvProfil").string() + "\r\n"), 1);
}

TEST_F(ProfileListTest, LineBreakInAPlainValueDoesNotShiftTheLines) {
  TProfileList list;
  // CR and LF each turn into one blank in the plain lines, so the CR LF pair leaves two. The hex
  // of the scrambled lines cannot hold a line break.
  ASSERT_TRUE(list.WriteProfileNET2("Kasa", Rec("K", "u\r\n1", "pw", "d\nb", "", "1521", false)));
  std::vector<std::string> lines = FileLines(profileDir / "Kasa.TarvProfil");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1], "u  1");
  EXPECT_EQ(lines[2], "d b");
  TRecTarvProfile r;
  EXPECT_TRUE(list.ReadProfileNET2("Kasa", r));
  EXPECT_EQ(r.DBname, "d\nb");  // the scrambled copy keeps it
}

// --------------------------------------------------------------- names

TEST(ProfileNameTest, FilterKeepsDigitsAsciiAndPolishLettersButŚ) {
  // Filtering can join different names or leave nothing: ś is dropped although the other Polish
  // letters stay, so "gęślą" becomes "gęlą" and "Śś" is empty.
  struct Case {
    std::string name, filtered;
  } cases[] = {
      {"My Profile", "MyProfile"},
      {"a_b-c.d:e/f\\g", "abcdefg"},
      {"Kasa 12", "Kasa12"},
      {"ŹźŁĄŻłążĆĘŃÓćęńó", "ŹźŁĄŻłążĆĘŃÓćęńó"},
      {"Śś", ""},
      {"Zażółć gęślą jaźń", "Zażółćgęląjaźń"},
      {"€x中ü", "x"},  // outside the letters kept, or outside the code page
  };
  for (const auto& c : cases) EXPECT_EQ(FilterProfileName(c.name), c.filtered) << c.name;

  EXPECT_EQ(NormalizeProfileName("  Kasa \t"), "Kasa");
  // A name of blanks only stands for the Default profile.
  EXPECT_EQ(NormalizeProfileName("   "), "Default");
  EXPECT_TRUE(SameProfileName("kasa", "KASA"));
  EXPECT_TRUE(SameProfileName("łódź", "ŁÓDŹ"));
  EXPECT_FALSE(SameProfileName("Kasa1", "Kasa"));
}

TEST_F(ProfileListTest, NamesAreTrimmedAndFilteredToFindTheFile) {
  TProfileList list;  // writes the defaults
  // All three mean Default: blanks are cut off, an empty name stands for it and case does not
  // matter.
  for (const std::string name : {"  Default  ", "", "default"}) {
    TRecTarvProfile r;
    EXPECT_TRUE(list.ReadProfileNET2(name, r)) << "'" << name << "'";
    EXPECT_EQ(list.LastFileName, (profileDir / "Default.TarvProfil").string());
  }

  ASSERT_TRUE(list.WriteProfileNET2("My Profile", Rec("ST1", "u1", "pw1", "db1", "", "1521", false)));
  EXPECT_TRUE(fs::exists(profileDir / "MyProfile.TarvProfil"));
  // The unfiltered name finds the file, but line 0 holds the filtered name.
  TRecTarvProfile r;
  EXPECT_FALSE(list.ReadProfileNET2("My Profile", r));
  EXPECT_EQ(r.StationName, "ST1");
  EXPECT_EQ(list.GetWorkstationName("My Profile"), "");
  EXPECT_EQ(list.GetConnectionStr("My Profile", issNo), "u1/pw1@db1");
  EXPECT_EQ(list.GetWorkstationName("MyProfile"), "ST1");
  // Names that differ only in removed characters share one file.
  ASSERT_TRUE(list.WriteProfileNET2("My-Profile", Rec("ST2", "u1", "pw1", "db1", "", "1521", false)));
  EXPECT_EQ(list.GetWorkstationName("MyProfile"), "ST2");
  // The three defaults and the one shared file.
  EXPECT_EQ(ProfileFiles().size(), 4u);
}

TEST_F(ProfileListTest, FilesAreFoundWhateverTheLetterCase) {
  {
    TProfileList first;
  }
  // Both name and extension change case, and the second start has to find the files all the same
  // instead of writing new defaults.
  fs::rename(profileDir / "Default.TarvProfil", profileDir / "DEFAULT.TARVPROFIL");
  fs::rename(profileDir / "Install.TarvProfil", profileDir / "install.tarvprofil");
  TProfileList list;
  // The listed names keep the case of the file names.
  EXPECT_EQ(list.ProfList, (std::vector<std::string>{"Centrala", "DEFAULT", "install"}));
  EXPECT_EQ(LogCount("Tworze domyślne"), 1) << "only the first list wrote defaults";
  EXPECT_TRUE(list.ProfileExist("Install"));
  EXPECT_EQ(list.GetWorkstationName("Default"), "SERV");
  EXPECT_EQ(list.LastFileName, (profileDir / "DEFAULT.TARVPROFIL").string());
  EXPECT_EQ(list.GetConnectionStr("INSTALL", issNo), "system/dflt-pw@xe");

  // A write replaces the file it finds instead of adding a second one.
  ASSERT_TRUE(list.WriteProfileNET2("default", Rec("NEW", "u", "p", "d", "", "1", false)));
  EXPECT_EQ(ProfileFiles(),
            (std::set<std::string>{"Centrala.TarvProfil", "DEFAULT.TARVPROFIL", "install.tarvprofil"}));
  EXPECT_EQ(list.GetWorkstationName("Default"), "NEW");
  EXPECT_EQ(fs::status(profileDir / "DEFAULT.TARVPROFIL").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileListTest, OnlyPlainProfileFilesAreListed) {
  {
    TProfileList first;
  }
  // A folder, a longer extension and another extension are passed over. Of the doubled extension
  // only the last is cut off, which leaves Twice.TarvProfil as the name.
  fs::create_directory(profileDir / "Folder.TarvProfil");
  WriteFileBytes(profileDir / "Jezyk.TarvProfilKod", "PL");
  WriteFileBytes(profileDir / "notes.txt", "x");
  WriteFileBytes(profileDir / "Twice.TarvProfil.TarvProfil", "x");
  TProfileList list;
  EXPECT_EQ(list.ProfList, (std::vector<std::string>{"Centrala", "Default", "Install", "Twice.TarvProfil"}));
  EXPECT_EQ(list.PCount(), 4);
  EXPECT_EQ(list.GetProfileName(1), "Default");
  EXPECT_EQ(list.GetProfileName(4), "");
  EXPECT_EQ(list.GetProfileName(-1), "");
  // Files count as version 3; the registry store knows 1 and 2.
  EXPECT_EQ(list.GetProfileVer(), 3);
}

// ------------------------------------------------------ damaged profiles

TEST_F(ProfileListTest, DamagedProfileGivesTheDocumentedResultAndALogLine) {
  TProfileList list;
  ASSERT_TRUE(list.WriteProfileNET2("Kasa", Rec("ST1", "u1", "pw1", "db1", "", "1521", false)));
  const fs::path file = profileDir / "Kasa.TarvProfil";
  const std::vector<std::string> good = FileLines(file);
  // Puts one line in place of a good one and leaves the rest.
  auto with = [&](size_t line, const std::string& text) {
    std::vector<std::string> lines = good;
    lines[line] = text;
    return lines;
  };
  std::string brokenPass = good[5];
  brokenPass[10] = brokenPass[10] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::function<void()> damage;
    bool ok;
    std::string station;   // of the record read
    std::string connect;   // GetConnectionStr
    std::string error;     // part of ErrorMsg after the read; empty: none
    std::string logLine;
  } cases[] = {
      {"intact, LF line ends", [&] { WriteLines(file, good, "\n"); }, true, "ST1", "u1/pw1@db1", "",
       "Profil : Kasa - u1  db1   "},
      {"missing", [&] { fs::remove(file); }, false, "", "tarv/preset-pw@xe", "",
       "Profil : Kasa - Błąd odczytu lub brak pliku: " + file.string() + " (brak pliku)\r\n"},
      {"other name in line 0", [&] { WriteLines(file, with(0, "Biuro")); }, false, "ST1", "u1/pw1@db1", "",
       "Profil : Kasa - Błąd odczytu lub brak pliku: " + file.string() + " (plik należy do profilu Biuro)\r\n"},
      {"broken password", [&] { WriteLines(file, with(5, brokenPass)); }, false, "ST1", "u1/@db1", "",
       "Profil : Kasa - Błąd odczytu lub brak pliku: " + file.string() + " (uszkodzona linia 5 (hasło))\r\n"},
      {"empty password", [&] { WriteLines(file, with(5, Szyfr(""))); }, false, "ST1", "u1/@db1", "",
       "Profil : Kasa - Błąd odczytu lub brak pliku: " + file.string() + " (brak hasła)\r\n"},
      {"cut after line 4",
       [&] { WriteLines(file, std::vector<std::string>(good.begin(), good.begin() + 5)); }, false, "ST1",
       "u1/preset-pw@xe", "List index out of bounds (5)", "Błąd odczytu profilu: Kasa\r\nList index out of bounds (5)"},
      {"cut after line 4, cause named", [&] { WriteLines(file, std::vector<std::string>(good.begin(), good.begin() + 5)); },
       false, "ST1", "u1/preset-pw@xe", "List index out of bounds (5)", " (List index out of bounds (5))\r\n"},
      {"empty", [&] { WriteFileBytes(file, ""); }, false, "", "tarv/preset-pw@xe", "List index out of bounds (3)",
       "Błąd odczytu profilu: Kasa\r\n"},
      {"cannot be read",
       [&] {
         fs::remove(file);
         fs::create_symlink("/proc/self/mem", file);  // reading its first page fails for everyone
       },
       false, "", "tarv/preset-pw@xe", "Cannot read file", "Błąd odczytu profilu: Kasa\r\nCannot read file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first, so the good lines go into a new plain file whatever the case before left
    // there.
    fs::remove(file);
    WriteLines(file, good);
    c.damage();
    // The log and the message must hold only what this case's read adds.
    RemoveProfileLog();
    list.SetErrorMsg("");
    TRecTarvProfile r;
    EXPECT_EQ(list.ReadProfileNET2("Kasa", r), c.ok);
    EXPECT_EQ(r.StationName, c.station);
    if (c.error.empty()) {
      EXPECT_EQ(list.ErrorMsg(), "");
    } else {
      EXPECT_NE(list.ErrorMsg().find(c.error), std::string::npos) << list.ErrorMsg();
    }
    // Counted before the calls below, which read the profile again and may log again.
    EXPECT_EQ(LogCount(c.logLine), 1) << ProfileLog();
    EXPECT_EQ(list.GetWorkstationName("Kasa"), c.ok ? c.station : "");
    EXPECT_EQ(list.GetpropertyNET("Kasa"), false);
    EXPECT_EQ(list.GetConnectionStr("Kasa", issNo), c.connect);
  }
}

// ------------------------------------------------------- connect strings

TEST_F(ProfileListTest, ConnectStringsInEveryStyle) {
  TProfileList list;
  ASSERT_TRUE(list.WriteProfileNET2("Net", Rec("ST", "u1", "pw1", "orcl", "db.local", "1522", true)));
  ASSERT_TRUE(list.WriteProfileNET2("Local", Rec("ST", "u2", "pw2", "tns1", "db.local", "1522", false)));
  // The server form needs both NET on and a style other than issYes; with NET off the three styles
  // give the same text, whatever server is stored. The unnamed value 7 behaves like issNo.
  struct Case {
    std::string profile;
    TConnectStringInStandardStyle style;
    std::string expected;
  } cases[] = {
      {"Net", issNo, "u1/pw1@db.local:1522/orcl"},
      {"Net", issNoWithoutDatabaseName, "u1/pw1@db.local:1522"},
      {"Net", issYes, "u1/pw1@orcl"},
      {"Net", static_cast<TConnectStringInStandardStyle>(7), "u1/pw1@db.local:1522/orcl"},
      {"Local", issNo, "u2/pw2@tns1"},
      {"Local", issNoWithoutDatabaseName, "u2/pw2@tns1"},
      {"Local", issYes, "u2/pw2@tns1"},
      {"  net ", issNo, "u1/pw1@db.local:1522/orcl"},
      {"Nowhere", issNo, "tarv/preset-pw@xe"},
  };
  for (const auto& c : cases) {
    // An old message left in place would look like an error of this call.
    list.SetErrorMsg("old");
    EXPECT_EQ(list.GetConnectionStr(c.profile, c.style), c.expected) << c.profile << " " << c.style;
    EXPECT_EQ(list.ErrorMsg(), "") << "cleared by each call";
  }

  EXPECT_TRUE(list.GetpropertyNET("Net"));
  EXPECT_FALSE(list.GetpropertyNET("Local"));
  EXPECT_FALSE(list.GetpropertyNET("Nowhere"));
  EXPECT_EQ(list.GetWorkstationName("Net"), "ST");
  EXPECT_EQ(list.GetWorkstationName("Nowhere"), "");
  EXPECT_EQ(list.GetConnectionStrUserPass("Net"), "u1/pw1");
  // Without a profile this gives system with the default password, unlike GetConnectionStr, which
  // falls back to tarv and preset-pw.
  EXPECT_EQ(list.GetConnectionStrUserPass("Nowhere"), "system/dflt-pw");
  // Server, port and database come from the profile; user and password are the caller's, trimmed.
  // The flag set to true leaves the server out.
  EXPECT_EQ(list.GetConnectionStrAs("Net", " sys ", " x ", false), "sys/x@db.local:1522/orcl");
  EXPECT_EQ(list.GetConnectionStrAs("Net", "sys", "x", true), "sys/x@orcl");
  EXPECT_EQ(LogCount("pw1"), 0) << "no password in the log";
}

// ------------------------------------------------------------ conversion

TEST_F(ProfileListTest, OlderRegistryProfilesAreConvertedOnce) {
  {
    // Fills the registry through the older store itself and lets it go before the start under
    // test.
    TProfileList_AtReg older;
    ASSERT_TRUE(older.WriteProfileNET("Kasa", "KASA1", "u1", "pw1", "orcl", "srv", "1522", true));
    ASSERT_TRUE(older.WriteProfile("Stary", "ST", "scott/tiger@tns"));
    ASSERT_TRUE(older.WriteProfileNET("Zly", "Z", "u", "pw", "db", "", "1521", false));
    TRegistry reg(TRegistry::Access::Write);
    ASSERT_TRUE(reg.OpenKey("\\Software\\vodiredeze\\Tarv\\Profiles\\Zly", false));
    // The check copy now holds another password, so reading this profile fails and the conversion
    // leaves it out.
    reg.WriteString("paramX", Szyfr("another"));
  }
  ASSERT_TRUE(CreateProfileList());
  TProfileList* list = ProfileList();
  EXPECT_EQ(list->ProfList, (std::vector<std::string>{"Kasa", "Stary"}));
  EXPECT_EQ(LogCount("Pobrano profile Kasa z rejestrów windows"), 1);
  EXPECT_EQ(LogCount("Pobrano profile Stary z rejestrów windows"), 1);
  EXPECT_EQ(LogCount("Pobrano profile Zly"), 0);
  EXPECT_EQ(LogCount("Brak profili - Wykonano konwersje z rejestrów windows"), 1);
  // Two converted profiles are enough for the list not to be empty, so no defaults are written.
  EXPECT_EQ(LogCount("Tworze domyślne"), 0);
  EXPECT_EQ(list->GetConnectionStr("Kasa", issNo), "u1/pw1@srv:1522/orcl");
  EXPECT_EQ(list->GetWorkstationName("Kasa"), "KASA1");
  EXPECT_EQ(list->GetConnectionStr("Stary", issNo), "scott/tiger@tns");

  // The next start reads the folder and leaves the registry alone.
  const std::string kasa = ReadFileBytes(profileDir / "Kasa.TarvProfil");
  FreeProfileList();
  // With a later clock, a second conversion would write other time stamps and change the bytes
  // compared below.
  clock.AdvanceMs(60000);
  {
    TProfileList_AtReg older;
    // The station now differs from the one in the file, so a second conversion would show in the
    // name read at the end.
    ASSERT_TRUE(older.WriteProfileNET("Kasa", "CHANGED", "u1", "pw1", "orcl", "srv", "1522", true));
  }
  ASSERT_TRUE(CreateProfileList());
  // The log still holds the first start, so 1 means that the second added nothing.
  EXPECT_EQ(LogCount("Pobrano profile Kasa"), 1);
  EXPECT_EQ(LogCount("Wykonano konwersje"), 1);
  EXPECT_EQ(ReadFileBytes(profileDir / "Kasa.TarvProfil"), kasa);
  EXPECT_EQ(ProfileList()->GetWorkstationName("Kasa"), "KASA1");
}

// ---------------------------------------------------- maintenance methods

// An older-store profile whose empty password stands for the settings' one.
TEST_F(ProfileListTest, OlderProfilesWaitForThePasswordTheSettingsGive) {
  {
    TProfileList_AtReg older;
    // This equals the default password, so the store keeps an empty value for it.
    ASSERT_TRUE(older.WriteProfileNET("Kasa", "KASA1", "u1", "dflt-pw", "orcl", "", "1521", false));
  }
  // Without DefaultProfilePassword neither Kasa nor the Default and Install profiles can be
  // written; Centrala has its own setting.
  WriteFileBytes(tmp / "tarv.conf", "CentralaProfilePassword=cent-pw\n");
  ResetInstallSettingsForTest();
  ASSERT_TRUE(CreateProfileList());
  EXPECT_TRUE(ProfileList()->ProfList == std::vector<std::string>{"Centrala"}) << "no profile without its password";
  EXPECT_EQ(LogCount("Profil : Kasa - nie przeniesiono, brak hasła w ustawieniach instalacji"), 1);
  EXPECT_EQ(LogCount("Pobrano profile Kasa"), 0);

  // With the settings complete, a start with no profile files converts it.
  FreeProfileList();
  // Conversion runs only in a folder without profiles, so the one written by the last start has to
  // go.
  fs::remove(profileDir / "Centrala.TarvProfil");
  WriteFileBytes(tmp / "tarv.conf", kConfig);
  ResetInstallSettingsForTest();
  ASSERT_TRUE(CreateProfileList());
  EXPECT_EQ(ProfileList()->GetConnectionStr("Kasa", issNo), "u1/dflt-pw@orcl");
}

TEST_F(ProfileListTest, MakingAProfileTheDefaultKeepsTwoBackups) {
  TProfileList list;  // Default: user tarv
  ASSERT_TRUE(list.WriteProfileNET2("Kasa", Rec("K", "kasa", "pw", "db", "", "1521", false)));
  ASSERT_TRUE(list.WriteProfileNET2("Biuro", Rec("B", "biuro", "pw", "db", "", "1521", false)));

  // The profile cannot replace itself; the name is recognised in spite of blanks and case.
  EXPECT_FALSE(list.UstawJakoDomyslny(" default "));
  EXPECT_TRUE(list.UstawJakoDomyslny("Kasa"));
  // Each change moves the backups on by one. After Kasa, DefaultBakup holds tarv; after Biuro that
  // copy moves to DefaultBakupBak, kasa goes to DefaultBakup and biuro to Default.
  EXPECT_TRUE(list.UstawJakoDomyslny("Biuro"));
  struct Case {
    std::string profile, user;
  } cases[] = {{"Default", "biuro"}, {"DefaultBakup", "kasa"}, {"DefaultBakupBak", "tarv"}};
  for (const auto& c : cases) {
    TRecTarvProfile r;
    EXPECT_TRUE(list.ReadProfileNET2(c.profile, r)) << c.profile;
    EXPECT_EQ(r.DBUserName, c.user) << c.profile;
  }
  // An unknown name is refused and moves nothing, so Default stays biuro.
  EXPECT_FALSE(list.UstawJakoDomyslny("Nowhere"));
  EXPECT_EQ(list.GetConnectionStrUserPass("Default"), "biuro/pw");
}

TEST_F(ProfileListTest, CopyChangeAndDeleteProfiles) {
  TProfileList list;
  // A copy does not replace a profile: a target that exists is refused, and so is DefaultBakup,
  // though no such file exists here. An empty source is not taken as Default, unlike in a read.
  struct Case {
    std::string from, to;
    bool copied;
  } cases[] = {
      {"Default", " Kopia ", true},
      {"Default", "Kopia", false},  // exists now
      {"Install", "default", false},
      {"Install", "DefaultBakup", false},
      {"Nowhere", "Kopia2", false},
      {"", "Kopia3", false},
      {"Default", "  ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.CopyProfile(c.from, c.to), c.copied) << c.from << " -> " << c.to;
    // The line is written for refused copies too. " Kopia " and "Kopia" are the same after
    // trimming, so the second case finds two.
    EXPECT_EQ(LogCount("Wykonano kopie profilu do : " + Trim(c.from) + " " + Trim(c.to) + "\r\n"), c.to == "Kopia" ? 2 : 1);
  }
  EXPECT_EQ(list.GetConnectionStrUserPass("Kopia"), "tarv/dflt-pw");
  EXPECT_FALSE(fs::exists(profileDir / "Kopia2.TarvProfil"));

  EXPECT_TRUE(list.ChangeStationName("Kopia", "KASA9"));
  EXPECT_EQ(list.GetWorkstationName("Kopia"), "KASA9");
  EXPECT_FALSE(list.ChangeStationName("Nowhere", "X"));
  // A failed change must not leave a new file behind.
  EXPECT_FALSE(fs::exists(profileDir / "Nowhere.TarvProfil"));

  // Brings the list in line with the folder before the name is looked up in it.
  list.ReadAllProfiles();
  EXPECT_TRUE(list.ProfileExist("kopia"));
  EXPECT_TRUE(list.DelProfil("Kopia"));
  EXPECT_FALSE(fs::exists(profileDir / "Kopia.TarvProfil"));
  EXPECT_FALSE(list.ProfileExist("Kopia"));
  EXPECT_EQ(LogCount("Skasowano profil: Kopia"), 1);
  EXPECT_EQ(LogCount("Nie znaleziono profilu : Kopia"), 1);
}

TEST_F(ProfileListTest, LanguageCodeFileIsCreatedWithPL) {
  TProfileList list;
  // The file is missing at first, so this call creates it and gives PL.
  EXPECT_EQ(list.GeLangCode(), "PL");
  EXPECT_EQ(ReadFileBytes(profileDir / "Jezyk.TarvProfilKod"), "PL\r\n");
  // The other spelling is written before the old file goes, which leaves one file to find: its
  // name is matched without regard to case and its text is trimmed.
  WriteFileBytes(profileDir / "JEZYK.TARVPROFILKOD", "  EN \r\n");
  fs::remove(profileDir / "Jezyk.TarvProfilKod");
  EXPECT_EQ(list.GeLangCode(), "EN");
}

TEST_F(ProfileListTest, ProfileSwitchesOfTheCommandLine) {
  TProfileList list;
  struct Case {
    std::vector<std::string> args;
    // -P and -PROFILE turn this on, while -PROFIL only names the profile. For "x-p=y" the two
    // answers part: this one is true, yet the name stays the fallback.
    bool runWithProfile;
    std::string profile;
    std::string logLine;  // empty: none
  } cases[] = {
      {{}, false, "Def", ""},
      {{"/x", "-profil=Kasa"}, false, "Kasa", " -PROFIL= Kasa"},
      {{"-P=Biuro", "-PROFIL=Kasa"}, true, "Biuro", " -P= Biuro"},
      {{"-Profile=Łódź"}, true, "Łódź", "-PROFILE=Łódź"},
      {{"x-p=y"}, true, "Def", ""},  // found inside, but not a switch
  };
  for (const auto& c : cases) {
    SetHostCommandLineForTest(c.args);
    // Each case counts its own line only.
    RemoveProfileLog();
    EXPECT_EQ(list.GetRunWithProfile(), c.runWithProfile) << c.profile;
    EXPECT_EQ(list.GetCheckProfileParam("Def"), c.profile);
    if (!c.logLine.empty()) {
      EXPECT_EQ(LogCount("host.exe  :  " + c.logLine + "\r\n"), 1) << ProfileLog();
    }
  }
  SetHostCommandLineForTest(std::vector<std::string>{});
  // An empty fallback ends up as Default, like an empty profile name.
  EXPECT_EQ(list.GetCheckProfileParam(""), "Default");
}

}  // namespace
