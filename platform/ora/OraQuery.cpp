/*
 * Runs queries into in-memory rows and writes edited rows back to their table with SQL that is
 * either supplied or generated. Text flows from macro expansion through added conditions and the
 * filter into a statement slot, then into execution and fetching. Version counters tie the stages
 * together: each cached text, parameter list or table mapping remembers the version it was built
 * from and is rebuilt when that differs. Writes find their table and keys through the mapping,
 * lock the row first if the lock mode asks for it, and copy returned values into the row.
 * Statements run under a guard that restores the session's timeout.
 */
#include "platform/ora/OraQuery.h"

#include <algorithm>

#include "platform/ora/OraDialect.h"

namespace {

using tarv::ora::SqlName;

// A table or key name the developer wrote: only plain (optionally dotted) names.
void CheckDeveloperName(const std::string& name, const char* what) {
  // The table name is joined into statement text as it stands, because a bind variable cannot take
  // its place, so a name of any other form has to stop here.
  if (!tarv::ora::IsPlainDottedName(name)) throw Exception(std::string("Invalid ") + what + " name '" + name + "'");
}

// Splits at semicolons and commas, trims each piece and drops empty ones: "ID; CODE,," gives ID
// and CODE. Blank text gives an empty list, which MakeMapping takes as no key fields set.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ';' || c == ',') {
      cur = Trim(cur);
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  cur = Trim(cur);
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// SQLite names the second of two equal column names of a subquery "NAME:1";
// the data set shows the name as the query wrote it.
std::string ColumnFieldName(const std::string& name) {
  // Cuts the suffix only when digits alone follow the last colon and a name stands before it:
  // "NAME:1" becomes "NAME", while "A:B", "A:" and ":1" stay whole.
  size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return name;
  for (size_t i = colon + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return name;
  return name.substr(0, colon);
}

// Text placed inside parentheses as a subquery must not end in a semicolon. The cast to unsigned
// keeps bytes above 127, as in UTF-8 text, from counting as blanks where char is signed.
std::string StripTerminator(std::string sql) {
  while (!sql.empty() && (sql.back() == ';' || static_cast<unsigned char>(sql.back()) <= ' ')) sql.pop_back();
  return sql;
}

}  // namespace

// -------------------------------------------------------------------- macros

TMacro* TMacros::FindMacro(std::string_view name) const {
  return tarv::ora::detail::FindNamed(list_, name, [](const TMacro& m) -> const std::string& { return m.Name; });
}

TMacro* TMacros::MacroByName(std::string_view name) const {
  TMacro* m = FindMacro(name);
  if (!m) throw Exception("Macro '" + std::string(name) + "' not found");
  return m;
}

void TMacros::Rebuild(const std::vector<std::string>& names) {
  tarv::ora::detail::RebuildNamed(list_, names, [](const TMacro& m) -> const std::string& { return m.Name; });
}

// ------------------------------------------------------------ statement help

namespace tarv::ora::detail {

// Reuses the prepared statement while session, connection handle and text are all the same; a
// changed handle means the statement belongs to an earlier connection. The old statement is
// released before the new one is prepared, so a failing Prepare leaves the slot empty. The
// returned reference ends with the next Release or a Get that differs.
OraStatement& StatementSlot::Get(TOraSession& session, const std::string& sql) {
  if (stmt_ && (session_ != &session || handle_ != session.ConnectionId() || sql_ != sql)) Release();
  if (!stmt_) {
    stmt_ = session.Prepare(sql);
    sql_ = sql;
    session_ = &session;
    handle_ = session.ConnectionId();
  }
  return *stmt_;
}

void StatementSlot::Release() {
  stmt_.reset();
  sql_.clear();
  session_ = nullptr;
  handle_ = nullptr;
}

// Zero or negative seconds leave the session's own timeout in force. Otherwise the destructor puts
// the saved value back, also when an exception leaves the scope.
TimeoutGuard::TimeoutGuard(TOraSession& session, int seconds)
    : session_(session), saved_(session.StatementTimeout), set_(seconds > 0) {
  if (set_) session_.StatementTimeout = seconds;
}

TimeoutGuard::~TimeoutGuard() {
  if (set_) session_.StatementTimeout = saved_;
}

TOraSession& SessionOf(TOraSession* own, const TComponent& component) {
  if (own) return *own;
  throw Exception((component.Name().empty() ? std::string("Component") : component.Name()) +
                  ": no session assigned");
}

// Goes by the names in the statement, not by the collection, so a parameter the collection lacks
// is added and bound with its initial value instead of staying unbound.
void BindParams(OraStatement& stmt, TParams& params) {
  for (const std::string& name : stmt.ParamNames()) {
    TParam* p = params.FindParam(name);
    if (!p) p = params.Add(name);
    stmt.Bind(name, p->Value());
  }
}

void ReadOutParams(OraStatement& stmt, TParams& params) {
  for (const std::string& name : stmt.OutParamNames()) {
    TParam* p = params.FindParam(name);
    if (!p) p = params.Add(name);
    p->SetValue(stmt.OutValue(name));
  }
}

// Prepares through the slot, binds, executes and copies the out values into params before the slot
// may be released. With keepPrepared the statement stays in the slot for the next call, otherwise
// it is dropped on success and failure alike.
int64_t ExecuteOnce(StatementSlot& slot, TOraSession& session, const std::string& sql, TParams& params, int timeout,
                    bool autoCommit, bool keepPrepared) {
  OraStatement& st = slot.Get(session, sql);
  int64_t rows = 0;
  try {
    BindParams(st, params);
    TimeoutGuard guard(session, timeout);
    const bool query = st.IsQuery();
    // Autocommit is passed on for statements that return no rows; a query runs without it and is
    // closed unread.
    rows = st.Execute(!query && autoCommit);
    if (query) st.Close();
    ReadOutParams(st, params);
  } catch (...) {
    // Close must come before Release, which destroys the statement st refers to.
    st.Close();
    if (!keepPrepared) slot.Release();
    throw;
  }
  if (!keepPrepared) slot.Release();
  return rows;
}

}  // namespace tarv::ora::detail

using tarv::ora::detail::BindParams;
using tarv::ora::detail::StatementSlot;
using tarv::ora::detail::TimeoutGuard;

// --------------------------------------------------------------- TOraDataSet

TOraDataSet::TOraDataSet(TComponent* owner) : TDataSet(owner) {
  // An open data set is reopened so that the new filter shows at once. A closed one needs nothing
  // here, since FinalSQL compares the filter's version on the next open.
  FilterSQL.OnChange = [this] {
    if (Active()) {
      Close();
      Open();
    }
  };
}

TOraDataSet::~TOraDataSet() = default;

TParams& TOraDataSet::Params() {
  uint64_t text = TextVersion();
  if (text != paramsText_ || FilterSQL.Version() != paramsFilter_) {
    // The filter's parameters join those of the query. The line break keeps a closing "--" comment
    // in the query from swallowing the filter.
    params_.Rebuild(tarv::ora::sqltext::ParamNames(MakeParamSource() + "\n" + FilterSQL.Text()));
    paramsText_ = text;
    paramsFilter_ = FilterSQL.Version();
  }
  return params_;
}

std::string TOraDataSet::ApplyFilter(const std::string& sql, const std::string& filter) {
  // A subquery lets the filter name the query's output columns, computed ones
  // included, and leaves the query's own clauses alone.
  return "SELECT * FROM (" + StripTerminator(sql) + ") WHERE " + filter;
}

// Besides returning the text, this brings baseText_ up to date, and FinalSQL, MapTable and
// MakeMapping compare against that number. They call this first for that reason.
const std::string& TOraDataSet::BaseSQL() {
  uint64_t text = TextVersion();
  if (text != baseText_) {
    baseSql_ = MakeBaseSQL();
    baseText_ = text;
  }
  return baseSql_;
}

const std::string& TOraDataSet::FinalSQL() {
  const std::string& base = BaseSQL();
  if (baseText_ != finalText_ || FilterSQL.Version() != finalFilter_) {
    std::string filter = Trim(FilterSQL.Text());
    // With the filter "A > 1", "SELECT * FROM T" becomes "SELECT * FROM (SELECT * FROM T) WHERE A
    // > 1"; a blank filter leaves the base text unwrapped.
    finalSql_ = filter.empty() ? base : ApplyFilter(base, filter);
    finalText_ = baseText_;
    finalFilter_ = FilterSQL.Version();
  }
  return finalSql_;
}

void TOraDataSet::Prepare() {
  TOraSession& s = UsedSession();
  main_.Get(s, FinalSQL());
  // Set last, so a failed Prepare does not leave the data set marked as prepared.
  prepared_ = true;
}

void TOraDataSet::Unprepare() {
  prepared_ = false;
  main_.Release();
  // The insert, update, delete, lock and refresh statements go too, not just the main one.
  dml_.clear();
}

void TOraDataSet::ReleaseUnpreparedStatement() {
  if (!prepared_) main_.Release();
}

// Reads the whole result into rows and closes the cursor before returning, so no cursor stays open
// while the user browses. A statement that was not explicitly prepared is released afterwards.
void TOraDataSet::OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) {
  TOraSession& s = UsedSession();
  Params();  // collect the parameters before the first bind
  OraStatement& st = main_.Get(s, FinalSQL());
  try {
    if (!st.IsQuery()) throw Exception("SQL statement doesn't return rows");
    BindParams(st, params_);
    TimeoutGuard guard(s, CommandTimeout);
    st.Execute(false);
    const int n = st.ColumnCount();
    // The first row is fetched before the definitions are built because a column's type may depend
    // on its value. An empty result still yields its definitions, and the loop below starts with
    // this row rather than fetching past it.
    bool have = st.Next();
    // Types come from the declared column, else from the first row's value.
    defs.clear();
    for (int i = 0; i < n; ++i) defs.push_back({ColumnFieldName(st.ColumnName(i)), st.ColumnType(i), 0});
    rows.clear();
    while (have) {
      Row row;
      row.reserve(n);
      for (int i = 0; i < n; ++i) row.push_back(st.Column(i));
      rows.push_back(std::move(row));
      have = st.Next();
    }
    st.Close();
  } catch (...) {
    st.Close();
    ReleaseUnpreparedStatement();
    throw;
  }
  ReleaseUnpreparedStatement();
}

