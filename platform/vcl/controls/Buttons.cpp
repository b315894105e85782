/*
 * Adds the caption to what a control copies from its action.
 */
#include "platform/vcl/controls/Buttons.h"

#include "platform/vcl/controls/ActnList.h"

void TSpeedButton::ActionChange(const TAction& action) {
  TControl::ActionChange(action);
  Caption = action.Caption();
}
