#pragma once
// The set-up the end-to-end suites share: pluginhost and its SYNC.EXE copy in
// a host folder with the default profiles, logs switched on into a folder of
// the test, fresh station and head-office databases for station 7, and a run
// of the host on a plug-in library as a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/DebugUt.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/Registry.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

// pluginhost copied into root/host under each of names, and the machine
// registry ($TARV_REGISTRY) with logs switched on into root/log.
inline void InstallHost(const std::filesystem::path& root, std::initializer_list<const char*> names = {"pluginhost"}) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "host");
  for (const char* name : names) {
    fs::copy_file(PLUGINHOST_PATH, root / "host" / name);
    fs::permissions(root / "host" / name, fs::perms::owner_all);
  }
  TRegistry reg(TRegistry::Access::Write);
  ASSERT_TRUE(reg.OpenKey(kLogRegistryKey, true));
  reg.WriteString("Log", (root / "log").string() + "/");
  reg.WriteBool("ZapisLogow", true);
}

class HostRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallHost(tmp.path(), {"pluginhost", "SYNC.EXE"}));
    SalesDb::WriteProfiles(tmp / "host" / "pluginhost");
    db = std::make_unique<SalesDb>(tmp / "data");
    db->RecordSynchHistory();
    db->Ho("insert into Stacja (StacjaID, Nazwa) values (7, 'Stacja 7')");
    db->Settings()->WriteInteger("DoCentrali", "StacjaID", 7);
  }

  void TearDown() override {
    db.reset();
    tarv::win::SetHostExePathForTest("");
  }

  // Runs a host of the host folder on plugin; the child inherits this
  // process's environment (data root, registry, installation settings).
  RunResult RunHost(const char* plugin, const char* exe) {
    return RunChild((tmp / "host" / exe).string(), {plugin}, CurrentEnvironment(), tmp.path());
  }

  // Every dated file of a log, as UTF-8 ("" when there is none).
  std::string Log(const std::string& stem) const {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(logDir, ec)) {
      if (entry.path().filename().string().rfind(stem, 0) == 0) {
        all += tarv::win::Cp1250ToUtf8(ReadFileBytes(entry.path()));
      }
    }
    return all;
  }

  TempDir tmp;
  std::filesystem::path logDir = tmp / "log";
  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv registryFile{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  std::unique_ptr<SalesDb> db;
};

}  // namespace tarv::test