// Remembers one table, compared without regard to case; asking for another replaces it. The cache
// is assigned at the very end, so a failed lookup leaves the earlier entry intact.
const TOraDataSet::TableColumns& TOraDataSet::ColumnsOf(const std::string& table) {
  if (tableCache_ && UpperCase(tableCache_->table) == UpperCase(table)) return *tableCache_;
  auto cols = std::make_unique<TableColumns>();
  cols->table = table;
  // The table name is bound: nothing of it reaches the SQL text.
  std::string name = table.substr(table.rfind('.') == std::string::npos ? 0 : table.rfind('.') + 1);
  // Just the part after the last dot is bound: for "S.T" the lookup asks for "T".
  auto st = UsedSession().Prepare(UsedSession().TableColumnsSql());
  st->Bind("TABLE_NAME", OraValue::Text(name));
  st->Execute(false);
  std::vector<std::pair<int64_t, std::string>> pk;
  while (st->Next()) {
    OraValue colName = st->Column(0);
    OraValue pkOrder = st->Column(1);
    // Alternative 3 of the value holds text and alternative 1 an integer. A row without a text
    // name is skipped, and a key position that is null or zero marks a column outside the primary
    // key.
    if (colName.v.index() != 3) continue;
    cols->columns.push_back(std::get<3>(colName.v));
    if (pkOrder.v.index() == 1 && std::get<1>(pkOrder.v) > 0) pk.emplace_back(std::get<1>(pkOrder.v), cols->columns.back());
  }
  st->Close();
  if (cols->columns.empty()) throw Exception("Table '" + table + "' not found");
  // Sorting the pairs puts the key into its declared order whatever order the rows came in: (2,
  // B), (1, A) gives A, B.
  std::sort(pk.begin(), pk.end());
  for (auto& k : pk) cols->primaryKey.push_back(k.second);
  tableCache_ = std::move(cols);
  return *tableCache_;
}

