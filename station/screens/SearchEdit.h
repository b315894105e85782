#pragma once
// TSearchEdit: an edit box that searches a bound data set while the user
// types, either moving to the first matching row (locate mode) or keeping
// only the matching rows (filter mode, through the query's FilterSQL).
// Typing is debounced: the search runs 700 ms after the last change while
// the edit has the focus, at once otherwise.
#include <cstdint>
#include <string>

#include "platform/ora/DataSet.h"
#include "platform/vcl/controls/DBGrids.h"
#include "platform/vcl/controls/ExtCtrls.h"

// Whether new search controls may use filter mode; nothing in this system
// sets it, the station program may.
extern bool UseFilterDefault;

// The characters "0" to "9" of s, in their order.
std::string DigitsOnly(const std::string& s);

namespace tarv::screens {

// Applies a search to data set ds: in filter mode (filter true) an empty
// text clears the query's filter and any other one filters field by the
// upper-cased text anywhere in it (bound, with "%" and "_" taken literally)
// and then locates it; in locate mode the filter is cleared and the text
// located. Errors pass to the caller.
void ApplySearch(TDataSet& ds, const std::string& field, const std::string& text, bool filter,
                 TLocateOptions options);

// Clears the query's filter when it has one (re-opening it only then).
void ClearFilterSQL(TDataSet& ds);

// Whether the typed character may stand in a search of field's type:
// integer fields take digits, decimal fields digits, "," and ".", others any.
bool FitsField(const TField& field, char32_t key);

}  // namespace tarv::screens

class TSearchEdit : public TEdit {
 public:
  explicit TSearchEdit(TComponent* owner);
  ~TSearchEdit() override;

  TDataSource* DataSource = nullptr;
  std::string SearchFieldName;
  TLocateOptions LocateOptions{loCaseInsensitive, loPartialKey};

  bool Filter() const { return FFilter; }
  void SetFilter(bool value) { FFilter = value; }
  bool SzukajTylkoCyfry() const { return FSzukajTylkoCyfry; }
  void SetSzukajTylkoCyfry(bool value) { FSzukajTylkoCyfry = value; }
  int32_t MinSearchString() const { return FMinSearchString; }
  void SetMinSearchString(int32_t value) { FMinSearchString = value; }

  // Empties the text and searches once with it, without the debounce.
  void ClearSearch();

  TTimer* SzukajTO() const { return szukajTO_; }

 protected:
  void Change() override;
  void KeyPress(char32_t& Key) override;

  bool UseFilter;
  bool changeON = true;

 private:
  void DoSearch();
  void SearchTimerTick();

  bool FFilter = false;
  bool FSzukajTylkoCyfry = false;
  int32_t FMinSearchString = 0;
  TTimer* szukajTO_;
};
