/*
 * Checks three text lookups and formatters for documents: the symbol of a VAT rate bit, an amount
 * given in hundredths, and the name of a document type code. The symbol for bit 64 also depends on
 * a global switch date, which the fixture clears after each test.
 */
#include "common/TarvConst.h"

#include <gtest/gtest.h>

namespace {

class VatSymbolTest : public ::testing::Test {
 protected:
  void TearDown() override { VatZSymbolUntil = 0; }
};

TEST_F(VatSymbolTest, EachRateBitHasItsSymbol) {
  const TDateTime day = EncodeDate(2025, 3, 1);
  struct Case {
    int32_t bit;
    const char* symbol;
  };
  // Exactly one known bit must be set: 3 combines A and B and gives "?", as do 0, -1 and the
  // unknown 512.
  const Case cases[] = {
      {1, "A"},  {2, "B"},   {4, "C"}, {8, "D"}, {16, "E"}, {32, "F"},
      {128, "NP"}, {256, "G"}, {0, "?"}, {3, "?"}, {512, "?"}, {-1, "?"},
  };
  for (const Case& c : cases) {
    std::string s = "old";
    GetVatSymbol(c.bit, day, s);
    EXPECT_EQ(s, c.symbol) << c.bit;
  }
}

TEST_F(VatSymbolTest, ZeroRateIsZOnlyUpToTheSwitchDate) {
  const TDateTime day = EncodeDate(2025, 3, 1);
  // As the plug-ins run: no switch date, so every real document prints "E".
  EXPECT_EQ(GetVatSymbol(64, day), "E");
  EXPECT_EQ(GetVatSymbol(64, 0), "E");

  VatZSymbolUntil = day;
  EXPECT_EQ(GetVatSymbol(64, day - 1), "Z");
  EXPECT_EQ(GetVatSymbol(64, day), "Z");
  // The switch date is inclusive up to midnight at its start; one second later the symbol is
  // already "E".
  EXPECT_EQ(GetVatSymbol(64, day + 1.0 / 86400), "E");
  EXPECT_EQ(GetVatSymbol(64, 0), "E");
}

TEST(FormatKwota, PrintsHundredthsAsUnitsWithSpaceGroupingAndDecimalComma) {
  struct Case {
    Currency value;
    const char* text;
  };
  // Raw units are ten-thousandths of the value, so raw 123455000 is 12345.5 hundredths and rounds
  // to 12346, printed as "123,46".
  const Case cases[] = {
      {Currency::FromInt(123456), "1 234,56"},
      {Currency::FromInt(-123456), "-1 234,56"},
      {Currency::FromInt(100000000), "1 000 000,00"},
      {Currency::FromInt(0), "0,00"},
      {Currency::FromInt(5), "0,05"},
      // Fractions of a hundredth round half away from zero.
      {Currency::FromRaw(123455000), "123,46"},
      {Currency::FromRaw(-123455000), "-123,46"},
      {Currency::FromRaw(123454999), "123,45"},
      {Currency::FromRaw(4999), "0,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatKwota(c.value), c.text) << c.value.Raw();
}

TEST(DokTypNazwa, KnownCodesHaveTheirNamesAndOthersAreEmpty) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {1, "Faktura VAT"},
      {6, "Przesunięcie międzymagazynowe"},
      {21, "Przekroczenie maks. wielkości licznika sum."},
      {36, "Wydanie nagrody"},
      {43, "Nr zamównienia"},
      {65, "Anulowanie faktury"},
      {0, ""},
      {7, ""},
      {24, ""},
      {66, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    // The old text shows that an unknown code clears the output instead of leaving it alone.
    std::string s = "old";
    GetDokTypNazwa(c.code, s);
    EXPECT_EQ(s, c.name) << c.code;
  }

  // Counting over a wide range catches a name added or lost at a code that the table above does
  // not list.
  int named = 0;
  for (int32_t code = -10; code <= 1000; ++code) named += GetDokTypNazwa(code).empty() ? 0 : 1;
  EXPECT_EQ(named, 40);
}

}  // namespace