// Returns the cached mapping while the fields, UpdatingTable and KeyFields are unchanged. The
// query text counts only when the table name is read from it. The reference points into the cache,
// so a later rebuild changes what it shows.
const TOraDataSet::Mapping& TOraDataSet::MapTable() {
  MappingCache& c = mapping_;
  const bool fromText = Trim(UpdatingTable).empty();
  if (fromText) BaseSQL();
  if (c.valid && c.fields == Fields().Version() && c.updatingTable == UpdatingTable && c.keyFields == KeyFields &&
      (!fromText || c.baseText == baseText_))
    return c.m;
  // Cleared before the rebuild, so that a throw from MakeMapping cannot leave a half-replaced
  // mapping marked valid.
  c.valid = false;
  c.m = MakeMapping();
  c.fields = Fields().Version();
  c.baseText = baseText_;
  c.updatingTable = UpdatingTable;
  c.keyFields = KeyFields;
  // Tells WriteInsert that its cached INSERT text belongs to an earlier mapping.
  ++c.serial;
  c.valid = true;
  return c.m;
}

TOraDataSet::Mapping TOraDataSet::MakeMapping() {
  Mapping m;
  m.table = Trim(UpdatingTable);
  if (m.table.empty()) {
    // Read once per text: every posted row asks again.
    const std::string& base = BaseSQL();
    if (firstTableText_ != baseText_) {
      firstTable_ = tarv::ora::sqltext::FirstTable(base);
      firstTableText_ = baseText_;
    }
    m.table = firstTable_;
  }
  if (m.table.empty()) throw Exception("Cannot tell which table to update: set UpdatingTable");
  CheckDeveloperName(m.table, "table");
  const TableColumns& tc = ColumnsOf(m.table);
  // Pairs each table column with the position of the field of the same name. Computed query
  // columns and table columns the query does not select drop out here and are not written.
  for (const std::string& col : tc.columns)
    if (TField* f = FindField(col)) m.columns.emplace_back(col, f->Index());
  if (m.columns.empty()) throw Exception("The query has no column of table '" + m.table + "'");
  std::vector<std::string> keyNames = SplitNames(KeyFields);
  // The key is KeyFields if given, else the primary key, else every mapped column. In the last
  // case a row is found only while all its mapped values are unchanged.
  if (keyNames.empty()) keyNames = tc.primaryKey;
  if (keyNames.empty()) {
    m.keys = m.columns;
  } else {
    for (const std::string& k : keyNames) {
      CheckDeveloperName(k, "key field");
      // A key must be among the query's fields, because its old value is taken from the row when
      // the condition is bound.
      TField* f = FindField(k);
      if (!f) throw Exception("Key field '" + k + "' is not a field of the query");
      m.keys.emplace_back(k, f->Index());
    }
  }
  return m;
}

