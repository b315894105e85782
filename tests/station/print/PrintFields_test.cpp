/*
 * Pins the text that printouts show for amounts, quantities, rates, dates and blank fields,
 * including rounding and separators.
 */
#include "station/print/PrintFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(PrintFieldsTest, AmountsKeepTheirDecimalsAndTheProcessSeparators) {
  struct Case {
    std::function<std::string(Currency)> format;
    int64_t raw;  // ten-thousandths
    const char* text;
  };
  // The raw value 12345678900 is 1234567.89. FmtIlosc keeps three decimals, so 1234.5678 becomes 1
  // 234,568, while FmtKurs keeps all four.
  const std::vector<Case> cases = {
      {FmtKwota, 0, "0,00"},
      {FmtKwota, 12345678900, "1 234 567,89"},
      {FmtKwota, -10000000, "-1 000,00"},
      {FmtKwota, 50, "0,01"},  // half a grosz rounds away from zero
      {FmtKwota, -50, "-0,01"},
      {FmtKwotaBezSep, 12345678900, "1234567,89"},
      {FmtKwotaBezSep, 0, "0,00"},
      {FmtIlosc, 12345678, "1 234,568"},
      {FmtKurs, 43125, "4,3125"},
      {FmtKurs, 123456789012, "12 345 678,9012"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.format(Currency::FromRaw(c.raw)), c.text) << c.raw;

  // The separators are those of the process's number format.
  TFormatSettings saved = FormatSettings();
  // The settings belong to the whole process, so the saved copy must be put back or later tests
  // would format with dots.
  FormatSettings().ThousandSeparator = '.';
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FmtKwota(Currency::FromRaw(12345678900)), "1.234.567,89");
  FormatSettings() = saved;
}

TEST(PrintFieldsTest, DatesTimesAndBlanks) {
  const TDateTime t = EncodeDateTime(2025, 3, 7, 8, 5, 9, 0);
  EXPECT_EQ(FmtData(t), "2025.03.07");
  EXPECT_EQ(FmtDataPL(t), "07.03.2025");
  EXPECT_EQ(FmtCzas(t), "08:05");
  EXPECT_EQ(FmtDataCzas(t), "2025.03.07 08:05");
  // Zero is a date of its own, the TDateTime epoch, and does not print as a blank.
  EXPECT_EQ(FmtData(0), "1899.12.30");

  EXPECT_EQ(OrBlank(""), " ");
  EXPECT_EQ(OrBlank("FV 1/2025"), "FV 1/2025");
}

}  // namespace
