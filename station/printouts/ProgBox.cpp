/*
 * Builds the progress window and wraps its creation, bar movement and release in free functions.
 * The form owns its panel, label and bar, so freeing it frees them too.
 */
#include "station/printouts/ProgBox.h"

#include "platform/vcl/controls/ExtCtrls.h"

TfProgress::TfProgress(TComponent* AOwner) : TForm(AOwner) {
  SetName("fProgress");
  BorderStyle = bsNone;
  Position = poScreenCenter;
  ClientWidth = 441;
  ClientHeight = 101;
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Opis = new TLabel(this);
  Opis->SetName("Opis");
  Opis->SetParent(Panel1);
  Opis->Caption = kProgressDefaultText;
  Opis->Centered = true;
  Opis->WordWrap = true;
  Progress = new TProgressBar(this);
  Progress->SetName("Progress");
  Progress->SetParent(Panel1);
}

void TfProgress::Close() { FreeComponent(this); }

TfProgress* CreateProgress(const std::string& Text) {
  auto* form = Create<TfProgress>(Application());
  form->Opis->Caption = Text;
  // Handlers of pending messages may run here, before the caller has received the pointer.
  ProcessMessages();
  return form;
}

void SetProgress(TfProgress* Form, int Position) {
  if (Form != nullptr) Form->Progress->SetPosition(Position);
}

void FreeProgress(TfProgress*& Form) {
  if (Form == nullptr) return;
  FreeComponent(Form);
  // Clearing the caller's pointer makes a repeated call return at the null test.
  Form = nullptr;
}