std::vector<int> TOraDataSet::KeyFieldIndexes() {
  try {
    std::vector<int> out;
    for (const auto& k : MapTable().keys) out.push_back(k.second);
    return out;
  } catch (const std::exception&) {
    return {};  // a read-only join: keep the row number instead
  }
}

// Keeps one slot per statement text, so posting many rows reuses prepared statements. Unprepare
// empties the map.
OraStatement& TOraDataSet::DmlStatement(const std::string& sql) {
  auto& slot = dml_[sql];
  if (!slot) slot = std::make_unique<StatementSlot>();
  return slot->Get(UsedSession(), sql);
}

// Looks for each parameter's value first as a field and then among the query's parameters, and
// binds NULL if neither knows it. After an update of ID from 5 to 7, :OLD_ID gets 5 and :ID gets
// 7. If the rest of an OLD_ name is no field, the full name is tried as one.
void TOraDataSet::BindRow(OraStatement& stmt, const Row& old, const Row& values) {
  for (const std::string& name : stmt.ParamNames()) {
    std::string upper = UpperCase(name);
    const OraValue* v = nullptr;
    if (upper.size() > 4 && upper.compare(0, 4, "OLD_") == 0) {
      if (TField* f = FindField(std::string_view(name).substr(4))) v = &old.at(f->Index());
    }
    if (!v) {
      if (TField* f = FindField(name)) v = &values.at(f->Index());
    }
    if (v) {
      stmt.Bind(name, *v);
    } else if (TParam* p = Params().FindParam(name)) {
      stmt.Bind(name, p->Value());
    } else {
      stmt.Bind(name, OraValue::Null());
    }
  }
}

