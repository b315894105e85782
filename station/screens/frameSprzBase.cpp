/*
 * Drives how a sales frame is shown, focused, run modally and freed, and how its fonts and grids
 * are sized. Showing goes through FrameManager and may arm a one-shot timer that moves the focus
 * once the frame is up. The screen-control manager hears of focus changes and stores the focused
 * control in the frame that holds it; the frame returns to that control when it is next entered.
 * Grid sizes and the font offset follow MainSalesForm's width and stay as they are while it is
 * null. frameSprzBaseInitialization must run before frames are constructed, because they register
 * with the manager in AfterConstruction.
 */
#include "station/screens/frameSprzBase.h"

#include <cmath>

#include "common/AppGlobals.h"
#include "common/GFXTools.h"
#include "common/LangManager.h"
#include "platform/vcl/controls/DBGrids.h"
#include "platform/win/Clock.h"
#include "station/screens/FrmManager.h"
#include "station/screens/SearchDBGrid.h"
#include "station/screens/frameCtxToolBase.h"

TSalesMainForm* MainSalesForm = nullptr;
TCtxToolArea* CtxToolArea = nullptr;
int32_t BaseScreenWidth = 1152;
int32_t FontOffset = 0;
int32_t ScreenScalePrc = 100;
double ScreenScaleRatio = 1.0;
bool FlatButtons = false;
std::string CurrentFontName = "Arial";
uint8_t CurrentFontCharset = DEFAULT_CHARSET;
TScreenControlChangeManager* ScreenControlChangeManager = nullptr;

namespace {

// To the nearest whole number, halves to the even one.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Walks the tree depth first, a control before its own children. The parent passed in is not
// visited itself.
template <class Fn>
void ForEachControl(const TWinControl& parent, Fn&& fn) {
  for (TControl* c : parent.Controls()) {
    fn(*c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) ForEachControl(*w, fn);
  }
}

}  // namespace

// ---------------------------------------------------------------- TfrmSprzBase

TfrmSprzBase::TfrmSprzBase(TComponent* owner) : TFrame(owner) {
  Width = 570;
  Height = 450;
  Margins = 8;
  DockSite = true;
  DoubleBuffered = true;
  TabStop = true;
  Font.Name = "Arial";
  Font.Height = 20;
  Font.Charset = EASTEUROPE_CHARSET;
  ParentFont = false;

  paHeader = new TPanel(this);
  paHeader->SetName("paHeader");
  paHeader->SetParent(this);
  paHeader->Align = alTop;
  paHeader->BevelOuterNone = true;
  paHeader->TabStop = false;
  paHeader->OnResize = [this](TComponent*) { SetDBGridParams(nullptr); };

  stCaption = new TStaticText(this);
  stCaption->SetName("stCaption");
  stCaption->SetParent(paHeader);
  stCaption->Align = alTop;

  imglistBase = new TImageList(this);
  imglistBase->SetName("imglistBase");
  imglistBase->Count = 2;

  actlistBase = new TActionList(this);
  actlistBase->SetName("actlistBase");
  actlistBase->Images = imglistBase;

  // The base gives acEscape no OnExecute, unlike acEnter. A modal frame that should end on Esc
  // needs a handler that sets ModalResult.
  acEnter = new TAction(this);
  acEnter->SetName("acEnter");
  acEnter->SetActionList(actlistBase);
  acEnter->ShortCut = ShortCut(VK_RETURN, 0);
  acEnter->ImageIndex = 0;
  acEnter->SetCaption("Enter");
  acEnter->OnExecute = [this](TComponent* Sender) { acEnterExecute(Sender); };

  acEscape = new TAction(this);
  acEscape->SetName("acEscape");
  acEscape->SetActionList(actlistBase);
  acEscape->ShortCut = ShortCut(VK_ESCAPE, 0);
  acEscape->ImageIndex = 1;
  acEscape->SetCaption("Esc");

  TimerFocusAftershow = new TTimer(this);
  TimerFocusAftershow->SetName("TimerFocusAftershow");
  TimerFocusAftershow->SetEnabled(false);
  TimerFocusAftershow->SetInterval(100);
  TimerFocusAftershow->OnTimer = [this](TComponent* Sender) { TimerFocusAftershowTimer(Sender); };

  FrameBarCodeNotifier = new TBarCodeNotifier(this);
  FrameBarCodeNotifier->SetName("FrameBarCodeNotifier");
  FrameBarCodeNotifier->SetOnReadBarCode([this](TComponent* Sender, const std::string& code, bool& cancel) {
    FrameBarCodeNotifierReadBarCode(Sender, code, cancel);
  });

  OnEnter = [this](TComponent* Sender) { FrameEnter(Sender); };
  OnExit = [this](TComponent* Sender) { FrameExit(Sender); };
  OnResize = [this](TComponent* Sender) { FrameResize(Sender); };
}

