/*
 * Tests the date and time conversions, the text helpers and the exception classes. A date-time is
 * a double that counts days from 1899-12-30 with the time of day as its fraction, so several date
 * tests go from parts to a serial and back, down to the millisecond. The text tables put ASCII
 * next to multi-byte UTF-8 and to stray bytes. Bad input is checked in two ways: the plain call
 * throws an EConvertError, while its Try or Def partner returns false or the given default.
 */
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/vcl/Utf8.h"

namespace {

// ------------------------------------------------------------------ dates

TEST(DateTimeTest, KnownDaysAndWeekdays) {
  struct Case {
    int y, m, d;
    double serial;
    int dayOfWeek;  // 1 = Sunday
  };
  // Serial 0 is a Saturday, day 7. Serial 61 lies eight weeks and five days later, on a Thursday,
  // which is 5.
  const Case cases[] = {
      {1899, 12, 30, 0, 7},  {1900, 1, 1, 2, 2},        {1900, 3, 1, 61, 5},
      {2000, 1, 1, 36526, 7}, {2000, 2, 29, 36585, 3},  {2024, 2, 29, 45351, 5},
      {2080, 1, 1, 65746, 2}, {9999, 12, 31, 2958465, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    const TDateParts p = DecodeDateTime(c.serial);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(p.dayOfWeek, c.dayOfWeek);
  }
}

TEST(DateTimeTest, EveryDayOfTwoCenturiesRoundTrips) {
  // Consecutive serials, leap days included (1900 and 2100 are not leap years,
  // 2000 is), each decoding back to the date it came from.
  double expected = EncodeDate(1900, 1, 1);
  for (int y = 1900; y <= 2100; ++y) {
    EXPECT_EQ(DaysInAMonth(y, 2), IsLeapYear(y) ? 29 : 28);
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInAMonth(y, m); ++d) {
        TDateTime v;
        ASSERT_TRUE(TryEncodeDate(y, m, d, v)) << y << "-" << m << "-" << d;
        // expected grows by one a day, so a day left out or counted twice would shift the
        // comparison from that date on.
        ASSERT_EQ(v, expected) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        DecodeDate(v, yy, mm, dd);
        // Packs the date into one number, 2000-02-29 into 20000229, to compare all three parts at
        // once.
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        expected += 1;
      }
    }
  }
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
}

TEST(DateTimeTest, InvalidPartsAreRejected) {
  struct Case {
    int y, m, d;
  };
  // Each entry breaks one limit. Years run from 1 to 9999, and 29 February needs a leap year,
  // which 1900 is not.
  const Case badDates[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 10},
                           {2024, 4, 31}, {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const Case& c : badDates) {
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(v, 123) << "output must stay untouched";
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
  }
  struct Time {
    int h, n, s, ms;
  };
  // The limits themselves are already too big: 24 hours, 60 minutes, 60 seconds, 1000
  // milliseconds.
  const Time badTimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const Time& t : badTimes) {
    TDateTime v;
    EXPECT_FALSE(TryEncodeTime(t.h, t.n, t.s, t.ms, v));
    EXPECT_THROW(EncodeTime(t.h, t.n, t.s, t.ms), EConvertError);
    EXPECT_THROW(EncodeDateTime(2024, 1, 1, t.h, t.n, t.s, t.ms), EConvertError);
  }
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
}

TEST(DateTimeTest, EncodedDateTimesDecodeToTheSameMillisecond) {
  // Late dates have the fewest bits left for the fraction.
  for (int year : {1900, 2024, 2099, 9999}) {
    // 9973 shares no factor with 60 or 1000, so the steps reach changing mixes of hour, minute,
    // second and millisecond, over 8600 of them for a year in the list.
    for (int msOfDay = 0; msOfDay < 86400000; msOfDay += 9973) {
      const int h = msOfDay / 3600000, n = msOfDay / 60000 % 60, s = msOfDay / 1000 % 60,
                ms = msOfDay % 1000;
      const TDateTime v = EncodeDateTime(year, 12, 31, h, n, s, ms);
      const TDateParts p = DecodeDateTime(v);
      ASSERT_EQ(p.year, year);
      ASSERT_EQ(p.month, 12);
      ASSERT_EQ(p.day, 31);
      ASSERT_EQ(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.ms, msOfDay) << year;
      // DateTimeToMs counts from day zero, so the remainder by one day's length is the time of
      // day.
      ASSERT_EQ(DateTimeToMs(v) % 86400000, msOfDay);
    }
  }
}

