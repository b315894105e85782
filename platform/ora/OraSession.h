#pragma once
// A session on one schema of the station or head-office database, run on
// SQLite (one file per schema) so that the system's SQL and transaction model
// behave as on the server it was written for.
//
// Connect strings: "user/password@address" or, with Options.Direct, the
// direct form "user/password@server:port/service" (address
// "server_port_service"). The schema file is
// <TARV_DATA_DIR>/<address>/<USER>.sqlite (data root default: the host
// executable folder + "data"). Passwords are checked against the salted hash
// kept in the file and never appear in an error text.
//
// Transactions: a statement outside StartTransaction joins an implicit
// transaction that stays pending until Commit or Rollback. A statement run
// with autoCommit commits everything pending, unless an explicit transaction
// is open, which it only joins (and only when the session's AutoCommit is
// on; a query never commits). DDL commits pending work first, even when it
// fails, and then itself; InTransaction is the client's flag and stays set.
//
// How that maps on SQLite: the first writing statement (or FOR UPDATE,
// NEXTVAL) opens the file's transaction with BEGIN IMMEDIATE, which takes
// the file's write lock; HasPendingWork is true from then until Commit or
// Rollback. Pure reads open nothing: outside a transaction each
// query reads the latest committed data and lets go of its snapshot when it
// is fetched to its end or closed (so fetch queries through, or Close them).
// A failing statement undoes only itself (SQLite's own statement journal,
// kept in memory with its scratch tables); when it was the one that opened
// the transaction, the transaction is rolled back so no lock stays behind.
// A write error (a full disk: 1653, another I/O error: 1115) may make SQLite
// roll back the whole transaction: then every later statement, savepoint,
// DDL and Commit fails with 2091 until Rollback, so no half of it commits
// (Commit ends it too). A COMMIT that fails leaves no transaction open.
//
// Locks: the write lock is the whole file's, coarser than the server's row
// locks: a session's pending write blocks every other writer of the file
// until it commits. "FOR UPDATE NOWAIT" takes the lock at once or fails with
// 54; plain FOR UPDATE, DML and DDL wait up to LockWaitTimeoutMs (then 54),
// or up to StatementTimeout when that is shorter (then 1013). Readers never
// wait. A session that writes while one of its own queries is still being
// fetched, after another session committed, fails with 54.
//
// Values: dates are REAL days (TDateTime), whole seconds; columns declared
// DATE or TIMESTAMP, and SYSDATE-based select items, report ftDateTime. A
// NUMBER column gives back a whole value as Int, other values as Real.
// ColumnType: NUMBER(p) p <= 9 ftInteger, p <= 18 ftLargeint, NUMBER(p,s>0),
// NUMBER and FLOAT ftFloat, text types ftString, BLOB/RAW ftBlob; an
// expression takes the type of the current row's value. The text '' reads
// as NULL, and is NULL when bound or written as a literal. Writing to a
// NUMBER(p,s) column rounds to s decimals and a DATE column refuses text
// (triggers kept by the DDL steps, OraSchema.h).
//
// Sequences live in the file and move with its transactions: a rolled-back
// NEXTVAL is handed out again (identifiers of committed rows never repeat).
//
// Errors: EOraError; the codes and the map from SQLite's errors are listed
// in platform/ora/OraError.h. The SQL dialect and its DDL forms are in
// platform/ora/OraDialect.h, the functions and views in OraFunctions.h.
//
// Thread use: a session and its statements belong to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

struct sqlite3;
struct sqlite3_stmt;

// A database error with the server's code; the message starts "ORA-NNNNN: ".
class EOraError : public Exception {
 public:
  EOraError(int code, std::string message) : Exception(std::move(message)), code_(code) {}
  int ErrorCode() const { return code_; }
  std::string ClassName() const override { return "EOraError"; }

 private:
  int code_;
};

