/*
 * Keeps a progress position inside its range whenever either changes.
 */
#include "platform/vcl/controls/ComCtrls.h"

#include <algorithm>

void TProgressBar::SetPosition(int value) { position_ = std::clamp(value, min_, std::max(min_, max_)); }

void TProgressBar::SetRange(int min, int max) {
  min_ = min;
  // A max below min collapses the range: SetRange(5, 3) gives 5..5.
  max_ = std::max(min, max);
  SetPosition(position_);
}
