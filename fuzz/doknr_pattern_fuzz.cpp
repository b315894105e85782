// Number patterns come from the database registry and the counter rows,
// which any station tool may write: any pattern must format without a crash,
// give valid UTF-8 for valid UTF-8, and stay within what its parts can add.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "station/business/DokNrGenDm.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int32_t number = 0;
  uint16_t station = 0;
  uint16_t days = 0;
  std::memcpy(&number, data, 4);
  std::memcpy(&station, data + 4, 2);
  std::memcpy(&days, data + 6, 2);
  const std::string_view pattern(reinterpret_cast<const char*>(data + 8), size - 8);
  const TDateTime date = 36526 + days;  // 2000-01-01 onwards
  const std::string out = FormatDokNr(pattern, number, date, station);
  // Each pattern byte gives at most one byte, or a placeholder at most 11.
  if (out.size() > 11 * (pattern.size() + 1)) abort();
  if (ValidUtf8(pattern) && !ValidUtf8(out)) abort();
  return 0;
}
