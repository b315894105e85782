// Card numbers as payment terminals send them: whatever arrives, a
// confirmation never shows more than the last four digits of a number that
// was not masked already (whatever separators it holds), prints a masked
// one (a mask character, at most ten digits) as it came, and keeps the length. The voucher code spacing takes any
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/printouts/PTPotwZapKartaPlat.h"
#include "station/printouts/PTTankBon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = MaskedCardNumber(in);
  if (out.size() != in.size()) std::abort();
  bool masked = false;
  int digits = 0;
  for (char c : in) {
    if (c == '*' || c == 'X' || c == 'x') masked = true;
    if (c >= '0' && c <= '9') ++digits;
  }
  masked = masked && digits <= 10;
  if (masked) {
    if (out != in) std::abort();
  } else {
    int shown = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const bool digit = in[i] >= '0' && in[i] <= '9';
      // Only digits change, and only into '*'.
      if (out[i] != in[i] && !(digit && out[i] == '*')) std::abort();
      if (digit && out[i] == in[i]) ++shown;
    }
    if (shown > 4) std::abort();
  }
  (void)SpacedBonCode(in);
  return 0;
}
