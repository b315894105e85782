#include "common/RemnantLogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/LogFolderTest.h"

namespace fs = std::filesystem;

namespace {

// No log key: the logs take the default folder.
using RemnantLogsTest = tarv::test::LogFolderTest;

TEST_F(RemnantLogsTest, LoadCreatesTheLogObjectsWhichWriteNothing) {
  RemnantLogsInitialization();
  ASSERT_NE(SchedTreadLog, nullptr);
  ASSERT_NE(BoTrLog, nullptr);
  EXPECT_EQ(SchedTreadLog->MaxFileCount(), 5);
  EXPECT_EQ(SchedTreadLog->DatedFileName(clock.Now()), defaultDir + "SchedTread_2025-03-01.log");
  EXPECT_EQ(BoTrLog->MaxFileCount(), 31);
  EXPECT_EQ(BoTrLog->DatedFileName(clock.Now()), defaultDir + "BO_TR_2025-03-01.LOG");
  // Reading the log settings created the folder; nothing is written in it.
  EXPECT_TRUE(fs::is_directory(defaultDir));
  RemnantLogsFinalization();
  EXPECT_EQ(SchedTreadLog, nullptr);
  EXPECT_EQ(BoTrLog, nullptr);
  EXPECT_TRUE(fs::is_empty(defaultDir));
}

}  // namespace
