#pragma once
// Actions: a command with a caption, a shortcut and an enabled state that
// buttons link to, kept in an action list with its images.
//
// Thread use: the main (window) thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/controls/Controls.h"

// A key with its modifiers, as the class library packs it.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);

// The images of an action list; only their count is kept.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  int Count = 0;
};

class TActionList;

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* owner) : TComponent(owner) {}
  // Unlinks the controls and leaves the list.
  ~TAction() override;

  const std::string& Caption() const { return caption_; }
  bool Enabled() const { return enabled_; }
  bool Visible() const { return visible_; }
  // The linked controls follow each of these.
  void SetCaption(const std::string& value);
  void SetEnabled(bool value);
  void SetVisible(bool value);
  TShortCut ShortCut = 0;
  int ImageIndex = -1;
  TNotifyEvent OnExecute;

  TActionList* ActionList() const { return list_; }
  void SetActionList(TActionList* list);

  // Runs OnExecute when the action is enabled and has one; true when it ran.
  bool Execute();

 private:
  friend class TControl;
  void Changed();
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  TActionList* list_ = nullptr;
  std::vector<TControl*> clients_;
};

class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* owner) : TComponent(owner) {}
  ~TActionList() override;
  TImageList* Images = nullptr;
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};