// Field and parameter types the system uses.
enum class TFieldType { ftUnknown, ftInteger, ftLargeint, ftFloat, ftCurrency, ftDateTime, ftString, ftBoolean, ftBlob };

// One value crossing the layer: NULL, integer, real (dates are reals too),
// text (UTF-8) or bytes. The empty string never travels: it is NULL.
struct OraValue {
  std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>> v;

  static OraValue Null() { return {}; }
  static OraValue Int(int64_t x) { return {x}; }
  static OraValue Real(double x) { return {x}; }
  static OraValue Text(std::string s);  // "" becomes NULL
  static OraValue Bytes(std::vector<uint8_t> b) { return {std::move(b)}; }
  bool IsNull() const { return v.index() == 0; }
};

class TOraSession;

// One step of a session's statement trace (TOraSession::OnTrace), in the
// order the session ran them: the file's transaction opened (Begin), a
// statement run, the file's transaction committed or rolled back, or DDL
// (recorded, but not something SQLite can run as written). What it points
// at is valid during the call only: a listener keeps its own copy.
struct OraTraceEvent {
  enum class Kind { Begin, Statement, Commit, Rollback, Ddl };
  Kind kind = Kind::Statement;
  std::string_view sql;       // the final text the component ran (Statement, Ddl)
  std::string_view executed;  // the text SQLite ran (Statement)
  std::span<const std::pair<int, const OraValue*>> binds;  // by SQLite parameter slot
};

// A prepared statement in the system's dialect. Parameters are ":name"
// (case-insensitive, one slot per distinct name).
class OraStatement {
 public:
  ~OraStatement();
  OraStatement(const OraStatement&) = delete;
  OraStatement& operator=(const OraStatement&) = delete;

  // Distinct parameter names in order of first appearance, without ":", as
  // written; the RETURNING ... INTO names come last unless used before.
  const std::vector<std::string>& ParamNames() const;
  // Names of the ":params" after RETURNING ... INTO (output parameters).
  const std::vector<std::string>& OutParamNames() const;
  void Bind(const std::string& name, const OraValue& value);  // unknown name: no-op
  void Bind(const std::string& name, OraValue&& value);
  void ClearBindings();

  // Runs the statement. For a query, positions before the first row: call
  // Next() to fetch (the first row is read here already, so errors and the
  // time-out surface in Execute). For DML, returns the rows affected; output
  // parameters are available through OutValue afterwards (NULL when no row
  // was touched). autoCommit as described above. Raises EOraError.
  int64_t Execute(bool autoCommit = false);
  bool IsQuery() const;
  // Fetches the next row; false at the end.
  bool Next();
  int ColumnCount() const;
  const std::string& ColumnName(int i) const;       // as the query names it
  TFieldType ColumnType(int i) const;               // from the declared type, else the value
  OraValue Column(int i) const;                     // of the current row
  OraValue OutValue(const std::string& name) const; // after a RETURNING ... INTO
  OraValue OutValueAt(size_t i) const;              // by its place in OutParamNames
  void Close();                                     // ends the fetch, keeps the statement

