// The station load sequence registers the printouts, and unload frees them.
#include <gtest/gtest.h>

#include <vector>

#include "station/print/PrintTempList.h"
#include "station/printouts/PTPotwPobrPal.h"
#include "station/units/StationUnits.h"
#include "tests/support/LogFolderTest.h"

namespace tarv::test {
namespace {

// Runs the station load and unload sequence and checks which printout IDs the list holds in
// between. Registered probes the global list for each possible ID, and the tests compare the
// outcome with fixed numbers. Each test must finalize what it initialized, since the list and the
// printout modules are globals.
class StationLoadTest : public LogFolderTest {};

// Returns the IDs in ascending order, or nothing when the list does not exist. The counter is 32
// bits wide because a 16-bit one would wrap from 65535 to 0 and never end the loop.
std::vector<uint16_t> Registered() {
  std::vector<uint16_t> ids;
  if (!PrintTempList) return ids;
  for (uint32_t id = 1; id <= 0xFFFF; ++id) {
    TPrintTempItem* item = nullptr;
    if (PrintTempList->FindPrintTempItem(static_cast<uint16_t>(id), item)) ids.push_back(static_cast<uint16_t>(id));
  }
  return ids;
}

TEST_F(StationLoadTest, LoadRegistersThePrintouts) {
  InitializeStationUnits();
  // The whole set is compared, so an extra printout fails the test just as a lost one does.
  EXPECT_EQ(Registered(), (std::vector<uint16_t>{6,   51,  67,  90,  92,  106, 111, 127, 129,   130,  131, 132, 144, 147,
                                                 148, 158, 188, 189, 197, 198, 200, 201, 204, 206, 215, 10001, 10002}));
  FinalizeStationUnits();
  EXPECT_EQ(PrintTempList, nullptr);
}

// The fuel-withdrawal confirmations take the first two dynamic IDs, one
// layout each; unload frees their module.
TEST_F(StationLoadTest, WithdrawalConfirmationsTakeTheFirstDynamicIDs) {
  InitializeStationUnits();
  EXPECT_EQ(PotwPobrPalID(), 10001);
  EXPECT_EQ(PotwPobrPalFID(), 10002);
  TPrintTempItem* first = nullptr;
  TPrintTempItem* second = nullptr;
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(10001, first));
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(10002, second));
  EXPECT_NE(first->PrintTempFunc, second->PrintTempFunc);
  FinalizeStationUnits();
  EXPECT_EQ(PotwPobrPalID(), 0);
  EXPECT_EQ(dmPTPotwPobrPal, nullptr);
}

}  // namespace
}  // namespace tarv::test
