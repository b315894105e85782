// The fuel voucher: its spaced code and its fields.
#include "station/printouts/PTTankBon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

class TankBonTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    if (HasFatalFailure()) return;
    TemplatesFrom(TARV_TEMPLATES_DIR, "TankBon");
    PTTankBonInitialization();
  }
};

TEST_F(TankBonTest, CodesAreSpacedButAfterTheLastCharacterAndAfterAW) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A space follows each character except the last one and any W: in AW12 it comes after A and
  // after 1, giving A W1 2. The Ł case shows that characters are counted, not bytes.
  const Case cases[] = {{"AW12", "A W1 2"}, {"", ""}, {"W", "W"}, {"WW9", "WW9"}, {"ab", "a b"}, {"ŁW1", "Ł W1"}};
  for (const Case& c : cases) EXPECT_EQ(SpacedBonCode(c.in), c.out) << c.in;
}

TEST_F(TankBonTest, VoucherWithAndWithoutItsPrintedCode) {
  SetGlobal("Dokumenty", "Miasto", "Łódź");
  TRecTankBon bon;
  bon.DataOD = EncodeDateTime(2025, 3, 1, 6, 0, 0, 0);
  bon.DataDO = EncodeDateTime(2025, 3, 31, 22, 30, 0, 0);
  bon.Bon = "B7W31";
  bon.BonStr = "AW12";
  // Raw values are ten-thousandths, so this is 150,00.
  bon.WartoscBonu = Currency::FromRaw(1500000);
  bon.Numer = "17/2025";
  RenderedPrintout out = Render(132, &bon);
  EXPECT_EQ(out.result, 0);
  ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / "TankBon.txt");
  // Without BonStr the printed code is made from Bon instead, spaced by the same rule: B7W31
  // becomes B 7 W3 1.
  bon.BonStr.clear();
  out = Render(132, &bon);
  // Fatal, because the next check reads the third line.
  ASSERT_GE(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[2], "Bon B7W31 kod: B 7 W3 1");
}

}  // namespace
}  // namespace tarv::test
