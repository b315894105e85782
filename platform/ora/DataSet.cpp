/*
 * Keeps the complete result of a query in memory and gives access to it by field name, with
 * navigation, search and an edit cycle. A field holds no value of its own: its getters and setters
 * go through the data set by column index, and the conversion helpers at the top turn the stored
 * variant into the wanted type. Editing works on a separate row buffer, which replaces or joins
 * the stored rows only after the descendant's write hook has returned. The functions at the end
 * are independent of the data sets and scan SQL text for parameters, macros and the clauses of the
 * outermost SELECT.
 */
#include "platform/ora/DataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "platform/vcl/Utf8.h"

namespace {

[[noreturn]] void ConvertError(const std::string& text, const char* what) {
  throw EConvertError("'" + text + "' is not a valid " + what);
}

// The shortest text that reads back as the same double, with the library's
// decimal separator.
std::string FloatText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // Negative zero also compares equal to 0, so it comes out as "0" here; to_chars would write
  // "-0".
  if (v == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  // to_chars writes '.' whatever the locale, so the separator is put in afterwards.
  for (char& c : s)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return s;
}

// Date, then the time unless it is midnight, in the library's short formats.
std::string DateTimeText(double v) {
  const TFormatSettings& fs = FormatSettings();
  std::string s = FormatDateTime(fs.ShortDateFormat, v, fs);
  if (DateTimeToMs(TimeOf(v)) != 0) s += " " + FormatDateTime(fs.LongTimeFormat, v, fs);
  return s;
}

// Parses a decimal number written with either separator.
bool ParseNumber(std::string_view text, double& out) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  // "1,5" and "1.5" both give 1.5. There are no thousands separators: "1,234.5" turns into
  // "1.234.5", strtod stops at the second point, and the check of end rejects the text.
  for (char& c : s)
    if (c == ',') c = '.';
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

bool ParseInteger(std::string_view text, int64_t& out) {
  std::string s = Trim(text);
  // from_chars accepts a minus sign but no plus sign, so "+7" has to lose its sign first.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be consumed. "12.5" stops at the point and fails here, which lets ValueInt
  // go on to ParseNumber.
  return res.ec == std::errc() && res.ptr == s.data() + s.size() && !s.empty();
}

// The variant's index tells the stored kind: 0 NULL, 1 integer, 2 real, 3 text, 4 bytes. The type
// only decides how a number is written: a stored 1 reads "True" for ftBoolean, as a date for
// ftDateTime and "1" otherwise.
std::string ValueText(const OraValue& v, TFieldType type) {
  switch (v.v.index()) {
    case 0:
      return "";
    case 1: {
      int64_t x = std::get<1>(v.v);
      if (type == TFieldType::ftBoolean) return x != 0 ? "True" : "False";
      if (type == TFieldType::ftDateTime) return DateTimeText(static_cast<double>(x));
      return std::to_string(x);
    }
    case 2: {
      double x = std::get<2>(v.v);
      if (type == TFieldType::ftBoolean) return x != 0 ? "True" : "False";
      if (type == TFieldType::ftDateTime) return DateTimeText(x);
      return FloatText(x);
    }
    case 3:
      return std::get<3>(v.v);
    default: {
      const auto& b = std::get<4>(v.v);
      return std::string(b.begin(), b.end());
    }
  }
}

int64_t ValueInt(const OraValue& v) {
  switch (v.v.index()) {
    case 0:
      return 0;
    case 1:
      return std::get<1>(v.v);
    case 2: {
      double x = std::get<2>(v.v);
      // The limits lie just inside the 64-bit range, so llround cannot overflow. Written as a
      // negated range test, the condition also catches NaN, for which both comparisons are false.
      if (!(x > -9.2e18 && x < 9.2e18)) ConvertError(FloatText(x), "integer value");
      // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
      return std::llround(x);
    }
    case 3: {
      const std::string& s = std::get<3>(v.v);
      int64_t i = 0;
      // Whole numbers are tried first because a double cannot hold every integer above 2^53:
      // "9007199254740993" keeps its last digit this way. Text such as "12.5" takes the second
      // route and gives 13.
      if (ParseInteger(s, i)) return i;
      double d = 0;
      if (ParseNumber(s, d) && d > -9.2e18 && d < 9.2e18) return std::llround(d);
      ConvertError(s, "integer value");
    }
    default:
      throw EConvertError("A binary value is not an integer value");
  }
}

int32_t ValueInt32(const OraValue& v) {
  int64_t x = ValueInt(v);
  // The range is checked after rounding, so the real 2147483647.4 passes as 2147483647 while
  // 2147483647.5 becomes 2147483648 and raises.
  if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
    ConvertError(std::to_string(x), "integer value");
  return static_cast<int32_t>(x);
}

double ValueFloat(const OraValue& v) {
  switch (v.v.index()) {
    case 0:
      return 0;
    case 1:
      return static_cast<double>(std::get<1>(v.v));
    case 2:
      return std::get<2>(v.v);
    case 3: {
      double d = 0;
      if (!ParseNumber(std::get<3>(v.v), d)) ConvertError(std::get<3>(v.v), "floating point value");
      return d;
    }
    default:
      throw EConvertError("A binary value is not a floating point value");
  }
}

Currency ValueCurrency(const OraValue& v) {
  // Integers go to Currency directly; the way through ValueFloat would lose digits of large ones.
  if (v.v.index() == 1) return Currency::FromInt(std::get<1>(v.v));
  return Currency::FromDouble(ValueFloat(v));
}

// Text may be "True" or "False" in either letter case, or a number, where anything but zero is
// true: "2" is true, "0" false, and "yes" raises. Other kinds go through ValueFloat, so NULL is
// false and a binary value raises.
bool ValueBool(const OraValue& v) {
  if (v.v.index() == 3) {
    const std::string& s = std::get<3>(v.v);
    if (SameText(Trim(s), "True")) return true;
    if (SameText(Trim(s), "False")) return false;
    double d = 0;
    if (ParseNumber(s, d)) return d != 0;
    ConvertError(s, "boolean value");
  }
  return ValueFloat(v) != 0;
}

// Anything but a binary value gives the bytes of its text, so the integer 12 becomes the two
// characters '1' and '2', and NULL an empty vector.
std::vector<uint8_t> ValueBytes(const OraValue& v) {
  if (v.v.index() == 4) return std::get<4>(v.v);
  std::string s = ValueText(v, TFieldType::ftUnknown);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Converts a value to what a field of that type stores.
OraValue Coerce(const OraValue& v, TFieldType type, int size) {
  // NULL must leave before the conversions, which would turn it into 0 or False and so lose the
  // difference between no value and zero.
  if (v.IsNull()) return v;
  switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return OraValue::Int(ValueInt(v));
    case TFieldType::ftBoolean:
      return OraValue::Int(ValueBool(v) ? 1 : 0);
    case TFieldType::ftFloat:
      return OraValue::Real(ValueFloat(v));
    case TFieldType::ftCurrency:
      return OraValue::Real(ValueCurrency(v).ToDouble());
    case TFieldType::ftDateTime:
      return OraValue::Real(tarv::ora::RoundToSecond(ValueFloat(v)));
    case TFieldType::ftString: {
      // ftUnknown makes a number come out as plain digits even if it was meant as a date or a
      // boolean. A size of 0 sets no limit on the text.
      std::string text = ValueText(v, TFieldType::ftUnknown);
      return OraValue::Text(size > 0 ? tarv::Utf8Prefix(text, static_cast<size_t>(size)) : text);
    }
    default:
      return v;
  }
}

bool IsNumber(const OraValue& v) { return v.v.index() == 1 || v.v.index() == 2; }

// Locate's comparison of one field value with one wanted value.
bool KeyMatches(const OraValue& cell, TFieldType type, const OraValue& want, TLocateOptions opts) {
  if (want.IsNull() || cell.IsNull()) return want.IsNull() && cell.IsNull();
  if (IsNumber(cell) && IsNumber(want)) {
    // Two integers are compared as integers, since large neighbours can become equal once
    // converted to double.
    if (cell.v.index() == 1 && want.v.index() == 1) return std::get<1>(cell.v) == std::get<1>(want.v);
    return ValueFloat(cell) == ValueFloat(want);
  }
  // Text that reads as a number is compared by value, so "1,50" finds 1.5. With loPartialKey this
  // step is skipped and the digits are compared as text, which lets "12" find 1234. Text that is
  // no number, such as a written date, also goes on to the text comparison.
  if (IsNumber(cell) && want.v.index() == 3 && !opts.Contains(loPartialKey)) {
    double d = 0;
    if (ParseNumber(std::get<3>(want.v), d)) return ValueFloat(cell) == d;
  }
  std::string a = ValueText(cell, type);
  std::string b = ValueText(want, TFieldType::ftUnknown);
  if (opts.Contains(loCaseInsensitive)) {
    a = AnsiUpperCase(a);
    b = AnsiUpperCase(b);
  }
  // compare looks at no more than b.size() characters of a; a field text shorter than the wanted
  // one therefore never matches.
  if (opts.Contains(loPartialKey)) return a.compare(0, b.size(), b) == 0;
  return a == b;
}

// CellValue and OldCellValue return references, so their NULL needs an object that outlives the
// call.
const OraValue& NullValue() {
  static const OraValue kNull;
  return kNull;
}

std::vector<std::string> SplitKeyNames(std::string_view keys) {
  std::vector<std::string> out;
  size_t start = 0;
  // Blanks and empty parts are dropped: "ID; NAME;" gives ID and NAME. After the last part start
  // is size + 1, which ends the loop.
  while (start <= keys.size()) {
    size_t end = keys.find(';', start);
    if (end == std::string_view::npos) end = keys.size();
    std::string name = Trim(keys.substr(start, end - start));
    if (!name.empty()) out.push_back(name);
    start = end + 1;
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------ TSQLText

void TSQLText::Add(std::string_view line) {
  // The new text is built in a copy and handed over through Set, so each added line raises the
  // version once and calls OnChange once.
  std::string t = text_;
  if (!t.empty()) t += "\n";
  t += line;
  Set(std::move(t));
}

void TSQLText::Set(std::string text) {
  text_ = std::move(text);
  // The version is raised before OnChange runs, so a handler already sees the new text and the new
  // version together.
  ++version_;
  if (OnChange) OnChange();
}

// -------------------------------------------------------------------- TField

bool TField::IsNull() const { return Value().IsNull(); }
OraValue TField::Value() const { return dataset_->CellValue(index_); }
OraValue TField::OldValue() const { return dataset_->OldCellValue(index_); }
std::string TField::AsString() const { return ValueText(dataset_->CellValue(index_), type_); }
int32_t TField::AsInteger() const { return ValueInt32(dataset_->CellValue(index_)); }
int64_t TField::AsLargeInt() const { return ValueInt(dataset_->CellValue(index_)); }
double TField::AsFloat() const { return ValueFloat(dataset_->CellValue(index_)); }
Currency TField::AsCurrency() const { return ValueCurrency(dataset_->CellValue(index_)); }
TDateTime TField::AsDateTime() const { return ValueFloat(dataset_->CellValue(index_)); }
bool TField::AsBoolean() const { return ValueBool(dataset_->CellValue(index_)); }
std::vector<uint8_t> TField::AsBytes() const { return ValueBytes(dataset_->CellValue(index_)); }

// Coerce runs before the buffer is touched: a value that cannot be converted raises and leaves the
// field as it was.
void TField::SetValue(const OraValue& v) { dataset_->SetCellValue(index_, Coerce(v, type_, size_)); }
void TField::SetAsString(const std::string& v) {
  OraValue text = OraValue::Text(v);
  // Text put into a number field must read as a number.
  if (!text.IsNull() && (type_ == TFieldType::ftFloat || type_ == TFieldType::ftCurrency ||
                         type_ == TFieldType::ftDateTime)) {
    // Integer and boolean fields are left out on purpose of this step's result: Coerce gets their
    // text unchanged, so "True" can reach ValueBool and a long integer keeps all its digits.
    text = OraValue::Real(ValueFloat(text));
  }
  SetValue(text);
}
void TField::SetAsInteger(int64_t v) { SetValue(OraValue::Int(v)); }
void TField::SetAsFloat(double v) { SetValue(OraValue::Real(v)); }
void TField::SetAsCurrency(Currency v) { SetValue(OraValue::Real(v.ToDouble())); }
void TField::SetAsDateTime(TDateTime v) { SetValue(tarv::ora::DateValue(v)); }
void TField::SetAsBoolean(bool v) { SetValue(OraValue::Int(v ? 1 : 0)); }
void TField::SetAsBytes(std::vector<uint8_t> v) { dataset_->SetCellValue(index_, OraValue::Bytes(std::move(v))); }
// NULL is the same for every field type, so no conversion is needed.
void TField::Clear() { dataset_->SetCellValue(index_, OraValue::Null()); }

// ------------------------------------------------------------------- TFields

void TFields::Rebuild(std::vector<TField*> list) {
  list_ = std::move(list);
  ++version_;
  byName_.clear();
  // emplace does not overwrite, so of several columns with the same name the first keeps the
  // entry. The others can be reached only by index.
  for (int i = 0; i < Count(); ++i) byName_.emplace(UpperCase(list_[i]->FieldName()), i);
}

// Names of up to 64 bytes are folded in a buffer on the stack, longer ones through UpperCase. Both
// ways must fold exactly as Rebuild did for the keys, or existing fields would not be found.
TField* TFields::FindField(std::string_view name) const {
  char shortName[64];
  std::string longName;
  std::string_view key;
  if (name.size() <= sizeof shortName) {
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      shortName[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;  // as UpperCase does
    }
    key = std::string_view(shortName, name.size());
  } else {
    longName = UpperCase(name);
    key = longName;
  }
  auto it = byName_.find(key);
  return it == byName_.end() ? nullptr : list_[it->second];
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw Exception("Field '" + std::string(name) + "' not found");
  return f;
}

// -------------------------------------------------------------------- TParam

void TParam::SetValue(const OraValue& v) {
  // Empty text is stored as NULL. Unlike the SetAs methods, this one leaves type_ as it is.
  value_ = v.v.index() == 3 && std::get<3>(v.v).empty() ? OraValue::Null() : v;
}
std::string TParam::AsString() const { return ValueText(value_, type_); }
int32_t TParam::AsInteger() const { return ValueInt32(value_); }
int64_t TParam::AsLargeInt() const { return ValueInt(value_); }
double TParam::AsFloat() const { return ValueFloat(value_); }
Currency TParam::AsCurrency() const { return ValueCurrency(value_); }
TDateTime TParam::AsDateTime() const { return ValueFloat(value_); }
bool TParam::AsBoolean() const { return ValueBool(value_); }
std::vector<uint8_t> TParam::AsBlob() const { return ValueBytes(value_); }

void TParam::SetAsString(const std::string& v) {
  type_ = TFieldType::ftString;
  value_ = OraValue::Text(v);
}
void TParam::SetAsInteger(int64_t v) {
  type_ = TFieldType::ftInteger;
  value_ = OraValue::Int(v);
}
void TParam::SetAsLargeInt(int64_t v) {
  type_ = TFieldType::ftLargeint;
  value_ = OraValue::Int(v);
}
void TParam::SetAsFloat(double v) {
  type_ = TFieldType::ftFloat;
  value_ = OraValue::Real(v);
}
void TParam::SetAsCurrency(Currency v) {
  type_ = TFieldType::ftCurrency;
  value_ = OraValue::Real(v.ToDouble());
}
void TParam::SetAsDateTime(TDateTime v) {
  type_ = TFieldType::ftDateTime;
  value_ = tarv::ora::DateValue(v);
}
void TParam::SetAsBoolean(bool v) {
  type_ = TFieldType::ftBoolean;
  value_ = OraValue::Int(v ? 1 : 0);
}
void TParam::SetAsBlob(std::vector<uint8_t> v) {
  type_ = TFieldType::ftBlob;
  value_ = OraValue::Bytes(std::move(v));
}

// ------------------------------------------------------------------- TParams

TParam* TParams::FindParam(std::string_view name) const {
  // Up to 16 parameters are searched one by one without copying names. A longer list gets a map on
  // its first look-up; try_emplace keeps the first of equal names, which is also the one the
  // linear search would return.
  if (list_.size() <= 16)
    return tarv::ora::detail::FindNamed(list_, name, [](const TParam& p) -> const std::string& { return p.Name(); });
  if (index_.empty())
    for (const auto& p : list_) index_.try_emplace(UpperCase(p->Name()), p.get());
  auto it = index_.find(UpperCase(name));
  return it == index_.end() ? nullptr : it->second;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) throw Exception("Parameter '" + std::string(name) + "' not found");
  return p;
}

void TParams::Rebuild(const std::vector<std::string>& names) {
  tarv::ora::detail::RebuildNamed(list_, names, [](const TParam& p) -> const std::string& { return p.Name(); });
  // The map holds plain pointers into list_, and the parameters whose names are gone have just
  // been destroyed. It has to be emptied whenever the list changes.
  index_.clear();
}

TParam* TParams::Add(const std::string& name) {
  if (TParam* p = FindParam(name)) return p;
  list_.push_back(std::make_unique<TParam>(name));
  // FindParam fills the map only when it is empty, so without this a map built earlier would never
  // learn of the new parameter.
  index_.clear();
  return list_.back().get();
}

// ------------------------------------------------------------------ TDataSet

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}
TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) throw Exception("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckCanModify() const {
  CheckActive();
  if (ReadOnly) throw Exception("Cannot modify a read-only dataset");
}

