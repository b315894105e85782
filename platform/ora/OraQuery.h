#pragma once
// Queries on a session: TOraQuery (and TSmartQuery, the same with a row lock
// before each posted change) read rows, run statements and write back the
// rows the system edits.
//
// Text: SQL holds the statement as the developer wrote it, with ":name"
// parameters and "&name" macros. Macros are the developer's own fragments
// (switched per run, never built from outside input): an active macro is
// replaced by its Value, an inactive one by nothing. DeleteWhere/AddWhere
// replace the condition of the outermost SELECT for the following runs;
// RestoreSQL (or a new SQL text) undoes them. FilterSQL is one more
// condition applied on top of the whole query (it names the query's output
// columns and may carry parameters of its own). Parameters are collected from
// all of these texts; a value survives any change of text that keeps its
// name. Nothing here ever writes a value into SQL text: every value is bound.
//
// Writing rows back (Post, Delete): the statements write UpdatingTable
// (default: the first table after FROM) and address a row by KeyFields
// (';'-separated; default: the table's primary key, else every column).
// They set every column of the table that the query has as a field; an
// insert names only the fields given a value, so column defaults and the
// identifier trigger apply, and the row's columns are read back afterwards.
// SQLInsert/SQLUpdate/SQLDelete/SQLLock/SQLRefresh replace the generated
// statements: in them ":FIELD" is the field's current value and ":OLD_FIELD"
// its value before the edit. Lock() runs "SELECT * FROM table WHERE key FOR
// UPDATE NOWAIT" (code 54 at once when another session holds the lock);
// LockMode runs it on Edit (lmPessimistic) or just before the write
// (lmOptimistic).
//
// Transactions: with AutoCommit (the default, as the class library has it)
// and the session's AutoCommit, ExecSQL and every posted change commit all
// pending work unless the session is inside StartTransaction, where they only
// join it. Opening a query and locking a row never commit.
//
// Statements: Prepare keeps the prepared statement across runs until the
// text (SQL, macros, condition, filter) changes or Unprepare; without it a
// statement lives for one run and then waits in the session's statement
// cache (TOraSession::StatementCacheSize) for the next run of the same final
// text.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ora/DataSet.h"
#include "platform/ora/OraSession.h"

enum TLockMode { lmNone, lmPessimistic, lmOptimistic };

// A named SQL fragment ("&name" in the text).
struct TMacro {
  explicit TMacro(std::string name) : Name(std::move(name)) {}
  std::string Name;
  std::string Value;
  bool Active = true;
};

class TMacros {
 public:
  int Count() const { return static_cast<int>(list_.size()); }
  TMacro* operator[](int i) const { return list_.at(i).get(); }
  TMacro* Items(int i) const { return list_.at(i).get(); }
  TMacro* FindMacro(std::string_view name) const;    // case-insensitive; nullptr when none
  TMacro* MacroByName(std::string_view name) const;  // Exception "Macro 'X' not found"
  void Rebuild(const std::vector<std::string>& names);  // keeps surviving macros

 private:
  std::vector<std::unique_ptr<TMacro>> list_;
};

namespace tarv::ora::detail {

// One statement of a component: prepares it on the component's session,
// binds the parameters and applies the command time-out. Not copyable.
class StatementSlot {
 public:
  StatementSlot() = default;
  StatementSlot(const StatementSlot&) = delete;
  StatementSlot& operator=(const StatementSlot&) = delete;
  // The statement for sql on session, prepared again when either changed.
  OraStatement& Get(TOraSession& session, const std::string& sql);
  void Release();

 private:
  std::unique_ptr<OraStatement> stmt_;
  std::string sql_;
  TOraSession* session_ = nullptr;
  const void* handle_ = nullptr;
};

// Sets a session's statement time-out for the lifetime of the guard.
class TimeoutGuard {
 public:
  TimeoutGuard(TOraSession& session, int seconds);
  ~TimeoutGuard();
  TimeoutGuard(const TimeoutGuard&) = delete;
  TimeoutGuard& operator=(const TimeoutGuard&) = delete;

 private:
  TOraSession& session_;
  int saved_;
  bool set_;
};

// The session a component runs on; Exception "<name>: no session assigned"
// when it names none.
TOraSession& SessionOf(TOraSession* own, const TComponent& component);
// Binds every parameter the statement has from params; a name the statement
// has and params lacks is added to params (as NULL).
void BindParams(OraStatement& stmt, TParams& params);
// Copies the RETURNING ... INTO values into params.
void ReadOutParams(OraStatement& stmt, TParams& params);
// Runs sql once through slot: binds params, applies the time-out, commits
// when autoCommit is set (a query never does), reads the output parameters
// back and closes a query. The slot keeps the statement only when
// keepPrepared is set. Returns the rows changed.
int64_t ExecuteOnce(StatementSlot& slot, TOraSession& session, const std::string& sql, TParams& params, int timeout,
                    bool autoCommit, bool keepPrepared);

}  // namespace tarv::ora::detail

// Base of the queries and of the table component.
class TOraDataSet : public TDataSet {
 public:
  explicit TOraDataSet(TComponent* owner);
  ~TOraDataSet() override;

  TOraSession* Session = nullptr;
  bool AutoCommit = true;
  int CommandTimeout = 0;  // seconds; 0: none
  TSQLText FilterSQL;      // setting it on an open data set re-opens it
  std::string KeyFields;
  std::string UpdatingTable;
  TLockMode LockMode = lmNone;
  TSQLText SQLInsert;
  TSQLText SQLUpdate;
  TSQLText SQLDelete;
  TSQLText SQLLock;
  TSQLText SQLRefresh;

