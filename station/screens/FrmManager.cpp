/*
 * Switches the frames of one window by changing their visible and enabled states and keeping a
 * list of those shown so far. ShowFrame lists a frame on its first showing and notes in
 * PrevActiveFrame which one it replaced; HideFrame and CloseFrame follow that link back through
 * NextActiveAfter, then let showFillFrameIfNeeded cover an empty screen. Hiding keeps a frame
 * listed, closing takes it off.
 */
#include "station/screens/FrmManager.h"

#include <algorithm>

#include "common/DebugUt.h"

TFrameManager* FrameManager = nullptr;

TFrameManager::TFrameManager(TWinControl* ParentControl, TfrmSprzBase* MainFrame, TComponent* ControlObj)
    : FMainFrame(MainFrame), FParentControl(ParentControl), FControlObj(ControlObj) {}

bool TFrameManager::Listed(const TfrmSprzBase* F) const {
  return F != nullptr && std::find(FList.begin(), FList.end(), F) != FList.end();
}

// Listed compares only the pointer, so a previous frame that has been closed is passed over
// without being touched. F must not be null; the result is null when there is no main frame.
TfrmSprzBase* TFrameManager::NextActiveAfter(const TfrmSprzBase* F) const {
  if (F->PrevActiveFrame != nullptr && Listed(F->PrevActiveFrame)) return F->PrevActiveFrame;
  return FMainFrame;
}

template <class Body>
void TFrameManager::Logged(const char* operation, Body&& body) {
  // Operations nest, so one error can be logged more than once: a failure in HideAllFrame during
  // ShowFrame is written under both names.
  try {
    body();
  } catch (const Exception& e) {
    WriteLog(kFrameManagerLogName, std::string(operation) + " " + e.Message(), kFrameManagerLogDays);
    throw;
  }
}

void TFrameManager::ShowFrame(TfrmSprzBase* F) {
  Logged("ShowFrame", [&] {
    // Going on with the active frame would make it its own previous frame.
    if (F == FActiveFrame) return;
    if (F != FMainFrame) HideAllFrame();
    // This disables F as well if it is listed, so F may be enabled only after it.
    LockFrame();
    F->PrevActiveFrame = FActiveFrame;
    FActiveFrame = F;
    UpdateScreenScale();
    if (!Listed(F)) {
      FList.push_back(F);
      TControl* side = MainSalesForm != nullptr ? MainSalesForm->SideControl : nullptr;
      if (F != side && F->Align != alClient) {
        // Applied on the first showing only: the frame is put just right of the side control
        // before it is aligned to fill the rest.
        if (side != nullptr) F->Left = side->Width + 1;
        F->Align = alClient;
      }
      F->RealignControls();
    }
    F->SetVisible(true);
    if (F->Parent() == nullptr) F->SetParent(FParentControl);
    if (F->ControlObj != FControlObj) F->ControlObj = FControlObj;
    F->Update();
    F->SetEnabled(true);
    F->BringToFront();
    F->SetFocus();
  });
}

void TFrameManager::HideFrame(TfrmSprzBase* F) {
  Logged("HideFrame", [&] {
    if (!Listed(F)) throw EFrameManager("Frame " + (F != nullptr ? F->Name() : std::string("nil")) + " not found");
    if (F->Visible()) F->SetVisible(false);
    F->SetEnabled(false);
    if (F == FActiveFrame) {
      // If A was active when B was shown, hiding B makes A active again, provided A is still
      // listed.
      FActiveFrame = NextActiveAfter(F);
      if (FActiveFrame != nullptr) {
        FActiveFrame->SetEnabled(true);
        if (!FActiveFrame->Visible()) FActiveFrame->SetVisible(true);
        FActiveFrame->SetFocus();
      }
    }
    showFillFrameIfNeeded();
  });
}

void TFrameManager::CloseFrame(TfrmSprzBase* F, bool release) {
  Logged("CloseFrame", [&] {
    if (!Listed(F)) return;
    // Removed first, so that neither the choice of the next frame nor the check for visible frames
    // below counts F.
    std::erase(FList, F);
    if (F == FActiveFrame) {
      FActiveFrame = NextActiveAfter(F);
      // The main frame closing leaves no active frame rather than a stale one.
      if (FActiveFrame == F) FActiveFrame = nullptr;
      if (FActiveFrame != nullptr) {
        FActiveFrame->SetEnabled(true);
        if (!FActiveFrame->Visible()) FActiveFrame->SetVisible(true);
        try {
          FActiveFrame->SetFocus();
        } catch (const Exception&) {
          // Closing goes on; the focus comes back with the next frame shown.
        }
      }
    }
    if (F->Visible()) F->SetVisible(false);
    F->SetEnabled(false);
    // Last use of F here. Without release the frame only leaves the list, and a later ShowFrame
    // lists it anew.
    if (release) F->Release();
    showFillFrameIfNeeded();
  });
}

void TFrameManager::HideAllFrame() {
  Logged("HideAllFrame", [&] {
    for (TfrmSprzBase* f : FList) {
      if (f != FMainFrame && f->Visible()) f->SetVisible(false);
    }
  });
}

void TFrameManager::LockFrame() {
  Logged("LockFrame", [&] {
    for (TfrmSprzBase* f : FList) {
      if (f->Enabled()) f->SetEnabled(false);
    }
  });
}

void TFrameManager::showFillFrameIfNeeded() {
  Logged("showFillFrameIfNeeded", [&] {
    if (FillFrame == nullptr) return;
    const bool anyVisible = std::any_of(FList.begin(), FList.end(),
                                        [&](const TfrmSprzBase* f) { return f != FMainFrame && f->Visible(); });
    if (!anyVisible) ShowFrame(FillFrame);
  });
}
