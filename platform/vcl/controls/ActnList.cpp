/*
 * Links actions to the controls that show them and to the list that holds them. Each state setter
 * stores its value, then Changed passes the whole action to every linked control's ActionChange.
 */
#include "platform/vcl/controls/ActnList.h"

#include <algorithm>

// The modifiers are bits above the key code: key 0x53 with ssCtrl gives 0x4053.
TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
  TShortCut result = Key;
  if ((Shift & ssShift) != 0) result |= scShift;
  if ((Shift & ssCtrl) != 0) result |= scCtrl;
  if ((Shift & ssAlt) != 0) result |= scAlt;
  return result;
}

TAction::~TAction() {
  // Walks a copy, because SetAction(nullptr) erases the control from clients_ during the loop.
  for (TControl* c : std::vector<TControl*>(clients_)) c->SetAction(nullptr);
  SetActionList(nullptr);
}

void TAction::SetCaption(const std::string& value) {
  caption_ = value;
  Changed();
}

void TAction::SetEnabled(bool value) {
  enabled_ = value;
  Changed();
}

void TAction::SetVisible(bool value) {
  visible_ = value;
  Changed();
}

void TAction::Changed() {
  for (TControl* c : clients_) c->ActionChange(*this);
}

void TAction::SetActionList(TActionList* list) {
  if (list == list_) return;
  if (list_ != nullptr) {
    auto& v = list_->actions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  list_ = list;
  if (list_ != nullptr) list_->actions_.push_back(this);
}

bool TAction::Execute() {
  if (!enabled_ || !OnExecute) return false;
  OnExecute(this);
  return true;
}

TActionList::~TActionList() {
  for (TAction* a : std::vector<TAction*>(actions_)) a->SetActionList(nullptr);
}