  TParams& Params();
  TParam* ParamByName(std::string_view name) { return Params().ParamByName(name); }
  TParam* FindParam(std::string_view name) { return Params().FindParam(name); }
  int ParamCount() { return Params().Count(); }

  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }

  // Locks the current row (see above); raises when it no longer exists.
  void Lock();
  // Reads the current row again; a row that no longer exists leaves the data set.
  void RefreshRecord();

  // The statement Open runs (macros, condition and filter applied).
  const std::string& FinalSQL();

 protected:
  // The statement before FilterSQL, with macros and condition applied.
  const std::string& BaseSQL();
  // Changes whenever a text behind BaseSQL or the parameters changed
  // (FilterSQL has its own version).
  virtual uint64_t TextVersion() = 0;
  virtual std::string MakeBaseSQL() = 0;
  // The texts parameters are collected from, FilterSQL aside.
  virtual std::string MakeParamSource() = 0;
  virtual std::string ApplyFilter(const std::string& sql, const std::string& filter);

  void OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) override;
  void WriteInsert(Row& values, const std::vector<bool>& assigned) override;
  void WriteUpdate(const Row& old, Row& values) override;
  void WriteDelete(const Row& old) override;
  void BeforeEdit(const Row& current) override;
  std::vector<int> KeyFieldIndexes() override;

  TOraSession& UsedSession() { return tarv::ora::detail::SessionOf(Session, *this); }
  bool CommitsOnItsOwn() { return AutoCommit && UsedSession().AutoCommit; }
  tarv::ora::detail::StatementSlot& MainSlot() { return main_; }
  void ReleaseUnpreparedStatement();

 private:
  struct TableColumns {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::string> primaryKey;
  };
  // How the generated statements see the current fields.
  struct Mapping {
    std::string table;
    std::vector<std::pair<std::string, int>> columns;  // table column, field index
    std::vector<std::pair<std::string, int>> keys;
  };
  const TableColumns& ColumnsOf(const std::string& table);
  const Mapping& MapTable();
  Mapping MakeMapping();
  OraStatement& DmlStatement(const std::string& sql);
  // Binds :FIELD / :OLD_FIELD (and the data set's own parameters) of a statement.
  void BindRow(OraStatement& stmt, const Row& old, const Row& values);
  // Copies RETURNING ... INTO values named like fields into values.
  void ReadBackRow(OraStatement& stmt, Row& values);
  void LockRow(const Row& row);

  static constexpr uint64_t kNever = ~uint64_t{0};
  TParams params_;
  uint64_t paramsText_ = kNever, paramsFilter_ = kNever;
  std::string baseSql_;
  uint64_t baseText_ = kNever;
  std::string finalSql_;
  uint64_t finalText_ = kNever, finalFilter_ = kNever;
  std::string firstTable_;
  uint64_t firstTableText_ = kNever;
  bool prepared_ = false;
  tarv::ora::detail::StatementSlot main_;
  std::unique_ptr<TableColumns> tableCache_;
  // The last mapping and what it was made of: a job posts thousands of rows
  // through one query, and working it out again cost a lookup per column.
  struct MappingCache {
    bool valid = false;
    uint64_t serial = 0;  // counts the mappings made
    uint64_t fields = 0, baseText = 0;
    std::string updatingTable, keyFields;
    Mapping m;
  } mapping_;
  // The last generated INSERT, for the same mapping and assigned fields.
  struct InsertCache {
    uint64_t serial = 0;
    std::vector<bool> assigned;
    std::vector<std::pair<std::string, int>> given;
    std::string sql;
  } insert_;
  std::map<std::string, std::unique_ptr<tarv::ora::detail::StatementSlot>> dml_;
};

class TOraQuery : public TOraDataSet {
 public:
  explicit TOraQuery(TComponent* owner);
  ~TOraQuery() override;

  // Setting it closes the query and drops any condition change.
  TSQLText SQL;

  TMacros& Macros();
  TMacro* MacroByName(std::string_view name) { return Macros().MacroByName(name); }
  TMacro* FindMacro(std::string_view name) { return Macros().FindMacro(name); }

  // Runs the statement (any kind); RowsAffected tells how many rows it changed.
  void ExecSQL();
  int64_t RowsAffected() const { return rowsAffected_; }

  // Condition of the outermost SELECT, for the following runs.
  void DeleteWhere();
  void AddWhere(const std::string& condition);
  void RestoreSQL();
  bool SQLSaved() const { return whereDeleted_ || !addedWhere_.empty(); }

 protected:
  uint64_t TextVersion() override;
  std::string MakeBaseSQL() override;
  std::string MakeParamSource() override;

 private:
  std::string ExpandedSQL(bool allMacros);
  void SyncMacros();

  TMacros macros_;
  uint64_t macroSqlVersion_ = ~uint64_t{0};
  // What TextVersion last saw.
  uint64_t textVersion_ = 0;
  uint64_t seenSql_ = ~uint64_t{0};
  uint64_t condVersion_ = 0;
  uint64_t seenCond_ = ~uint64_t{0};
  std::vector<std::pair<bool, std::string>> macroSnapshot_;
  bool whereDeleted_ = false;
  std::vector<std::string> addedWhere_;
  int64_t rowsAffected_ = 0;
};

// A query whose posted changes lock the row first (lmOptimistic).
class TSmartQuery : public TOraQuery {
 public:
  explicit TSmartQuery(TComponent* owner);
};
