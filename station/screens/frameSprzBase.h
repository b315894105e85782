#pragma once
// The base of every touch-screen sales frame: a header with the frame's
// caption, Enter and Esc actions, the focus rules of the sales screen, a
// modal run and the sizing of the frame's grids; the manager that tells each
// frame which of its controls has the focus; and the font helpers.
//
// Frames are shown, hidden and closed through the frame manager (FrmManager).
// Nothing is drawn: geometry and fonts are plain values (platform/vcl).
//
// Thread use: the main (window) thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/controls/ActnList.h"
#include "platform/vcl/controls/ExtCtrls.h"
#include "platform/vcl/controls/Forms.h"
#include "station/devices/BarCodeReader.h"

class TfrmCtxToolBase;
class TSearchDBGrid;

// ------------------------------------------- globals of the station program
// The station program's main module fills these; inside the plug-ins the
// object slots stay empty and the values keep their initial ones.

// The main sales form: its width sizes the grids and fonts, and frames are
// placed to the right of its side control.
class TSalesMainForm : public TForm {
 public:
  using TForm::TForm;
  TControl* SideControl = nullptr;
};

// The area beside the frames that shows the active frame's tool panel.
struct TCtxToolArea {
  TPanel* Panel = nullptr;
};

extern TSalesMainForm* MainSalesForm;
extern TCtxToolArea* CtxToolArea;
extern int32_t BaseScreenWidth;  // 1152
extern int32_t FontOffset;
extern int32_t ScreenScalePrc;
extern double ScreenScaleRatio;
extern bool FlatButtons;
extern std::string CurrentFontName;  // "Arial"
extern uint8_t CurrentFontCharset;   // DEFAULT_CHARSET

// The private message whose arrival frees a released frame.
inline constexpr uint32_t WM_RELEASE_FRAME = 0xB021;

class TfrmSprzBase : public TFrame {
 public:
  explicit TfrmSprzBase(TComponent* owner);

  void AfterConstruction() override;
  void BeforeDestruction() override;
  // Forgets the active control when it goes.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Remembers Control as the one to focus again when the frame is entered.
  void SetFrameActiveControl(TWinControl* Control);

  // Named components.
  TPanel* paHeader;
  TStaticText* stCaption;
  TImageList* imglistBase;
  TActionList* actlistBase;
  TAction* acEnter;
  TAction* acEscape;
  TTimer* TimerFocusAftershow;
  TBarCodeNotifier* FrameBarCodeNotifier;

  TComponent* ControlObj = nullptr;
  TfrmSprzBase* PrevActiveFrame = nullptr;
  bool IsModal = false;
  int32_t ModalResult = 0;

  virtual TfrmCtxToolBase* CreateToolControl();
  virtual void ShowToolControl();
  virtual void HideToolControl();
  // Enables or disables every action of actlistBase.
  virtual void SetActionsEnabled(bool Value);
  // The frame's main grid; the base has none.
  virtual TSearchDBGrid* GetMainGrid() { return nullptr; }
  virtual void RealignControls();
  // Raises EFrameManager when there is no frame manager.
  virtual void ShowFrame();
  virtual int32_t ShowFrameModal();
  // Only for a language other than "PL".
  virtual void ChangeFonts();

  void HideFrame();
  // Takes the frame off the manager's list without freeing it.
  void CloseFrame();
  // Runs the message loop until ModalResult is set; returns it.
  int32_t RunModal();
  void SetLyingModal(bool Value) { IsModal = Value; }
  void SetControl(TComponent* aControl) { ControlObj = aControl; }
  void SetFocusAfterShow(TWinControl* aFFocusOnShow);
  // Frees the frame from the message loop, once the caller is done with it.
  void Release();
  void SetEnabled(bool Value) override;
  // Sizes db (the main grid when nullptr) by the main form's width.
  void SetDBGridParams(TSearchDBGrid* db);

  // Handlers.
  void FrameEnter(TComponent* Sender);
  void FrameExit(TComponent* Sender);
  void FormKeyDown(TComponent* Sender, uint16_t& Key, TShiftState Shift);
  void FrameBarCodeNotifierReadBarCode(TComponent* Sender, const std::string& aBarCode, bool& aCancelDispatch);
  void TimerFocusAftershowTimer(TComponent* Sender);
  void FrameResize(TComponent* Sender);
  virtual void acEnterExecute(TComponent* Sender);

  // What the tests look at.
  TWinControl* FrameActiveControl() const { return ActiveControl; }
  TfrmCtxToolBase* FrameToolControl() const { return ToolControl; }
  bool TabPressed() const { return WcisnietoTAB; }

 protected:
  void WndProc(uint32_t Msg) override;

  // The control that had the focus last inside the frame.
  TWinControl* ActiveControl = nullptr;
  TfrmCtxToolBase* ToolControl = nullptr;
  int32_t scaleRatio = 0;
  // Font offsets follow the frame's size only once a descendant clears it.
  bool Scaling = true;
  std::vector<double> wspColWidth;
  // Called after the screen-control manager updated ActiveControl.
  TNotifyEvent OnActiveControlChange;

 private:
  friend class TScreenControlChangeManager;
  // The first control of the frame in tab order; nullptr when none.
  TWinControl* FirstTabControl() const;

  TWinControl* FFocusOnShow = nullptr;
  bool WcisnietoTAB = false;
};

// Tells each registered frame which of its controls has the focus.
class TScreenControlChangeManager {
 public:
  // Takes over the screen's focus-change event.
  TScreenControlChangeManager();
  // Gives the screen its previous handler back.
  ~TScreenControlChangeManager();
  TScreenControlChangeManager(const TScreenControlChangeManager&) = delete;
  TScreenControlChangeManager& operator=(const TScreenControlChangeManager&) = delete;

  void AddFrame(TfrmSprzBase* aFrame);
  void RemoveFrame(TfrmSprzBase* aFrame);

 private:
  void ActiveControlChange(TComponent* Sender);
  std::vector<TfrmSprzBase*> listFrame;
  TNotifyEvent OnActiveControlChange;
};

// Made at load, freed at unload.
extern TScreenControlChangeManager* ScreenControlChangeManager;

// ---------------------------------------------------------------- font helpers

// An empty name applies the current font name; another one becomes current
// first. Sets name and character set on every control of the frame and the
// title font of every grid that a panel of the frame owns.
void ApplyFontName(TfrmSprzBase* frame, const std::string& name);
// The font offset by the main form's width.
void SetFontOffset();
// The screen scale in percent and as a ratio.
void UpdateScreenScale();

// Unit load: the globals to their initial values and the screen-control
// manager made. Unload: the manager freed and its variable cleared.
void frameSprzBaseInitialization();
void frameSprzBaseFinalization();
