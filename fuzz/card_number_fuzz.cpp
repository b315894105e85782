// Card numbers as payment terminals send them: whatever arrives, a
// confirmation never shows more than the last four digits of a number that
// was not masked already, and keeps its length. The voucher code spacing
// takes any bytes.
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
  bool plain = true;
  for (char c : in)
    if (!(c >= '0' && c <= '9') && c != ' ') plain = false;
  if (plain) {
    int shown = 0;
    for (char c : out)
      if (c >= '0' && c <= '9') ++shown;
    if (shown > 4) std::abort();
  }
  (void)SpacedBonCode(in);
  return 0;
}
