/*
 * Checks a conversion of hex text to a colour number, with red in the lowest byte and blue in the
 * third, and a screen resolution that is kept between calls. The scale tests change that
 * resolution, and the fixture puts it back after each one.
 */
#include "common/GFXTools.h"

#include <gtest/gtest.h>

namespace {

TEST(HexToColor, ReadsRedGreenBluePairs) {
  struct Case {
    const char* text;
    int32_t color;
  };
  const Case cases[] = {
      {"#3f8a00", 63 + 138 * 256},
      {"  #3F8A00\t", 63 + 138 * 256},
      {"##3f#8a#00", 63 + 138 * 256},
      {"ffffff", 0xFFFFFF},
      {"0000ff", 255 * 65536},
      // A pair that does not parse counts as 0, the others still count.
      {"zz8a00", 138 * 256},
      {"3fzz01", 63 + 65536},
      {"zzzzzz", 0},
      // Short texts: a missing pair is 0, a single digit is read alone.
      {"ff", 255},
      {"fff", 255 + 15 * 256},
      {"", 0},
      {"#", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToColor(c.text), c.color) << '"' << c.text << '"';
}

class ScreenScaleTest : public ::testing::Test {
 protected:
  // Zeros bring back the 96 dpi default, so the order of the tests does not matter.
  void TearDown() override { SetScreenPixelsPerInch(0, 0); }
};

TEST_F(ScreenScaleTest, DefaultScreenIs96DpiAt100Percent) {
  EXPECT_EQ(GetScreenDpi(), 96);
  EXPECT_EQ(ScreenScalePercent(), 100);
}

TEST_F(ScreenScaleTest, PercentOf96RoundsHalvesToEven) {
  struct Case {
    int32_t dpi;
    int32_t percent;
  };
  // 108 dpi is 112.5 percent and goes down to 112, while 84 dpi is 87.5 and goes up to 88.
  const Case cases[] = {
      {120, 125}, {144, 150}, {288, 300}, {100, 104}, {108, 112}, {84, 88}, {72, 75},
  };
  for (const Case& c : cases) {
    SetScreenPixelsPerInch(c.dpi, c.dpi);
    EXPECT_EQ(ScreenScalePercent(), c.percent) << c.dpi;
  }
}

TEST_F(ScreenScaleTest, TheLargerDirectionCounts) {
  SetScreenPixelsPerInch(120, 144);
  EXPECT_EQ(GetScreenDpi(), 144);
  EXPECT_EQ(ScreenScalePercent(), 150);
  SetScreenPixelsPerInch(192, 96);
  EXPECT_EQ(GetScreenDpi(), 192);
}

}  // namespace
