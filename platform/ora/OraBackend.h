#pragma once
// The one interface below the data-access components: what a database
// engine must offer so that TOraSession and OraStatement can run the
// system's SQL on it. The session keeps the transaction model, the
// statement cache, the trace and the time-out clock; a back end only
// translates, prepares, binds, steps, reads columns, opens and ends its
// transaction, sets savepoints, runs mapped DDL and maps its own errors to
// EOraError. Nothing above this header names an engine.
//
// Errors: every call that fails raises EOraError with the server's code
// (the back end's own map); a failed Step leaves the statement to be Reset
// by the caller.
//
// Thread use: a back end and its statements belong to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ora/OraDialect.h"
#include "platform/ora/OraSession.h"

namespace tarv::ora {

// One prepared statement of a back end. Slots are the 1-based parameter
// positions the back end's translation assigned (TranslatedSql::paramSlots).
class BackendStatement {
 public:
  virtual ~BackendStatement() = default;
  BackendStatement() = default;
  BackendStatement(const BackendStatement&) = delete;
  BackendStatement& operator=(const BackendStatement&) = delete;

  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int i) const = 0;
  // From the declared type of the column; ftUnknown for an expression.
  virtual TFieldType DeclaredType(int i) const = 0;
  // The type of the current row's value in column i (ftUnknown for NULL).
  virtual TFieldType ValueType(int i) const = 0;
  // True when running the statement writes nothing.
  virtual bool ReadOnly() const = 0;
  virtual int ParamCount() const = 0;
  // keepCopy: the value must outlive this call (rows are still fetched
  // after a later Bind); otherwise it is read during the next Step only.
  virtual void Bind(int slot, const OraValue& value, bool keepCopy) = 0;
  virtual void ClearBindings() = 0;
  // Runs to the next row: true for a row, false at the end.
  virtual bool Step() = 0;
  virtual OraValue Value(int i) const = 0;
  // Ends the run (and its read snapshot); the statement stays prepared.
  virtual void Reset() = 0;
  // True once after the engine prepared the statement again because its
  // tables changed; the caller then reads the columns again.
  virtual bool SchemaChanged() = 0;
  // The text the engine runs (for the trace), valid while the statement is.
  virtual std::string_view ExecutedSql() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The system's SQL in this engine's dialect.
  virtual TranslatedSql Translate(std::string_view sql) const = 0;
  // One statement; a list of statements raises 911.
  virtual std::unique_ptr<BackendStatement> Prepare(const std::string& sql) = 0;
  // A statement of the layer's own (savepoints, pragmas), no rows.
  virtual void Exec(const std::string& sql) = 0;

  // Opens the transaction and takes what the engine locks for a writer,
  // waiting up to waitMs; raises busyCode when that does not come in time.
  virtual void Begin(int waitMs, int busyCode) = 0;
  // Commits; the commit hook (CommitHook.h) sees it before and after.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // The engine's own view: a transaction is open.
  virtual bool TransactionOpen() const = 0;
  virtual void Savepoint(const std::string& name) = 0;
  virtual void ReleaseSavepoint(const std::string& name) = 0;
  // False when the engine knows no savepoint of that name.
  virtual bool RollbackToSavepoint(const std::string& name) = 0;

  // A query in the system's dialect that lists the columns of the table
  // bound to :TABLE_NAME in their order: NAME, and PK (the column's place in
  // the primary key from 1, else 0).
  virtual std::string TableColumnsSql() const = 0;

  // Rows the last DML statement changed, and the key of the row it inserted
  // last (for RETURNING ... INTO read by key).
  virtual int64_t Changes() const = 0;
  virtual int64_t LastInsertKey() const = 0;

  // The steps of one DDL statement, inside the caller's write transaction
  // (opened with Begin).
  virtual void RunDdl(const std::vector<DdlStep>& steps) = 0;
  // Whether the steps must run with foreign keys off, and the switch, which
  // the caller turns outside the transaction (before Begin, after its end).
  virtual bool NeedsForeignKeysOff(const std::vector<DdlStep>& steps) const = 0;
  virtual void SetForeignKeys(bool on) = 0;

  // Asked now and then while a statement runs: true cancels it (1013).
  virtual void SetInterrupt(std::function<bool()> interrupted) = 0;

  // Where the data lives (a file path or a server's database), for traces.
  virtual std::string DatabaseName() const = 0;
  // The engine's own handle when it is SQLite (tests and traces), else null.
  virtual sqlite3* SqliteHandle() const { return nullptr; }
};

}  // namespace tarv::ora