void TOraDataSet::ReadBackRow(OraStatement& stmt, Row& values) {
  for (const std::string& name : stmt.OutParamNames())
    if (TField* f = FindField(name)) values.at(f->Index()) = stmt.OutValue(name);
}

namespace {

// For the keys ID and CODE and the prefix "O" the condition reads ID IS :O0 AND CODE IS :O1, with
// the names as SqlName writes them.
std::string KeyCondition(const std::vector<std::pair<std::string, int>>& keys, const char* prefix) {
  std::string sql;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) sql += " AND ";
    // IS matches NULL keys as well.
    sql += SqlName(keys[i].first) + " IS :" + prefix + std::to_string(i);
  }
  return sql;
}

// Numbers the parameters by position in keys, so the list and prefix must be the ones the
// statement text was built with.
void BindKeys(OraStatement& st, const std::vector<std::pair<std::string, int>>& keys, const char* prefix,
              const std::vector<OraValue>& row) {
  for (size_t i = 0; i < keys.size(); ++i) st.Bind(prefix + std::to_string(i), row.at(keys[i].second));
}

// " RETURNING a, b INTO :R0, :R1" over every mapped column.
std::string ReturningClause(const std::vector<std::pair<std::string, int>>& cols) {
  std::string names, params;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) {
      names += ", ";
      params += ", ";
    }
    names += SqlName(cols[i].first);
    params += ":R" + std::to_string(i);
  }
  return " RETURNING " + names + " INTO " + params;
}

void ReadReturning(OraStatement& st, const std::vector<std::pair<std::string, int>>& cols, std::vector<OraValue>& row) {
  // The names come in the order written; looking each up by name would cost
  // a wide table's row its width squared.
  const std::vector<std::string>& outs = st.OutParamNames();
  for (size_t i = 0; i < cols.size(); ++i) {
    const std::string name = "R" + std::to_string(i);
    row.at(cols[i].second) = i < outs.size() && outs[i] == name ? st.OutValueAt(i) : st.OutValue(name);
  }
}

}  // namespace

// Locks through SQLLock or a generated SELECT and throws when no row answers. It must run before
// the write it protects.
void TOraDataSet::LockRow(const Row& row) {
  TOraSession& s = UsedSession();
  OraStatement* st = nullptr;
  if (!SQLLock.Empty()) {
    st = &DmlStatement(SQLLock.Text());
    BindRow(*st, row, row);
  } else {
    const Mapping& m = MapTable();
    // NOWAIT asks for an error at once, instead of a wait, when another session holds the row.
    st = &DmlStatement("SELECT * FROM " + m.table + " WHERE " + KeyCondition(m.keys, "O") + " FOR UPDATE NOWAIT");
    BindKeys(*st, m.keys, "O", row);
  }
  bool found = false;
  try {
    TimeoutGuard guard(s, CommandTimeout);
    st->Execute(false);  // a lock never commits: that would release it
    found = st->Next();
    st->Close();
  } catch (...) {
    st->Close();
    throw;
  }
  if (!found) throw Exception("Record not found: it was changed or deleted by another session");
}

