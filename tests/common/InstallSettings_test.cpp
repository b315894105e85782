/*
 * Checks how named settings are read from a text file whose path comes from an environment
 * variable. The parsed file is cached for the process, so a test has to write its file before the
 * first lookup and reset the cache to see a later change. Lookups give a fallback when the file or
 * the name is absent, and the reason for a failed read stays available as a problem text. Two
 * tests go further: one turns settings into server addresses, the other compares the shipped file
 * with a table of expected values.
 */
#include "common/InstallSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/ora/OraPostgres.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ScopedEnv;
using tarv::test::TempDir;
using tarv::test::WriteFileBytes;

namespace {

class InstallSettingsTest : public ::testing::Test {
 protected:
  // The cache may still hold what an earlier test in this process read, so it is dropped before
  // the body runs and again afterwards.
  void SetUp() override { ResetInstallSettingsForTest(); }
  void TearDown() override { ResetInstallSettingsForTest(); }

  // The order of these members matters: file is built from tmp and config from file, and members
  // are initialised in the order of declaration.
  TempDir tmp;
  fs::path file = tmp / "tarv.conf";
  ScopedEnv config{"TARV_CONFIG", file.string()};
};

TEST_F(InstallSettingsTest, FileLocationComesFromTheEnvironment) {
  EXPECT_EQ(InstallSettingsFilePath(), file.string());
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv unset("TARV_CONFIG", value);
    EXPECT_EQ(InstallSettingsFilePath(), "/etc/tarv/tarv.conf");
  }
}

TEST_F(InstallSettingsTest, ReadsNameValueLines) {
  // Only the first equals sign splits a line, so WithEquals=a=b== gives the value a=b==. Both line
  // endings appear, and the last line has none, so its value must survive the end of the file.
  WriteFileBytes(file,
                 "# comment=not a setting\r\n"
                 "\r\n"
                 "  Plain = value with blanks  \r\n"
                 "WithEquals=a=b==\n"
                 "Empty=\n"
                 "NoEquals\n"
                 "=nameless\n"
                 "   # indented comment\n"
                 "Twice=first\n"
                 "twice=second\n"
                 "Hash=#not a comment\n"
                 "Last=no line end");
  struct Case {
    std::string name, fallback, expected;
  } cases[] = {
      {"Plain", "fb", "value with blanks"},
      {"PLAIN", "fb", "value with blanks"},  // names ignore ASCII case
      {"WithEquals", "fb", "a=b=="},
      {"Empty", "fb", ""},  // named with no value: empty, not the fallback
      {"NoEquals", "fb", "fb"},
      {"Missing", "fb", "fb"},
      {"Missing", "", ""},
      {"# comment", "fb", "fb"},
      {"Twice", "fb", "second"},  // the later line wins
      {"Hash", "fb", "#not a comment"},
      {"Last", "fb", "no line end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallSetting(c.name, c.fallback), c.expected) << c.name;
  }
}

TEST_F(InstallSettingsTest, ReadOncePerProcessUntilReset) {
  WriteFileBytes(file, "Port=1521\n");
  EXPECT_EQ(InstallSetting("Port", "x"), "1521");
  // The new value is on disk but the cache answers, so the next lookup still gives 1521.
  WriteFileBytes(file, "Port=1522\n");
  EXPECT_EQ(InstallSetting("Port", "x"), "1521");
  ResetInstallSettingsForTest();
  EXPECT_EQ(InstallSetting("Port", "x"), "1522");
}

TEST_F(InstallSettingsTest, MissingOrUnreadableFileGivesFallbacksAndSaysWhyOnce) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(InstallSetting("Port", "1521"), "1521");
  EXPECT_EQ(FindInstallSetting("Port"), std::nullopt);
  EXPECT_EQ(InstallSettingsProblem(), "Installation settings file " + file.string() + " is missing");
  ResetInstallSettingsForTest();
  fs::create_directory(file);  // a folder where the file should be
  EXPECT_EQ(InstallSetting("Port", "1521"), "1521");
  EXPECT_EQ(InstallSetting("Other", "x"), "x");
  EXPECT_EQ(InstallSettingsProblem(), "Installation settings file " + file.string() + " cannot be read: Is a directory");
  // Six calls asked for settings, but the file was read only twice, once before and once after the
  // reset, so two lines are expected.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Installation settings file " + file.string() +
                " is missing; connection defaults and profile passwords are not set\n"
                "Installation settings file " + file.string() +
                " cannot be read: Is a directory; connection defaults and profile passwords are not set\n")
      << "once per read of the file";

  ResetInstallSettingsForTest();
  // The folder has the same path as the file, so it must go before the file can be written.
  fs::remove(file);
  WriteFileBytes(file, "Port=1522\n");
  EXPECT_EQ(InstallSettingsProblem(), "");
  EXPECT_EQ(FindInstallSetting("port"), "1522");
}

// An address the file names as a server reaches that server; the others stay files.
TEST_F(InstallSettingsTest, NamesHeadOfficeServers) {
  // The part after the dot is the address. It is written Centrala here and found as CENTRALA, and
  // the line with nothing after the dot adds no address.
  WriteFileBytes(file,
                 "HeadOfficeServer.Centrala = host=ho.example port=5432 dbname=tarv sslmode=verify-full\n"
                 "HeadOfficeServer.=ignored\n");
  ApplyServerAddressSettings();
  EXPECT_EQ(tarv::ora::ServerAddress("CENTRALA"), "host=ho.example port=5432 dbname=tarv sslmode=verify-full");
  EXPECT_EQ(tarv::ora::ServerAddress(""), std::nullopt);
  EXPECT_EQ(tarv::ora::ServerAddress("STACJA"), std::nullopt);
  tarv::ora::SetServerAddress("CENTRALA", "");
}

// The file shipped with the installation names every setting the code reads,
// with the documented values for those that are not secret.
TEST_F(InstallSettingsTest, ShippedFileHoldsEverySetting) {
  // Three steps up from tests/common/InstallSettings_test.cpp lead to the root of the source tree.
  fs::path shipped = fs::path(__FILE__).parent_path().parent_path().parent_path() / "config" / "tarv.conf";
  ASSERT_TRUE(fs::exists(shipped)) << shipped;
  ScopedEnv useShipped("TARV_CONFIG", shipped.string());
  ResetInstallSettingsForTest();
  struct Case {
    std::string name, documented;  // empty: a secret, only present
  } cases[] = {
      {"DefaultUserName", "tarv"},        {"InstallUserName", "system"},   {"CentralaUserName", "centrala"},
      {"DefaultDatabaseName", "xe"},      {"DefaultPort", "1521"},         {"DefaultStationName", "SERV"},
      {"LegacyDatabaseName", "tarv"},     {"LegacyServer", "127.0.0.1"},   {"DefaultProfilePassword", ""},
      {"CentralaProfilePassword", ""},    {"PresetPassword", ""},          {"LegacyPresetPassword", ""},
      {"SynchRESTPassword", ""},          {"TemplateDir", "/var/lib/tarv/pt/"},
  };
  for (const auto& c : cases) {
    // The fallback is a text no setting is expected to hold, so an absent name can be told from
    // one that is present with an empty value.
    std::string value = InstallSetting(c.name, "<missing>");
    EXPECT_NE(value, "<missing>") << c.name;
    EXPECT_FALSE(value.empty()) << c.name;
    if (!c.documented.empty()) {
      EXPECT_EQ(value, c.documented) << c.name;
    }
  }
  // Named, and shipped empty: the optional bar-code text library is not used.
  EXPECT_EQ(InstallSetting("BarcodeLibrary", "<missing>"), "");
}

}  // namespace
