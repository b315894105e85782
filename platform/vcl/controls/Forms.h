#pragma once
// Forms, panels, labels and buttons of the headless class library, the
// application object that owns the station's free-standing forms, and the
// message box. Geometry and style are kept as plain properties: nothing is
// laid out or drawn.
//
// Thread use: the main (window) thread only.
#include <functional>
#include <string>

#include "platform/vcl/controls/Controls.h"

enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TBorderStyle { bsSizeable, bsDialog, bsNone };

// What every visible piece has: a caption, a place and a size.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner) : TWinControl(owner) {}
  std::string Caption;
  int BorderWidth = 0;
  bool BevelInnerLowered = false;
  bool BevelOuterNone = false;
  bool ParentBackground = true;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}
  std::string Caption;
  bool Centered = false;
  bool WordWrap = false;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner) : TWinControl(owner) {
    Width = 75;
    Height = 25;
  }
  std::string Caption;
  bool AnchoredRightBottom = false;
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner) : TWinControl(owner) {}
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  TFormStyle FormStyle = fsNormal;
  TPosition Position = poDesigned;
  TBorderStyle BorderStyle = bsSizeable;
  bool BorderIcons = true;
};

// Text in a box of its own, with a background colour.
class TStaticText : public TWinControl {
 public:
  explicit TStaticText(TComponent* owner) : TWinControl(owner) { TabStop = false; }
  std::string Caption;
  int32_t Color = 0;
  bool Transparent = true;
};

// A frame: a reusable group of controls placed on a form or panel.
class TFrame : public TWinControl {
 public:
  explicit TFrame(TComponent* owner) : TWinControl(owner) {}
  bool AutoSize = false;
  bool DockSite = false;
  bool DoubleBuffered = false;
  int Margins = 0;
};

// The application object: the owner of forms that have no other.
TComponent* Application();
// Frees every component the application object owns (at unload, in tests).
void FreeApplicationComponents();

// Message box flags.
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

// Shows a message to the user. Without a screen the default writes
// "Caption: Text" to standard error and answers IDOK; a station program (or
// a test) installs its own.
using TMessageBoxHook = std::function<int(const std::string& Text, const std::string& Caption, int Flags)>;
int MessageBox(const std::string& Text, const std::string& Caption, int Flags);
// Installs hook; an empty one restores the default.
void SetMessageBoxHook(TMessageBoxHook hook);