void TOraDataSet::Lock() {
  CheckActive();
  const Row* row = CurrentRow();
  if (!row) throw Exception("Cannot perform this operation on an empty dataset");
  LockRow(*row);
}

// Pessimistic mode locks when editing begins; optimistic mode waits until WriteUpdate or
// WriteDelete.
void TOraDataSet::BeforeEdit(const Row& current) {
  if (LockMode == lmPessimistic) LockRow(current);
}

void TOraDataSet::WriteInsert(Row& values, const std::vector<bool>& assigned) {
  TOraSession& s = UsedSession();
  const bool commit = CommitsOnItsOwn();
  if (!SQLInsert.Empty()) {
    OraStatement& st = DmlStatement(SQLInsert.Text());
    // An insert has no old row, so default values of the same width stand in and keep the index of
    // an OLD_ parameter in range.
    BindRow(st, Row(values.size()), values);
    TimeoutGuard guard(s, CommandTimeout);
    st.Execute(commit);
    ReadBackRow(st, values);
    return;
  }
  const Mapping& m = MapTable();
  InsertCache& c = insert_;
  // The text depends on the mapping and on which fields were assigned, so rows that fill the same
  // fields share one statement. Clearing the text first makes an interrupted build start over next
  // time.
  if (c.serial != mapping_.serial || c.assigned != assigned || c.sql.empty()) {
    c.sql.clear();
    c.given.clear();
    // Unassigned columns are left out so that the database's defaults apply; a field explicitly
    // set to NULL is still sent.
    for (const auto& col : m.columns)
      if (assigned.at(col.second)) c.given.push_back(col);
    std::string sql = "INSERT INTO " + m.table;
    if (c.given.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, params;
      for (size_t i = 0; i < c.given.size(); ++i) {
        if (i) {
          names += ", ";
          params += ", ";
        }
        names += SqlName(c.given[i].first);
        params += ":N" + std::to_string(i);
      }
      sql += " (" + names + ") VALUES (" + params + ")";
    }
    // The row comes back as stored: identifiers and defaults set by the database.
    sql += ReturningClause(m.columns);
    c.serial = mapping_.serial;
    c.assigned = assigned;
    c.sql = std::move(sql);
  }
  OraStatement& st = DmlStatement(c.sql);
  BindKeys(st, c.given, "N", values);
  TimeoutGuard guard(s, CommandTimeout);
  st.Execute(commit);
  ReadReturning(st, m.columns, values);
}

void TOraDataSet::WriteUpdate(const Row& old, Row& values) {
  TOraSession& s = UsedSession();
  const bool commit = CommitsOnItsOwn();
  // The lock is tried with the old values, and its exception stops the update before anything is
  // written.
  if (LockMode == lmOptimistic) LockRow(old);
  int64_t count = 0;
  if (!SQLUpdate.Empty()) {
    OraStatement& st = DmlStatement(SQLUpdate.Text());
    BindRow(st, old, values);
    TimeoutGuard guard(s, CommandTimeout);
    count = st.Execute(commit);
    ReadBackRow(st, values);
  } else {
    const Mapping& m = MapTable();
    std::string sets;
    for (size_t i = 0; i < m.columns.size(); ++i) {
      if (i) sets += ", ";
      sets += SqlName(m.columns[i].first) + " = :N" + std::to_string(i);
    }
    std::string sql = "UPDATE " + m.table + " SET " + sets + " WHERE " + KeyCondition(m.keys, "O") +
                      ReturningClause(m.columns);
    OraStatement& st = DmlStatement(sql);
    BindKeys(st, m.columns, "N", values);
    // The condition takes the old key while SET takes the new values, so a changed key still finds
    // its row: ID 5 becoming 7 sets 7 where ID is 5.
    BindKeys(st, m.keys, "O", old);
    TimeoutGuard guard(s, CommandTimeout);
    count = st.Execute(commit);
    // Without an updated row there are no returned values to read; the check below then raises the
    // error.
    if (count > 0) ReadReturning(st, m.columns, values);
  }
  // A row gone meanwhile must not pass for a stored change.
  if (count == 0) throw Exception("Update failed. Found 0 records");
}

