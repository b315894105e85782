/*
 * Lets code define a table's fields while it is closed and refuses to open it without any; the
 * rows stay with the table itself.
 */
#include "platform/ora/VirtualTable.h"

TVirtualTable::TVirtualTable(TComponent* owner) : TDataSet(owner) {}
TVirtualTable::~TVirtualTable() = default;

TField* TVirtualTable::AddField(const std::string& name, TFieldType type, int size) {
  if (Active()) throw Exception("Cannot add field '" + name + "' to an open table");
  if (Trim(name).empty()) throw Exception("A field needs a name");
  // The definitions are copied, extended and set as a whole; the new field is therefore the last
  // one.
  std::vector<FieldDef> defs = FieldDefs();
  defs.push_back({name, type, size});
  SetFieldDefs(std::move(defs));
  return Fields()[Fields().Count() - 1];
}

void TVirtualTable::DeleteFields() {
  if (Active()) throw Exception("Cannot delete the fields of an open table");
  // Rows go first, so none is left with values for fields that no longer exist.
  EmptyRows();
  SetFieldDefs({});
}

void TVirtualTable::OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) {
  (void)rows;  // the rows are the table's own and stay as they are
  if (defs.empty()) throw Exception("Cannot open a table without fields");
}
