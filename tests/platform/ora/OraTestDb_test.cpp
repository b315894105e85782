// Data roots kept for a whole test run and shared by its programs.
#include "tests/support/OraTestDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Clock.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

class RunTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(pointer, run.str() + "\n"); }

  // A root from one call site; its file "built" tells which build made it.
  std::unique_ptr<TempDir> Root() {
    return std::unique_ptr<TempDir>(NewDataRoot([this] {
      ++builds;
      WriteFileBytes(fs::path(std::getenv("TARV_DATA_DIR")) / "built", std::to_string(builds));
    }));
  }
  static std::string Built(const TempDir& root) { return ReadFileBytes(root / "built"); }

  // What the run's folder holds, but the locks.
  std::vector<std::string> RunFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(run.path()))
      if (e.path().extension() != ".lock") names.push_back(e.path().filename().string());
    return names;
  }

  int builds = 0;
  TempDir files;
  TempDir run;
  fs::path pointer = files / "templates.path";
  ScopedEnv env{"TARV_TEST_TEMPLATES", pointer.string()};
  tarv::win::FakeClock clock{EncodeDateTime(2026, 1, 2, 3, 4, 5, 0)};
  tarv::win::ScopedClock scopedClock{clock};
};

TEST_F(RunTemplateTest, ARootIsBuiltOnceForTheRunAndEveryLaterOneIsACopy) {
  auto first = Root();
  auto second = Root();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(Built(*first), "1");
  EXPECT_EQ(Built(*second), "1");
  EXPECT_NE(first->path(), second->path());
  // Only the whole root is left in the folder, nothing half written.
  ASSERT_EQ(RunFolder().size(), 1u);
  EXPECT_EQ(ReadFileBytes(run / RunFolder()[0] / "built"), "1");
}

TEST_F(RunTemplateTest, AnotherClockOrNoRunFolderBuildsAgain) {
  Root();
  clock.AdvanceMs(1000);  // scripts stamp rows with the clock's time
  EXPECT_EQ(Built(*Root()), "2");
  EXPECT_EQ(RunFolder().size(), 2u);

  fs::remove_all(run.path());  // the run's last step came early
  EXPECT_EQ(Built(*Root()), "3");
  {
    ScopedEnv byHand("TARV_TEST_TEMPLATES", std::nullopt);
    EXPECT_EQ(Built(*Root()), "4");
    EXPECT_EQ(Built(*Root()), "5");
  }
}

}  // namespace
}  // namespace tarv::test
