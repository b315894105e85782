#pragma once
// The progress bar of the headless class library: its range and position
// are kept, nothing is drawn.
//
// Thread use: the main (window) thread only.
#include "platform/vcl/controls/Controls.h"

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* owner) : TWinControl(owner) { TabStop = false; }

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // A position outside Min..Max is held at the nearer end, as the control does.
  void SetPosition(int value);
  // Sets the range and keeps the position inside it.
  void SetRange(int min, int max);

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};
