#pragma once
// The sales-report worker run in this process against fresh databases: the
// profiles and the data root in a temporary folder, on top of the log-folder
// fixture (registry, logs, a fake clock the databases' SYSDATE follows too).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/ProfilSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/ExePath.h"
#include "salesreport/dmLumbrez.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class LumbrezTest : public LogFolderTest {
 protected:
  static constexpr int64_t kStacjaID = 7;

  LumbrezTest() : LogFolderTest(EncodeDateTime(2026, 3, 20, 12, 0, 0, 0)) {}

  void SetUp() override {
    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());
    std::filesystem::create_directories(tmp / "host");
    SalesDb::WriteProfiles(tmp / "host" / "pluginhost");
    FreeProfileList();
    db = std::make_unique<SalesDb>(tmp / "data");
    db->Settings()->WriteInteger("DoCentrali", "StacjaID", static_cast<int32_t>(kStacjaID));
  }

  void TearDown() override {
    db.reset();
    FreeProfileList();
    LogFolderTest::TearDown();
    // A test may set up again in the same folder: no database or log of the
    // first round may remain.
    std::error_code ec;
    std::filesystem::remove_all(tmp / "data", ec);
    std::filesystem::remove_all(logDir, ec);
    tarv::win::SetHostExePathForTest("");
  }

  // A worker as Start creates it: connected, settings read, repairs run.
  static ComponentPtr<TdmRapSprz> Worker() { return ComponentPtr<TdmRapSprz>(Create<TdmRapSprz>(nullptr)); }
  // One export run; the worker is returned for its fields.
  static ComponentPtr<TdmRapSprz> Run() {
    auto w = Worker();
    w->ExpRap();
    return w;
  }

  // The dated log of that name for the fake clock's day, as UTF-8.
  std::string DatedLog(const std::string& name) const {
    const size_t dot = name.rfind('.');
    return LogUtf8(name.substr(0, dot) + FormatDateTime("yyyy-mm-dd", Now()) + name.substr(dot));
  }

  // The Synch row of this station and plug-in: "Info|Status", or "" when none.
  std::string SynchRow(int64_t stacja = kStacjaID) {
    auto rows = SalesDb::Rows(*db->centrala, "select Info, Status from Synch where StacjaID = :S and DLLID = 10",
                              {{"S", I(stacja)}});
    if (rows.empty()) return "";
    EXPECT_EQ(rows.size(), 1u);
    return rows[0][0] + "|" + rows[0][1];
  }

  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  std::unique_ptr<SalesDb> db;
};

}  // namespace tarv::test
