#include "platform/vcl/controls/Controls.h"

#include <algorithm>

#include "platform/vcl/Utf8.h"

// ------------------------------------------------------------------ TControl

TControl::~TControl() {
  Screen().Forget(this);
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) parent_->controls_.push_back(this);
}

void TControl::SetVisible(bool value) {
  visible_ = value;
  if (!value) Screen().Forget(this);
}

void TControl::SetEnabled(bool value) {
  enabled_ = value;
  if (!value) Screen().Forget(this);
}

bool TControl::Showing() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// --------------------------------------------------------------- TWinControl

TWinControl::~TWinControl() {
  // Children that outlive their parent (owned elsewhere) are detached.
  for (TControl* c : std::vector<TControl*>(controls_)) c->SetParent(nullptr);
}

bool TWinControl::Focused() const { return Screen().ActiveControl() == this; }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  Screen().SetActiveControl(this);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char32_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

bool TWinControl::DoMouseWheelDown(TShiftState Shift) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, handled);
  return handled;
}

bool TWinControl::DoMouseWheelUp(TShiftState Shift) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, handled);
  return handled;
}

// ------------------------------------------------------------------- TScreen

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

void TScreen::SetActiveControl(TWinControl* control) {
  if (control == active_) return;
  TWinControl* old = active_;
  active_ = control;
  if (old != nullptr) old->DoExit();
  if (control != nullptr && active_ == control) control->DoEnter();
  if (OnActiveControlChange) OnActiveControlChange(nullptr);
}

void TScreen::Forget(const TControl* control) {
  // The focused control, or one of its parents, went away.
  for (const TControl* c = active_; c != nullptr; c = c->Parent()) {
    if (c == control) {
      active_ = nullptr;
      return;
    }
  }
}

// --------------------------------------------------------------- TCustomEdit

void TCustomEdit::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::Type(char32_t key) {
  KeyPress(key);
  if (key == 0) return;
  if (key == VK_BACK) {
    std::u32string chars = tarv::Utf8ToU32(text_);
    if (chars.empty()) return;
    chars.pop_back();
    SetText(tarv::U32ToUtf8(chars));
  } else if (key >= 32) {
    std::string text = text_;
    tarv::AppendUtf8(text, key);
    SetText(text);
  }
}

void TCustomEdit::Type(const std::string& utf8) {
  for (char32_t c : tarv::Utf8ToU32(utf8)) Type(c);
}