// Navigation, Locate and Refresh call this first. If the Post raises, the caller is left before it
// has moved, and the edit is still pending.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TDataSet::SetFieldDefs(std::vector<FieldDef> defs) {
  defs_ = std::move(defs);
  ActivateFields();
}

// Matches each column to an existing field object by name, ignoring case, and makes a new one when
// there is none. used lets an object serve one column only, so two columns called ID get two
// objects; it grows along with fieldObjects_ to keep the indexes parallel.
void TDataSet::ActivateFields() {
  std::vector<bool> used(fieldObjects_.size(), false);
  std::vector<TField*> list;
  list.reserve(defs_.size());
  for (size_t i = 0; i < defs_.size(); ++i) {
    const FieldDef& d = defs_[i];
    TField* f = nullptr;
    for (size_t j = 0; j < fieldObjects_.size() && !f; ++j) {
      if (!used[j] && UpperCase(fieldObjects_[j]->name_) == UpperCase(d.name)) {
        used[j] = true;
        f = fieldObjects_[j].get();
      }
    }
    if (!f) {
      fieldObjects_.push_back(std::unique_ptr<TField>(new TField(this, d.name, d.type, d.size)));
      used.push_back(true);
      f = fieldObjects_.back().get();
    }
    f->name_ = d.name;
    // A column of the same name may come back with another type or size, so a reused object takes
    // these over from the new definition.
    f->type_ = d.type;
    f->size_ = d.size;
    f->index_ = static_cast<int>(i);
    list.push_back(f);
  }
  // Objects without a column are kept, not destroyed, because callers may still hold pointers to
  // them. With index -1 a read or write through them raises instead of reaching some other column.
  for (size_t j = 0; j < fieldObjects_.size(); ++j)
    if (!used[j]) fieldObjects_[j]->index_ = -1;
  fields_.Rebuild(std::move(list));
}

