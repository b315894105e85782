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

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TBorderStyle { bsSizeable, bsDialog, bsNone };

// What every visible piece has: a caption, a place and a size.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner) : TWinControl(owner) {}
  std::string Caption;
  TAlign Align = alNone;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int BorderWidth = 0;
  bool BevelInnerLowered = false;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}
  std::string Caption;
  TAlign Align = alNone;
  bool Centered = false;
  bool WordWrap = false;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner) : TWinControl(owner) {}
  std::string Caption;
  int Width = 75, Height = 25;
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