 private:
  friend class TOraSession;
  struct Impl;
  explicit OraStatement(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct TOraSessionOptions {
  bool Direct = false;
  std::string DateLanguage;   // accepted, has no effect
  bool UseOCI7 = false;       // accepted, has no effect
};

class TOraSession : public TComponent {
 public:
  explicit TOraSession(TComponent* owner);
  ~TOraSession() override;

  std::string Username;
  std::string Password;
  std::string Server;            // address, or "server:port/service" when Direct
  bool LoginPrompt = true;       // no prompt exists here; kept for the callers
  bool AutoCommit = true;        // commit after statements flagged to do so
  // Statement cache: with a size above 0, statements that were prepared on
  // this session and let go of (a component's unprepared run) stay prepared,
  // up to this many distinct texts, and serve the next Prepare of the same
  // text; the rewriting of a text is done once. Off by default, as the
  // original components have it. DDL run here empties the cache.
  int StatementCacheSize = 0;
  TOraSessionOptions Options;

  // "user/password@server" (either form). Sets the three fields.
  void SetConnectString(const std::string& s);
  // Item form: "User ID=<user>;Password=<password>;Data Source=<server>"
  // (the system removes the password item before logging it).
  std::string ConnectString() const;

  // Raises EOraError 1017 (unknown schema, wrong password) or 12154 (unknown address).
  void Connect();
  void Disconnect();  // rolls back pending work
  bool Connected() const;
  // Raises EOraError 3113 when the connection is lost.
  void Ping();

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;  // explicit transaction open
  bool HasPendingWork() const;
  // A savepoint set while nothing is pending takes no lock; rolling back to
  // it rolls back all the work since (and lets go of the write lock, as the
  // server lets go of the row locks taken after the mark), and a retry from
  // it can meet 54 again. It lasts until the next commit or rollback.
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);

  std::unique_ptr<OraStatement> Prepare(const std::string& sql);
  // Prepare, bind and execute in one go; returns rows affected.
  int64_t ExecSQL(const std::string& sql,
                  const std::vector<std::pair<std::string, OraValue>>& params = {},
                  bool autoCommit = false);

  // Statement time-out in seconds (0: none); exceeding it raises 1013.
  int StatementTimeout = 0;

  // Statement trace: when set, called for each statement this session runs
  // (final text and bound values), each opening of the file's transaction
  // and each commit and rollback of it. The login is never traced, nor DDL
  // that names a password. Must not run statements on this session.
  std::function<void(const OraTraceEvent&)> OnTrace;

  // Test hook: the next call that reaches the database (Ping, Prepare,
  // Execute, Commit, StartTransaction, Savepoint) fails as a lost connection
  // (3113) and the session is disconnected, its pending work lost.
  void FailNextCallAsLostConnection();

  // The SQLite handle when the session runs on the embedded back end (for
  // tests and tools that reach past the layer), else null.
  sqlite3* Handle() const;
  // True when the session is connected to a database server (not a file).
  bool OnServer() const;
  // The query that lists a table's columns and primary key on this
  // session's back end (see tarv::ora::Backend::TableColumnsSql).
  std::string TableColumnsSql() const;
  // Tells one connection from the next (null when disconnected).
  const void* ConnectionId() const;
  // Where the session's data lives (the schema file or the server's
  // database); empty when disconnected.
  std::string DatabaseName() const;

 private:
  friend class OraStatement;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace tarv::ora {
// The data root: $TARV_DATA_DIR, or <host executable folder>/data.
std::string DataRoot();
// The schema file of user at address.
std::string SchemaFile(const std::string& address, const std::string& user);
// Creates (or replaces the password of) a schema file. Throws EOraError.
void CreateSchema(const std::string& address, const std::string& user, const std::string& password);
void ChangePassword(const std::string& address, const std::string& user, const std::string& password);
// The clock behind SYSDATE for every session on that database file; nullopt
// returns it to the process clock (tarv::win::CurrentClock()).
void SetDatabaseClock(const std::string& schemaFile, std::optional<std::function<TDateTime()>> clock);

// Dates are stored as the server stores them, in whole seconds: bind date
// values through DateValue (or round with RoundToSecond) so that what is
// written reads back equal.
TDateTime RoundToSecond(TDateTime value);
inline OraValue DateValue(TDateTime value) { return OraValue::Real(RoundToSecond(value)); }

// How long a statement waits for the write lock held by another session
// (plain FOR UPDATE, DML, DDL) before failing with 54. The lock is the whole
// database file's, coarser than the server's row locks: a session's pending
// write holds it until Commit or Rollback. Default 60 s. For test set-up.
void SetLockWaitTimeoutMs(int ms);
int LockWaitTimeoutMs();
}  // namespace tarv::ora
