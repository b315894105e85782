/*
 * Runs the control tree, action links, posted messages, focus and text editing without a window
 * system. Parent and child point at each other, as do control and action, so each setter removes
 * the old link before adding the new one. Focus is held in the single TScreen: SetFocus checks
 * CanFocus and then calls SetActiveControl, while hiding, disabling or destroying a control goes
 * through Forget, which runs no handlers. A typed character passes KeyPress first and then reaches
 * SetText.
 */
#include "platform/vcl/controls/Controls.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/vcl/Utf8.h"
#include "platform/vcl/controls/ActnList.h"

// ------------------------------------------------------------------ TControl

TControl::~TControl() {
  // Unlinking calls no ActionChange, so nothing is written back to a control that is being
  // destroyed.
  SetAction(nullptr);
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
  // Showing the control again does not give the focus back.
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

void TControl::BringToFront() {
  if (parent_ == nullptr) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
}

void TControl::SetAction(TAction* action) {
  if (action == action_) return;
  if (action_ != nullptr) {
    auto& v = action_->clients_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  action_ = action;
  // A newly linked control takes on the action's state at once; an unlinked one keeps the state it
  // last had.
  if (action_ != nullptr) {
    action_->clients_.push_back(this);
    ActionChange(*action_);
  }
}

void TControl::ActionChange(const TAction& action) {
  SetEnabled(action.Enabled());
  SetVisible(action.Visible());
}

void TControl::Click() {
  if (OnClick) {
    OnClick(this);
  } else if (action_ != nullptr) {
    action_->Execute();
  }
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// --------------------------------------------------------------- TWinControl

namespace {

std::deque<std::pair<TWinControl*, uint32_t>>& PostedMessages() {
  static std::deque<std::pair<TWinControl*, uint32_t>> queue;
  return queue;
}

}  // namespace

TWinControl::~TWinControl() {
  auto& queue = PostedMessages();
  // The queue holds raw pointers, so a dying control takes its messages with it; otherwise
  // DispatchPostedMessages would call WndProc on freed memory.
  queue.erase(std::remove_if(queue.begin(), queue.end(), [this](const auto& m) { return m.first == this; }),
              queue.end());
  // Children that outlive their parent (owned elsewhere) are detached.
  for (TControl* c : std::vector<TControl*>(controls_)) c->SetParent(nullptr);
}

void TWinControl::PostMessage(uint32_t Msg) { PostedMessages().emplace_back(this, Msg); }

void TWinControl::WndProc(uint32_t /*Msg*/) {}

int DispatchPostedMessages() {
  // Only what was posted before this pass: a handler may post again, or free
  // a control whose messages then leave the queue.
  auto& queue = PostedMessages();
  int count = static_cast<int>(queue.size());
  int dispatched = 0;
  // A handler that destroys controls can shrink the queue below the count, hence the second test.
  while (count-- > 0 && !queue.empty()) {
    // Copied and popped before the call, since WndProc may itself change the queue.
    const auto [control, msg] = queue.front();
    queue.pop_front();
    ++dispatched;
    control->WndProc(msg);
  }
  return dispatched;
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
  // Set before any handler runs, so Focused already answers for the new control and the checks
  // below can tell when a handler moved the focus elsewhere.
  active_ = control;
  std::vector<TWinControl*> chain;
  for (TWinControl* c = control; c != nullptr; c = c->Parent()) chain.push_back(c);
  const auto inChain = [&](const TWinControl* c) { return std::find(chain.begin(), chain.end(), c) != chain.end(); };
  // Example: with A focused in panel P inside form F, moving to B in panel Q of the same form
  // exits A and P, leaves F entered, then enters Q and B.
  while (!entered_.empty() && !inChain(entered_.back())) {
    TWinControl* left = entered_.back();
    // Popped before DoExit, so a nested focus change does not run the same exit again.
    entered_.pop_back();
    left->DoExit();
    if (active_ != control) return;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (std::find(entered_.begin(), entered_.end(), *it) != entered_.end()) continue;
    // Recorded before DoEnter, so that if the handler moves the focus away this control still gets
    // its exit.
    entered_.push_back(*it);
    (*it)->DoEnter();
    if (active_ != control) return;
  }
  if (OnActiveControlChange) OnActiveControlChange(nullptr);
}

void TScreen::Forget(const TControl* control) {
  // The control and whatever was entered inside it leave quietly.
  const auto it = std::find(entered_.begin(), entered_.end(), control);
  // The list runs outermost first, so the tail from here on is what lies inside the control. Its
  // outer parents stay entered and get no second enter when the focus returns within them.
  if (it != entered_.end()) entered_.erase(it, entered_.end());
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
  // This also ends the recursion when an OnChange handler sets the text that is already there.
  if (text == text_) return;
  text_ = text;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::Type(char32_t key) {
  KeyPress(key);
  // KeyPress takes the key by reference, so from here on it may be a different character from the
  // one typed.
  if (key == 0) return;
  // Other codes below 32, such as Enter (13), match neither branch and leave the text alone.
  if (key == VK_BACK) {
    // Works on code points, so a two-byte letter goes in one press instead of leaving half a
    // sequence.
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
  // Each code point passes KeyPress separately, so a handler can drop some and keep the rest.
  for (char32_t c : tarv::Utf8ToU32(utf8)) Type(c);
}
