/*
 * Checks that a progress bar keeps its position between its minimum and maximum, both when the
 * position is set and when the range changes later.
 */
#include "platform/vcl/controls/ComCtrls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgressBarTest, PositionStaysInsideTheRange) {
  auto bar = CreateOwnerless<TProgressBar>();
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);
  EXPECT_EQ(bar->Position(), 0);
  struct Case {
    int set, position;
  };
  for (const Case c : std::vector<Case>{{40, 40}, {100, 100}, {101, 100}, {-5, 0}, {0, 0}}) {
    bar->SetPosition(c.set);
    EXPECT_EQ(bar->Position(), c.position) << c.set;
  }
  // 80 is legal under 0..100, so the 50 read back below comes from SetRange clamping the stored
  // position.
  bar->SetPosition(80);
  bar->SetRange(10, 50);
  EXPECT_EQ(bar->Position(), 50);
  bar->SetRange(60, 20);  // an upside-down range is empty
  EXPECT_EQ(bar->Max(), 60);
  EXPECT_EQ(bar->Position(), 60);
}

}  // namespace
