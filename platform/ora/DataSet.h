#pragma once
// Data sets as the system uses them: a cursor over rows held in memory, with
// fields by name, parameters by name, client-side Locate and the edit cycle
// (Edit/Insert/Append, Post, Cancel, Delete). TDataSet is the base of the
// queries, the table component and the in-memory table; a descendant supplies
// the rows when the data set opens and writes posted rows where they belong.
//
// Rows: a data set reads every row when it opens (the system's result sets
// are small, and Locate, RecordCount and Refresh need them all anyway).
//
// Field values: NULL reads as "" through AsString, as 0 through the numeric
// getters and as false through AsBoolean. The empty string is NULL, as on the
// server. A float reads as text in its shortest round-trip form with the
// library-wide decimal separator (FormatSettings().DecimalSeparator).
//
// Field objects: a data set keeps its field objects while it lives; reopening
// it with a column of the same name reuses the object, so a TField* taken
// once stays valid (like a persistent field). Reading a value of a closed data
// set raises.
//
// Thread use: a data set belongs to one thread at a time.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class TDataSet;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

enum TLocateOption { loCaseInsensitive, loPartialKey };
// A set of locate options: {}, {loCaseInsensitive}, {loCaseInsensitive, loPartialKey}.
class TLocateOptions {
 public:
  TLocateOptions() = default;
  TLocateOptions(std::initializer_list<TLocateOption> options) {
    for (TLocateOption o : options) bits_ |= 1u << o;
  }
  bool Contains(TLocateOption o) const { return (bits_ >> o) & 1u; }

 private:
  unsigned bits_ = 0;
};

// A value handed to Locate or to the loader, written as a plain C++ value:
// integers (bool as 1/0) become integers, floating values reals (TDateTime is
// a double), text becomes text ("" is NULL), Currency a real.
class OraArg {
 public:
  template <class T>
    requires std::is_integral_v<T>
  OraArg(T v) : v_(OraValue::Int(static_cast<int64_t>(v))) {}
  template <class T>
    requires std::is_floating_point_v<T>
  OraArg(T v) : v_(OraValue::Real(static_cast<double>(v))) {}
  OraArg(const char* s) : v_(OraValue::Text(s)) {}
  OraArg(std::string s) : v_(OraValue::Text(std::move(s))) {}
  OraArg(std::string_view s) : v_(OraValue::Text(std::string(s))) {}
  OraArg(Currency c) : v_(OraValue::Real(c.ToDouble())) {}
  OraArg(OraValue v) : v_(std::move(v)) {}
  const OraValue& Value() const { return v_; }

 private:
  OraValue v_;
};

// SQL text as the class library keeps it (a list of lines): assign it whole
// or build it line by line. Every change bumps Version(), which is how the
// owning component notices that it must re-read its parameters.
class TSQLText {
 public:
  TSQLText() = default;
  TSQLText(const TSQLText&) = delete;
  TSQLText& operator=(const TSQLText&) = delete;

  TSQLText& operator=(std::string text) { Set(std::move(text)); return *this; }
  TSQLText& operator=(const char* text) { Set(text); return *this; }
  void Add(std::string_view line);
  void Clear() { Set(std::string()); }
  const std::string& Text() const { return text_; }
  operator const std::string&() const { return text_; }
  bool Empty() const { return text_.empty(); }
  uint64_t Version() const { return version_; }
  // Called after every change (the owner closes or re-opens itself).
  std::function<void()> OnChange;

 private:
  void Set(std::string text);
  std::string text_;
  uint64_t version_ = 0;
};

// ------------------------------------------------------------------- fields

class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }  // text fields: the most characters kept (0: any)
  int Index() const { return index_; }
  TDataSet* DataSet() const { return dataset_; }

  bool IsNull() const;
  OraValue Value() const;
  OraValue OldValue() const;  // the value before the current edit
  std::string AsString() const;
  int32_t AsInteger() const;  // EConvertError outside the 32-bit range
  int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  std::vector<uint8_t> AsBytes() const;

  // Setters need the data set in dsEdit or dsInsert. The value is converted
  // to the field's type; text fields keep at most Size characters.
  void SetValue(const OraValue& v);
  void SetAsString(const std::string& v);
  void SetAsInteger(int64_t v);
  void SetAsLargeInt(int64_t v) { SetAsInteger(v); }
  void SetAsFloat(double v);
  void SetAsCurrency(Currency v);
  void SetAsDateTime(TDateTime v);  // whole seconds
  void SetAsBoolean(bool v);
  void SetAsBytes(std::vector<uint8_t> v);
  void Clear();

 private:
  friend class TDataSet;
  TField(TDataSet* ds, std::string name, TFieldType type, int size)
      : dataset_(ds), name_(std::move(name)), type_(type), size_(size) {}
  TDataSet* dataset_;
  std::string name_;
  TFieldType type_;
  int size_;
  int index_ = -1;  // position among the active fields; -1 when not in use
};

