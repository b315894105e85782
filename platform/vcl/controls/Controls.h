#pragma once
// Headless controls of the class library: the properties, events, focus and
// key handling the station's screens use, with no window drawn. The window
// system's part is played by the entry points below (focus changes, typed
// characters, key presses, the mouse wheel) and by TTimer::ProcessTimers,
// which a message loop or a test calls after moving the process clock.
//
// Thread use: the main (window) thread only, as in the class library.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

using TShiftState = uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

// Virtual key codes.
inline constexpr uint16_t VK_BACK = 8;
inline constexpr uint16_t VK_TAB = 9;
inline constexpr uint16_t VK_RETURN = 13;
inline constexpr uint16_t VK_ESCAPE = 27;
inline constexpr uint16_t VK_SPACE = 32;
inline constexpr uint16_t VK_PRIOR = 33;
inline constexpr uint16_t VK_NEXT = 34;
inline constexpr uint16_t VK_END = 35;
inline constexpr uint16_t VK_HOME = 36;
inline constexpr uint16_t VK_LEFT = 37;
inline constexpr uint16_t VK_UP = 38;
inline constexpr uint16_t VK_RIGHT = 39;
inline constexpr uint16_t VK_DOWN = 40;
inline constexpr uint16_t VK_DELETE = 46;

TARV_DECLARE_EXCEPTION(EInvalidOperation, Exception);

using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TKeyEvent = std::function<void(TComponent* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TComponent* Sender, char32_t& Key)>;
using TMouseWheelUpDownEvent = std::function<void(TComponent* Sender, TShiftState Shift, bool& Handled)>;

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);
  // Visible and enabled, and so is every parent.
  bool Showing() const;

  TNotifyEvent OnClick;
  // A click as the window system reports it.
  void SendClick() { Click(); }

 protected:
  virtual void Click();

 private:
  TWinControl* parent_ = nullptr;
  bool visible_ = true;
  bool enabled_ = true;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;

  const std::vector<TControl*>& Controls() const { return controls_; }
  bool TabStop = true;
  int TabOrder = 0;

  virtual bool CanFocus() const { return Showing(); }
  bool Focused() const;
  // Raises EInvalidOperation when the control cannot take the focus.
  void SetFocus();

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;

  // What the window system delivers to the focused control. Key handlers may
  // consume the key by setting it to 0.
  void SendKeyDown(uint16_t& Key, TShiftState Shift) { KeyDown(Key, Shift); }
  void SendKeyPress(char32_t& Key) { KeyPress(Key); }
  // True when the wheel turn was handled.
  bool SendMouseWheel(bool down, TShiftState Shift) { return down ? DoMouseWheelDown(Shift) : DoMouseWheelUp(Shift); }

 protected:
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char32_t& Key);
  virtual bool DoMouseWheelDown(TShiftState Shift);
  virtual bool DoMouseWheelUp(TShiftState Shift);

 private:
  friend class TControl;
  friend class TScreen;
  std::vector<TControl*> controls_;
};

// The focus of the process: which control has it and who is told when it
// moves.
class TScreen {
 public:
  TWinControl* ActiveControl() const { return active_; }
  TNotifyEvent OnActiveControlChange;
  // Moves the focus: the old control's exit, then the new one's enter, then
  // OnActiveControlChange. nullptr takes the focus away from every control.
  void SetActiveControl(TWinControl* control);

 private:
  friend class TControl;
  friend class TWinControl;
  // A control going away (or hidden, disabled) loses the focus silently.
  void Forget(const TControl* control);
  TWinControl* active_ = nullptr;
};

TScreen& Screen();

// An edit box: one line of text (UTF-8).
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner) : TWinControl(owner) {}

  const std::string& Text() const { return text_; }
  // A different text runs Change.
  void SetText(const std::string& text);
  TNotifyEvent OnChange;

  // Typing one character as the window system delivers it: KeyPress may drop
  // it (0); Backspace removes the last character, any other character from
  // code 32 up is appended.
  void Type(char32_t key);
  void Type(const std::string& utf8);

 protected:
  virtual void Change();

 private:
  std::string text_;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};
