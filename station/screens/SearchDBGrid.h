#pragma once
// TSearchDBGrid: a grid that searches its own data set from the characters
// typed into it (SpeedSearch), in locate or filter mode like TSearchEdit,
// and can mirror the typed text into a linked TSearchEdit.
#include <cstdint>
#include <string>

#include "platform/vcl/controls/DBGrids.h"
#include "station/screens/SearchEdit.h"

class TSearchDBGrid : public TDBGrid {
 public:
  explicit TSearchDBGrid(TComponent* owner);

  std::string SearchFieldName;
  TLocateOptions LocateOptions{loCaseInsensitive, loPartialKey};
  bool SpeedSearch = false;
  TSearchEdit* SearchEdit = nullptr;

  bool Filter() const { return FFilter; }
  // Also starts a new search.
  void SetFilter(bool value);
  bool SzukajTylkoCyfry() const { return FSzukajTylkoCyfry; }
  void SetSzukajTylkoCyfry(bool value) { FSzukajTylkoCyfry = value; }
  int32_t MinSearchString() const { return FMinSearchString; }
  void SetMinSearchString(int32_t value) { FMinSearchString = value; }

  void ResetSearchString();
  const std::string& CurrentSearchString() const { return SearchString; }

  // The answer to the dialog-code query: arrow keys and characters wanted,
  // Tab and Enter left to the dialog.
  static constexpr int kDialogCode = 129;
  int GetDialogCode() const { return kDialogCode; }

 protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void Click() override;
  void DoEnter() override;
  bool DoMouseWheelDown(TShiftState Shift) override;
  bool DoMouseWheelUp(TShiftState Shift) override;

  std::string SearchString;
  bool UseFilter;

 private:
  void UpdateSearchEdit();
  void DoSearch();
  bool FilterMode() const { return FFilter && UseFilter; }
  // Moves the data set when the grid shows one; true when it moved.
  bool Scroll(int distance);

  bool FFilter = false;
  bool FSzukajTylkoCyfry = false;
  int32_t FMinSearchString = 0;
};
