/*
 * Checks the text scrambler and the older profile store, which keeps its profiles in the registry.
 * A fake clock starting at 2025-03-01 09:05:03.042 fixes the time stamp inside scrambled texts, so
 * whole results can be compared. The store tests point TARV_REGISTRY at a file in a temporary
 * folder, write keys there through Seed or the store itself, and read them back through a
 * TProfileList_AtReg. Settings such as the default passwords come from a second file, named by
 * TARV_CONFIG.
 */
#include "common/ProfilSupportAtReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "common/InstallSettings.h"
#include "platform/win/Clock.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::ScopedEnv;
using tarv::test::TempDir;
using tarv::test::WriteFileBytes;

namespace {

// A version-2 profile takes a key under each of these: the first holds its values, the second a
// paramX value that has to agree with the password before a read succeeds.
const std::string kMain = "\\Software\\Kelto\\Tarv\\Profiles\\";
const std::string kCheck = "\\Software\\vodiredeze\\Tarv\\Profiles\\";
// Stands in DBPassword after a read that the check copy did not confirm.
const std::string kBadPassword = "błędne hasło lub uszkodzony klucz";

// ------------------------------------------------------------------ scrambler

class ScramblerTest : public ::testing::Test {
 protected:
  tarv::win::FakeClock clock{EncodeDateTime(2025, 3, 1, 9, 5, 3, 42)};
  tarv::win::ScopedClock scoped{clock};
};

TEST(Crc16ArcTest, StandardCheckValues) {
  EXPECT_EQ(Crc16Arc("123456789"), 0xBB3D);
  // This CRC starts at 0 and has no final XOR, so an empty text gives 0.
  EXPECT_EQ(Crc16Arc(""), 0x0000);
  EXPECT_EQ(Crc16Arc("A"), 0x30C0);
}

// Expected texts worked out by hand: stamp "250304201050309" (yy mm zzz dd nn
// ss hh) and the value in code page 1250, each byte rotated left by three
// bits ('2' = 0x32 -> 0x91), as hex; CRC-16/ARC of that hex text in front.
TEST_F(ScramblerTest, KnownVectorsAndTheirWayBack) {
  // Each text is 4 digits of checksum, 30 of time stamp and 2 for each byte of the value. For
  // "tarv" the stamp ends in C9, then 't' = 0x74 turns into A3. An empty value leaves 34 digits.
  struct Case {
    std::string value, scrambled;
  } cases[] = {
      {"tarv", "797891A9819981A191818981A9819981C9A30B93B3"},
      {"SERV", "1EF991A9819981A191818981A9819981C99A2A92B2"},
      {"Łódź", "038891A9819981A191818981A9819981C91D9F23FC"},
      {"1521", "7BF991A9819981A191818981A9819981C989A99189"},
      {"", "487A91A9819981A191818981A9819981C9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Szyfr(c.value), c.scrambled) << c.value;
    EXPECT_EQ(DeSzyfr(c.scrambled), c.value) << c.value;
    // The date is put together from the year, month, day, hour and minute of the stamp; seconds
    // and milliseconds are left out.
    EXPECT_EQ(DeSzyfrDate(c.scrambled), "25.03.01  09:05") << c.value;
  }
}

TEST_F(ScramblerTest, TrimsTheWholeAndCutsTo255Bytes) {
  EXPECT_EQ(DeSzyfr(Szyfr("  a b  ")), "  a b");  // leading blanks sit behind the stamp
  std::string longValue(300, 'x');
  // The 15 characters of the stamp count towards the limit: 255 - 15 leaves 240 of the 300, and
  // 255 bytes make 510 hex digits behind the 4 of the checksum.
  std::string scrambled = Szyfr(longValue);
  EXPECT_EQ(scrambled.size(), 4u + 2 * 255);
  EXPECT_EQ(DeSzyfr(scrambled), std::string(240, 'x'));
  // The cut counts bytes of code page 1250, where a Polish letter is one.
  EXPECT_EQ(DeSzyfr(Szyfr(std::string(10, 'x') + "ąę")), std::string(10, 'x') + "ąę");
}

TEST_F(ScramblerTest, EachScrambleDiffersButReadsTheSame) {
  std::string first = Szyfr("secret");
  clock.AdvanceMs(61001);
  std::string second = Szyfr("secret");
  EXPECT_NE(first, second);
  EXPECT_EQ(DeSzyfr(first), "secret");
  EXPECT_EQ(DeSzyfr(second), "secret");
  EXPECT_EQ(DeSzyfrDate(second), "25.03.01  09:06");
}

// A text with the right checksum in front of any body.
std::string WithChecksum(const std::string& body) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "%04X", Crc16Arc(body));
  return buf + body;
}

