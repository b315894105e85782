#pragma once
// Bar patterns of the two bar codes the printouts use, drawn by the canvas in
// place of the bar-code fonts. Encoding is libzint's.
// Thread use: re-entrant.
#include <optional>
#include <string>
#include <vector>

namespace tarv::print {

enum class BarSymbology { Code39, Ean13 };

// One dark bar, in modules (the narrowest bar) from the left edge of the
// first bar.
struct Bar {
  double left = 0;
  double width = 0;
};

struct BarPattern {
  std::vector<Bar> bars;
  double width = 0;  // modules from the first bar's left edge to the last bar's right edge
};

// The bars of data: Code 39 without its "*" start and stop characters in
// data (they are added, and dropped from data when given), EAN-13 from 12
// digits (check digit added) or 13 (check digit verified). nullopt when data
// cannot be encoded.
std::optional<BarPattern> EncodeBars(BarSymbology symbology, const std::string& data);

}  // namespace tarv::print
