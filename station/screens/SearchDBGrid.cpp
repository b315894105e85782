/*
 * Builds a search text from the keys typed into the grid and hands it to ApplySearch, which
 * locates or filters rows of the grid's own data set. KeyPress extends the text, while in locate
 * mode moving by key, clicking or entering the grid forgets it, so the next character starts a new
 * search. In filter mode the text outlives these, since it describes the rows on view.
 */
#include "station/screens/SearchDBGrid.h"

#include "platform/vcl/Utf8.h"

TSearchDBGrid::TSearchDBGrid(TComponent* owner) : TDBGrid(owner), UseFilter(UseFilterDefault) {
  RowSelect = true;
  ParentFont = true;
  ResetSearchString();
}

void TSearchDBGrid::SetFilter(bool value) {
  FFilter = value;
  ResetSearchString();
}

void TSearchDBGrid::UpdateSearchEdit() {
  if (SearchEdit != nullptr) SearchEdit->SetText(SearchString);
}

void TSearchDBGrid::ResetSearchString() {
  if (TDataSet* ds = DataSet()) {
    try {
      tarv::screens::ClearFilterSQL(*ds);
    } catch (...) {
      // The filter stays; the typed text is still forgotten.
    }
  }
  SearchString.clear();
  UpdateSearchEdit();
}

void TSearchDBGrid::DoSearch() {
  // Length is counted in characters, not bytes. With a minimum of 3, "ab" does not search and
  // "abc" does.
  const auto length = static_cast<int64_t>(tarv::Utf8ToU32(SearchString).size());
  if (DataSource == nullptr || DataSource->State() != dsBrowse || DataSet() == nullptr ||
      (!SearchString.empty() && length < FMinSearchString)) {
    return;
  }
  try {
    const std::string text = FSzukajTylkoCyfry ? DigitsOnly(SearchString) : SearchString;
    tarv::screens::ApplySearch(*DataSet(), SearchFieldName, text, FilterMode(), LocateOptions);
  } catch (...) {
    // The list stays where it was.
  }
}

void TSearchDBGrid::KeyPress(char32_t& Key) {
  if (SpeedSearch) {
    if ((Key == VK_BACK || Key >= 32) && !SearchFieldName.empty()) {
      if (Key == VK_BACK) {
        // Decoded first so that a letter of several bytes is removed whole.
        std::u32string chars = tarv::Utf8ToU32(SearchString);
        if (!chars.empty()) chars.pop_back();
        SearchString = tarv::U32ToUtf8(chars);
        UpdateSearchEdit();
      } else {
        const TField* field = nullptr;
        try {
          if (DataSet() != nullptr) field = DataSet()->FieldByName(SearchFieldName);
        } catch (...) {
          // With no field to check against, any character is accepted.
          field = nullptr;
        }
        if (field == nullptr || tarv::screens::FitsField(*field, Key)) {
          tarv::AppendUtf8(SearchString, Key);
          UpdateSearchEdit();
          DoSearch();
        }
      }
      // The key is used up even when the field's type refused it, so the base grid does not act on
      // it.
      Key = 0;
    } else if (Key < 32 && Key != 0 && !FilterMode()) {
      ResetSearchString();
    }
  }
  TDBGrid::KeyPress(Key);
}

void TSearchDBGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Codes below '0' include the arrows, Home, End and Enter, which leave the row found: Down is 40
  // and resets, 'A' is 65 and does not. Space and Backspace are exempt because they edit the text.
  if (!FilterMode() && Shift == 0 && (Key < '0' || Key > 254) && Key != VK_SPACE && Key != VK_BACK) {
    ResetSearchString();
  }
  TDBGrid::KeyDown(Key, Shift);
}

void TSearchDBGrid::Click() {
  if (!FilterMode()) ResetSearchString();
  TDBGrid::Click();
}

void TSearchDBGrid::DoEnter() {
  if (!FilterMode()) {
    ResetSearchString();
  } else if (SearchEdit != nullptr) {
    // The linked edit may have been changed meanwhile, so typing continues from its text.
    SearchString = SearchEdit->Text();
  }
  TDBGrid::DoEnter();
}

bool TSearchDBGrid::Scroll(int distance) {
  if (!DataLinkActive()) return false;
  try {
    // MoveBy gives the rows really moved, so at the end of the data the result is false.
    return MoveBy(*DataSet(), distance) != 0;
  } catch (...) {
    return false;
  }
}

bool TSearchDBGrid::DoMouseWheelDown(TShiftState Shift) {
  if (TDBGrid::DoMouseWheelDown(Shift)) return true;
  // With 10 visible rows Ctrl moves 9, Shift 2 and the plain wheel 1.
  const int rows = (Shift & ssCtrl) ? VisibleRowCount - 1 : (Shift & ssShift) ? 2 : 1;
  return Scroll(rows);
}

bool TSearchDBGrid::DoMouseWheelUp(TShiftState Shift) {
  if (TDBGrid::DoMouseWheelUp(Shift)) return true;
  const bool ctrlAlone = (Shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl;
  const int rows = ctrlAlone ? VisibleRowCount - 1 : (Shift & ssShift) ? 2 : 1;
  return Scroll(-rows);
}