TEST_F(ScramblerTest, BrokenTextReadsEmpty) {
  const std::string good = "797891A9819981A191818981A9819981C9A30B93B3";  // "tarv"
  const std::string body = good.substr(4);
  // Positions 0 to 3 are the checksum, the rest is the body. Position 20 falls in the time stamp,
  // and since the checksum covers stamp and value alike, a change there empties both the value and
  // the date.
  auto changed = [&](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  // The damaged bodies get a checksum that fits them, so that they get past the checksum test and
  // fail on their own hex digits or length.
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"blanks around", "  " + good + " \t", "tarv"},
      {"checksum in lower case", "1ef991A9819981A191818981A9819981C99A2A92B2", "SERV"},
      {"body in lower case under its own checksum", WithChecksum("91a9819981a191818981a9819981c9a30b93b3"), "tarv"},
      {"one digit of the value changed", changed(20, '2'), ""},
      {"one digit of the checksum changed", changed(0, '8'), ""},
      {"checksum not hex", changed(1, 'G'), ""},
      {"body not hex under a right checksum", WithChecksum(body.substr(0, 36) + "ZZ"), ""},
      {"odd number of digits under a right checksum", WithChecksum(body + "1"), ""},
      {"shorter than the checksum", "79", ""},
      {"empty", "", ""},
      {"time stamp only", "487A91A9819981A191818981A9819981C9", ""},
      {"shorter than a time stamp", WithChecksum("91A98199"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeSzyfr(c.text), c.expected) << c.what;
  }
  // A scrambled empty value also reads as empty. The date tells the two apart: a broken text gives
  // none.
  EXPECT_EQ(DeSzyfrDate(changed(20, '2')), "");
  EXPECT_EQ(DeSzyfrDate(WithChecksum("91A98199")), "");
}

// -------------------------------------------------------------- older store

class OlderStoreTest : public ::testing::Test {
 public:  // the case tables set up through it
  // The settings are reset once the file is in place, so that they are read from it and not kept
  // from an earlier test.
  void SetUp() override {
    WriteFileBytes(tmp / "tarv.conf",
                   "DefaultProfilePassword=dflt-pw\nLegacyPresetPassword=legacy-pw\nPresetPassword=preset-pw\n");
    ResetInstallSettingsForTest();
  }
  void TearDown() override {
    // Settings and command line belong to the whole process and would reach the next test.
    ResetInstallSettingsForTest();
    SetHostCommandLineForTest(std::nullopt);
  }

  // Writes string values of one key as they stand.
  void Seed(const std::string& key, const std::map<std::string, std::string>& values) {
    TRegistry reg(TRegistry::Access::Write);
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    for (const auto& [name, value] : values) reg.WriteString(name, value);
  }
  // A version-2 profile as the older programs wrote it.
  void SeedVersion2(const std::string& name, const std::string& user, const std::string& pass, bool net) {
    Seed(kMain + name, {{"param0", Szyfr("STACJA")},
                        {"param1", Szyfr(user)},
                        {"param2", Szyfr(pass)},
                        {"param3", Szyfr("orcl")},
                        {"param4", Szyfr("2")},
                        {"Port", "1522"},
                        {"Serwer", "db.local"}});
    // Seed writes strings only, so the NET flag needs a second pass; the key exists by now and is
    // not created.
    TRegistry reg(TRegistry::Access::Write);
    ASSERT_TRUE(reg.OpenKey(kMain + name, false));
    reg.WriteBool("NET", net);
  }
  // Makes every write of the registry fail while reads still work.
  void MakeRegistryReadOnly() {
    fs::remove(registryFile.string() + ".lock");
    // A folder takes the place of the lock file. Unlike file permissions, this stops root too, as
    // a folder cannot be opened for writing.
    fs::create_directory(registryFile.string() + ".lock");
  }
  bool KeyExists(const std::string& key) {
    TRegistry reg(TRegistry::Access::Read);
    return reg.KeyExists(key);
  }

