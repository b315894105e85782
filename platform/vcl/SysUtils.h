#pragma once
// The class library's basic types as the system uses them: exceptions with a
// message, TDateTime (days since 1899-12-30), Currency (fixed point, four
// decimals), the library-wide format settings and the number and date
// formatting routines. Everything here is pure: no clock, no files.
// Thread use: all functions are re-entrant; FormatSettings is written only at
// library load and read afterwards.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }
  // The class name as the class library would report it ("EOraError").
  virtual std::string ClassName() const { return "Exception"; }

 private:
  std::string message_;
};

// Declares an exception class that only adds its name.
#define TARV_DECLARE_EXCEPTION(Name, Base)                         \
  class Name : public Base {                                       \
   public:                                                         \
    using Base::Base;                                              \
    std::string ClassName() const override { return #Name; }       \
  }

// The silent exception: ends a routine without any report to the user.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
  std::string ClassName() const override { return "EAbort"; }
};
TARV_DECLARE_EXCEPTION(EAbstractError, Exception);
TARV_DECLARE_EXCEPTION(EConvertError, Exception);

// Throws EAbstractError; stands in for the body of an abstract method.
[[noreturn]] void AbstractError();

// ------------------------------------------------------------------ TDateTime

// Days since 1899-12-30 00:00, the fraction being the time of day.
using TDateTime = double;

constexpr double kMsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);
// Throw EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);

struct TDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, ms = 0;
  int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday, as the class library counts
};
// Splits a date-time into its parts, rounded to the millisecond.
TDateParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms);
TDateTime DateOf(TDateTime value);  // midnight of the same day
TDateTime TimeOf(TDateTime value);  // time of day only
// Whole milliseconds since 1899-12-30, the grain every clock uses.
int64_t DateTimeToMs(TDateTime value);
TDateTime MsToDateTime(int64_t ms);

// ------------------------------------------------------------------- Currency

// Money: a 64-bit count of ten-thousandths.
class Currency {
 public:
  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t raw) { Currency c; c.raw_ = raw; return c; }
  // Rounds to four decimals, halves away from zero.
  static Currency FromDouble(double value);
  static constexpr Currency FromInt(int64_t units) { return FromRaw(units * 10000); }
  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / 10000.0; }

  constexpr Currency operator+(Currency o) const { return FromRaw(raw_ + o.raw_); }
  constexpr Currency operator-(Currency o) const { return FromRaw(raw_ - o.raw_); }
  constexpr Currency operator-() const { return FromRaw(-raw_); }
  Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
  Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  int64_t raw_ = 0;
};

// ------------------------------------------------------------ format settings

struct TFormatSettings {
  char ThousandSeparator = ' ';
  char DecimalSeparator = ',';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
};

// The library-wide settings (thousands separator a blank, decimal comma).
TFormatSettings& FormatSettings();

// Delphi-style number pattern: "0", "#", ".", ",", "0.00", ",0.00", "0.00##",
// sections separated by ";" (positive;negative;zero), quoted literals.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs);
std::string FormatCurr(std::string_view pattern, Currency value);

// Delphi-style date pattern: yyyy yy mm m dd d hh h nn n ss s zzz z,
// "ddddd" (short date), "/" and ":" (regional separators), quoted literals.
// "mm" right after "hh"/"h" means minutes, as in the class library.
std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs);

// ------------------------------------------------------------------- text

// Trim blanks and control characters (code <= 32) at both ends / one end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Unicode-aware case mapping of UTF-8 text (Polish letters included).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// ASCII-only case mapping, as the class library's UpperCase.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // Unicode, case-insensitive
std::string IntToStr(int64_t value);
int64_t StrToInt(std::string_view s);                // EConvertError when not a number
int64_t StrToIntDef(std::string_view s, int64_t def);
// Every occurrence of from replaced by to, as the class library's
// StringReplace with all occurrences; ignoreCase matches ASCII letters in any
// case. An empty from leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase = false);
// Lines as a string list takes its text: CR LF, LF and CR each end a line, a
// break at the very end adds no empty line, empty lines in between are kept.
std::vector<std::string> SplitLines(std::string_view text);
// 0..15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);
