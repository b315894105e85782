/*
 * Sets up a tool frame whose buttons trigger the actions of the sales frame that owns it. The
 * constructor creates the two standard buttons; AfterConstruction then styles all speed buttons
 * present and connects those two.
 */
#include "station/screens/frameCtxToolBase.h"

#include <algorithm>
#include <vector>

#include "common/AppGlobals.h"
#include "station/screens/frameSprzBase.h"

namespace {

TSpeedButton* MakeButton(TfrmCtxToolBase* frame, const char* name) {
  // The frame is both owner, which frees the button, and parent, which displays it.
  auto* b = new TSpeedButton(frame);
  b->SetName(name);
  b->SetParent(frame);
  b->Flat = true;
  b->Height = 50;
  b->Align = alBottom;
  b->Layout = blGlyphTop;
  return b;
}

}  // namespace

TfrmCtxToolBase::TfrmCtxToolBase(TComponent* owner) : TFrame(owner) {
  Align = alClient;
  Font.Name = "Arial";
  Font.Height = 16;
  Font.Charset = EASTEUROPE_CHARSET;
  ParentFont = false;
  btnEnter = MakeButton(this, "btnEnter");
  btnEscape = MakeButton(this, "btnEscape");
}

void TfrmCtxToolBase::AfterConstruction() {
  TFrame::AfterConstruction();
  AutoSize = false;
  Align = alClient;
  std::vector<TSpeedButton*> buttons;
  for (TControl* c : Controls()) {
    if (auto* b = dynamic_cast<TSpeedButton*>(c)) {
      b->Flat = FlatButtons;
      buttons.push_back(b);
    }
  }
  if (ScreenLayoutMode == 2) {
    // Sorted by the old Top before it is overwritten, so the buttons keep their order; the third
    // one lands at 110.
    std::stable_sort(buttons.begin(), buttons.end(), [](const TSpeedButton* a, const TSpeedButton* b) {
      return a->Top < b->Top;
    });
    for (size_t i = 0; i < buttons.size(); ++i) {
      buttons[i]->Top = static_cast<int>(i) * 55;
      buttons[i]->Height = 55;
      buttons[i]->Width = 90;
      buttons[i]->ParentFont = false;
    }
  }
  // Without a sales frame as owner there are no actions to connect, so both buttons are hidden.
  auto* frame = dynamic_cast<TfrmSprzBase*>(Owner());
  if (frame != nullptr && !NoDefaultActions) {
    btnEnter->SetAction(frame->acEnter);
    btnEscape->SetAction(frame->acEscape);
  } else {
    btnEnter->SetVisible(false);
    btnEscape->SetVisible(false);
  }
}
