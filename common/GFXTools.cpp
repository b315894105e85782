#include "common/GFXTools.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/vcl/SysUtils.h"

namespace {

constexpr int32_t kDefaultDpi = 96;

std::atomic<int32_t> g_horizontalDpi{kDefaultDpi};
std::atomic<int32_t> g_verticalDpi{kDefaultDpi};

// The pair at pos as a hexadecimal number; a short or broken pair is 0.
int32_t HexPair(const std::string& s, size_t pos) {
  if (pos >= s.size()) return 0;
  int32_t value = 0;
  for (size_t i = pos; i < pos + 2 && i < s.size(); ++i) {
    int d = HexDigitValue(s[i]);
    if (d < 0) return 0;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

int32_t HexToColor(const std::string& Text) {
  std::string s = Trim(Text);
  std::erase(s, '#');
  return HexPair(s, 0) + HexPair(s, 2) * 256 + HexPair(s, 4) * 65536;
}

int32_t GetScreenDpi() { return std::max(g_horizontalDpi.load(), g_verticalDpi.load()); }

int32_t ScreenScalePercent() {
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(GetScreenDpi()) / 96.0 * 100.0));
}

void SetScreenPixelsPerInch(int32_t horizontal, int32_t vertical) {
  g_horizontalDpi = horizontal > 0 ? horizontal : kDefaultDpi;
  g_verticalDpi = vertical > 0 ? vertical : kDefaultDpi;
}