// Work that depends on virtual methods waits until here: called from the constructor,
// CreateToolControl would not reach a descendant's override.
void TfrmSprzBase::AfterConstruction() {
  TFrame::AfterConstruction();
  // While this is true FrameResize returns at once.
  Scaling = true;
  scaleRatio = 0;
  acEnter->SetCaption("Enter");
  acEscape->SetCaption("Esc");
  if (ScreenControlChangeManager != nullptr) ScreenControlChangeManager->AddFrame(this);
  ToolControl = CreateToolControl();
  ChangeFonts();
  stCaption->Transparent = false;
  paHeader->ParentBackground = false;
  if (ScreenLayoutMode == 2) paHeader->BevelOuterNone = true;
}

// Both lists hold bare pointers to the frame, so it leaves them while it is still whole. Otherwise
// the next focus change would call into a freed frame.
void TfrmSprzBase::BeforeDestruction() {
  if (ScreenControlChangeManager != nullptr) ScreenControlChangeManager->RemoveFrame(this);
  CloseFrame();
  TFrame::BeforeDestruction();
}

TfrmCtxToolBase* TfrmSprzBase::CreateToolControl() { return Create<TfrmCtxToolBase>(this); }

// The tool panel is created with the frame as its owner but is shown inside the shared area.
// Panels of several frames can sit there together, so the one just entered is brought to the
// front.
void TfrmSprzBase::ShowToolControl() {
  if (ToolControl == nullptr || CtxToolArea == nullptr || CtxToolArea->Panel == nullptr) return;
  ToolControl->SetParent(CtxToolArea->Panel);
  ToolControl->Left = 0;
  ToolControl->Top = 0;
  ToolControl->Align = alClient;
  ToolControl->SetVisible(true);
  ToolControl->BringToFront();
}

void TfrmSprzBase::HideToolControl() {
  if (ToolControl != nullptr) ToolControl->SetVisible(false);
}

void TfrmSprzBase::SetActionsEnabled(bool Value) {
  for (int i = 0; i < actlistBase->ActionCount(); ++i) actlistBase->Actions(i)->SetEnabled(Value);
}

void TfrmSprzBase::RealignControls() { SetDBGridParams(nullptr); }

void TfrmSprzBase::ShowFrame() {
  // A Tab flag left over from earlier would make FrameExit pull the focus back when showing the
  // frame moves it.
  WcisnietoTAB = false;
  if (FrameManager == nullptr) throw EFrameManager(Name() + ".ShowFrame - FrameManager not assigned!");
  FrameManager->ShowFrame(this);
  if (FFocusOnShow != nullptr) TimerFocusAftershow->SetEnabled(true);
}

void TfrmSprzBase::HideFrame() {
  WcisnietoTAB = false;
  if (FrameManager == nullptr) throw EFrameManager(Name() + ".HideFrame - FrameManager not assigned!");
  FrameManager->HideFrame(this);
  // A tick still pending must not move the focus into a hidden frame. FFocusOnShow is kept, so the
  // next ShowFrame arms the timer again.
  TimerFocusAftershow->SetEnabled(false);
}

void TfrmSprzBase::CloseFrame() {
  if (FrameManager != nullptr) FrameManager->CloseFrame(this, false);
}

int32_t TfrmSprzBase::ShowFrameModal() {
  ShowFrame();
  RunModal();
  CloseFrame();
  return ModalResult;
}

int32_t TfrmSprzBase::RunModal() {
  // A second run must wait for a new answer, not return the last one.
  ModalResult = 0;
  if (FFocusOnShow != nullptr) TimerFocusAftershow->SetEnabled(true);
  IsModal = true;
  // The loop ends when a handler run by ProcessMessages makes ModalResult nonzero. The 1 ms sleep
  // keeps the wait from taking a whole processor core.
  while (ModalResult == 0) {
    ProcessMessages();
    tarv::win::CurrentClock().SleepMs(1);
  }
  IsModal = false;
  return ModalResult;
}

