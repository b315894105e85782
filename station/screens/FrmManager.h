#pragma once
// The frame manager: the list of the sales screen's frames and which one is
// active. Showing a frame hides the others (except the main frame) and
// disables all but it; hiding or closing the active frame returns to the
// frame that was active before it. Every operation logs its error to
// "tarvsprzFrameMan.log" and raises it again.
//
// Thread use: the main (window) thread only.
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "station/screens/frameSprzBase.h"

TARV_DECLARE_EXCEPTION(EFrameManager, Exception);

inline constexpr const char* kFrameManagerLogName = "tarvsprzFrameMan.log";
inline constexpr int32_t kFrameManagerLogDays = 30;

class TFrameManager {
 public:
  // ParentControl receives frames that have no parent; ControlObj is handed
  // to every frame shown.
  TFrameManager(TWinControl* ParentControl, TfrmSprzBase* MainFrame, TComponent* ControlObj = nullptr);

  void ShowFrame(TfrmSprzBase* F);
  // Raises EFrameManager for a frame not on the list.
  void HideFrame(TfrmSprzBase* F);
  // A frame not on the list is left alone.
  void CloseFrame(TfrmSprzBase* F, bool release);
  void HideAllFrame();
  void LockFrame();
  void showFillFrameIfNeeded();

  TfrmSprzBase* ActiveFrame() const { return FActiveFrame; }
  TfrmSprzBase* MainFrame() const { return FMainFrame; }
  // Shown when no frame but the main one is visible.
  TfrmSprzBase* FillFrame = nullptr;
  const std::vector<TfrmSprzBase*>& Frames() const { return FList; }
  bool Listed(const TfrmSprzBase* F) const;

 private:
  // The previous frame of F when still listed, else the main frame.
  TfrmSprzBase* NextActiveAfter(const TfrmSprzBase* F) const;
  // Runs body; an error is logged under operation and raised again.
  template <class Body>
  void Logged(const char* operation, Body&& body);

  std::vector<TfrmSprzBase*> FList;
  TfrmSprzBase* FMainFrame;
  TWinControl* FParentControl;
  TComponent* FControlObj;
  TfrmSprzBase* FActiveFrame = nullptr;
};

// The station program's manager; never made inside the plug-ins.
extern TFrameManager* FrameManager;
