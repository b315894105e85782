#pragma once
// The sales-report worker run in this process against fresh databases: the
// profiles, the machine registry (log folder) and the data root in a
// temporary folder, a fake clock (which the databases' SYSDATE follows too).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/DebugUt.h"
#include "common/ProfilSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "salesreport/dmLumbrez.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class LumbrezTest : public ::testing::Test {
 protected:
  static constexpr int64_t kStacjaID = 7;

  void SetUp() override {
    SetDefaultLogDirForTest((tmp / "default-log").string() + "/");
    DebugUtInitialization();
    {
      TRegistry reg(TRegistry::Access::Write);
      ASSERT_TRUE(reg.OpenKey(kLogRegistryKey, true));
      reg.WriteString("Log", logDir);
      reg.WriteBool("ZapisLogow", true);
    }
    std::filesystem::create_directories(tmp / "host");
    SalesDb::WriteProfiles(tmp / "host" / "pluginhost");
    FreeProfileList();
    db = std::make_unique<SalesDb>(tmp / "data");
    db->Settings()->WriteInteger("DoCentrali", "StacjaID", static_cast<int32_t>(kStacjaID));
  }

  void TearDown() override {
    db.reset();
    FreeProfileList();
    DebugUtFinalization();
    // A test may set up again in the same folder: no database or log of the
    // first round may remain.
    std::error_code ec;
    std::filesystem::remove_all(tmp / "data", ec);
    std::filesystem::remove_all(logDir, ec);
    SetDefaultLogDirForTest("");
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
  std::string Log(const std::string& name) const {
    const std::string dated = name.substr(0, name.rfind('.')) + FormatDateTime("yyyy-mm-dd", Now()) +
                              name.substr(name.rfind('.'));
    return tarv::win::Cp1250ToUtf8(ReadFileBytes(std::filesystem::path(logDir) / dated));
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
  }

  // The Synch row of this station and plug-in: "Info|Status", or "" when none.
  std::string SynchRow(int64_t stacja = kStacjaID) {
    auto rows = SalesDb::Rows(*db->centrala, "select Info, Status from Synch where StacjaID = :S and DLLID = 10",
                              {{"S", I(stacja)}});
    if (rows.empty()) return "";
    EXPECT_EQ(rows.size(), 1u);
    return rows[0][0] + "|" + rows[0][1];
  }

  TempDir tmp;
  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv registryFile{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  tarv::win::FakeClock clock{EncodeDateTime(2026, 3, 20, 12, 0, 0, 0)};
  tarv::win::ScopedClock scopedClock{clock};
  std::string logDir = (tmp / "log").string() + "/";
  std::unique_ptr<SalesDb> db;
};

}  // namespace tarv::test