// Passing nullptr withdraws a pending request: a timer already running then finds nothing to
// focus.
void TfrmSprzBase::SetFocusAfterShow(TWinControl* aFFocusOnShow) {
  FFocusOnShow = aFFocusOnShow;
  if (FFocusOnShow != nullptr) TimerFocusAftershow->SetEnabled(true);
}

void TfrmSprzBase::Release() {
  WcisnietoTAB = false;
  // Posting lets the handler that called Release return before the frame is destroyed; freeing it
  // directly would pull the object from under that handler.
  PostMessage(WM_RELEASE_FRAME);
}

void TfrmSprzBase::WndProc(uint32_t Msg) {
  if (Msg == WM_RELEASE_FRAME) {
    FreeComponent(this);
    // The object no longer exists here, so the inherited WndProc must not run.
    return;
  }
  TFrame::WndProc(Msg);
}

void TfrmSprzBase::SetEnabled(bool Value) {
  TFrame::SetEnabled(Value);
  SetActionsEnabled(Value);
}

void TfrmSprzBase::SetDBGridParams(TSearchDBGrid* db) {
  if (db == nullptr) db = GetMainGrid();
  if (db == nullptr || Application() == nullptr || MainSalesForm == nullptr) return;
  const int w = MainSalesForm->Width;
  // The widest limit is tested first. With BaseScreenWidth at 1152 the steps lie at 1152, 1366 and
  // 1600, so a width of 1400 gives font size 16 and rows of 30.
  if (w >= 1600) {
    db->Font.Size = 17;
    db->DefaultRowHeight = 30;
  } else if (w >= BaseScreenWidth + 214) {
    db->Font.Size = 16;
    db->DefaultRowHeight = 30;
  } else if (w >= BaseScreenWidth) {
    db->Font.Size = 12;
    db->DefaultRowHeight = 30;
  } else {
    db->Font.Size = 10;
    db->DefaultRowHeight = 16;
  }
  // This mode overrides the sizes chosen above and goes by the grid's height. A client height of
  // 600 gives font 25 and rows of 38 (37.5 rounded to even); one below 200 counts as 480 and gives
  // 20 and 30.
  if (GridFontMode >= 1) {
    int h = db->ClientHeight();
    if (h < 200) h = 480;
    db->Font.Size = RoundEven(h / 24.0);
    db->DefaultRowHeight = RoundEven(h / 16.0);
    db->Font.Name = "Arial";
    db->Font.Charset = EASTEUROPE_CHARSET;
  }
}

void TfrmSprzBase::ChangeFonts() {
  if (LangManager == nullptr || LangManager->Language.empty() || LangManager->Language == "PL") return;
  // The empty name keeps CurrentFontName. The frame's own font is set separately, as the walk
  // leaves the frame out, and it comes before the loop because the grids there switch to
  // ParentFont.
  ApplyFontName(this, "");
  Font.Name = CurrentFontName;
  Font.Charset = CurrentFontCharset;
  for (int i = 0; i < ComponentCount(); ++i) {
    try {
      TComponent* c = Components(i);
      if (auto* sg = dynamic_cast<TSearchDBGrid*>(c)) {
        sg->TitleFont.Name = CurrentFontName;
        sg->TitleFont.Charset = CurrentFontCharset;
        sg->ParentFont = true;
      } else if (auto* g = dynamic_cast<TDBGrid*>(c)) {
        g->TitleFont.Name = CurrentFontName;
        g->TitleFont.Charset = CurrentFontCharset;
        g->ParentFont = true;
        if (GridFontMode >= 1) g->Font.Size = RoundEven(g->Height / 10.0);
      }
    } catch (const std::exception&) {
      // That component keeps its fonts; the others still change.
    }
  }
}

// The free notification is what makes Notification run when the remembered control is destroyed,
// so ActiveControl is cleared rather than left dangling. Replacing the control cancels the old
// registration first.
void TfrmSprzBase::SetFrameActiveControl(TWinControl* Control) {
  if (Control == ActiveControl) return;
  if (ActiveControl != nullptr) ActiveControl->RemoveFreeNotification(this);
  ActiveControl = Control;
  if (ActiveControl != nullptr) ActiveControl->FreeNotification(this);
}

