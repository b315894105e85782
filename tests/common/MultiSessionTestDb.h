#pragma once
// Station and head-office databases for the two-session module and the
// status rows: built once per process from schema/, copied per test into a
// temporary data folder, with real passwords. Also points the machine
// registry, the log folder, the installation settings and the host
// executable (hence the profile folder) into the test's folder, and
// installs a fake clock.
//
// Databases (address/user):
//   STACJA/tarv         station.sql; \WORKSTATIONS\ST01; \GLOBAL\DoCentrali\StacjaID = 7
//   CENTRALA/centrala   headoffice.sql; \WORKSTATIONS\ST01..ST03; Stacja rows 7 and 8
//   CENTRALA/zapas1..3  the same as centrala, each with its own password
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/InstallSettings.h"
#include "common/ProfilSupport.h"
#include "common/RegAccess.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/win/ExePath.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

inline constexpr const char* kStationAddress = "STACJA";
inline constexpr const char* kStationUser = "tarv";
inline constexpr const char* kStationPassword = "st-Haslo-41";
inline constexpr const char* kCentralaAddress = "CENTRALA";
inline constexpr const char* kCentralaUser = "centrala";
inline constexpr const char* kCentralaPassword = "ce-Haslo-52";
// The fallback schemas' users and passwords (index 1..3; 0 is the main one).
inline std::string ZapasUser(int i) { return "zapas" + std::to_string(i); }
inline std::string ZapasPassword(int i) { return "za-Haslo-6" + std::to_string(i); }
inline constexpr int32_t kStacjaID = 7;

class MultiSessionDbTest : public LogFolderTest {
 protected:
  MultiSessionDbTest() : LogFolderTest(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0)) {}

  void SetUp() override {
    namespace fs = std::filesystem;
    const TempDir& templ = Template();
    fs::copy(templ.path(), tmp / "data", fs::copy_options::recursive);

    WriteFileBytes(tmp / "tarv.conf", "# no built-in passwords in tests\n");
    ResetInstallSettingsForTest();
    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());

    fs::create_directories(tmp / "bin");
    SetHost("host.exe");
  }

  void TearDown() override {
    FreeProfileList();
    tarv::win::SetHostExePathForTest("");
    LogFolderTest::TearDown();
    ResetInstallSettingsForTest();
  }

  // Makes the host executable tmp/bin/<name> and starts a fresh profile
  // list there (with its default profiles).
  void SetHost(const std::string& name) {
    FreeProfileList();
    tarv::win::SetHostExePathForTest((tmp / "bin" / name).string());
    ASSERT_TRUE(CreateProfileList());
  }

  static void WriteProfile(const std::string& name, const std::string& station, const std::string& user,
                           const std::string& password, const std::string& address) {
    TRecTarvProfile r;
    r.StationName = station;
    r.DBUserName = user;
    r.DBPassword = password;
    r.DBname = address;
    r.DBPort = "1521";
    ASSERT_TRUE(ProfileList()->WriteProfileNET2(name, r)) << name;
  }

  static ComponentPtr<TOraSession> Connect(const std::string& address, const std::string& user,
                                           const std::string& password) {
    return OpenSession(user + "/" + password + "@" + address);
  }
  static ComponentPtr<TOraSession> ConnectStation() { return Connect(kStationAddress, kStationUser, kStationPassword); }
  static ComponentPtr<TOraSession> ConnectCentrala() {
    return Connect(kCentralaAddress, kCentralaUser, kCentralaPassword);
  }

  // Anything but a number (NULL, no row) reads as 0.
  static int64_t Int(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    return WholeNumber(FirstValue(s, sql, params)).value_or(0);
  }

  static std::string Text(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    const OraValue v = FirstValue(s, sql, params);
    const auto* t = std::get_if<std::string>(&v.v);
    return t ? *t : std::string();
  }

  // A view of a database's registry rooted at root.
  static std::unique_ptr<TRegAccess> View(TOraSession& s, const std::string& root) {
    auto v = std::make_unique<TRegAccess>();
    v->SetDBSession(&s);
    v->SetDefaultPath(root, false);
    return v;
  }

  // A dated log of today (the fake clock's day) as UTF-8.
  std::string DatedLog(const std::string& stem) const { return LogUtf8(stem + "2025-03-01.log"); }

  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv configFile{"TARV_CONFIG", (tmp / "tarv.conf").string()};

 private:
  static void RunScript(TOraSession& s, const std::string& file) {
    RunScriptFile(s, std::filesystem::path(TARV_SCHEMA_DIR) / file);
  }
  static void AddWorkstation(TOraSession& s, const std::string& name) {
    ASSERT_TRUE(View(s, "")->CreateKey("\\WORKSTATIONS", name)) << name;
  }
  static void BuildHeadOffice(const std::string& user, const std::string& password) {
    tarv::ora::CreateSchema(kCentralaAddress, user, password);
    auto s = Connect(kCentralaAddress, user, password);
    RunScript(*s, "headoffice.sql");
    for (const char* ws : {"ST01", "ST02", "ST03"}) AddWorkstation(*s, ws);
    s->ExecSQL("INSERT INTO Stacja (StacjaID, Nazwa) VALUES (7, 'Stacja siedem')");
    s->ExecSQL("INSERT INTO Stacja (StacjaID, Nazwa) VALUES (8, 'Stacja osiem')");
    s->Commit();
  }
  static const TempDir& Template() {
    static TempDir* templ = NewDataRoot([] {
      tarv::ora::CreateSchema(kStationAddress, kStationUser, kStationPassword);
      auto s = ConnectStation();
      RunScript(*s, "station.sql");
      AddWorkstation(*s, "ST01");
      EXPECT_TRUE(View(*s, "\\GLOBAL")->WriteInteger("DoCentrali", "StacjaID", kStacjaID));
      s->Commit();
      BuildHeadOffice(kCentralaUser, kCentralaPassword);
      for (int i = 1; i <= 3; ++i) BuildHeadOffice(ZapasUser(i), ZapasPassword(i));
    });
    return *templ;
  }
};

}  // namespace tarv::test
