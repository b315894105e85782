/*
 * Tests the conversion of numbers, currency amounts and dates to text by pattern, mainly with
 * tables of pattern, value and expected string. The expected strings rest on the library-wide
 * settings, a space between thousands and a comma before decimals, unless a test passes its own
 * TFormatSettings or changes the shared ones under a SettingsGuard. Rounding is checked on the
 * decimal value and not on its binary neighbour. Currency holds a count of ten-thousandths in an
 * int64, so its cases are given as raw integers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/vcl/SysUtils.h"

namespace {

// Restores the library-wide settings a test changes.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(FormatSettings()) {}
  ~SettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

TEST(FormatSettingsTest, LibraryDefaults) {
  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(fs.ThousandSeparator, ' ');
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '-');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
}

// ---------------------------------------------------------------- numbers

struct FloatCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST(FormatFloatTest, PatternsOfTheSystem) {
  // A comma in the integer part turns on grouping, 0 forces a digit and # shows one only where
  // needed: 0 under "#" gives nothing at all. Surplus integer digits go before the first
  // placeholder, so 12345 under "00-00" becomes 123-45. Semicolons part the positive, negative and
  // zero sections; an empty negative section falls back to the first with a minus sign.
  const FloatCase cases[] = {
      // amounts
      {",0.00", 1234567.891, "1 234 567,89"},
      {",0.00", 0, "0,00"},
      {",0.00", 100, "100,00"},
      {",0.00", 1000, "1 000,00"},
      {",0.00", -1234.5, "-1 234,50"},
      {",0.00", 123456789012.345, "123 456 789 012,35"},
      {",0.00", 999.995, "1 000,00"},  // carry across a group
      {"#,##0.00", 1234567.891, "1 234 567,89"},
      {"#,##0.00", 0.5, "0,50"},
      {"0.00", 1234567.891, "1234567,89"},
      // rates, quantities
      {",0.0000", 4.56789, "4,5679"},
      {",0.000", 1234.5, "1 234,500"},
      {",0", 1234.5, "1 235"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"000", 7, "007"},
      // optional decimals
      {"0.00##", 1.5, "1,50"},
      {"0.00##", 1.23456, "1,2346"},
      {"0.00##", 1.23004, "1,23"},
      {",0.####", 1000, "1 000"},
      {",0.####", 0.5, "0,5"},
      {",0.####", 12345.67891, "12 345,6789"},
      {"0.###", 1, "1"},
      {"0.###", 0.0005, "0,001"},
      {"#.##", 0.5, ",5"},
      {"#", 0, ""},
      // literals
      {"'Suma: '0.00' zł'", 12.5, "Suma: 12,50 zł"},
      {"\"x\"0", 3, "x3"},
      {"0.00 PLN", 3, "3,00 PLN"},
      {"00-00", 12345, "123-45"},
      // sections
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00)", 5, "5,00"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;;zero", -5, "-5,00"},
      {"0.00;;zero", 0, "zero"},
      {"0.00;", -5, "-5,00"},
      {"'a;b' 0", 1, "a;b 1"},
      // general format
      {"", 1.5, "1,5"},
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " of " << c.value;
}

TEST(FormatFloatTest, RoundsTheDecimalValueHalfAwayFromZero) {
  // Each value lies just below its half in binary (2.675 is 2.67499999...),
  // which naive rounding of the double gets wrong.
  const FloatCase cases[] = {
      {"0.00", 2.675, "2,68"},  {"0.00", 1.005, "1,01"},  {"0.00", -1.005, "-1,01"},
      {"0.00", 1.015, "1,02"},  {"0.00", 0.125, "0,13"},  {"0.0", 0.05, "0,1"},
      {"0.0000", 1.00005, "1,0001"}, {"0.00", 0.1 + 0.2, "0,30"},
  };
  // 1.005 counts as exactly 1.005 and gives 1,01, while 0.1 + 0.2, a little above 0.3 in binary,
  // still gives 0,30.
  for (const FloatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " of " << c.value;
}

TEST(FormatFloatTest, ValueRoundingToZeroHasNoMinusSign) {
  // The rounded value settles the sign and the section: -0.004 becomes 0 and loses its minus,
  // -0.005 becomes -0.01 and keeps it. With three sections, -0.001 therefore lands in the zero
  // one.
  const FloatCase cases[] = {
      {",0.00", -0.004, "0,00"},
      {",0", -0.4, "0"},
      {"0.00", -0.0, "0,00"},
      {"0.00;(0.00)", -0.001, "0,00"},
      {"0.00;(0.00);'zero'", -0.001, "zero"},
      {",0.00", -0.005, "-0,01"},
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " of " << c.value;
}

TEST(FormatFloatTest, UsesTheSeparatorsOfTheSettings) {
  TFormatSettings fs;
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  EXPECT_EQ(FormatFloat(",0.00", 1234567.891, fs), "1,234,567.89");

  // The one-argument form reads the library-wide settings at call time.
  SettingsGuard guard;
  FormatSettings().ThousandSeparator = '.';
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FormatFloat(",0.00", 1234.5), "1.234,50");
}

TEST(FormatFloatTest, ValuesOutsideFixedNotation) {
  // The pattern is set aside here: a value that is not finite becomes a word, and 1e20 turns to
  // exponent form without the two decimals.
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(FormatFloat("0.00", 1e20), "1E+20");
}

// --------------------------------------------------------------- currency

TEST(CurrencyTest, FromDoubleRoundsHalfAwayFromZeroOnDecimals) {
  struct Case {
    double value;
    int64_t raw;
  };
  // raw is value times 10000, rounded: 2.675 gives 26750, and -1.23455 gives -12345.5, which goes
  // away from zero to -12346.
  const Case cases[] = {
      {2.675, 26750},           {0.00005, 1},         {-0.00005, -1},
      {-1.23455, -12346},       {1.00005, 10001},     {0.00004999, 0},
      {123456789.12345, 1234567891235}, {0.0, 0},     {-0.0, 0},
      {19.99, 199900},          {0.1 + 0.2, 3000},    {922337203685477.0, 9223372036854770000},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;

  // The largest raw value, 9223372036854775807, stands for 922337203685477.5807, so
  // 922337203685477.6 is just too big.
  const double outOfRange[] = {922337203685477.6, -922337203685478.0, 1e300,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
  for (double v : outOfRange) EXPECT_THROW(Currency::FromDouble(v), EConvertError) << v;
}

TEST(CurrencyTest, ArithmeticStaysExact) {
  Currency sum;
  // Ten doubles of 0.1 added up fall short of 1; here 1000 raw units are added ten times and give
  // exactly 10000.
  for (int i = 0; i < 10; ++i) sum += Currency::FromDouble(0.1);
  EXPECT_EQ(sum, Currency::FromInt(1));
  EXPECT_EQ((Currency::FromInt(5) - Currency::FromRaw(1)).Raw(), 49999);
  EXPECT_LT(-Currency::FromInt(1), Currency());
  EXPECT_DOUBLE_EQ(Currency::FromRaw(-12345).ToDouble(), -1.2345);
}

TEST(FormatCurrTest, FormatsTheExactDecimalValue) {
  struct Case {
    const char* pattern;
    int64_t raw;
    const char* expected;
  };
  // 12345678950 is 1234567.895, a true half, and goes up to ,90; -49 is -0.0049 and rounds to an
  // unsigned zero. The two int64 limits are there because the minimum has no positive counterpart
  // and the maximum has more digits than a double can hold.
  const Case cases[] = {
      {",0.00", 12345678950, "1 234 567,90"},
      {",0.00", -12345678950, "-1 234 567,90"},
      {",0.00", -49, "0,00"},
      {",0.00", -50, "-0,01"},
      {"0.00##", 15000, "1,50"},
      {"0.00##", 12345, "1,2345"},
      {",0.000000", 1, "0,000100"},
      {",0.0000", 0, "0,0000"},
      {"0", std::numeric_limits<int64_t>::min(), "-922337203685478"},
      {"0.0000", std::numeric_limits<int64_t>::max(), "922337203685477,5807"},
      {"", -12500, "-1,25"},
      {"", 0, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCurr(c.pattern, Currency::FromRaw(c.raw)), c.expected) << c.pattern << " of " << c.raw;
}

// ------------------------------------------------------------------ dates

TEST(FormatDateTimeTest, PatternsOfTheSystem) {
  // Month, day, hour, minute and second are 3, 5, 7, 8 and 9, all different single digits, so a
  // swapped token or a lost leading zero shows up.
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Letter case does not matter, and a run of tokens needs no separators: yymmzzzddnnsshh splits
  // into 24 03 045 05 08 09 07. There mm follows yy and is the month; after HH it is the minutes.
  const Case cases[] = {
      {"YYYY.MM.DD", "2024.03.05"},
      {"yyyy-mm-dd  HH:MM - ", "2024-03-05  07:08 - "},
      {"DD-MM-YYYY", "05-03-2024"},
      {"_yyyy_mm_dd", "_2024_03_05"},
      {"YYYY-MM-DD hh:nn:ss:zzz", "2024-03-05 07:08:09:045"},
      {"ddddd\",\"hh:nn:ss:zzz", "2024-03-05,07:08:09:045"},
      {"HH:MM:SS", "07:08:09"},
      {"HH:MM:SS - ", "07:08:09 - "},
      {"hh:nn:ss:zzz", "07:08:09:045"},
      {"YYYYMMDD", "20240305"},
      {"dd.mm.yyyy hh:nn", "05.03.2024 07:08"},
      {"yymmzzzddnnsshh", "240304505080907"},
      {"d.m.yy h:n:s.z", "5.3.24 7:8:9.45"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.expected) << c.pattern;
}

TEST(FormatDateTimeTest, MonthOrMinutesDependsOnThePrecedingToken) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Only the last token before mm decides: in "hh dd mm" the day stands between, so mm is the
  // month, 03.
  const Case cases[] = {
      {"HH:MM", "07:08"},          // minutes after an hour
      {"HHMM", "0708"},
      {"hh' h 'mm", "07 h 08"},    // literals between do not break the link
      {"YYYY-MM", "2024-03"},      // month after a year
      {"hh:nn:mm", "07:08:03"},    // after minutes it is the month again
      {"mm hh", "03 07"},
      {"hh dd mm", "07 05 03"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.expected) << c.pattern;
}

TEST(FormatDateTimeTest, SeparatorsQuotesAndCompositeTokens) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd", v), "2024-03-05");
  EXPECT_EQ(FormatDateTime("'yyyy' \"hh\" yyyy", v), "yyyy hh 2024");
  EXPECT_EQ(FormatDateTime("", v), "2024-03-05 07:08:09");
  // The c pattern drops the time part when it is midnight.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(FormatDateTime("t|tt", v), "07:08|07:08:09");

  TFormatSettings fs;
  fs.DateSeparator = '.';
  fs.TimeSeparator = '.';
  fs.ShortDateFormat = "dd/mm/yyyy";
  EXPECT_EQ(FormatDateTime("ddddd hh:nn", v, fs), "05.03.2024 07.08");
  // A short date that names itself cannot recurse for ever.
  fs.ShortDateFormat = "ddddd";
  EXPECT_NO_THROW(FormatDateTime("ddddd", v, fs));
}

}  // namespace