void TfrmSprzBase::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == ActiveControl) ActiveControl = nullptr;
}

void TfrmSprzBase::FrameEnter(TComponent* /*Sender*/) {
  stCaption->Color = FrameActiveColor;
  stCaption->Font.Color = FrameActiveTextColor;
  ShowToolControl();
  if (ActiveControl != nullptr && ActiveControl->CanFocus()) {
    try {
      ActiveControl->SetFocus();
    } catch (const std::exception&) {
      // The frame keeps the focus itself.
    }
  }
  // Keys are handled from the first entry on; the constructor leaves OnKeyDown unset.
  OnKeyDown = [this](TComponent* Sender, uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  WcisnietoTAB = false;
}

// Compares TabOrder across the nesting levels of the frame, not within one parent. On a tie the
// control met first in the walk wins, because the comparison is strict. Controls with an order of
// 4095 or more are passed over.
TWinControl* TfrmSprzBase::FirstTabControl() const {
  TWinControl* first = nullptr;
  ForEachControl(*this, [&](TControl& c) {
    auto* w = dynamic_cast<TWinControl*>(&c);
    if (w == nullptr || w->TabOrder >= 4095 || !w->Enabled() || !w->Visible() || !w->TabStop || !w->CanFocus()) {
      return;
    }
    const TWinControl* parent = w->Parent();
    if (parent == nullptr || !parent->Enabled() || !parent->Visible()) return;
    if (first == nullptr || w->TabOrder < first->TabOrder) first = w;
  });
  return first;
}

void TfrmSprzBase::FrameExit(TComponent* /*Sender*/) {
  if (!WcisnietoTAB) {
    stCaption->Color = FrameInactiveColor;
    stCaption->Font.Color = FrameInactiveTextColor;
    return;
  }
  // Tab left the frame: the focus wraps round to the frame's first control.
  WcisnietoTAB = false;
  if (!Visible() || !Enabled()) return;
  try {
    SetFocus();
    if (TWinControl* first = FirstTabControl()) first->SetFocus();
  } catch (const std::exception&) {
    // The focus stays where Tab took it.
  }
}

void TfrmSprzBase::FormKeyDown(TComponent* /*Sender*/, uint16_t& Key, TShiftState Shift) {
  // Plain Tab alone sets the flag that FrameExit reads; Shift+Tab and other keys clear it.
  WcisnietoTAB = Key == VK_TAB && Shift == 0;
  if (Key == VK_RETURN) {
    acEnter->Execute();
  } else if (Key == VK_ESCAPE) {
    if (acEscape->Enabled()) acEscape->Execute();
  }
  // Every key is swallowed, handled or not, so no later handler acts on it.
  Key = 0;
}

// A code read while the frame runs modally acts like Esc. Empty codes and frames that are not
// modal are left alone.
void TfrmSprzBase::FrameBarCodeNotifierReadBarCode(TComponent* /*Sender*/, const std::string& aBarCode,
                                                   bool& aCancelDispatch) {
  if (aBarCode.empty() || !IsModal) return;
  // The other screens still get the code.
  aCancelDispatch = false;
  acEscape->Execute();
}

void TfrmSprzBase::TimerFocusAftershowTimer(TComponent* /*Sender*/) {
  // Makes the timer one-shot. If the control is hidden or disabled now, the request stays for a
  // later ShowFrame; after an attempt to focus it, the request is dropped even if that failed.
  TimerFocusAftershow->SetEnabled(false);
  if (FFocusOnShow == nullptr || !FFocusOnShow->Visible() || !FFocusOnShow->Enabled()) return;
  try {
    FFocusOnShow->SetFocus();
  } catch (const std::exception&) {
    // Not focusable yet: the frame's own focus stands.
  }
  FFocusOnShow = nullptr;
}

void TfrmSprzBase::FrameResize(TComponent* /*Sender*/) {
  if (Scaling) return;
  // Guards against re-entry should the work below resize the frame again.
  Scaling = true;
  SetFontOffset();
  Scaling = false;
}

void TfrmSprzBase::acEnterExecute(TComponent* /*Sender*/) {}

// ------------------------------------------------- TScreenControlChangeManager

TScreenControlChangeManager::TScreenControlChangeManager() {
  OnActiveControlChange = Screen().OnActiveControlChange;
  Screen().OnActiveControlChange = [this](TComponent* Sender) { ActiveControlChange(Sender); };
}

// Restores the handler saved at construction whatever is installed now, so managers must be
// destroyed in the reverse order of their making.
TScreenControlChangeManager::~TScreenControlChangeManager() {
  Screen().OnActiveControlChange = OnActiveControlChange;
}

void TScreenControlChangeManager::AddFrame(TfrmSprzBase* aFrame) { listFrame.push_back(aFrame); }

void TScreenControlChangeManager::RemoveFrame(TfrmSprzBase* aFrame) {
  std::erase(listFrame, aFrame);
}

namespace {

// A control with children holds the active control somewhere below it; one
// without children must be the active control itself.
bool HoldsActiveControl(const TWinControl& control, const TWinControl* active) {
  // A frame that has children and holds the focus itself therefore gives false, and its remembered
  // control stays as it was.
  if (control.Controls().empty()) return &control == active;
  for (TControl* c : control.Controls()) {
    const auto* w = dynamic_cast<const TWinControl*>(c);
    if (w != nullptr && HoldsActiveControl(*w, active)) return true;
  }
  return false;
}

}  // namespace

void TScreenControlChangeManager::ActiveControlChange(TComponent* /*Sender*/) {
  TWinControl* active = Screen().ActiveControl();
  // A handler may register or drop frames: walk a copy.
  for (TfrmSprzBase* frame : std::vector<TfrmSprzBase*>(listFrame)) {
    if (frame->Enabled() && active != nullptr && HoldsActiveControl(*frame, active)) {
      frame->SetFrameActiveControl(active);
    }
    // Runs for every registered frame, including those without the focus and those that are
    // disabled.
    if (frame->OnActiveControlChange) frame->OnActiveControlChange(frame);
  }
}

// ---------------------------------------------------------------- font helpers

void ApplyFontName(TfrmSprzBase* frame, const std::string& name) {
  if (!name.empty()) CurrentFontName = name;
  if (frame == nullptr) return;
  try {
    ForEachControl(*frame, [](TControl& c) {
      c.Font.Charset = CurrentFontCharset;
      c.Font.Name = CurrentFontName;
    });
    // The second walk looks at what the panels own, not at what they contain, so it finds grids
    // placed under another parent too.
    ForEachControl(*frame, [](TControl& c) {
      auto* panel = dynamic_cast<TPanel*>(&c);
      if (panel == nullptr) return;
      for (int i = 0; i < panel->ComponentCount(); ++i) {
        if (auto* grid = dynamic_cast<TDBGrid*>(panel->Components(i))) {
          grid->ParentFont = true;
          grid->TitleFont.Name = CurrentFontName;
          grid->TitleFont.Charset = CurrentFontCharset;
        }
      }
    });
  } catch (const std::exception&) {
    // Fonts are a nicety: the frame works with the ones it has.
  }
}

void SetFontOffset() {
  if (MainSalesForm == nullptr) return;
  const int w = MainSalesForm->Width;
  if (w <= 1152) {
    // The 1800 limit comes before 1600; the other way round a width of 1920 would get 15 instead
    // of 30.
    FontOffset = 0;
  } else if (w >= 1800) {
    FontOffset = 30;
  } else if (w >= 1600) {
    FontOffset = 15;
  }
}

void UpdateScreenScale() {
  ScreenScalePrc = ScreenScalePercent();
  // Dividing by 100.0 keeps the fraction: 125 percent gives 1.25.
  ScreenScaleRatio = ScreenScalePrc / 100.0;
}

void frameSprzBaseInitialization() {
  MainSalesForm = nullptr;
  CtxToolArea = nullptr;
  BaseScreenWidth = 1152;
  FontOffset = 0;
  ScreenScalePrc = 100;
  ScreenScaleRatio = 1.0;
  FlatButtons = false;
  CurrentFontName = "Arial";
  CurrentFontCharset = DEFAULT_CHARSET;
  // The old manager goes before the new one is made. In the other order its destructor would put
  // the earlier screen handler back over the new manager's.
  delete ScreenControlChangeManager;
  ScreenControlChangeManager = new TScreenControlChangeManager();
}

void frameSprzBaseFinalization() {
  delete ScreenControlChangeManager;
  // Frames destroyed after this point see the null and skip RemoveFrame.
  ScreenControlChangeManager = nullptr;
}
