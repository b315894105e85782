#pragma once
// Shared record types of the station's row records and printouts, and the
// helpers for dates and times packed into one 32-bit value. The records keep
// their historic memory layout: a packed date or time is the same four bytes
// read as one little-endian integer.
// Thread use: all functions are re-entrant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vcl/SysUtils.h"

struct TData {
  uint8_t Day = 0;
  uint8_t Month = 0;
  uint16_t Year = 0;

  // Year shl 16 or Month shl 8 or Day.
  int32_t Packed() const {
    return static_cast<int32_t>(static_cast<uint32_t>(Year) << 16 | static_cast<uint32_t>(Month) << 8 | Day);
  }
  static TData FromPacked(int32_t packed) {
    const auto u = static_cast<uint32_t>(packed);
    return TData{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint16_t>(u >> 16)};
  }
  friend bool operator==(const TData&, const TData&) = default;
};

struct TCzas {
  uint8_t Hundrets = 0;  // hundredths of a second
  uint8_t Second = 0;
  uint8_t Minute = 0;
  uint8_t Hour = 0;

  // Hour shl 24 or Minute shl 16 or Second shl 8 or Hundrets.
  int32_t Packed() const {
    return static_cast<int32_t>(static_cast<uint32_t>(Hour) << 24 | static_cast<uint32_t>(Minute) << 16 |
                                static_cast<uint32_t>(Second) << 8 | Hundrets);
  }
  static TCzas FromPacked(int32_t packed) {
    const auto u = static_cast<uint32_t>(packed);
    return TCzas{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                 static_cast<uint8_t>(u >> 24)};
  }
  friend bool operator==(const TCzas&, const TCzas&) = default;
};

struct TRabat {
  bool Procentowy = false;  // Wartosc is a percentage
  int32_t Wartosc = 0;
};

// A permissions table, entries 0 to 100.
using TTabelaUprawnien = std::array<int32_t, 101>;

static_assert(sizeof(TData) == 4 && offsetof(TData, Day) == 0 && offsetof(TData, Month) == 1 &&
              offsetof(TData, Year) == 2);
static_assert(sizeof(TCzas) == 4 && offsetof(TCzas, Hundrets) == 0 && offsetof(TCzas, Second) == 1 &&
              offsetof(TCzas, Minute) == 2 && offsetof(TCzas, Hour) == 3);
static_assert(sizeof(TRabat) == 8 && offsetof(TRabat, Procentowy) == 0 && offsetof(TRabat, Wartosc) == 4);
static_assert(sizeof(TTabelaUprawnien) == 101 * 4);

// Month 1 to 12 and a day within it; February has 29 days when the year's two
// lowest bits are 0 (no century rule). The year itself is not limited.
bool IsValidPackedDate(TData d);
// Hour < 24, minute and second < 60, hundredths < 100.
bool IsValidPackedTime(TCzas t);

// Today's local date from the process clock.
void PackedToday(TData& d);

// Fills "YYYY"/"YY", "MM" and "DD" of the first 10 characters of pattern with
// dots between them: "DDMMYYYY" gives "14.12.2026". False and an empty text
// for an invalid date.
bool FormatPackedDate(std::string_view pattern, TData d, std::string& s);
// "9:05", or "9:05:07" when pattern is exactly "HHMMSS". False and an empty
// text for an invalid time.
bool FormatPackedTime(std::string_view pattern, TCzas t, std::string& s);

// Moves a valid date by days (negative counts move back); an invalid date is
// left as it is.
void AddDaysPackedDate(TData& d, int32_t days);

// 0 for the packed value 0; 1899-12-31 (date-time 1) when the fields do not
// form a date.
TDateTime PackedDateToDateTime(TData d);
// The packed form of the date part of x.
int32_t DateTimeToPackedDate(TDateTime x);
// The time of day; 0 when the fields do not form a time.
TDateTime PackedTimeToDateTime(TCzas t);
