/*
 * Collects cells into rows keyed by row number and inserts them through one prepared statement.
 * Load fills Columns if there are none, empties the rows and calls OnPutData, whose handler puts
 * cells with PutColumnData; then it binds and executes row after row. Columns must be settled
 * before the handler runs, because PutColumnData checks positions and names against it.
 */
#include "platform/ora/OraLoader.h"

#include "platform/ora/OraDialect.h"
#include "platform/ora/OraQuery.h"

namespace {

// The table name is pasted into SQL text, where no bind can stand, so anything but a plain dotted
// name is refused here.
std::string CheckedTable(const std::string& table) {
  std::string name = Trim(table);
  if (!tarv::ora::IsPlainDottedName(name)) throw Exception("Invalid table name '" + table + "'");
  return name;
}

}  // namespace

TOraLoader::TOraLoader(TComponent* owner) : TComponent(owner) {}
TOraLoader::~TOraLoader() = default;

void TOraLoader::CreateColumns() {
  TOraSession& s = tarv::ora::detail::SessionOf(Session, *this);
  // LIMIT 0 fetches no row but still yields the column names and types.
  auto st = s.Prepare("SELECT * FROM " + CheckedTable(TableName) + " LIMIT 0");
  st->Execute(false);
  std::vector<TDAColumn> cols;
  for (int i = 0; i < st->ColumnCount(); ++i) cols.push_back({st->ColumnName(i), st->ColumnType(i), 0});
  st->Close();
  Columns = std::move(cols);
}

void TOraLoader::PutColumnData(int col, int row, const OraArg& value) {
  if (col < 0 || col >= static_cast<int>(Columns.size()))
    throw Exception("Loader column " + std::to_string(col) + " out of range");
  if (row < 1) throw Exception("Loader rows are numbered from 1");
  std::vector<OraValue>& cells = rows_[row];
  // The first cell put creates the row at full width, so cells may come in any order.
  cells.resize(Columns.size());
  cells[col] = value.Value();
}

void TOraLoader::PutColumnData(const std::string& col, int row, const OraArg& value) {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (SameText(Columns[i].Name, col)) return PutColumnData(static_cast<int>(i), row, value);
  throw Exception("Loader column '" + col + "' not found");
}

int TOraLoader::Load() {
  TOraSession& s = tarv::ora::detail::SessionOf(Session, *this);
  std::string table = CheckedTable(TableName);
  if (Columns.empty()) CreateColumns();
  rows_.clear();
  // Empties the rows on every way out, also when the handler or an insert throws.
  struct Drop {
    std::map<int, std::vector<OraValue>>& rows;
    ~Drop() { rows.clear(); }
  } drop{rows_};
  if (OnPutData) OnPutData(this);
  if (rows_.empty()) return 0;
  std::string names, params;
  for (size_t i = 0; i < Columns.size(); ++i) {
    if (i) {
      names += ", ";
      params += ", ";
    }
    names += tarv::ora::SqlName(Columns[i].Name);
    params += ":P" + std::to_string(i);
  }
  auto st = s.Prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")");
  int count = 0;
  for (auto& [rowNo, cells] : rows_) {
    cells.resize(Columns.size());
    for (size_t i = 0; i < cells.size(); ++i) st->Bind("P" + std::to_string(i), cells[i]);
    st->Execute(false);  // the caller's transaction decides
    ++count;
  }
  return count;
}
