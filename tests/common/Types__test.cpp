/*
 * Checks dates and times packed into four bytes: their integer form, validity, text formatting,
 * day arithmetic and conversion to and from TDateTime. The packed calendar treats every fourth
 * year as a leap year, so it accepts dates such as 29.2.1900 that the real calendar lacks.
 * Arithmetic and formatting stay within that rule, and the difference shows only when such a date
 * is converted to TDateTime.
 */
#include "common/Types_.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/Clock.h"

namespace {

TData D(int day, int month, int year) {
  return TData{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint16_t>(year)};
}
// Takes the parts in reading order, while the record stores them the other way round, hundredths
// first. The casts narrow silently, so each argument must fit its field.
TCzas T(int hour, int minute, int second, int hundredths = 0) {
  return TCzas{static_cast<uint8_t>(hundredths), static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
               static_cast<uint8_t>(hour)};
}
std::string Show(TData d) {
  return std::to_string(d.Day) + "." + std::to_string(d.Month) + "." + std::to_string(d.Year);
}

TEST(PackedRecords, PackedIntegerIsTheRecordsBytesReadLittleEndian) {
  const TData d = D(14, 12, 2026);
  uint32_t raw = 0;
  std::memcpy(&raw, &d, sizeof raw);
  // Year 2026 is 0x07EA, month 12 is 0x0C and day 14 is 0x0E. The day lies in the lowest byte and
  // the year in the upper half, so packed integers of non-negative value sort by date.
  EXPECT_EQ(raw, 0x07EA0C0Eu);
  EXPECT_EQ(d.Packed(), 0x07EA0C0E);
  EXPECT_EQ(TData::FromPacked(d.Packed()), d);

  const TCzas t = T(23, 59, 7, 99);
  std::memcpy(&raw, &t, sizeof raw);
  // Hour 23 is 0x17, minute 59 is 0x3B, second 7 is 0x07 and hundredths 99 is 0x63, with the hour
  // in the highest byte.
  EXPECT_EQ(raw, 0x173B0763u);
  EXPECT_EQ(t.Packed(), 0x173B0763);
  EXPECT_EQ(TCzas::FromPacked(t.Packed()), t);
  // An hour with the top bit set packs to a negative 32-bit integer and back.
  EXPECT_EQ(TCzas::FromPacked(T(200, 0, 0).Packed()).Hour, 200);
  // Year 65535 fills the upper half with ones, so the packed integer is negative here too and the
  // year must come back unsigned.
  EXPECT_EQ(TData::FromPacked(D(1, 1, 65535).Packed()).Year, 65535);
}

TEST(PackedDates, Validity) {
  // Year 0 is accepted, so the all-zero record is invalid because of its day and month, not its
  // year.
  const struct {
    TData d;
    bool valid;
  } cases[] = {
      {D(29, 2, 1900), true},  {D(29, 2, 2100), true},   // only the two lowest year bits count
      {D(29, 2, 2024), true},  {D(29, 2, 2023), false}, {D(30, 2, 2024), false},
      {D(28, 2, 2023), true},  {D(31, 4, 2024), false}, {D(30, 4, 2024), true},
      {D(31, 12, 2024), true}, {D(31, 1, 2024), true},  {D(32, 1, 2024), false},
      {D(1, 0, 2024), false},  {D(1, 13, 2024), false}, {D(0, 5, 2024), false},
      {D(1, 1, 0), true},      {D(0, 0, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidPackedDate(c.d), c.valid) << Show(c.d);
}

TEST(PackedTimes, Validity) {
  const struct {
    TCzas t;
    bool valid;
  } cases[] = {
      {T(0, 0, 0, 0), true},   {T(23, 59, 59, 99), true}, {T(24, 0, 0), false},
      {T(12, 60, 0), false},   {T(12, 0, 60), false},     {T(12, 0, 0, 100), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidPackedTime(c.t), c.valid) << c.t.Packed();
}

TEST(PackedDates, FormatFollowsThePattern) {
  // A dot goes between neighbouring fields and the result is then cut to 10 characters:
  // "XDDMMYYYY" would give "X.07.03.2026" and ends as "X.07.03.20".
  const struct {
    const char* pattern;
    TData d;
    const char* text;
  } cases[] = {
      {"DDMMYYYY", D(14, 12, 2026), "14.12.2026"},
      {"YYYYMMDD", D(14, 12, 2026), "2026.12.14"},
      {"YYYYMMDD", D(5, 3, 2026), "2026.03.05"},
      {"DDMMYY", D(14, 12, 1999), "14.12.99"},
      {"DDMMYY", D(14, 12, 2005), "14.12.05"},
      {"YYMMDD", D(1, 1, 2000), "00.01.01"},
      {"DDMMYYYY", D(7, 3, 5), "07.03.05"},         // a year below 10 gets one zero
      {"MMYYYY", D(7, 3, 2026), "03.2026"},         // no day field
      {"DDMMYYYYXYZ", D(7, 3, 2026), "07.03.2026"}, // only 10 characters are kept
      {"XDDMMYYYY", D(7, 3, 2026), "X.07.03.20"},
      {"ddmmyyyy", D(7, 3, 2026), "ddmmyyyy"},      // placeholders are upper case
      {"", D(7, 3, 2026), ""},
  };
  for (const auto& c : cases) {
    std::string s = "junk";
    EXPECT_TRUE(FormatPackedDate(c.pattern, c.d, s)) << c.pattern;
    EXPECT_EQ(s, c.text) << c.pattern << " " << Show(c.d);
  }
}

TEST(PackedTimes, FormatGivesHoursAndMinutesAndSecondsOnlyForHHMMSS) {
  // The hour has no leading zero, unlike minutes and seconds. Any pattern other than the exact
  // "HHMMSS" falls back to hours and minutes.
  const struct {
    const char* pattern;
    TCzas t;
    const char* text;
  } cases[] = {
      {"HHMM", T(9, 5, 7), "9:05"},         {"HHMMSS", T(9, 5, 7), "9:05:07"},
      {"HHMMSS", T(23, 59, 9), "23:59:09"}, {"HHMMSS", T(0, 0, 0), "0:00:00"},
      {"hhmmss", T(9, 5, 7), "9:05"},       {"HHMMSSZZ", T(9, 5, 7), "9:05"},
  };
  for (const auto& c : cases) {
    std::string s;
    EXPECT_TRUE(FormatPackedTime(c.pattern, c.t, s)) << c.pattern;
    EXPECT_EQ(s, c.text) << c.pattern;
  }
}

TEST(PackedDates, InvalidValuesFormatAsEmptyText) {
  // The junk text proves that a failed format empties the output as well as returning false.
  std::string s = "junk";
  EXPECT_FALSE(FormatPackedDate("DDMMYYYY", D(29, 2, 2023), s));
  EXPECT_EQ(s, "");
  s = "junk";
  EXPECT_FALSE(FormatPackedTime("HHMM", T(24, 0, 0), s));
  EXPECT_EQ(s, "");
}

TEST(PackedDates, AddDaysWalksMonthByMonth) {
  // From 30.1.2024, one day reaches 31.1 and 29 more reach 29.2. In 2023 February ends a day
  // earlier, so the same 30 days reach 1.3. Four years always hold 1461 days here, and 25 * 1461 =
  // 36525.
  const struct {
    TData from;
    int32_t days;
    TData to;
  } cases[] = {
      {D(30, 1, 2024), 30, D(29, 2, 2024)},
      {D(30, 1, 2023), 30, D(1, 3, 2023)},
      {D(31, 12, 2025), 1, D(1, 1, 2026)},
      {D(28, 2, 1900), 1, D(29, 2, 1900)},   // the packed leap rule
      {D(14, 12, 2026), 0, D(14, 12, 2026)},
      {D(1, 1, 2000), 36525, D(1, 1, 2100)}, // 25 spans of four years
      {D(1, 1, 2000), 70000, D(26, 8, 2191)},// past a 16-bit day sum
      {D(1, 3, 2024), -1, D(29, 2, 2024)},
      {D(1, 1, 2026), -1, D(31, 12, 2025)},
      {D(1, 1, 2100), -36525, D(1, 1, 2000)},
      {D(29, 2, 2023), 5, D(29, 2, 2023)},   // invalid: left alone
      {D(0, 0, 0), 5, D(0, 0, 0)},
  };
  for (const auto& c : cases) {
    TData d = c.from;
    AddDaysPackedDate(d, c.days);
    EXPECT_EQ(Show(d), Show(c.to)) << Show(c.from) << " + " << c.days;
  }
}

TEST(PackedDates, AddDaysAgreesWithSingleSteps) {
  // Far jumps take shortcuts; stepping one day at a time is the reference.
  for (const TData start : {D(31, 1, 2023), D(29, 2, 2024), D(15, 11, 1999)}) {
    TData stepped = start;
    for (int32_t n = 1; n <= 3000; ++n) {
      AddDaysPackedDate(stepped, 1);
      // Each jump starts afresh from the start date, so a wrong result at one distance does not
      // carry over to the next.
      TData jumped = start;
      AddDaysPackedDate(jumped, n);
      ASSERT_EQ(Show(jumped), Show(stepped)) << Show(start) << " + " << n;
      // Going back by the same number must land on the start again, which checks the negative
      // direction over the same distances.
      AddDaysPackedDate(jumped, -n);
      ASSERT_EQ(Show(jumped), Show(start)) << Show(start) << " + " << n << " - " << n;
    }
  }
}

TEST(PackedDates, ConversionsToAndFromDateTime) {
  // The all-zero record means "no date" and gives 0.0, while other invalid dates give 1.0, so a
  // caller can tell them apart.
  EXPECT_EQ(PackedDateToDateTime(D(0, 0, 0)), 0.0);
  EXPECT_EQ(PackedDateToDateTime(D(14, 12, 2026)), EncodeDate(2026, 12, 14));
  EXPECT_EQ(PackedDateToDateTime(D(1, 13, 2026)), 1.0);  // 1899-12-31
  EXPECT_EQ(PackedDateToDateTime(D(29, 2, 1900)), 1.0);  // valid packed, not a calendar date
  EXPECT_EQ(PackedDateToDateTime(D(0, 1, 2026)), 1.0);

  // The time of day is cut off, not rounded: one second before midnight still belongs to the 14th.
  EXPECT_EQ(DateTimeToPackedDate(EncodeDateTime(2026, 12, 14, 23, 59, 59, 0)), D(14, 12, 2026).Packed());
  EXPECT_EQ(DateTimeToPackedDate(EncodeDate(2024, 2, 29)), D(29, 2, 2024).Packed());

  EXPECT_DOUBLE_EQ(PackedTimeToDateTime(T(9, 5, 7, 25)), EncodeTime(9, 5, 7, 250));
  // An invalid time gives 0.0, the same value as midnight, so validity has to be checked
  // beforehand where the difference matters.
  EXPECT_EQ(PackedTimeToDateTime(T(24, 0, 0)), 0.0);
  EXPECT_EQ(PackedTimeToDateTime(T(10, 0, 0, 100)), 0.0);
}

TEST(PackedDates, TodayComesFromTheProcessClock) {
  // The clock starts one second before midnight, so the 1000 ms step below moves the date to 2
  // March.
  tarv::win::FakeClock clock(EncodeDateTime(2025, 3, 1, 23, 59, 59, 0));
  tarv::win::ScopedClock use(clock);
  TData d;
  PackedToday(d);
  EXPECT_EQ(Show(d), Show(D(1, 3, 2025)));
  clock.AdvanceMs(1000);
  PackedToday(d);
  EXPECT_EQ(Show(d), Show(D(2, 3, 2025)));
}

}  // namespace
