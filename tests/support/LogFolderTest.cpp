/*
 * Points the log unit at temporary folders for each test and reads back what it wrote. The default
 * folder is set before the unit starts and cleared only after it stops.
 */
#include "tests/support/LogFolderTest.h"

#include <filesystem>

#include "common/DebugUt.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

namespace tarv::test {

void LogFolderTest::SetUp() {
  SetDefaultLogDirForTest(defaultDir);
  DebugUtInitialization();
}

void LogFolderTest::TearDown() {
  DebugUtFinalization();
  SetDefaultLogDirForTest("");
}

void LogFolderTest::SetLogKey(const std::optional<std::string>& dir, const std::optional<bool>& enabled) {
  TRegistry reg(TRegistry::Access::Write);
  ASSERT_TRUE(reg.OpenKey(kLogRegistryKey, true));
  // An absent optional writes nothing, so a value set by an earlier call stays in force.
  if (dir) reg.WriteString("Log", *dir);
  if (enabled) reg.WriteBool("ZapisLogow", *enabled);
}

std::string LogFolderTest::Log(const std::string& name) const {
  // Looks in logDir only; text that went to defaultDir is not seen here.
  return ReadFileBytes(std::filesystem::path(logDir) / name);
}

std::string LogFolderTest::LogUtf8(const std::string& name) const { return tarv::win::Cp1250ToUtf8(Log(name)); }

bool LogFolderTest::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(logDir) / name);
}

}  // namespace tarv::test