TEST(DateTimeTest, FractionsRoundToTheNearestMillisecondEverywhere) {
  const double ms = 1.0 / kMsPerDay;
  // One millisecond before the minute ends, so adding more than half a millisecond must carry
  // through the seconds into the minutes: 59.999 s + 0.0006 s rounds to 60.000.
  const TDateTime base = EncodeDateTime(2024, 3, 10, 12, 34, 59, 999);

  // 59.9996 s: rounds up into the next minute, never "second 60".
  TDateParts p = DecodeDateTime(base + 0.6 * ms);
  EXPECT_EQ(p.minute, 35);
  EXPECT_EQ(p.second, 0);
  EXPECT_EQ(p.ms, 0);
  // 59.9994 s stays in its second.
  p = DecodeDateTime(base + 0.4 * ms);
  EXPECT_EQ(p.minute, 34);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.ms, 999);

  // 23:59:59.9996 is midnight of the next day for every reader: parts, date,
  // time of day and formatting agree.
  const TDateTime late = EncodeDateTime(2024, 2, 28, 23, 59, 59, 999) + 0.6 * ms;
  p = DecodeDateTime(late);
  // 2024 is a leap year, so the carry from 28 February ends on the 29th.
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 0);
  EXPECT_EQ(DateOf(late), EncodeDate(2024, 2, 29));
  EXPECT_EQ(TimeOf(late), 0.0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", late), "2024-02-29 00:00:00.000");
}

TEST(DateTimeTest, DateOfTimeOfAndMilliseconds) {
  const TDateTime v = EncodeDateTime(2025, 3, 1, 18, 30, 15, 250);
  EXPECT_EQ(DateOf(v), EncodeDate(2025, 3, 1));
  EXPECT_EQ(DateTimeToMs(TimeOf(v)), ((18 * 60 + 30) * 60 + 15) * 1000 + 250);
  EXPECT_EQ(DateOf(v) + TimeOf(v), v);

  // The third and fourth samples lie on either side of the first day boundary; the last two, over
  // 45000 days on, leave fewer bits for the fraction.
  const int64_t samples[] = {0, 1, 86399999, 86400000, 3927974400000LL, 3927974400000LL + 86399999};
  for (int64_t msValue : samples) EXPECT_EQ(DateTimeToMs(MsToDateTime(msValue)), msValue) << msValue;

  EXPECT_THROW(DateTimeToMs(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DecodeDateTime(1e12), EConvertError);
}

// ------------------------------------------------------------------ text

TEST(TextTest, TrimRemovesBlanksAndControlCharactersOnly) {
  struct Case {
    const char* in;
    const char* both;
    const char* left;
    const char* right;
  };
  // The control character \x01 is cut like a blank. Bytes of UTF-8 letters are negative where char
  // is signed, so a plain signed comparison with the space would cut them off too.
  const Case cases[] = {
      {"  abc  ", "abc", "abc  ", "  abc"},
      {"\t\r\n x y \x01", "x y", "x y \x01", "\t\r\n x y"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"łódź", "łódź", "łódź", "łódź"},  // bytes above 127 are text, not blanks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
  }
}

TEST(TextTest, AnsiCaseMappingCoversUnicode) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"łódź", "ŁÓDŹ"},
      {"ąćęłńóśźż", "ĄĆĘŁŃÓŚŹŻ"},
      {"zażółć gęślą jaźń 123", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ 123"},
      {"čšž äöü", "ČŠŽ ÄÖÜ"},
      {"αβγ где", "ΑΒΓ ГДЕ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.lower), c.upper);
    EXPECT_EQ(AnsiLowerCase(c.upper), c.lower);
  }
  // Bytes that are not UTF-8 pass through unchanged, the rest is still mapped.
  EXPECT_EQ(AnsiUpperCase("a\xff" "b\xc5"), "A\xff" "B\xc5");
}

TEST(TextTest, PlainCaseMappingTouchesAsciiOnly) {
  EXPECT_EQ(UpperCase("abc łódź"), "ABC łóDź");
  EXPECT_EQ(LowerCase("ABC ŁÓDŹ"), "abc ŁÓdŹ");
}