// Names are compared with their letter case here. A mere change of case therefore runs
// ActivateFields, which still finds the same object. When all agree, the version of fields_ stays
// unchanged.
bool TDataSet::FieldsMatchDefs() const {
  if (fields_.Count() != static_cast<int>(defs_.size())) return false;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TField* f = fields_[i];
    const FieldDef& d = defs_[i];
    if (f->index_ != i || f->type_ != d.type || f->size_ != d.size || f->name_ != d.name) return false;
  }
  return true;
}

void TDataSet::Open() {
  if (Active()) return;
  if (!KeepsRowsWhenClosed()) rows_.clear();
  try {
    OpenCursor(defs_, rows_);
  } catch (...) {
    // state_ is still dsInactive at this point, so a failed open leaves the data set closed and
    // drops the rows read so far.
    if (!KeepsRowsWhenClosed()) rows_.clear();
    throw;
  }
  // Reopening the same query keeps its field objects as they are.
  if (!FieldsMatchDefs()) ActivateFields();
  // Every row gets one cell per field, so the checked access by field index works for rows
  // delivered too short.
  for (Row& r : rows_) r.resize(defs_.size());
  state_ = dsBrowse;
  modified_ = false;
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  // Eof is true at once for an empty result, so a loop that runs until Eof is not entered.
  eof_ = rows_.empty();
}

