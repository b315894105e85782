// Number and date formatting of the class library, and the decimal rounding
// behind Currency.
//
// Rounding works on decimal text, never on the binary double: a double is
// first written with 15 significant digits (all a double holds reliably, so
// 2.675 reads back as "2.67500000000000", not 2.67499999...), and that text is
// rounded half away from zero. Currency values are already decimal and are
// rounded from their exact digits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/vcl/SysUtils.h"

namespace {

// A non-negative decimal number as digit text: integer digits without leading
// zeros (empty for zero) and fraction digits.
struct DecimalText {
  std::string intDigits;
  std::string fracDigits;
  bool IsZero() const {
    return intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
  }
};

void StripLeadingZeros(std::string& s) {
  const size_t nz = s.find_first_not_of('0');
  s.erase(0, nz == std::string::npos ? s.size() : nz);
}

// Leaves exactly `decimals` fraction digits, rounding half away from zero.
void RoundTo(DecimalText& d, size_t decimals) {
  if (d.fracDigits.size() <= decimals) {
    d.fracDigits.append(decimals - d.fracDigits.size(), '0');
    return;
  }
  const bool up = d.fracDigits[decimals] >= '5';
  d.fracDigits.resize(decimals);
  if (!up) return;
  std::string all = d.intDigits + d.fracDigits;
  size_t i = all.size();
  while (i > 0 && all[i - 1] == '9') all[--i] = '0';
  if (i == 0)
    all.insert(all.begin(), '1');
  else
    ++all[i - 1];
  d.intDigits = all.substr(0, all.size() - decimals);
  d.fracDigits = all.substr(all.size() - decimals);
  StripLeadingZeros(d.intDigits);
}

// |value| with 15 significant digits. value must be finite.
DecimalText DecimalFromDouble(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  // buf is "d.dddddddddddddde[+-]xx".
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  // Number of digits before the decimal point.
  const int point = exponent + 1;
  DecimalText d;
  if (point <= 0) {
    d.fracDigits = std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    d.intDigits = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    d.intDigits = digits.substr(0, static_cast<size_t>(point));
    d.fracDigits = digits.substr(static_cast<size_t>(point));
  }
  StripLeadingZeros(d.intDigits);
  return d;
}

DecimalText DecimalFromCurrency(Currency c) {
  const int64_t raw = c.Raw();
  const uint64_t mag = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  std::string s = std::to_string(mag);
  if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
  DecimalText d{s.substr(0, s.size() - 4), s.substr(s.size() - 4)};
  StripLeadingZeros(d.intDigits);
  return d;
}

// Above this a double has no fraction digits worth formatting; the class
// library falls back to the general format there as well.
constexpr double kFixedLimit = 1e18;

std::string GeneralFormat(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = fs.DecimalSeparator;
  return s;
}

// ---------------------------------------------------------------- FormatFloat

struct NumberSection {
  enum Kind { kLiteral, kIntDigit, kFracDigit, kPoint };
  struct Item {
    Kind kind;
    std::string text;  // the literal text
  };
  std::vector<Item> items;
  size_t intCount = 0, fracCount = 0;
  size_t minInt = 0, minFrac = 0;
  bool thousands = false;
  bool hasPoint = false;
};

// Splits a pattern into at most three sections at ';' outside quotes.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
      if (sections.size() == 3) return sections;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

NumberSection ParseSection(std::string_view s) {
  NumberSection sec;
  auto literal = [&sec](std::string_view text) {
    if (text.empty()) return;
    if (!sec.items.empty() && sec.items.back().kind == NumberSection::kLiteral)
      sec.items.back().text += text;
    else
      sec.items.push_back({NumberSection::kLiteral, std::string(text)});
  };
  bool firstIntZeroSeen = false;
  size_t firstIntZero = 0, lastFracZero = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t end = s.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      literal(s.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == '0' || c == '#') {
      if (sec.hasPoint) {
        sec.items.push_back({NumberSection::kFracDigit, {}});
        ++sec.fracCount;
        if (c == '0') lastFracZero = sec.fracCount;
      } else {
        if (c == '0' && !firstIntZeroSeen) {
          firstIntZeroSeen = true;
          firstIntZero = sec.intCount;
        }
        sec.items.push_back({NumberSection::kIntDigit, {}});
        ++sec.intCount;
      }
    } else if (c == '.') {
      // Only the first point counts; later ones are dropped, as commas are.
      if (!sec.hasPoint) {
        sec.hasPoint = true;
        sec.items.push_back({NumberSection::kPoint, {}});
      }
    } else if (c == ',') {
      sec.thousands = true;
    } else {
      literal(s.substr(i, 1));
    }
  }
  // Every placeholder from the first '0' on is forced in the integer part, and
  // every placeholder up to the last '0' in the fraction.
  sec.minInt = firstIntZeroSeen ? sec.intCount - firstIntZero : 0;
  sec.minFrac = lastFracZero;
  return sec;
}

