// Exceptions, date arithmetic and text helpers of the class library.
// Number and date formatting live in FormatUtils.cpp.
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Utf8.h"

#include <locale.h>
#include <wctype.h>

#include <cmath>
#include <limits>

// Converts calendar dates and clock times to and from day-count doubles, and provides text helpers
// for trimming, case mapping, comparing, replacing, splitting and integer parsing. Encoding builds
// a whole day number from the date, while decoding first turns the double into whole milliseconds
// through DateTimeToMs, which also checks the range, and then splits days from time by floor
// division. The Unicode case functions and SameText share MapCase and one locale object created on
// first use; the ASCII ones work byte by byte. FormatSettings hands out the one piece of state
// here that callers can change.
void AbstractError() { throw EAbstractError("Abstract Error"); }

// ------------------------------------------------------------------ TDateTime

namespace {

constexpr int64_t kMsPerDayInt = 86400000;
// Days between 1899-12-30 and 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last. 1970-01-01 becomes month 10 of year 1969: era 4, yoe 369, doy 306, doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Five months from March on have 153 days, so (153 * mp + 2) / 5 is the number of days before
  // month mp: 0 for March, 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same March-based year and the same 400-year eras of 146097
// days.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing by 365. The last one matters on the
  // final day of an era: for doe 146096 the sum is 145999, giving year 399, where without it
  // 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the previous March-based year, so they move on to the
  // next calendar year.
  year = static_cast<int>(y + (month <= 2));
}

// C++ division truncates towards zero, which would put times before day 0 on the wrong day. One
// millisecond before day 0 must give day -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Years 1 to 9999 on the TDateTime scale, the range every routine here accepts
// (upper bound excluded).
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Returns 0 for a month outside 1 to 12, which also keeps the table index in range. The year is
// not checked.
int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Writes out only on success. The month is checked before the cast to unsigned in DaysFromCivil.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInAMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                            kUnixEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999)
    return false;
  // The sum is at most 86399999, so it fits an int and the result stays below 1. 12:00 gives
  // 43200000 / 86400000 = 0.5.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + ms) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, ms, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

// The time is added forwards even to a negative day number: 1899-12-29 06:00 is -1 + 0.25 = -0.75.
// DecodeDateTime relies on this when it rounds the day down.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, minute, second, ms);
  // One division from whole milliseconds keeps the value as close to the
  // millisecond as a double allows, so it decodes back to the same parts.
  return MsToDateTime(static_cast<int64_t>(d) * kMsPerDayInt + std::llround(t * kMsPerDay));
}

// The range is checked before rounding because llround has no defined result for NaN or for values
// beyond int64. Accepted values stay below 2^53 milliseconds, so a double holds each count
// exactly.
int64_t DateTimeToMs(TDateTime value) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime)
    throw EConvertError("Invalid date/time value");
  return std::llround(value * kMsPerDay);
}

TDateTime MsToDateTime(int64_t ms) { return static_cast<double>(ms) / kMsPerDay; }

// Every split goes through the rounded millisecond count, so 23:59:59.9999
// becomes midnight of the next day everywhere, never second 60 or hour 24.
TDateParts DecodeDateTime(TDateTime value) {
  // For -0.25 this gives -21600000 ms, day -1 and 64800000 ms of that day, which is 1899-12-29
  // 18:00.
  const int64_t ms = DateTimeToMs(value);
  const int64_t days = FloorDiv(ms, kMsPerDayInt);
  int64_t msOfDay = ms - days * kMsPerDayInt;
  TDateParts p;
  CivilFromDays(days - kUnixEpochDays, p.year, p.month, p.day);
  p.ms = static_cast<int>(msOfDay % 1000);
  msOfDay /= 1000;
  p.second = static_cast<int>(msOfDay % 60);
  msOfDay /= 60;
  p.minute = static_cast<int>(msOfDay % 60);
  p.hour = static_cast<int>(msOfDay / 60);
  // Day 0 (1899-12-30) was a Saturday.
  p.dayOfWeek = static_cast<int>((days % 7 + 7 + 6) % 7) + 1;
  return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const TDateParts p = DecodeDateTime(value);
  year = p.year;
  month = p.month;
  day = p.day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms) {
  const TDateParts p = DecodeDateTime(value);
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  ms = p.ms;
}

// Rounds the day down, so -0.25 gives -1, and TimeOf gives 0.75 for the same value.
TDateTime DateOf(TDateTime value) {
  return static_cast<double>(FloorDiv(DateTimeToMs(value), kMsPerDayInt));
}

TDateTime TimeOf(TDateTime value) {
  const int64_t ms = DateTimeToMs(value);
  return MsToDateTime(ms - FloorDiv(ms, kMsPerDayInt) * kMsPerDayInt);
}

// ------------------------------------------------------------ format settings

TFormatSettings& FormatSettings() {
  // Created on the first call and returned by reference, so a change affects every later
  // formatting call that uses these defaults.
  static TFormatSettings settings;
  return settings;
}