void TDataSet::Close() {
  if (!Active()) return;
  // The pending edit is dropped, not posted. This has to come before state_ changes, because
  // Cancel acts only in dsEdit and dsInsert.
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  state_ = dsInactive;
  CloseCursor();
  if (!KeepsRowsWhenClosed()) rows_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
}

int TDataSet::RecNo() const {
  if (state_ == dsInactive) return 0;
  // A row being inserted reports the place it will take: appending to three rows gives 4, while
  // RecordCount still says 3.
  if (state_ == dsInsert) return insertAt_ + 1;
  return cur_ + 1;
}

void TDataSet::First() {
  CheckBrowseMode();
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
}

void TDataSet::Last() {
  CheckBrowseMode();
  cur_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

void TDataSet::Next() {
  CheckBrowseMode();
  if (cur_ + 1 < static_cast<int>(rows_.size())) {
    ++cur_;
    bof_ = eof_ = false;
  } else {
    // Eof comes only with the attempt to go past the last row, and cur_ stays on that row. With
    // two rows, the first Next reaches row 2 with Eof false; the second sets Eof and does not
    // move.
    eof_ = true;
    bof_ = rows_.empty();
  }
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (cur_ > 0) {
    --cur_;
    bof_ = eof_ = false;
  } else {
    bof_ = true;
    eof_ = rows_.empty();
  }
}

const TDataSet::Row* TDataSet::CurrentRow() const {
  if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[cur_];
}

void TDataSet::ReplaceCurrentRow(Row row) {
  if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size())) return;
  row.resize(defs_.size());
  rows_[cur_] = std::move(row);
}

