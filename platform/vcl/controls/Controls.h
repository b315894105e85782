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
class TAction;
int DispatchPostedMessages();

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Character sets of a font.
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t EASTEUROPE_CHARSET = 238;

// A font as plain values: nothing is measured or drawn with it.
struct TFont {
  std::string Name = "Tahoma";
  int Size = 8;  // points
  int Height = 0;  // pixels, when a form gives it so
  uint8_t Charset = DEFAULT_CHARSET;
  int32_t Color = 0;
};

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

  // The action the control runs when clicked, and whose state it shows.
  TAction* Action() const { return action_; }
  void SetAction(TAction* action);

  // Moves the control in front of its siblings: last in its parent's list.
  void BringToFront();
  // Repaints the control at once; there is nothing to paint here.
  virtual void Update() {}

  // Place, size and font are kept, never laid out: a parent does not move
  // or size its children.
  TAlign Align = alNone;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  TFont Font;
  bool ParentFont = true;

  TNotifyEvent OnClick;
  TNotifyEvent OnResize;
  // A click and a change of size as the window system reports them.
  void SendClick() { Click(); }
  void SendResize() { Resize(); }

 protected:
  // Without OnClick, a click executes the action.
  virtual void Click();
  virtual void Resize();
  // The linked action changed: enabled and visible follow it.
  virtual void ActionChange(const TAction& action);

 private:
  friend class TAction;
  TWinControl* parent_ = nullptr;
  TAction* action_ = nullptr;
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

  // Queues Msg for this control; ProcessMessages hands it to WndProc. A
  // control freed meanwhile never gets it.
  void PostMessage(uint32_t Msg);

 protected:
  // A posted message arrives; the base ignores all.
  virtual void WndProc(uint32_t Msg);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char32_t& Key);
  virtual bool DoMouseWheelDown(TShiftState Shift);
  virtual bool DoMouseWheelUp(TShiftState Shift);

 private:
  friend class TControl;
  friend class TScreen;
  friend int DispatchPostedMessages();
  std::vector<TControl*> controls_;
};

// The focus of the process: which control has it and who is told when it
// moves.
class TScreen {
 public:
  TWinControl* ActiveControl() const { return active_; }
  TNotifyEvent OnActiveControlChange;
  // Moves the focus: exit runs for the old control and each parent the new
  // one is not inside (innermost first), enter for each parent of the new
  // one not yet entered and for the control itself (outermost first), then
  // OnActiveControlChange. A handler that moves the focus on ends this move.
  // nullptr takes the focus away from every control.
  void SetActiveControl(TWinControl* control);

 private:
  friend class TControl;
  friend class TWinControl;
  // A control going away (or hidden, disabled) loses the focus silently.
  void Forget(const TControl* control);
  TWinControl* active_ = nullptr;
  // The focused control and its parents that got enter, outermost first.
  std::vector<TWinControl*> entered_;
};

TScreen& Screen();

// Hands every message posted so far to its control; returns how many.
int DispatchPostedMessages();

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
