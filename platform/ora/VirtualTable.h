#pragma once
// An in-memory table: fields defined in code, rows kept in memory (also while
// the table is closed, until Clear), no database. Navigation, Locate and the
// edit cycle are those of every data set.
//
// Fields: AddField(name, type, size) while the table is closed; ftUnknown
// makes a field that keeps any value as given (a variant column). A text
// field with a size keeps at most that many characters.
//
// Thread use: one thread at a time.
#include <string>

#include "platform/ora/DataSet.h"

class TVirtualTable : public TDataSet {
 public:
  explicit TVirtualTable(TComponent* owner);
  ~TVirtualTable() override;

  // Raises while the table is open. The returned field lives as long as the table.
  TField* AddField(const std::string& name, TFieldType type, int size = 0);
  // Removes every field and row; raises while the table is open.
  void DeleteFields();
  // Removes every row, open or closed.
  void Clear() { EmptyRows(); }

 protected:
  void OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) override;
  bool KeepsRowsWhenClosed() const override { return true; }
};
