#pragma once
// A fixture for suites that write the system's logs: the machine registry
// and the log folders in a temporary folder, a fake clock, and the log unit
// started on them. Nothing is logged until a test (or a derived fixture)
// writes the log key.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/win/Clock.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class LogFolderTest : public ::testing::Test {
 protected:
  explicit LogFolderTest(TDateTime start = EncodeDateTime(2025, 3, 1, 9, 5, 3, 42)) : clock(start) {}

  void SetUp() override;     // default log folder, then the log unit started
  void TearDown() override;  // the log unit stopped, the default folder put back

  // Writes the log key; a missing optional leaves that value out.
  void SetLogKey(const std::optional<std::string>& dir, const std::optional<bool>& enabled);
  // Logs on, into logDir.
  void UseLogDir() { SetLogKey(logDir, true); }

  // A file of the log folder as bytes ("" when missing), or as UTF-8 from
  // the logs' code page.
  std::string Log(const std::string& name) const;
  std::string LogUtf8(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // How many times what stands in text, counting runs that do not overlap.
  static int Occurrences(const std::string& text, const std::string& what) {
    return tarv::test::Occurrences(text, what);
  }

  TempDir tmp;
  ScopedEnv registry{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  tarv::win::FakeClock clock;
  tarv::win::ScopedClock scopedClock{clock};
  std::string logDir = (tmp / "log").string() + "/";
  std::string defaultDir = (tmp / "default").string() + "/";
};

}  // namespace tarv::test