void TOraDataSet::WriteDelete(const Row& old) {
  TOraSession& s = UsedSession();
  const bool commit = CommitsOnItsOwn();
  // Unlike an update, a delete takes its lock here in pessimistic mode as well.
  if (LockMode != lmNone) LockRow(old);
  if (!SQLDelete.Empty()) {
    OraStatement& st = DmlStatement(SQLDelete.Text());
    BindRow(st, old, old);
    TimeoutGuard guard(s, CommandTimeout);
    st.Execute(commit);
    return;
  }
  const Mapping& m = MapTable();
  OraStatement& st = DmlStatement("DELETE FROM " + m.table + " WHERE " + KeyCondition(m.keys, "O"));
  BindKeys(st, m.keys, "O", old);
  TimeoutGuard guard(s, CommandTimeout);
  st.Execute(commit);
}

void TOraDataSet::RefreshRecord() {
  CheckActive();
  // Pending edits are dropped before the current row is copied, so the refresh starts from the
  // stored record.
  Cancel();
  const Row* current = CurrentRow();
  if (!current) return;
  // Works on a copy: if the statement fails, the row in the data set stays as it was.
  Row row = *current;
  TOraSession& s = UsedSession();
  bool found = false;
  if (!SQLRefresh.Empty()) {
    OraStatement& st = DmlStatement(SQLRefresh.Text());
    BindRow(st, row, row);
    try {
      TimeoutGuard guard(s, CommandTimeout);
      st.Execute(false);
      if ((found = st.Next())) {
        for (int i = 0; i < st.ColumnCount(); ++i)
          if (TField* f = FindField(ColumnFieldName(st.ColumnName(i)))) row.at(f->Index()) = st.Column(i);
      }
      st.Close();
    } catch (...) {
      st.Close();
      throw;
    }
  } else {
    const Mapping& m = MapTable();
    // The query itself narrowed to the row, so computed columns are read too.
    std::string sql = "SELECT * FROM (" + StripTerminator(BaseSQL()) + ") WHERE " + KeyCondition(m.keys, "O");
    // Built on BaseSQL, not FinalSQL, so a row that no longer meets FilterSQL is still refreshed
    // and not removed for that reason.
    OraStatement& st = DmlStatement(sql);
    TParams& params = Params();
    // The query's own parameters are bound by name first, then the key parameters O0, O1 and so on
    // below.
    for (const std::string& name : st.ParamNames())
      if (TParam* p = params.FindParam(name)) st.Bind(name, p->Value());
    BindKeys(st, m.keys, "O", row);
    try {
      TimeoutGuard guard(s, CommandTimeout);
      st.Execute(false);
      if ((found = st.Next())) {
        // The columns are the query's own and match the row by position; the smaller count keeps
        // the index inside both.
        int n = std::min<int>(st.ColumnCount(), static_cast<int>(row.size()));
        for (int i = 0; i < n; ++i) row[i] = st.Column(i);
      }
      st.Close();
    } catch (...) {
      st.Close();
      throw;
    }
  }
  if (found)
    ReplaceCurrentRow(std::move(row));
  else
    RemoveCurrentRow();
}

// ----------------------------------------------------------------- TOraQuery

TOraQuery::TOraQuery(TComponent* owner) : TOraDataSet(owner) {
  // Added conditions and a deleted WHERE belonged to the previous text, so new text starts without
  // them, closed and unprepared.
  SQL.OnChange = [this] {
    Close();
    Unprepare();
    whereDeleted_ = false;
    addedWhere_.clear();
    ++condVersion_;
  };
}