void TDataSet::RemoveCurrentRow() {
  if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size())) return;
  // This must be worked out before the erase. Otherwise the next row slides into the freed place:
  // deleting the second of three rows leaves cur_ at 1, now on the former third row.
  bool wasLast = cur_ == static_cast<int>(rows_.size()) - 1;
  rows_.erase(rows_.begin() + cur_);
  if (rows_.empty()) {
    cur_ = -1;
    bof_ = eof_ = true;
  } else if (wasLast) {
    // As in the class library: deleting the last row leaves the data set at its end.
    cur_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = false;
  } else {
    bof_ = eof_ = false;
  }
}

void TDataSet::EmptyRows() {
  // On a closed data set Cancel does nothing, so the rows can be dropped in that state too.
  Cancel();
  rows_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
}

const OraValue& TDataSet::CellValue(int index) const {
  CheckActive();
  if (index < 0) throw Exception("Field is not part of the open dataset");
  // While a row is edited or inserted, reads see the buffer with the values set so far. Without a
  // current row the value is NULL rather than an error.
  if (state_ == dsEdit || state_ == dsInsert) return buffer_.at(index);
  const Row* row = CurrentRow();
  return row ? row->at(index) : NullValue();
}

const OraValue& TDataSet::OldCellValue(int index) const {
  CheckActive();
  if (index < 0) throw Exception("Field is not part of the open dataset");
  // A new row has no earlier values. During an edit the stored row is untouched until Post, so it
  // supplies the old value.
  if (state_ == dsInsert) return NullValue();
  const Row* row = CurrentRow();
  return row ? row->at(index) : NullValue();
}

void TDataSet::SetCellValue(int index, OraValue v) {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) throw Exception("Dataset not in edit or insert mode");
  if (index < 0) throw Exception("Field is not part of the open dataset");
  buffer_.at(index) = std::move(v);
  // This is how WriteInsert can tell a field set to NULL from one never given a value, as both
  // hold NULL in the buffer.
  assigned_.at(index) = true;
  modified_ = true;
}

