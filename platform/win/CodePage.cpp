/*
 * Converts text between UTF-8 and code page 1250 and normalises line ends. Bytes below 0x80 mean
 * the same in both encodings and are copied; the upper half goes through kHigh, and the reverse
 * table is derived from it at first use, so both directions rest on the same data. ToCrLf works on
 * bytes and suits either encoding.
 */
#include "platform/win/CodePage.h"

#include "platform/vcl/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tarv::win {

namespace {

// Code points of bytes 0x80..0xFF; U+FFFD marks the five undefined codes.
constexpr std::array<uint16_t, 128> kHigh = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

using ReverseTable = std::array<std::pair<uint16_t, uint8_t>, 123>;

// Code point -> byte, sorted for binary search.
const ReverseTable& Reverse() {
  // The 123 entries are the 128 codes less the five undefined ones. A change in the number of
  // U+FFFD marks in kHigh must change that size too, or the fill overruns the array or leaves zero
  // entries.
  static const ReverseTable table = [] {
    ReverseTable t{};
    size_t n = 0;
    for (size_t i = 0; i < kHigh.size(); ++i) {
      // Undefined codes stay out, so U+FFFD in the input becomes '?' instead of an arbitrary
      // undefined byte.
      if (kHigh[i] != 0xFFFD) t[n++] = {kHigh[i], static_cast<uint8_t>(0x80 + i)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

std::string Utf8ToCp1250(std::string_view utf8) {
  const ReverseTable& rev = Reverse();
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    size_t len = tarv::DecodeUtf8(utf8, i, cp);
    // Nothing could be decoded here: stepping one byte keeps the loop moving and lets it pick up
    // again at the next valid sequence.
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    // Table keys are 16 bits wide, so nothing above U+FFFF can be found there.
    if (cp > 0xFFFF) {
      out += '?';
      continue;
    }
    // Pairs compare by code point, then byte, so a zero byte places the key at or just before its
    // entry: {0x0141, 0} lands on {0x0141, 0xA3}.
    auto key = std::pair<uint16_t, uint8_t>{static_cast<uint16_t>(cp), 0};
    auto it = std::lower_bound(rev.begin(), rev.end(), key);
    out += (it != rev.end() && it->first == cp) ? static_cast<char>(it->second) : '?';
  }
  return out;
}

std::string Cp1250ToUtf8(std::string_view cp1250) {
  std::string out;
  // Only a first guess: an upper-half byte grows to two or three bytes, and the string extends
  // itself if needed.
  out.reserve(cp1250.size() + cp1250.size() / 4);
  for (char c : cp1250) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      tarv::AppendUtf8(out, kHigh[b - 0x80]);
    }
  }
  return out;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back at the input, not the output, so an existing "\r\n" passes unchanged and a second
    // run alters nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace tarv::win
