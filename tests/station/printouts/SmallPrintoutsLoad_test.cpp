// The station load sequence registers the small printouts of tanks and
// prizes, and gives the fuel-withdrawal confirmations the first two dynamic
// printout IDs.
#include <gtest/gtest.h>

#include "station/print/PrintTempList.h"
#include "station/printouts/PTKeltPktDokWydNagr.h"
#include "station/printouts/PTPotwPobrPal.h"
#include "station/printouts/ptStanySondy.h"
#include "station/units/StationUnits.h"
#include "tests/support/LogFolderTest.h"

namespace tarv::test {
namespace {

class StationLoadTest : public LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());
  }
};

TEST_F(StationLoadTest, RegistersTheSmallPrintouts) {
  InitializeStationUnits();
  EXPECT_EQ(PotwPobrPalID(), 10001);
  EXPECT_EQ(PotwPobrPalFID(), 10002);
  TPrintTempItem* item = nullptr;
  for (uint16_t id : {kPrintDokwydNagrody, kPrintStanySond, uint16_t{10001}, uint16_t{10002}}) {
    EXPECT_TRUE(PrintTempList && PrintTempList->FindPrintTempItem(id, item)) << id;
  }
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(10001, item));
  const TPrintTempFunc first = item->PrintTempFunc;
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(10002, item));
  EXPECT_NE(item->PrintTempFunc, first);  // the two layouts
  FinalizeStationUnits();
  EXPECT_EQ(PotwPobrPalID(), 0);
  EXPECT_EQ(dmPTPotwPobrPal, nullptr);
}

}  // namespace
}  // namespace tarv::test
