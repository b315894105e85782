/*
 * Checks, formats and shifts dates and times held in packed records, and converts them to and from
 * TDateTime. Formatting and day arithmetic validate their input first: the formatters clear the
 * text and return false, while AddDaysPackedDate leaves the date as it was. Validation and day
 * arithmetic follow the packed leap rule but conversion follows the calendar, so the two can
 * disagree in a century year.
 */
#include "common/Types_.h"

#include "platform/win/Clock.h"

namespace {

// Month length under the packed dates' own leap rule (the year's two lowest
// bits), which differs from the calendar's for century years.
int MonthLength(int month, int year) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return (year & 3) == 0 ? 29 : 28;
    default: return 31;
  }
}

// Any 48 consecutive months hold exactly one leap February under that rule.
constexpr int64_t kDaysPer4Years = 4 * 365 + 1;

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(0, "0");
  return text;
}

constexpr size_t kWorkingLength = 10;

void Truncate(std::string& text) {
  if (text.size() > kWorkingLength) text.resize(kWorkingLength);
}

}  // namespace

bool IsValidPackedDate(TData d) {
  return d.Month >= 1 && d.Month <= 12 && d.Day >= 1 && d.Day <= MonthLength(d.Month, d.Year);
}

bool IsValidPackedTime(TCzas t) { return t.Hour < 24 && t.Minute < 60 && t.Second < 60 && t.Hundrets < 100; }

void PackedToday(TData& d) { d = TData::FromPacked(DateTimeToPackedDate(tarv::win::CurrentClock().Now())); }

bool FormatPackedDate(std::string_view pattern, TData d, std::string& s) {
  if (!IsValidPackedDate(d)) {
    s.clear();
    return false;
  }
  std::string text(pattern.substr(0, kWorkingLength));
  const bool fourDigitYear = text.find("YYYY") != std::string::npos;
  int year = d.Year;
  // 1999 becomes 99, and 2005 becomes 5, which TwoDigits pads to "05".
  if (!fourDigitYear) year -= d.Year < 2000 ? 1900 : 2000;

  struct Field {
    std::string_view mark;       // where the dot goes
    std::string_view placeholder;
    int value;
  };
  const Field fields[] = {
      {"YY", fourDigitYear ? "YYYY" : "YY", year},
      {"MM", "MM", d.Month},
      {"DD", "DD", d.Day},
  };
  // Each field gets a dot before it unless it opens the text, and then its digits. For 5 March
  // 2024, "YYYYMMDD" passes through "2024MMDD" and "2024.03DD" to "2024.03.05", and "DDMMYY" gives
  // "05.03.24". The text is cut to 10 characters after each step.
  for (const Field& f : fields) {
    size_t pos = text.find(f.mark);
    if (pos != std::string::npos && pos > 0) {
      text.insert(pos, ".");
      Truncate(text);
    }
    pos = text.find(f.placeholder);
    if (pos == std::string::npos) continue;
    text.replace(pos, f.placeholder.size(), TwoDigits(f.value));
    Truncate(text);
  }
  s = std::move(text);
  return true;
}

bool FormatPackedTime(std::string_view pattern, TCzas t, std::string& s) {
  if (!IsValidPackedTime(t)) {
    s.clear();
    return false;
  }
  // The hour is not padded, so five past seven gives "7:05". Seconds appear only for the exact
  // pattern "HHMMSS".
  s = std::to_string(t.Hour) + ":" + TwoDigits(t.Minute);
  if (pattern == "HHMMSS") s += ":" + TwoDigits(t.Second);
  return true;
}

void AddDaysPackedDate(TData& d, int32_t days) {
  if (!IsValidPackedDate(d)) return;
  int64_t day = int64_t{d.Day} + days;
  int month = d.Month;
  int64_t year = d.Year;
  // Whole four-year spans first, so far-off counts stay cheap; the month walk
  // below gives the same result without them.
  if (day > kDaysPer4Years) {
    const int64_t spans = (day - 1) / kDaysPer4Years;
    day -= spans * kDaysPer4Years;
    year += 4 * spans;
  } else if (day < 1) {
    const int64_t spans = -day / kDaysPer4Years;
    day += spans * kDaysPer4Years;
    year -= 4 * spans;
  }
  // Adding 30 days to 31 January 2024 starts at day 61: less 31 is 30 in February, less 29 is 1
  // March. The two low bits of the year are all that MonthLength looks at.
  while (day > MonthLength(month, static_cast<int>(year & 3))) {
    day -= MonthLength(month, static_cast<int>(year & 3));
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  while (day < 1) {
    // The month steps back before its length is added: 1 March 2024 less one day is day 0, then
    // February, 0 + 29 = 29.
    if (--month < 1) {
      month = 12;
      --year;
    }
    day += MonthLength(month, static_cast<int>(year & 3));
  }
  d.Day = static_cast<uint8_t>(day);
  d.Month = static_cast<uint8_t>(month);
  d.Year = static_cast<uint16_t>(year);
}

TDateTime PackedDateToDateTime(TData d) {
  if (d.Packed() == 0) return 0;
  TDateTime result = 0;
  // A date the calendar refuses gives 1, which keeps it apart from the 0 of an all-zero record. 29
  // February 1900 is such a date, though IsValidPackedDate accepts it.
  if (!TryEncodeDate(d.Year, d.Month, d.Day, result)) return 1;
  return result;
}

int32_t DateTimeToPackedDate(TDateTime x) {
  int year = 0, month = 0, day = 0;
  DecodeDate(x, year, month, day);
  return TData{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint16_t>(year)}.Packed();
}

TDateTime PackedTimeToDateTime(TCzas t) {
  TDateTime result = 0;
  // Hundredths are passed on as milliseconds, 25 as 250. An invalid time gives 0, the same result
  // as midnight.
  if (!TryEncodeTime(t.Hour, t.Minute, t.Second, t.Hundrets * 10, result)) return 0;
  return result;
}
