#pragma once
// The context tool panel a sales frame shows beside itself: Enter and Esc
// buttons bound to the owning frame's actions.
//
// Thread use: the main (window) thread only.
#include "platform/vcl/controls/Buttons.h"
#include "platform/vcl/controls/Forms.h"

class TfrmCtxToolBase : public TFrame {
 public:
  explicit TfrmCtxToolBase(TComponent* owner);

  void AfterConstruction() override;

  TSpeedButton* btnEnter;
  TSpeedButton* btnEscape;

  virtual void RealignControls() {}

 protected:
  // Set by a descendant that binds the buttons itself.
  bool NoDefaultActions = false;
};
