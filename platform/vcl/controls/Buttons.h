#pragma once
// The speed button: a flat-capable button without a window of its own, with
// a glyph beside or above its caption.
//
// Thread use: the main (window) thread only.
#include <string>

#include "platform/vcl/controls/Controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* owner) : TControl(owner) {}
  std::string Caption;
  bool Flat = false;
  TButtonLayout Layout = blGlyphLeft;

 protected:
  // The caption follows the action too.
  void ActionChange(const TAction& action) override;
};