// Only the buffer is prepared here; rows_ keeps its content until Post. position matters for
// inserting alone, where RecNo and Post use it.
void TDataSet::StartEditBuffer(bool inserting, int position) {
  if (inserting) {
    buffer_.assign(defs_.size(), OraValue::Null());
  } else {
    buffer_ = rows_.at(cur_);
  }
  assigned_.assign(defs_.size(), false);
  insertAt_ = position;
  modified_ = false;
  state_ = inserting ? dsInsert : dsEdit;
}

void TDataSet::Edit() {
  CheckCanModify();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (rows_.empty()) {
    Insert();
    return;
  }
  // The state is still dsBrowse, so an exception from the hook means no edit begins. The buffer is
  // filled afterwards, so a row the hook put in with ReplaceCurrentRow is the one edited.
  BeforeEdit(rows_.at(cur_));
  StartEditBuffer(false, cur_);
}

void TDataSet::Insert() {
  CheckCanModify();
  CheckBrowseMode();
  // The position is taken after CheckBrowseMode, since posting a pending insert moves cur_. In an
  // empty data set the new row goes to 0.
  StartEditBuffer(true, cur_ < 0 ? 0 : cur_);
}

void TDataSet::Append() {
  CheckCanModify();
  CheckBrowseMode();
  StartEditBuffer(true, static_cast<int>(rows_.size()));
}

void TDataSet::Post() {
  CheckActive();
  if (state_ == dsEdit) {
    // On failure the edit stays pending: the caller decides to cancel or retry.
    WriteUpdate(rows_.at(cur_), buffer_);
    // The buffer is stored after the write, so changes WriteUpdate made to it, such as returned
    // columns, end up in the row.
    rows_[cur_] = std::move(buffer_);
  } else if (state_ == dsInsert) {
    WriteInsert(buffer_, assigned_);
    int at = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
    // The row joins the list only once WriteInsert has returned, and it becomes the current one.
    rows_.insert(rows_.begin() + at, std::move(buffer_));
    cur_ = at;
  } else {
    throw Exception("Dataset not in edit or insert mode");
  }
  buffer_.clear();
  assigned_.clear();
  state_ = dsBrowse;
  modified_ = false;
  bof_ = eof_ = false;
}

// Insert and Append do not move cur_, so cancelling returns to the row that was current before.
// Outside an edit the call has no effect, which Close and EmptyRows rely on.
void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  buffer_.clear();
  assigned_.clear();
  state_ = dsBrowse;
  modified_ = false;
  if (cur_ >= static_cast<int>(rows_.size())) cur_ = static_cast<int>(rows_.size()) - 1;
  if (rows_.empty()) bof_ = eof_ = true;
}

void TDataSet::Delete() {
  CheckCanModify();
  // The new row was never written, so deleting it only discards the buffer.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (rows_.empty()) throw Exception("Cannot perform this operation on an empty dataset");
  if (state_ == dsEdit) Cancel();
  // The hook gets the stored row, without the cancelled changes. If it raises, the row stays in
  // the list.
  WriteDelete(rows_.at(cur_));
  RemoveCurrentRow();
}

// key[k] belongs to column keyIndexes[k]. The rows are searched from the first, and a NULL key
// part matches NULL only.
int TDataSet::FindKeyRow(const Row& key, const std::vector<int>& keyIndexes) const {
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool same = true;
    for (size_t k = 0; k < keyIndexes.size() && same; ++k)
      same = KeyMatches(rows_[r].at(keyIndexes[k]), TFieldType::ftUnknown, key[k], {});
    if (same) return static_cast<int>(r);
  }
  return -1;
}

void TDataSet::ReopenKeepingPosition() {
  std::vector<int> keys = KeyFieldIndexes();
  Row key;
  // The key values are copied now because the old rows are replaced below. Without a current row
  // key stays empty and the search is skipped.
  if (const Row* row = CurrentRow())
    for (int k : keys) key.push_back(row->at(k));
  int oldCur = cur_;
  // Reading into a separate vector leaves rows_ in place if OpenCursor raises.
  std::vector<Row> rows;
  CloseCursor();
  OpenCursor(defs_, rows);
  if (!FieldsMatchDefs()) ActivateFields();
  rows_ = std::move(rows);
  for (Row& r : rows_) r.resize(defs_.size());
  int found = -1;
  if (!key.empty() && key.size() == keys.size()) found = FindKeyRow(key, keys);
  // When the row is gone, the old row number is kept as far as it exists: from index 9 with five
  // rows left, the position becomes 4. The next line covers a data set that was empty and now has
  // rows.
  if (found < 0) found = std::min(oldCur, static_cast<int>(rows_.size()) - 1);
  if (found < 0 && !rows_.empty()) found = 0;
  cur_ = found;
  bof_ = cur_ <= 0;
  eof_ = rows_.empty();
}