TEST(TextTest, SameTextIgnoresCaseOfAllLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"OraSessionLocal", "orasessionlocal", true},
      {"ŁÓDŹ", "łódź", true},
      {"Żółw", "żÓŁW", true},
      {"abc", "abcd", false},
      {"abc", "ab", false},
      {"łódź", "lodz", false},
      {"", "", true},
      {"a\xff", "A\xff", true},
      {"a\xff", "a\xfe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(TextTest, IntegerConversions) {
  struct Good {
    const char* text;
    int64_t value;
  };
  // A sign comes before the hex prefix, so -$10 is -16. Leading blanks are accepted, trailing ones
  // are not. The minimum has no positive counterpart in int64, so it cannot be read as a positive
  // int64 and then negated.
  const Good good[] = {
      {"0", 0},         {"42", 42},    {"-17", -17},       {"+5", 5},
      {"  12", 12},     {"$1F", 31},   {"0x10", 16},       {"-$10", -16},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const Good& g : good) {
    EXPECT_EQ(StrToInt(g.text), g.value) << g.text;
    EXPECT_EQ(StrToIntDef(g.text, -1), g.value) << g.text;
  }
  // The last two are one past either end of int64; a bare sign or prefix has no digits.
  const char* bad[] = {"", " ", "12 ", "1 2", "abc", "1.5", "-", "$", "0x", "12a",
                       "9223372036854775808", "-9223372036854775809"};
  for (const char* b : bad) {
    EXPECT_THROW(StrToInt(b), EConvertError) << "'" << b << "'";
    EXPECT_EQ(StrToIntDef(b, -7), -7) << "'" << b << "'";
  }
  try {
    StrToInt("12 ");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12 ' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStr(-5), "-5");
}

TEST(TextTest, ReplaceAllAndSplitLines) {
  struct Replace {
    const char *text, *from, *to;
    bool ignoreCase;
    const char* want;
  };
  // Matches are taken left to right and the search goes on behind each: aaa loses its first two
  // letters and keeps the last, giving ba. In the Łódź case the match begins after seven bytes but
  // only four characters.
  const Replace replaces[] = {
      {"a;b;;c", ";", "\n", false, "a\nb\n\nc"},
      {"aaa", "aa", "b", false, "ba"},  // left to right, no overlap
      {"x<br>y<BR>z", "<BR>", "\r\n", false, "x<br>y\r\nz"},
      {"x<br>y<BR>z", "<BR>", "\r\n", true, "x\r\ny\r\nz"},
      {"Łódź<bR>", "<BR>", "!", true, "Łódź!"},
      {"abc", "", "x", false, "abc"},  // an empty pattern replaces nothing
  };
  for (const Replace& r : replaces) {
    EXPECT_EQ(ReplaceAll(r.text, r.from, r.to, r.ignoreCase), r.want) << r.text << " / " << r.from;
  }

  using Lines = std::vector<std::string>;
  struct Split {
    const char* text;
    Lines want;
  };
  // \r\n counts as one break, but \n\r as two, which leaves two empty lines. A break at the end
  // closes its line and adds no empty one.
  const Split splits[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n\r", {"", ""}},
  };
  for (const Split& c : splits) EXPECT_EQ(SplitLines(c.text), c.want) << c.text;

  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
}

TEST(TextTest, Utf8PrefixCountsCharacters) {
  // The string has 4 characters in 7 bytes; a limit of 2 returns the 4 bytes of Łó, and one beyond
  // the end returns everything.
  EXPECT_EQ(tarv::Utf8Prefix("Łódź", 0), "");
  EXPECT_EQ(tarv::Utf8Prefix("Łódź", 2), "Łó");
  EXPECT_EQ(tarv::Utf8Prefix("Łódź", 4), "Łódź");
  EXPECT_EQ(tarv::Utf8Prefix("Łódź", 9), "Łódź");
}

// ------------------------------------------------------------- exceptions

TARV_DECLARE_EXCEPTION(ETestError, EConvertError);

TEST(ExceptionTest, ClassNamesFollowTheDeclaredClass) {
  try {
    AbstractError();
    FAIL();
  } catch (const Exception& e) {
    // The catch is by the base class Exception, yet the name is that of the class thrown.
    EXPECT_EQ(e.ClassName(), "EAbstractError");
    EXPECT_EQ(e.Message(), "Abstract Error");
  }
  try {
    throw ETestError("boom");
  } catch (const EConvertError& e) {  // caught through its base
    EXPECT_EQ(e.ClassName(), "ETestError");
    EXPECT_STREQ(e.what(), "boom");
  }
  EXPECT_EQ(EAbort().ClassName(), "EAbort");
}

}  // namespace
