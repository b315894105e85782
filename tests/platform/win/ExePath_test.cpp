/*
 * Checks that the host program's path splits into a folder ending in a slash and a name, and that
 * a test path can replace it.
 */
#include "platform/win/ExePath.h"

#include <gtest/gtest.h>

using namespace tarv::win;

TEST(ExePathTest, RealPathSplitsIntoFolderAndName) {
  EXPECT_EQ(HostExeName(), "platform_win_tests");
  std::string folder = HostExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder + HostExeName(), HostExePath());
}

TEST(ExePathTest, TestPathOverridesUntilReset) {
  std::string real = HostExePath();
  SetHostExePathForTest("/opt/station/SYNC.EXE");
  EXPECT_EQ(HostExePath(), "/opt/station/SYNC.EXE");
  EXPECT_EQ(HostExeFolder(), "/opt/station/");
  EXPECT_EQ(HostExeName(), "SYNC.EXE");
  // Directly under the root the folder is the slash itself, not an empty string.
  SetHostExePathForTest("/SYNC.EXE");
  EXPECT_EQ(HostExeFolder(), "/");
  // An empty path removes the override.
  SetHostExePathForTest("");
  EXPECT_EQ(HostExePath(), real);
}