// ------------------------------------------------------------------- text

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// blanks, cutting UTF-8 letters at the ends of a text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The case tables of the built-in UTF-8 locale, independent of the process
// locale (which stays "C" in a plug-in host and maps ASCII only). Freed when
// the library is unloaded: a host may load and unload a plug-in many times.
locale_t Utf8Locale() {
  struct Holder {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ~Holder() {
      // newlocale returns null when the locale is not available, and freelocale must not be given
      // null.
      if (loc != static_cast<locale_t>(nullptr)) freelocale(loc);
    }
  };
  static const Holder holder;
  return holder.loc;
}

// ASCII is mapped without the locale, so it works even when the locale could not be created; other
// characters then stay unchanged.
char32_t MapCase(char32_t cp, bool upper) {
  if (cp < 0x80) {
    if (upper && cp >= 'a' && cp <= 'z') return cp - 32;
    if (!upper && cp >= 'A' && cp <= 'Z') return cp + 32;
    return cp;
  }
  const locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  const wint_t w = static_cast<wint_t>(cp);
  return static_cast<char32_t>(upper ? towupper_l(w, loc) : towlower_l(w, loc));
}

std::string MapText(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    const size_t len = tarv::DecodeUtf8(s, i, cp);
    // A byte that does not decode is copied as it is and skipped singly, so malformed text
    // survives and the loop moves on.
    if (len == 0) {
      out += s[i++];
      continue;
    }
    tarv::AppendUtf8(out, MapCase(cp, upper));
    i += len;
  }
  return out;
}

// Bytes of multi-byte UTF-8 characters are all 0x80 or above and never match these ranges.
std::string MapAscii(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

[[noreturn]] void InvalidInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

// The integer reading of the class library: leading blanks are skipped, an
// optional sign, decimal digits or hexadecimal after "$" or "0x"; nothing may
// follow the digits.
bool ParseInteger(std::string_view s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects an empty text, a lone sign and a prefix without digits.
  if (i == s.size()) return false;
  // Magnitude limit: 2^63 for a negative number, 2^63-1 otherwise.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // Tests for overflow before multiplying. With the positive limit, 922337203685477580 followed
    // by 8 fails because (limit - 8) / 10 is 922337203685477579; after a minus sign the limit is
    // one higher and it passes.
    if (value > (limit - digit) / base) return false;
    value = value * base + digit;
  }
  // The magnitude 2^63 has no positive int64 to negate, so it is mapped to the minimum directly.
  if (negative)
    out = value == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
              ? std::numeric_limits<int64_t>::min()
              : -static_cast<int64_t>(value);
  else
    out = static_cast<int64_t>(value);
  return true;
}

}  // namespace

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string AnsiUpperCase(std::string_view s) { return MapText(s, true); }
std::string AnsiLowerCase(std::string_view s) { return MapText(s, false); }
std::string UpperCase(std::string_view s) { return MapAscii(s, true); }
std::string LowerCase(std::string_view s) { return MapAscii(s, false); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
  // An empty needle would match at every position without moving pos, and the loop would never
  // end.
  if (from.empty()) return std::string(text);
  // ASCII case mapping keeps every byte in place, so positions carry over.
  const std::string hay = ignoreCase ? UpperCase(text) : std::string(text);
  const std::string needle = ignoreCase ? UpperCase(from) : std::string(from);
  std::string out;
  size_t pos = 0;
  // Matches are found in the folded copy but the kept text comes from the original. The search
  // resumes after each match, so inserted text is not searched again: "aaa" with "aa" replaced by
  // "b" gives "ba".
  for (size_t hit; (hit = hay.find(needle, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos).append(to);
  }
  return out.append(text, pos, std::string_view::npos);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one break, while LF CR counts as two and leaves an empty line between.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares character by character, so two cases of a letter can match even when their encodings
// differ in length.
bool SameText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca, cb;
    size_t la = tarv::DecodeUtf8(a, i, ca), lb = tarv::DecodeUtf8(b, j, cb);
    // Bytes that are not UTF-8 compare as they are.
    if (la == 0) ca = 0x110000 + static_cast<unsigned char>(a[i]), la = 1;
    // Offsets from 0x110000 lie above the last Unicode code point, so a stray byte equals only the
    // same stray byte and is never passed to MapCase.
    if (lb == 0) cb = 0x110000 + static_cast<unsigned char>(b[j]), lb = 1;
    if (ca != cb && (ca > 0x10FFFF || cb > 0x10FFFF || MapCase(ca, true) != MapCase(cb, true)))
      return false;
    i += la;
    j += lb;
  }
  // A text that is only the beginning of the other is not equal to it.
  return i == a.size() && j == b.size();
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

int64_t StrToInt(std::string_view s) {
  int64_t v;
  if (!ParseInteger(s, v)) InvalidInteger(s);
  return v;
}

// The default also covers numbers that do not fit an int64, not only malformed text.
int64_t StrToIntDef(std::string_view s, int64_t def) {
  int64_t v;
  return ParseInteger(s, v) ? v : def;
}