TOraQuery::~TOraQuery() = default;

void TOraQuery::SyncMacros() {
  if (macroSqlVersion_ == SQL.Version()) return;
  macros_.Rebuild(tarv::ora::sqltext::MacroNames(SQL.Text()));
  macroSqlVersion_ = SQL.Version();
}

TMacros& TOraQuery::Macros() {
  SyncMacros();
  return macros_;
}

// Macro values are plain fields that can change without notice, so they are compared with a
// snapshot on each call. Differing counts already mean a change, which keeps the loop's index
// inside the snapshot. The number rises by one per detected change, however many parts changed.
uint64_t TOraQuery::TextVersion() {
  SyncMacros();
  bool changed = seenSql_ != SQL.Version() || seenCond_ != condVersion_ ||
                 macroSnapshot_.size() != static_cast<size_t>(macros_.Count());
  for (int i = 0; !changed && i < macros_.Count(); ++i)
    changed = macroSnapshot_[i].first != macros_[i]->Active || macroSnapshot_[i].second != macros_[i]->Value;
  if (changed) {
    ++textVersion_;
    seenSql_ = SQL.Version();
    seenCond_ = condVersion_;
    macroSnapshot_.clear();
    for (int i = 0; i < macros_.Count(); ++i) macroSnapshot_.emplace_back(macros_[i]->Active, macros_[i]->Value);
  }
  return textVersion_;
}

// An unknown macro expands to nothing, and so does an inactive one unless allMacros is set.
std::string TOraQuery::ExpandedSQL(bool allMacros) {
  SyncMacros();
  return tarv::ora::sqltext::ExpandMacros(SQL.Text(), [&](const std::string& name) -> std::string {
    const TMacro* m = macros_.FindMacro(name);
    return m && (allMacros || m->Active) ? m->Value : std::string();
  });
}

std::string TOraQuery::MakeBaseSQL() {
  std::string sql = ExpandedSQL(false);
  // The deletion comes before the additions, otherwise it would remove the added conditions as
  // well.
  if (whereDeleted_) sql = tarv::ora::sqltext::DeleteWhere(sql);
  for (const std::string& cond : addedWhere_) sql = tarv::ora::sqltext::AddWhere(sql, cond);
  return sql;
}

std::string TOraQuery::MakeParamSource() {
  // Inactive macros are expanded too, and a deleted WHERE is still read, so parameters remain in
  // the list while their part of the text is switched off.
  std::string src = ExpandedSQL(true);
  for (const std::string& cond : addedWhere_) src += "\n" + cond;
  return src;
}

void TOraQuery::DeleteWhere() {
  whereDeleted_ = true;
  // Conditions added earlier go with the WHERE; those added after this call are kept.
  addedWhere_.clear();
  ++condVersion_;
}

void TOraQuery::AddWhere(const std::string& condition) {
  if (Trim(condition).empty()) return;
  addedWhere_.push_back(condition);
  ++condVersion_;
}

void TOraQuery::RestoreSQL() {
  whereDeleted_ = false;
  addedWhere_.clear();
  ++condVersion_;
}

// Runs BaseSQL, so FilterSQL has no effect on the statement itself. If execution throws,
// rowsAffected_ keeps its former value.
void TOraQuery::ExecSQL() {
  TOraSession& s = UsedSession();
  TParams& params = Params();
  rowsAffected_ = tarv::ora::detail::ExecuteOnce(MainSlot(), s, BaseSQL(), params, CommandTimeout, CommitsOnItsOwn(),
                                                 Prepared());
}

// Optimistic mode makes updates and deletes lock the row by its old key first, and fail if it is
// gone.
TSmartQuery::TSmartQuery(TComponent* owner) : TOraQuery(owner) { LockMode = lmOptimistic; }
