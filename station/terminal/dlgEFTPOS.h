#pragma once
// The payment terminal's progress dialog: tells the cashier the terminal is
// busy, optionally with an abort button that sets the caller's variable.
// One dialog at a time.
#include <initializer_list>
#include <string>

#include "platform/vcl/controls/Forms.h"

enum TEFTPOSInfoButton { eibNull, eibBreak };
using PEFTPOSInfoButton = TEFTPOSInfoButton*;

class TfEFTPOSInfo : public TForm {
 public:
  explicit TfEFTPOSInfo(TComponent* owner);

  TPanel* p1;
  TLabel* lInfo;
  TPanel* p2;
  TButton* bBreak;
  PEFTPOSInfoButton CallbackBtn = nullptr;

  void bBreakClick();
  void FormDestroy() {}
};

// Frees a dialog still open and shows a new one, owned by the application
// object; bBreak shows only with eibBreak among Buttons.
TfEFTPOSInfo* ShowEFTPOSInfo(std::initializer_list<TEFTPOSInfoButton> Buttons, PEFTPOSInfoButton CallbackBtn);
void SetEFTPOSInfoText(const std::string& Text);
void CloseEFTPOSInfo();
// The open dialog; nullptr when none.
TfEFTPOSInfo* EFTPOSInfo();