class TFields {
 public:
  int Count() const { return static_cast<int>(list_.size()); }
  TField* operator[](int i) const { return list_.at(i); }
  // Case-insensitive; the first field of that name wins.
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;  // Exception "Field 'X' not found"
  // Changes whenever the list does: what was worked out from the fields is stale.
  uint64_t Version() const { return version_; }

 private:
  friend class TDataSet;
  void Rebuild(std::vector<TField*> list);
  // Looked up by a view: a row's copy names every field, and an upper-cased
  // copy of each name cost a heap block a time.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<TField*> list_;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> byName_;  // upper-cased name -> first index
  uint64_t version_ = 0;
};

// --------------------------------------------------------------- parameters

class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType t) { type_ = t; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType t) { paramType_ = t; }

  bool IsNull() const { return value_.IsNull(); }
  const OraValue& Value() const { return value_; }
  void SetValue(const OraValue& v);
  void Clear() { value_ = OraValue::Null(); }

  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  std::vector<uint8_t> AsBlob() const;

  void SetAsString(const std::string& v);  // "" binds NULL
  void SetAsInteger(int64_t v);
  void SetAsLargeInt(int64_t v);
  void SetAsFloat(double v);
  void SetAsCurrency(Currency v);          // a real with four decimals
  void SetAsDateTime(TDateTime v);         // rounded to the nearest second
  void SetAsBoolean(bool v);               // 1 or 0
  void SetAsBlob(std::vector<uint8_t> v);

 private:
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  TParamType paramType_ = ptUnknown;
  OraValue value_;
};

namespace tarv::ora::detail {

// Names equal but for ASCII letter case (looked up on every bind: no copies).
inline bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The named lists of the components (parameters, macros): names match in
// ASCII letter case.
template <class T, class NameOf>
T* FindNamed(const std::vector<std::unique_ptr<T>>& list, std::string_view name, NameOf nameOf) {
  for (const auto& item : list)
    if (item && SameAsciiName(nameOf(*item), name)) return item.get();
  return nullptr;
}

// Makes list exactly names, in that order; an item whose name survives keeps
// its object, the others are made from their name.
template <class T, class NameOf>
void RebuildNamed(std::vector<std::unique_ptr<T>>& list, const std::vector<std::string>& names, NameOf nameOf) {
  std::unordered_map<std::string, std::unique_ptr<T>*> old;  // one pass, however many names
  for (auto& item : list)
    if (item) old.try_emplace(UpperCase(nameOf(*item)), &item);
  std::vector<std::unique_ptr<T>> next;
  next.reserve(names.size());
  for (const std::string& name : names) {
    auto it = old.find(UpperCase(name));
    std::unique_ptr<T>* kept = it == old.end() || !*it->second ? nullptr : it->second;
    next.push_back(kept ? std::move(*kept) : std::make_unique<T>(name));
  }
  list = std::move(next);
}

}  // namespace tarv::ora::detail

class TParams {
 public:
  int Count() const { return static_cast<int>(list_.size()); }
  TParam* operator[](int i) const { return list_.at(i).get(); }
  TParam* Items(int i) const { return list_.at(i).get(); }
  TParam* FindParam(std::string_view name) const;   // case-insensitive; nullptr when none
  TParam* ParamByName(std::string_view name) const; // Exception "Parameter 'X' not found"
  // Makes the list exactly names (in that order); a parameter whose name
  // survives keeps its object, type and value.
  void Rebuild(const std::vector<std::string>& names);
  TParam* Add(const std::string& name);  // appends (or returns the existing one)

 private:
  std::vector<std::unique_ptr<TParam>> list_;
  // Upper-case name -> parameter, built on the first look-up of a long list.
  mutable std::unordered_map<std::string, TParam*> index_;
};

