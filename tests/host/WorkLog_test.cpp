// The work log's stop line, written each time a plug-in library is unloaded.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Local date in the form used by the log's file name; its ten characters and the terminator fit
// the buffer.
std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

TEST(WorkLog, EachUnloadOfTheLibraryAppendsAStopLine) {
  tarv::test::TempDir tmp;
  const fs::path logDir = tmp / "log";
  tarv::test::WriteFileBytes(tmp / "registry.reg", tarv::test::RegistryWithLogKey(logDir.string() + "/"));
  // Set in this process, because the child started by std::system inherits its environment.
  tarv::test::ScopedEnv registry("TARV_REGISTRY", (tmp / "registry.reg").string());

  // The date is taken before and after the runs, so the check of the file name can be left out if
  // midnight fell between them.
  const std::string dayBefore = Today();
  // The quotes keep paths with spaces whole in the shell.
  const std::string command = std::string("'") + PLUGINHOST_PATH + "' '" + TEST_PLUGIN_PATH + "' >/dev/null 2>&1";
  for (int run = 0; run < 2; ++run) {
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string dayAfter = Today();

  std::vector<std::string> files;
  int stops = 0;
  for (const auto& entry : fs::directory_iterator(logDir)) {
    const std::string name = entry.path().filename().string();
    // Other logs can share the folder, so only files with this prefix count.
    if (name.rfind("ZodoZodoPraca_", 0) != 0) continue;
    files.push_back(name);
    // Summed over the files, so two runs on either side of midnight still give 2.
    stops += tarv::test::Occurrences(tarv::test::ReadFileBytes(entry.path()), "\r\n\r\nStop aplikacji\r\n\r\n  mem:");
  }
  EXPECT_EQ(stops, 2);
  // Both in the one file of the day (unless the runs straddled midnight).
  if (dayBefore == dayAfter) {
    EXPECT_EQ(files, std::vector<std::string>{"ZodoZodoPraca_" + dayBefore + ".log"});
  }
}

}  // namespace
