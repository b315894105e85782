/*
 * Encodes text as a bar code with zint and returns its bars in units of the narrowest one,
 * measured from the left edge of the first.
 */
#include "platform/print/BarPatterns.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace tarv::print {

std::optional<BarPattern> EncodeBars(BarSymbology symbology, const std::string& data) {
  std::string text = data;
  if (symbology == BarSymbology::Code39) {
    // One star is taken off each end, since zint adds the Code 39 start and stop characters
    // itself. A lone "*" ends up empty and gives no pattern.
    if (!text.empty() && text.front() == '*') text.erase(0, 1);
    if (!text.empty() && text.back() == '*') text.pop_back();
  }
  if (text.empty()) return std::nullopt;
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) return std::nullopt;
  symbol->symbology = symbology == BarSymbology::Code39 ? BARCODE_CODE39 : BARCODE_EANX;
  symbol->show_hrt = 0;
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), 0);
  // Warnings rank below ZINT_ERROR and still yield a pattern.
  if (rc >= ZINT_ERROR || symbol->vector == nullptr) return std::nullopt;

  std::vector<Bar> bars;
  for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr; rect = rect->next) {
    bars.push_back(Bar{rect->x, rect->width});
  }
  if (bars.empty()) return std::nullopt;
  // The first bar gives the origin, so the order must be by position.
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.left < b.left; });
  const double module = std::min_element(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
                          return a.width < b.width;
                        })->width;
  const double origin = bars.front().left;
  BarPattern pattern;
  for (Bar bar : bars) {
    // Bars at 20 and 26, 2 and 4 wide, have origin 20 and module 2. They become 0 and 3, 1 and 2
    // wide, and the pattern's width is 5.
    bar.left = (bar.left - origin) / module;
    bar.width /= module;
    pattern.width = std::max(pattern.width, bar.left + bar.width);
    pattern.bars.push_back(bar);
  }
  return pattern;
}

}  // namespace tarv::print