void TDataSet::Refresh() {
  // A pending edit is posted even for a data set that keeps its rows and reads nothing again.
  CheckBrowseMode();
  if (KeepsRowsWhenClosed()) return;  // nothing to read again
  ReopenKeepingPosition();
}

// A miss leaves the current row and Bof/Eof alone, though a pending edit has been posted by then.
// An unknown field name or a number of values that differs from the number of names raises before
// the search.
bool TDataSet::Locate(std::string_view keyFields, const std::vector<OraArg>& values, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<std::string> names = SplitKeyNames(keyFields);
  if (names.empty() || names.size() != values.size())
    throw Exception("Locate: " + std::to_string(names.size()) + " key fields and " +
                    std::to_string(values.size()) + " values");
  std::vector<TField*> fields;
  for (const std::string& n : names) fields.push_back(FieldByName(n));
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool all = true;
    for (size_t k = 0; k < fields.size() && all; ++k)
      all = KeyMatches(rows_[r].at(fields[k]->Index()), fields[k]->DataType(), values[k].Value(), options);
    if (all) {
      cur_ = static_cast<int>(r);
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

bool TDataSet::Locate(std::string_view keyFields, std::initializer_list<OraArg> values, TLocateOptions options) {
  return Locate(keyFields, std::vector<OraArg>(values), options);
}

bool TDataSet::Locate(std::string_view keyFields, const OraArg& value, TLocateOptions options) {
  return Locate(keyFields, std::vector<OraArg>{value}, options);
}

// ------------------------------------------------------------- SQL scanning

namespace tarv::ora::sqltext {
namespace {

bool IsNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as name characters, which keeps names with multi-byte UTF-8 letters
  // in one piece. A digit may come first, so ":1" is a parameter.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '#' || u >= 0x80;
}

struct Token {
  enum Kind { Word, Param, Macro, Open, Close, Other } kind;
  size_t begin, end;  // the token's text; for Param and Macro without the sigil
  int depth;          // parentheses around the token
};

// Splits sql into the tokens that matter here; literals, quoted names and
// comments are skipped.
std::vector<Token> Scan(std::string_view s) {
  std::vector<Token> out;
  int depth = 0;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    char c = s[i];
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
    } else if (c == '\'' || c == '"') {
      ++i;
      while (i < n) {
        if (s[i] == c) {
          // A doubled quote belongs to the text: 'it''s' is one literal and does not end in the
          // middle.
          if (i + 1 < n && s[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // Steps over the closing quote. For an unclosed literal i ends up beyond n, which the loop
      // condition tolerates.
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
    } else if (c == ':' || c == '&') {
      if (i + 1 < n && s[i + 1] == c) {
        i += 2;  // "::" and "&&" are no markers
      } else if (i + 1 < n && IsNameChar(s[i + 1])) {
        size_t b = ++i;
        while (i < n && IsNameChar(s[i])) ++i;
        out.push_back({c == ':' ? Token::Param : Token::Macro, b, i, depth});
      } else {
        // A lone sigil is passed over, as in ":=", so "a := :b" yields the single parameter b.
        ++i;
      }
    } else if (IsNameChar(c)) {
      size_t b = i;
      while (i < n && IsNameChar(s[i])) ++i;
      out.push_back({Token::Word, b, i, depth});
    } else if (c == '(') {
      // The opening bracket is recorded before depth rises and the closing one after it falls, so
      // both carry the depth of the text around them.
      out.push_back({Token::Open, i, i + 1, depth});
      ++depth;
      ++i;
    } else if (c == ')') {
      // A stray closing bracket must not push depth below 0, or the tokens behind it would no
      // longer count as outermost.
      if (depth > 0) --depth;
      out.push_back({Token::Close, i, i + 1, depth});
      ++i;
    } else {
      out.push_back({Token::Other, i, i + 1, depth});
      ++i;
    }
  }
  return out;
}

std::vector<std::string> DistinctNames(std::string_view sql, Token::Kind kind) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Token& t : Scan(sql)) {
    if (t.kind != kind) continue;
    std::string name(sql.substr(t.begin, t.end - t.begin));
    // Names differing only in case are one entry, spelled as first met: ":Id" followed by ":ID"
    // gives just "Id".
    if (!seen.insert(UpperCase(name)).second) continue;
    names.push_back(name);
  }
  return names;
}

bool IsWord(std::string_view sql, const Token& t, std::string_view upper) {
  return t.kind == Token::Word && t.end - t.begin == upper.size() &&
         UpperCase(sql.substr(t.begin, t.end - t.begin)) == upper;
}

// Where the clauses of the outermost SELECT lie.
struct SelectShape {
  bool found = false;
  size_t fromEnd = 0;       // just after FROM
  bool hasWhere = false;
  size_t whereBegin = 0;    // at WHERE
  size_t condBegin = 0;     // just after WHERE
  size_t regionEnd = 0;     // where the FROM/WHERE part ends
};

SelectShape Shape(std::string_view sql) {
  static const char* const kEnders[] = {"GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                                        "CONNECT", "START", "FOR", "LIMIT", "WINDOW", "OFFSET", "FETCH"};
  std::vector<Token> toks = Scan(sql);
  SelectShape shape;
  // Only words at depth 0 count. In "SELECT (SELECT x FROM a) FROM b" the inner FROM has depth 1,
  // so the one before b is taken.
  size_t i = 0;
  while (i < toks.size() && !(toks[i].depth == 0 && IsWord(sql, toks[i], "SELECT"))) ++i;
  while (i < toks.size() && !(toks[i].depth == 0 && IsWord(sql, toks[i], "FROM"))) ++i;
  if (i == toks.size()) return shape;
  shape.found = true;
  shape.fromEnd = toks[i].end;
  shape.regionEnd = sql.size();
  for (++i; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.depth != 0) continue;
    if (t.kind == Token::Other && sql[t.begin] == ';') {
      shape.regionEnd = t.begin;
      break;
    }
    if (t.kind != Token::Word) continue;
    if (!shape.hasWhere && IsWord(sql, t, "WHERE")) {
      shape.hasWhere = true;
      shape.whereBegin = t.begin;
      shape.condBegin = t.end;
      continue;
    }
    bool ends = false;
    // The first such word outside brackets ends the region, as does a semicolon; without either it
    // runs to the end of the text. An ORDER inside a subquery does not count.
    for (const char* e : kEnders) ends = ends || IsWord(sql, t, e);
    if (ends) {
      shape.regionEnd = t.begin;
      break;
    }
  }
  return shape;
}

}  // namespace

std::vector<std::string> ParamNames(std::string_view sql) { return DistinctNames(sql, Token::Param); }
std::vector<std::string> MacroNames(std::string_view sql) { return DistinctNames(sql, Token::Macro); }

std::string ExpandMacros(std::string_view sql, const std::function<std::string(const std::string&)>& expand) {
  std::string out;
  size_t pos = 0;
  for (const Token& t : Scan(sql)) {
    if (t.kind != Token::Macro) continue;
    // begin lies after the '&', so the copy stops one character earlier and the sign goes away
    // with the name. The text from expand is not scanned again, so a macro inside it stays as it
    // is.
    out.append(sql.substr(pos, t.begin - 1 - pos));
    out += expand(std::string(sql.substr(t.begin, t.end - t.begin)));
    pos = t.end;
  }
  out.append(sql.substr(pos));
  return out;
}

std::string FirstTable(std::string_view sql) {
  SelectShape shape = Shape(sql);
  if (!shape.found) return "";
  for (const Token& t : Scan(sql.substr(shape.fromEnd))) {
    // A bracket right after FROM means a subquery, for which there is no table name. For "FROM
    // owner.orders o" the word found is owner, and the loop below extends it to owner.orders.
    if (t.kind != Token::Word) return "";
    std::string_view rest = sql.substr(shape.fromEnd + t.begin);
    size_t len = 0;
    // A dotted name (owner.table) stays whole.
    while (len < rest.size() && (IsNameChar(rest[len]) || rest[len] == '.')) ++len;
    return std::string(rest.substr(0, len));
  }
  return "";
}

std::string DeleteWhere(std::string_view sql) {
  SelectShape shape = Shape(sql);
  if (!shape.found || !shape.hasWhere) return std::string(sql);
  // "SELECT a FROM t WHERE x = 1 ORDER BY a" becomes "SELECT a FROM t ORDER BY a". The trimming
  // leaves exactly one blank at the joint.
  std::string out(TrimRight(sql.substr(0, shape.whereBegin)));
  std::string rest(sql.substr(shape.regionEnd));
  if (!rest.empty()) out += " " + TrimLeft(rest);
  return out;
}

std::string AddWhere(std::string_view sql, std::string_view condition) {
  std::string cond = Trim(condition);
  // A blank condition returns the text unchanged, before the check that would raise for a
  // statement without SELECT and FROM.
  if (cond.empty()) return std::string(sql);
  SelectShape shape = Shape(sql);
  if (!shape.found) throw Exception("Cannot add a condition to a statement that is not a query");
  std::string out;
  if (shape.hasWhere) {
    // The brackets keep an OR on either side together: "WHERE x = 1 OR y = 2" with "z = 3" becomes
    // "WHERE (x = 1 OR y = 2) AND (z = 3)". Without them AND would bind to y = 2 alone.
    out = std::string(sql.substr(0, shape.condBegin)) + " (" +
          Trim(sql.substr(shape.condBegin, shape.regionEnd - shape.condBegin)) + ") AND (" + cond + ")";
  } else {
    out = TrimRight(sql.substr(0, shape.regionEnd)) + " WHERE (" + cond + ")";
  }
  std::string rest(sql.substr(shape.regionEnd));
  if (!rest.empty()) out += " " + TrimLeft(rest);
  return out;
}

}  // namespace tarv::ora::sqltext