// Writes `d` rounded to the section's decimals.
std::string RenderSection(const NumberSection& sec, DecimalText d, bool minus, const TFormatSettings& fs) {
  RoundTo(d, sec.fracCount);
  std::string intStr = d.intDigits;
  if (intStr.size() < sec.minInt) intStr.insert(0, sec.minInt - intStr.size(), '0');
  std::string frac = d.fracDigits;
  while (frac.size() > sec.minFrac && frac.back() == '0') frac.pop_back();

  std::string out = minus ? "-" : "";
  const size_t n = intStr.size();
  auto emitDigits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      out += intStr[i];
      const size_t left = n - 1 - i;
      if (sec.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    }
  };
  const size_t places = sec.intCount;
  size_t intIndex = 0, fracIndex = 0;
  for (const auto& item : sec.items) {
    switch (item.kind) {
      case NumberSection::kLiteral:
        out += item.text;
        break;
      case NumberSection::kIntDigit:
        // The first placeholder takes every digit the pattern has no room for;
        // leading placeholders without a digit write nothing.
        if (n > places) {
          if (intIndex == 0)
            emitDigits(0, n - places + 1);
          else
            emitDigits(n - places + intIndex, n - places + intIndex + 1);
        } else if (intIndex >= places - n) {
          emitDigits(intIndex - (places - n), intIndex - (places - n) + 1);
        }
        ++intIndex;
        break;
      case NumberSection::kPoint:
        if (places == 0) emitDigits(0, n);
        if (!frac.empty()) out += fs.DecimalSeparator;
        break;
      case NumberSection::kFracDigit:
        if (fracIndex < frac.size()) out += frac[fracIndex];
        ++fracIndex;
        break;
    }
  }
  return out;
}

// Formats a decimal value (magnitude `exact`, sign `negative`) with the
// section of the pattern (split into `parts`) that fits it; `exact` is
// unrounded.
std::string FormatDecimal(const std::vector<std::string_view>& parts, const DecimalText& exact, bool negative,
                          const TFormatSettings& fs) {
  auto hasSection = [&parts](size_t index) { return index < parts.size() && !parts[index].empty(); };

  const bool zero = exact.IsZero();
  const size_t wanted = zero ? 2 : negative ? 1 : 0;
  const NumberSection sec = ParseSection(parts[hasSection(wanted) ? wanted : 0]);
  if (!zero) {
    DecimalText rounded = exact;
    RoundTo(rounded, sec.fracCount);
    if (rounded.IsZero()) {
      // A value that rounds to zero is written as zero: the zero section if
      // there is one, else the first section without a minus sign.
      if (hasSection(2)) return RenderSection(ParseSection(parts[2]), DecimalText{}, false, fs);
      return RenderSection(ParseSection(parts[0]), exact, false, fs);
    }
  }
  return RenderSection(sec, exact, negative && !zero && !hasSection(1), fs);
}

// ------------------------------------------------------------ FormatDateTime