  // The members below build on the folder and on each other, so their order matters: paths first,
  // then the variables that name them. They are undone in reverse, the folder last of all.
  TempDir tmp;
  fs::path registryFile = tmp / "registry.reg";
  ScopedEnv registry{"TARV_REGISTRY", registryFile.string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  tarv::win::FakeClock clock{EncodeDateTime(2025, 3, 1, 9, 5, 3, 42)};
  tarv::win::ScopedClock scoped{clock};
};

TEST_F(OlderStoreTest, ListsProfileKeysAndCreatesTheMainKeyWhenAllowed) {
  TProfileList_AtReg empty;
  EXPECT_TRUE(empty.ProfList.empty());
  EXPECT_TRUE(KeyExists(kMain));

  SeedVersion2("Default", "tarv", "x", false);
  SeedVersion2("Centrala", "centrala", "y", false);
  TProfileList_AtReg list;
  EXPECT_EQ(list.PCount(), 2);
  EXPECT_TRUE(list.ProfileExist("  centrala "));
  EXPECT_TRUE(list.ProfileExist(""));  // "Default"
  EXPECT_FALSE(list.ProfileExist("Install"));
  EXPECT_EQ(list.GetProfileName(5), "");
}

TEST_F(OlderStoreTest, WithoutKeyAndWithoutWriteRightTheListIsEmpty) {
  // Overrides the fixture's variable for this test. The file's folder does not exist, so the key
  // cannot be created, and the store must not make the folder either.
  ScopedEnv nowhere("TARV_REGISTRY", (tmp / "missing" / "registry.reg").string());
  TProfileList_AtReg list;
  EXPECT_TRUE(list.ProfList.empty());
  TRecTarvProfile r;
  EXPECT_FALSE(list.ReadProfileNET2("Default", r));
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST_F(OlderStoreTest, Version2ProfileReadsScrambledValuesAndDefaults) {
  SeedVersion2("Stacja", "", "", true);  // empty user and password stand for the defaults
  TProfileList_AtReg list;
  EXPECT_EQ(list.GetProfileVer("stacja"), 2);
  TRecTarvProfile r;
  // No check copy yet: it is created, its empty value counts as the default password.
  EXPECT_TRUE(list.ReadProfileNET2(" STACJA ", r));
  EXPECT_EQ(r.StationName, "STACJA");
  EXPECT_EQ(r.DBUserName, "tarv");
  EXPECT_EQ(r.DBPassword, "dflt-pw");
  EXPECT_EQ(r.DBname, "orcl");
  EXPECT_EQ(r.DBSerwer, "db.local");
  EXPECT_EQ(r.DBPort, "1522");
  EXPECT_TRUE(r.DBNetON);
  EXPECT_TRUE(KeyExists(kCheck + "Stacja"));
  // With NET on, the address is built as server:port:database; passing true asks for
  // user/password@database instead.
  EXPECT_EQ(list.GetConnectionStr("Stacja", false), "tarv/dflt-pw@db.local:1522:orcl");
  EXPECT_EQ(list.GetConnectionStr("Stacja", true), "tarv/dflt-pw@orcl");
}

TEST_F(OlderStoreTest, Version2ProfileReadsOnlyWhenTheCheckCopyAgrees) {
  // Both sides are compared after their defaults are filled in: an empty param2 and an absent or
  // broken paramX each stand for dflt-pw, so they agree.
  struct Case {
    const char* what;
    std::string storedPass;                   // param2 before scrambling
    std::function<void(OlderStoreTest&)> setUp;  // the check copy
    bool ok;
    std::string pass;
  } cases[] = {
      {"same password", "pw1", [](OlderStoreTest& t) { t.Seed(kCheck + "P", {{"paramX", Szyfr("pw1")}}); }, true,
       "pw1"},
      {"other password", "pw1", [](OlderStoreTest& t) { t.Seed(kCheck + "P", {{"paramX", Szyfr("pw2")}}); }, false,
       kBadPassword},
      {"default password, key without value", "",
       [](OlderStoreTest& t) { t.Seed(kCheck + "P", {{"other", "x"}}); }, true, "dflt-pw"},
      {"broken check value counts as the default", "",
       [](OlderStoreTest& t) { t.Seed(kCheck + "P", {{"paramX", "0000ABCD"}}); }, true, "dflt-pw"},
      {"check value that does not read counts as the preset", "legacy-pw",
       [](OlderStoreTest&) {
         TRegistry reg(TRegistry::Access::Write);
         ASSERT_TRUE(reg.OpenKey(kCheck + "P", true));
         // An integer cannot be read as a string, so the check falls back to legacy-pw, which here
         // equals the stored password.
         reg.WriteInteger("paramX", 7);
       },
       true, "legacy-pw"},
      {"no check key and no right to create it", "pw1", [](OlderStoreTest& t) { t.MakeRegistryReadOnly(); }, false,
       kBadPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Left by a case that made the registry read-only; while it stands, the seeding below would
    // fail.
    fs::remove_all(registryFile.string() + ".lock");
    fs::remove(registryFile);
    SeedVersion2("P", "user1", c.storedPass, false);
    // Runs after the profile is written, as one case takes away the right to write.
    c.setUp(*this);
    TProfileList_AtReg list;
    TRecTarvProfile r;
    EXPECT_EQ(list.ReadProfileNET2("P", r), c.ok);
    EXPECT_EQ(r.DBPassword, c.pass);
    EXPECT_EQ(r.DBUserName, "user1");  // the other values are read either way
  }
  fs::remove_all(registryFile.string() + ".lock");
}

TEST_F(OlderStoreTest, Version1ProfileReadsThePlainConnectString) {
  // The text is cut at the first slash and then at the first "@": "scott/ti/ger@or@cl" gives
  // scott, ti/ger and or@cl. Without an "@" the password stays empty and the whole text is taken
  // as the database.
  struct Case {
    std::string connect;
    std::string user, pass, db;
  } cases[] = {
      {"scott/tiger@orcl", "scott", "tiger", "orcl"},
      {"  scott/ti/ger@or@cl ", "scott", "ti/ger", "or@cl"},
      {"scott@orcl", "", "scott", "orcl"},  // no slash: what stands before "@" is the password
      {"scott/tiger", "scott", "", "scott/tiger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect);
    fs::remove(registryFile);
    Seed(kMain + "Old", {{"stationName", " KASA1 "}, {"DBConnectStr", c.connect}});
    TProfileList_AtReg list;
    EXPECT_EQ(list.GetProfileVer("Old"), 1);
    TRecTarvProfile r;
    EXPECT_TRUE(list.ReadProfileNET2("old", r));
    EXPECT_EQ(r.StationName, "KASA1");
    EXPECT_EQ(r.DBUserName, c.user);
    EXPECT_EQ(r.DBPassword, c.pass);
    EXPECT_EQ(r.DBname, c.db);
    EXPECT_EQ(r.DBSerwer, "");
    EXPECT_EQ(r.DBPort, "1521");
    EXPECT_FALSE(r.DBNetON);
  }
}

TEST_F(OlderStoreTest, UnlistedProfileKeepsTheReadPresets) {
  TProfileList_AtReg list;
  TRecTarvProfile r;
  EXPECT_FALSE(list.ReadProfileNET2("Nobody", r));
  // The read fails, but the record is filled with presets all the same, so a caller has to look at
  // the result.
  EXPECT_EQ(r.StationName, "Default");
  EXPECT_EQ(r.DBUserName, "tarv");
  EXPECT_EQ(r.DBPassword, "legacy-pw");
  EXPECT_EQ(r.DBname, "tarv");
  EXPECT_EQ(r.DBSerwer, "127.0.0.1");
  EXPECT_EQ(r.DBPort, "1521");
  EXPECT_EQ(list.GetConnectionStrUserPass("Nobody"), "system/legacy-pw");
}

TEST_F(OlderStoreTest, StoreVersionFollowsTheValuesPresent) {
  struct Case {
    const char* what;
    // A version in param4 that can be read wins over the other values: 1 stays 1 although param0
    // is there. Otherwise the presence of a scrambled value makes it 2.
    std::map<std::string, std::string> values;
    int ver;
  } cases[] = {
      {"recorded 2", {{"param4", Szyfr("2")}}, 2},
      {"recorded 1", {{"param4", Szyfr("1")}, {"param0", "x"}}, 1},
      {"plain values only", {{"stationName", "S"}}, 1},
      {"scrambled values without version", {{"param3", "x"}}, 2},
      {"broken version judged by the values", {{"param4", "garbage"}, {"param0", "x"}}, 2},
  };
  for (const auto& c : cases) {
    fs::remove(registryFile);
    Seed(kMain + "V", c.values);
    TProfileList_AtReg list;
    EXPECT_EQ(list.GetProfileVer("V"), c.ver) << c.what;
  }
  TProfileList_AtReg list;
  EXPECT_EQ(list.GetProfileVer("Missing"), 1);
}

TEST_F(OlderStoreTest, WrittenProfileStoresDefaultsEmptyAndReadsBack) {
  TProfileList_AtReg list;
  uint64_t slept = clock.TotalSleptMs();
  // User and password are compared with the defaults, the user trimmed and without regard to case,
  // and stored empty when they match.
  EXPECT_TRUE(list.WriteProfileNET("Kasa", "K1", " TARV ", "dflt-pw", "xe", " srv ", " 1521 ", true));
  // The write waits on the fake clock, between 10 and 109 ms, so no real time passes.
  EXPECT_GE(clock.TotalSleptMs() - slept, 10u);
  EXPECT_LE(clock.TotalSleptMs() - slept, 109u);
  EXPECT_EQ(list.ProfList, std::vector<std::string>{"Kasa"});

  TRegistry reg(TRegistry::Access::Read);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kMain + "Kasa"));
  EXPECT_EQ(DeSzyfr(reg.ReadString("param1")), "");  // the default user
  EXPECT_EQ(DeSzyfr(reg.ReadString("param2")), "");  // the default password
  EXPECT_EQ(DeSzyfr(reg.ReadString("param4")), "2");
  EXPECT_EQ(reg.ReadString("Serwer"), "srv");
  ASSERT_TRUE(reg.OpenKeyReadOnly(kCheck + "Kasa"));
  std::string checkCopy = reg.ReadString("paramX");
  EXPECT_EQ(DeSzyfr(checkCopy), "");
  EXPECT_NE(DeSzyfrDate(checkCopy), "") << "time stamp readable";

  TRecTarvProfile r;
  EXPECT_TRUE(list.ReadProfileNET2("Kasa", r));
  EXPECT_EQ(r.DBUserName, "tarv");
  EXPECT_EQ(r.DBPassword, "dflt-pw");
  EXPECT_EQ(r.DBPort, "1521");
  EXPECT_EQ(list.GetWorkstationName("Kasa"), "K1");
  EXPECT_TRUE(list.GetpropertyNET("Kasa"));
  EXPECT_EQ(list.ReadModifyDateTime("Kasa"), "25.03.01  09:05");
  EXPECT_EQ(list.GetConnectionStrAs("Kasa", " u ", " p ", false), "u/p@srv:1521:xe");

  EXPECT_TRUE(list.DelProfil("Kasa"));
  EXPECT_TRUE(list.ProfList.empty());
  // Deleting leaves a key of the same name under delProfiles.
  EXPECT_TRUE(KeyExists("\\Software\\Kelto\\Tarv\\delProfiles\\Kasa"));
}

TEST_F(OlderStoreTest, WritesFailCleanlyOnAReadOnlyRegistry) {
  TProfileList_AtReg list;
  // Made read-only after the list is built, so that only the profile writes can fail.
  MakeRegistryReadOnly();
  std::string before = ReadFileBytes(registryFile);
  EXPECT_FALSE(list.WriteProfileNET("Kasa", "K1", "u", "p", "xe", "", "1521", false));
  EXPECT_FALSE(list.WriteProfile("Kasa", "K1", "u/p@xe"));
  EXPECT_EQ(ReadFileBytes(registryFile), before);
  fs::remove_all(registryFile.string() + ".lock");
}

TEST_F(OlderStoreTest, OracleVersionNoteAndProfileSwitch) {
  TProfileList_AtReg list;
  EXPECT_EQ(list.LoadOraVerInfo(), "");
  list.SaveOraVerInfo("11g");
  EXPECT_EQ(list.LoadOraVerInfo(), "11g");

  struct Case {
    // Switch letters match in either case, and with both switches given -Profile names the
    // profile.
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "Def"},
      {{"-x", "-p=Kasa"}, "Kasa"},
      {{"-Profile=Biuro", "-P=Kasa"}, "Biuro"},
      {{"-PROFIL=Kasa"}, "Def"},  // only the file-based list knows this switch
  };
  for (const auto& c : cases) {
    SetHostCommandLineForTest(c.args);
    EXPECT_EQ(list.GetCheckProfileParam("Def"), c.expected);
  }
  EXPECT_EQ(list.GetCheckProfileParam(""), "Default");
}

TEST(HostCommandLineTest, RealCommandLineLeavesOutTheProgram) {
  SetHostCommandLineForTest(std::nullopt);
  // The real parameters are unknown here, so they are read first and compared with themselves
  // after an override is taken back.
  std::vector<std::string> params = HostCommandLineParams();
  for (const auto& p : params) EXPECT_EQ(p.find('\0'), std::string::npos);
  SetHostCommandLineForTest(std::vector<std::string>{"-a", "b c"});
  EXPECT_EQ(HostCommandLineParams(), (std::vector<std::string>{"-a", "b c"}));
  SetHostCommandLineForTest(std::nullopt);
  EXPECT_EQ(HostCommandLineParams(), params);
}

}  // namespace