// ----------------------------------------------------------------- data set

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.empty() && state_ != dsInsert; }
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  int RecNo() const;  // 1-based; 0 when there is no current row
  // Navigation posts a pending edit first, as the class library does.
  void First();
  void Last();
  void Next();
  void Prior();

  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }

  // Searches all rows from the first for the first one whose key fields
  // (';'-separated) equal values; on a hit it becomes current. A NULL value
  // matches only NULL. loCaseInsensitive compares text ignoring case,
  // loPartialKey lets a text value match the start of the field's text.
  bool Locate(std::string_view keyFields, const std::vector<OraArg>& values, TLocateOptions options = {});
  bool Locate(std::string_view keyFields, std::initializer_list<OraArg> values, TLocateOptions options = {});
  bool Locate(std::string_view keyFields, const OraArg& value, TLocateOptions options = {});

  // Edit on an empty data set inserts, as the class library does.
  void Edit();
  void Insert();  // before the current row
  void Append();  // after the last row
  void Post();    // Exception "Dataset not in edit or insert mode" in dsBrowse
  void Cancel();
  void Delete();
  void Refresh();  // re-reads the rows, keeping the current row where it can
  bool Modified() const { return modified_; }

  // Bound controls do not exist here; the counter only pairs the calls.
  void DisableControls() { ++controlsDisabled_; }
  void EnableControls() { if (controlsDisabled_ > 0) --controlsDisabled_; }
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }

  // Edit, Insert, Append and Delete raise while this is set.
  bool ReadOnly = false;

 protected:
  struct FieldDef {
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;
  };
  using Row = std::vector<OraValue>;

  // Reads the rows (and the fields they have) when the data set opens.
  virtual void OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) = 0;
  virtual void CloseCursor() {}
  // The in-memory table keeps its rows while closed.
  virtual bool KeepsRowsWhenClosed() const { return false; }
  // Writes of a posted or deleted row; values may be updated (returned columns).
  // assigned marks the fields given a value since Insert/Append.
  virtual void WriteInsert(Row& values, const std::vector<bool>& assigned) { (void)values; (void)assigned; }
  virtual void WriteUpdate(const Row& old, Row& values) { (void)old; (void)values; }
  virtual void WriteDelete(const Row& old) { (void)old; }
  // Called by Edit before the state changes (a row lock, for instance).
  virtual void BeforeEdit(const Row& current) { (void)current; }
  // The fields that identify a row, used to find the current row again after
  // Refresh; empty: the row number is kept.
  virtual std::vector<int> KeyFieldIndexes() { return {}; }

  // For descendants.
  const std::vector<FieldDef>& FieldDefs() const { return defs_; }
  void SetFieldDefs(std::vector<FieldDef> defs);  // only while closed
  const Row* CurrentRow() const;
  void ReplaceCurrentRow(Row row);
  void RemoveCurrentRow();
  void EmptyRows();  // drops every row (and a pending edit)
  void CheckActive() const;
  void CheckBrowseMode();  // posts a pending edit
  void ReopenKeepingPosition();

 private:
  friend class TField;
  const OraValue& CellValue(int index) const;
  const OraValue& OldCellValue(int index) const;
  void SetCellValue(int index, OraValue v);
  void ActivateFields();
  bool FieldsMatchDefs() const;
  void StartEditBuffer(bool inserting, int position);
  void CheckCanModify() const;
  int FindKeyRow(const Row& key, const std::vector<int>& keyIndexes) const;

  TDataSetState state_ = dsInactive;
  std::vector<FieldDef> defs_;
  std::vector<std::unique_ptr<TField>> fieldObjects_;
  TFields fields_;
  std::vector<Row> rows_;
  int cur_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  Row buffer_;                // the row being edited or inserted
  std::vector<bool> assigned_;
  int insertAt_ = -1;         // row index the inserted row takes
  bool modified_ = false;
  int controlsDisabled_ = 0;
};

// --------------------------------------------------------- SQL text scanning
// The scanner the components use on the system's SQL before the engine sees
// it. It skips string literals, quoted names and comments exactly as the
// engine's translator does, so both agree on which ":name" is a parameter.
namespace tarv::ora {

// Closes a data set on every way out of a scope. A failing close only drops
// rows held in memory, so it is ignored.
class CloseOnExit {
 public:
  explicit CloseOnExit(TDataSet* ds) : ds_(ds) {}
  ~CloseOnExit() {
    try {
      ds_->Close();
    } catch (...) {
    }
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  TDataSet* ds_;
};

}  // namespace tarv::ora

namespace tarv::ora::sqltext {

// Distinct ":name" parameters in order of first appearance (case-insensitive),
// as first written. "::" and ":=" are not parameters.
std::vector<std::string> ParamNames(std::string_view sql);
// Distinct "&name" macros in order of first appearance.
std::vector<std::string> MacroNames(std::string_view sql);
// Replaces every "&name" with expand(name) (which gets the name as written).
std::string ExpandMacros(std::string_view sql, const std::function<std::string(const std::string&)>& expand);
// The first table named after FROM of the outermost SELECT ("" when it is a
// subquery or cannot be found).
std::string FirstTable(std::string_view sql);
// The outermost SELECT's WHERE condition: removed, or ANDed with condition
// (added as a new WHERE when there is none).
std::string DeleteWhere(std::string_view sql);
std::string AddWhere(std::string_view sql, std::string_view condition);

}  // namespace tarv::ora::sqltext