void AppendNumber(std::string& out, int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  out += s;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

void AppendDateFormat(std::string& out, std::string_view pattern, const TDateParts& p,
                      const TFormatSettings& fs, int depth) {
  // Nested formats (short date inside "ddddd") cannot loop for ever.
  if (depth > 2) return;
  char lastToken = ' ';
  for (size_t i = 0; i < pattern.size();) {
    const char starter = pattern[i];
    if (starter == '"' || starter == '\'') {
      const size_t end = pattern.find(starter, i + 1);
      const size_t stop = end == std::string_view::npos ? pattern.size() : end;
      out += pattern.substr(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    // A run of the same character (the class library counts it exactly, so
    // "Mm" is two tokens).
    size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == starter) ++count;
    char token = Upper(starter);
    if (token >= 'A' && token <= 'Z') {
      // "m" right after an hour (separators and literals between do not
      // count) means minutes.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y':
        if (count <= 2)
          AppendNumber(out, p.year % 100, 2);
        else
          AppendNumber(out, p.year, 4);
        break;
      case 'M':
        // Month names are not used by the system; longer runs give the number.
        AppendNumber(out, p.month, count == 1 ? 1 : 2);
        break;
      case 'N':
        AppendNumber(out, p.minute, count == 1 ? 1 : 2);
        break;
      case 'D':
        if (count >= 5)
          AppendDateFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
        else  // day names are not used either
          AppendNumber(out, p.day, count == 1 ? 1 : 2);
        break;
      case 'H':
        AppendNumber(out, p.hour, count == 1 ? 1 : 2);
        break;
      case 'S':
        AppendNumber(out, p.second, count == 1 ? 1 : 2);
        break;
      case 'Z':
        AppendNumber(out, p.ms, count > 3 ? 3 : static_cast<int>(count));
        break;
      case 'T':
        AppendDateFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
        break;
      case 'C':
        AppendDateFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
        if (p.hour != 0 || p.minute != 0 || p.second != 0) {
          out += ' ';
          AppendDateFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
        }
        break;
      case '/':
        out.append(count, fs.DateSeparator);
        break;
      case ':':
        out.append(count, fs.TimeSeparator);
        break;
      default:
        out.append(count, starter);
        break;
    }
    i += count;
  }
}

}  // namespace

// ------------------------------------------------------------------- Currency

Currency Currency::FromDouble(double value) {
  // The limit is checked on the double first so that the digit text below
  // never grows past what an int64 holds.
  if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.5808)
    throw EConvertError("Value out of the range of Currency");
  DecimalText d = DecimalFromDouble(value);
  RoundTo(d, 4);
  // Rounding may still carry past the limit (15 digits of 922337203685477.58
  // read 922337203685478).
  const std::string digits = d.intDigits + d.fracDigits;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t raw = 0;
  for (const char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (raw > (limit - digit) / 10) throw EConvertError("Value out of the range of Currency");
    raw = raw * 10 + digit;
  }
  const auto signedRaw = static_cast<int64_t>(raw);
  return FromRaw(value < 0 ? -signedRaw : signedRaw);
}

// -------------------------------------------------------------- formatting

std::string FormatFloat(std::string_view pattern, double value) {
  return FormatFloat(pattern, value, FormatSettings());
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
  const std::vector<std::string_view> parts = SplitSections(pattern);
  if (parts[0].empty() || !std::isfinite(value) || std::fabs(value) >= kFixedLimit)
    return GeneralFormat(value, fs);
  return FormatDecimal(parts, DecimalFromDouble(value), value < 0, fs);
}

std::string FormatCurr(std::string_view pattern, Currency value) {
  const TFormatSettings& fs = FormatSettings();
  const DecimalText d = DecimalFromCurrency(value);
  const std::vector<std::string_view> parts = SplitSections(pattern);
  if (parts[0].empty()) {
    std::string s = d.intDigits.empty() ? "0" : d.intDigits;
    std::string frac = d.fracDigits;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) s += fs.DecimalSeparator + frac;
    return value.Raw() < 0 ? "-" + s : s;
  }
  return FormatDecimal(parts, d, value.Raw() < 0, fs);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, FormatSettings());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
  const TDateParts p = DecodeDateTime(value);
  std::string out;
  AppendDateFormat(out, pattern.empty() ? std::string_view("c") : pattern, p, fs, 0);
  return out;
}
