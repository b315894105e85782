#pragma once
// The small progress window a printout shows while it gathers its data: a
// borderless form centred on the screen with a word-wrapped text and a
// progress bar. Headless: its state is kept, nothing is drawn.
//
// Thread use: the main (window) thread only.
#include <string>

#include "platform/vcl/controls/ComCtrls.h"
#include "platform/vcl/controls/Forms.h"

class TfProgress : public TForm {
 public:
  explicit TfProgress(TComponent* AOwner);

  TPanel* Panel1;
  TLabel* Opis;
  TProgressBar* Progress;

  // Closing frees the form; the pointer is gone afterwards.
  void Close();
};

inline constexpr const char* kProgressDefaultText = "Postęp wykonywanej operacji";

// Creates the window (owned by the application object) showing Text and
// lets pending window messages run once.
TfProgress* CreateProgress(const std::string& Text);
// Moves the bar; nothing for nullptr.
void SetProgress(TfProgress* Form, int Position);
// Frees the window; nothing for nullptr.
void FreeProgress(TfProgress*& Form);
