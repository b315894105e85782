#include "common/RemnantLogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/DebugUt.h"
#include "platform/win/Clock.h"
#include "platform/win/Registry.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(RemnantLogs, LoadCreatesTheLogObjectsWhichWriteNothing) {
  tarv::test::TempDir tmp;
  tarv::test::ScopedEnv registry{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  tarv::win::FakeClock clock{EncodeDateTime(2025, 3, 1, 9, 0, 0, 0)};
  tarv::win::ScopedClock useClock{clock};
  const std::string logDir = (tmp / "log").string() + "/";
  SetDefaultLogDirForTest(logDir);
  DebugUtInitialization();

  RemnantLogsInitialization();
  ASSERT_NE(SchedTreadLog, nullptr);
  ASSERT_NE(BoTrLog, nullptr);
  EXPECT_EQ(SchedTreadLog->MaxFileCount(), 5);
  EXPECT_EQ(SchedTreadLog->DatedFileName(clock.Now()), logDir + "SchedTread_2025-03-01.log");
  EXPECT_EQ(BoTrLog->MaxFileCount(), 31);
  EXPECT_EQ(BoTrLog->DatedFileName(clock.Now()), logDir + "BO_TR_2025-03-01.LOG");
  // Reading the log settings created the folder; nothing is written in it.
  EXPECT_TRUE(fs::is_directory(logDir));
  RemnantLogsFinalization();
  EXPECT_EQ(SchedTreadLog, nullptr);
  EXPECT_EQ(BoTrLog, nullptr);
  EXPECT_TRUE(fs::is_empty(logDir));

  DebugUtFinalization();
  SetDefaultLogDirForTest("");
}

}  // namespace
