// The station load sequence registers the printouts, and unload frees them.
#include <gtest/gtest.h>

#include <vector>

#include "station/print/PrintTempList.h"
#include "station/units/StationUnits.h"
#include "tests/support/LogFolderTest.h"

namespace tarv::test {
namespace {

class StationLoadTest : public LogFolderTest {};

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
  // Cash reports; statements; small printouts of sales documents and payments.
  EXPECT_EQ(Registered(),
            (std::vector<uint16_t>{51, 106, 111, 129, 132, 144, 147, 158, 188, 189, 197, 198, 206, 215}));
  FinalizeStationUnits();
  EXPECT_EQ(PrintTempList, nullptr);
}

}  // namespace
}  // namespace tarv::test
