/*
 * Takes the progress window from creation with a text, through changes of position, to both ways
 * it ends: FreeProgress, which also clears the caller's pointer, and closing the window.
 */
#include "station/printouts/ProgBox.h"

#include <gtest/gtest.h>

#include "platform/vcl/controls/Forms.h"

namespace {

// Counts the progress windows that Application owns, which shows whether one was really freed.
int ApplicationForms() {
  int n = 0;
  for (int i = 0; i < Application()->ComponentCount(); ++i)
    if (dynamic_cast<TfProgress*>(Application()->Components(i)) != nullptr) ++n;
  return n;
}

TEST(ProgressWindowTest, CreatedWithATextMovedAndFreed) {
  TfProgress* form = CreateProgress("Zbieranie danych raportu kasowego");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(ApplicationForms(), 1);
  EXPECT_EQ(form->Opis->Caption, "Zbieranie danych raportu kasowego");
  EXPECT_TRUE(form->Opis->WordWrap);
  EXPECT_EQ(form->BorderStyle, bsNone);
  EXPECT_EQ(form->Position, poScreenCenter);
  EXPECT_EQ(form->ClientWidth, 441);
  EXPECT_EQ(form->ClientHeight, 101);
  EXPECT_EQ(form->Progress->Parent(), form->Panel1);

  for (int p : {10, 55, 100}) {
    SetProgress(form, p);
    EXPECT_EQ(form->Progress->Position(), p);
  }
  // Without a window this must do nothing.
  SetProgress(nullptr, 5);

  FreeProgress(form);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(ApplicationForms(), 0);
  // The pointer is null by now, so a repeated call must be accepted.
  FreeProgress(form);
}

TEST(ProgressWindowTest, ClosingFreesIt) {
  auto* form = Create<TfProgress>(Application());
  EXPECT_EQ(form->Opis->Caption, kProgressDefaultText);
  EXPECT_EQ(ApplicationForms(), 1);
  // Closing destroys the window, so form must not be used afterwards.
  form->Close();
  EXPECT_EQ(ApplicationForms(), 0);
}

}  // namespace
