/*
 * Searches a data set for typed text, with the shared work in ApplySearch and the typing handled
 * by TSearchEdit. KeyPress drops characters a numeric field cannot hold, Change starts the timer
 * or searches directly, and DoSearch checks the data source and text length before calling
 * ApplySearch. Search errors end in DoSearch, so typing is not interrupted by them.
 */
#include "station/screens/SearchEdit.h"

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Utf8.h"

bool UseFilterDefault = false;

std::string DigitsOnly(const std::string& s) {
  std::string digits;
  for (char c : s) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

namespace tarv::screens {

namespace {

// The typed text taken literally inside a LIKE pattern.
std::string EscapeLike(const std::string& text) {
  // The backslash is the escape character of the LIKE below, so it is escaped too: 50%_a becomes
  // 50\%\_a.
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void ClearFilterSQL(TDataSet& ds) {
  auto* q = dynamic_cast<TOraDataSet*>(&ds);
  if (q != nullptr && !q->FilterSQL.Empty()) q->FilterSQL.Clear();
}

void ApplySearch(TDataSet& ds, const std::string& field, const std::string& text, bool filter,
                 TLocateOptions options) {
  // Keeps linked controls from following the closing, reopening and moving. Each call needs its
  // EnableControls, hence the one in the error path as well.
  ds.DisableControls();
  try {
    if (filter) {
      auto* q = dynamic_cast<TOraDataSet*>(&ds);
      if (q != nullptr && text.empty()) {
        ClearFilterSQL(ds);
      } else if (q != nullptr) {
        // Closed first, so the filtered query runs once, with its pattern.
        q->Close();
        q->FilterSQL = "upper(" + field + ") LIKE :pattern ESCAPE '\\'";
        // Both sides are upper-cased, so case does not matter: ab_1 is bound as %AB\_1%. The field
        // name, in contrast, becomes part of the SQL text.
        q->ParamByName("pattern")->SetAsString("%" + EscapeLike(AnsiUpperCase(text)) + "%");
        q->Open();
        q->Locate(field, text, options);
      }
    } else {
      ClearFilterSQL(ds);
      ds.Locate(field, text, options);
    }
  } catch (...) {
    ds.EnableControls();
    throw;
  }
  ds.EnableControls();
}

bool FitsField(const TField& field, char32_t key) {
  const bool digit = key >= '0' && key <= '9';
  switch (field.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return digit;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return digit || key == ',' || key == '.';
    default:
      return true;
  }
}

}  // namespace tarv::screens

TSearchEdit::TSearchEdit(TComponent* owner) : TEdit(owner), UseFilter(UseFilterDefault) {
  // Owned by this edit and idle until Change starts it.
  szukajTO_ = new TTimer(this);
  szukajTO_->SetEnabled(false);
  szukajTO_->SetInterval(700);
  szukajTO_->OnTimer = [this](TComponent*) { SearchTimerTick(); };
}

TSearchEdit::~TSearchEdit() {
  if (szukajTO_ != nullptr) szukajTO_->SetEnabled(false);
}

void TSearchEdit::SearchTimerTick() {
  // Stopped before searching, so one pause in typing gives one search.
  szukajTO_->SetEnabled(false);
  DoSearch();
}

void TSearchEdit::DoSearch() {
  const std::string& t = Text();
  const auto length = static_cast<int64_t>(tarv::Utf8ToU32(t).size());
  const bool filterMode = FFilter && UseFilter;
  // An empty text passes only in filter mode, where it removes the filter; in locate mode there is
  // nothing to look for.
  if (DataSource == nullptr || DataSource->State() != dsBrowse || DataSource->DataSet == nullptr ||
      SearchFieldName.empty() || (t.empty() && !filterMode) || (!t.empty() && length < FMinSearchString) ||
      !DataSource->DataSet->Active()) {
    return;
  }
  try {
    // The length was taken from the text as typed, before other characters are dropped here.
    const std::string text = FSzukajTylkoCyfry ? DigitsOnly(t) : t;
    if (filterMode) {
      // Filtering needs more characters than the minimum, locating just as many: with 3, "abc" is
      // located but only "abcd" filters.
      if (t.empty() || length > FMinSearchString) {
        tarv::screens::ApplySearch(*DataSource->DataSet, SearchFieldName, text, true, LocateOptions);
      }
    } else {
      tarv::screens::ApplySearch(*DataSource->DataSet, SearchFieldName, text, false, LocateOptions);
    }
  } catch (...) {
    // The list stays where it was.
  }
}

void TSearchEdit::Change() {
  TEdit::Change();
  if (!changeON) return;
  if (Focused()) {
    // Off and on again restarts the interval: changes at 0, 300 and 600 ms lead to one search at
    // 1300 ms.
    szukajTO_->SetEnabled(false);
    szukajTO_->SetEnabled(true);
  } else {
    DoSearch();
  }
}

void TSearchEdit::ClearSearch() {
  // Keeps Change from starting a search of its own for the emptied text. It must be set back on
  // the error path too, or later typing would no longer search.
  changeON = false;
  try {
    SetText("");
    szukajTO_->SetEnabled(false);
    DoSearch();
  } catch (...) {
    changeON = true;
    throw;
  }
  changeON = true;
}

void TSearchEdit::KeyPress(char32_t& Key) {
  if (DataSource != nullptr && !SearchFieldName.empty()) {
    const TField* field = nullptr;
    try {
      if (DataSource->DataSet != nullptr) field = DataSource->DataSet->FieldByName(SearchFieldName);
    } catch (...) {
      field = nullptr;
    }
    if (field != nullptr) {
      const TFieldType type = field->DataType();
      const bool numeric = type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
                           type == TFieldType::ftFloat || type == TFieldType::ftCurrency;
      if (numeric && Key != VK_BACK && !tarv::screens::FitsField(*field, Key)) Key = 0;
    }
  }
  TEdit::KeyPress(Key);
}
