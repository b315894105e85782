/*
 * Keeps at most one progress window for the card terminal, held in a static pointer that the show,
 * text and close functions share. Showing a window frees the previous one first. A click on the
 * abort button only writes eibBreak to the caller's variable; the window stays open until it is
 * closed by a call.
 */
#include "station/terminal/dlgEFTPOS.h"

#include <algorithm>

namespace {

TfEFTPOSInfo*& Dialog() {
  static TfEFTPOSInfo* dialog = nullptr;
  return dialog;
}

}  // namespace

TfEFTPOSInfo::TfEFTPOSInfo(TComponent* owner) : TForm(owner) {
  Caption = "Trwa komunikacja z terminalem EFTPOS";
  ClientWidth = 340;
  ClientHeight = 150;
  BorderStyle = bsDialog;
  BorderIcons = false;
  FormStyle = fsStayOnTop;
  Position = poScreenCenter;

  p1 = new TPanel(this);
  p1->SetName("p1");
  p1->SetParent(this);
  p1->Align = alClient;
  p1->BevelInnerLowered = true;
  p1->BorderWidth = 10;
  lInfo = new TLabel(this);
  lInfo->SetName("lInfo");
  lInfo->SetParent(p1);
  lInfo->Align = alClient;
  lInfo->Centered = true;
  lInfo->WordWrap = true;

  p2 = new TPanel(this);
  p2->SetName("p2");
  p2->SetParent(this);
  p2->Align = alBottom;
  p2->Height = 41;
  bBreak = new TButton(this);
  bBreak->SetName("bBreak");
  bBreak->SetParent(p2);
  bBreak->Caption = "&Przerwij";
  bBreak->Width = 90;
  bBreak->Height = 25;
  bBreak->AnchoredRightBottom = true;
  bBreak->OnClick = [this](TComponent*) { bBreakClick(); };
}

void TfEFTPOSInfo::bBreakClick() {
  // The variable is written through a raw pointer, so it must outlive the dialog; with null the
  // click does nothing.
  if (CallbackBtn != nullptr) *CallbackBtn = eibBreak;
}

TfEFTPOSInfo* ShowEFTPOSInfo(std::initializer_list<TEFTPOSInfoButton> Buttons, PEFTPOSInfoButton CallbackBtn) {
  CloseEFTPOSInfo();
  auto* dialog = Create<TfEFTPOSInfo>(Application());
  Dialog() = dialog;
  dialog->bBreak->SetVisible(std::find(Buttons.begin(), Buttons.end(), eibBreak) != Buttons.end());
  dialog->CallbackBtn = CallbackBtn;
  return dialog;
}

void SetEFTPOSInfoText(const std::string& Text) {
  if (Dialog() != nullptr) Dialog()->lInfo->Caption = Text;
}

void CloseEFTPOSInfo() {
  TfEFTPOSInfo* dialog = Dialog();
  // Cleared before the free, so code reached during destruction cannot get the dying dialog from
  // EFTPOSInfo().
  Dialog() = nullptr;
  FreeComponent(dialog);
}

TfEFTPOSInfo* EFTPOSInfo() { return Dialog(); }
