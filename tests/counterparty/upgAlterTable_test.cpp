#include "counterparty/upgAlterTable.h"

#include <gtest/gtest.h>

#include "tests/counterparty/StationTestDb.h"

namespace tarv::test {
namespace {

class UpgAlterTableTest : public StationDbTest {
 protected:
  // Runs the steps on a module of its own, as the worker does.
  bool Run(std::string* error = nullptr) {
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = session.get();
    bool ok = upg->AlterTables();
    if (error) *error = upg->ErrorMessage;
    EXPECT_EQ(ok, upg->ErrorMessage.empty()) << upg->ErrorMessage;
    return ok;
  }
  int32_t Level() { return Counter()->ReadInteger("", "AlterDBVer", -1); }
  void SetLevel(int32_t level) { ASSERT_TRUE(Counter()->WriteInteger("", "AlterDBVer", level)); }
};

TEST_F(UpgAlterTableTest, FreshStationRunsEveryStep) {
  std::string error;
  ASSERT_TRUE(Run(&error)) << error;
  EXPECT_EQ(Level(), 59);
  EXPECT_DOUBLE_EQ(Counter()->ReadDateTime("", "AlterDBVerData", 0), clock.Now());
}

}  // namespace
}  // namespace tarv::test
