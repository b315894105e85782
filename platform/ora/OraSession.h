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
// is open, which it only joins. DDL commits pending work.
//
// Thread use: a session and its statements belong to one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// A prepared statement in the system's dialect. Parameters are ":name"
// (case-insensitive, one slot per distinct name).
class OraStatement {
 public:
  ~OraStatement();
  OraStatement(const OraStatement&) = delete;
  OraStatement& operator=(const OraStatement&) = delete;

  // Distinct parameter names in order of first appearance, without ":", as written.
  const std::vector<std::string>& ParamNames() const;
  // Names of the ":params" after RETURNING ... INTO (output parameters).
  const std::vector<std::string>& OutParamNames() const;
  void Bind(const std::string& name, const OraValue& value);  // unknown name: no-op
  void ClearBindings();

  // Runs the statement. For a query, positions before the first row: call
  // Next() to fetch. For DML, returns the rows affected; output parameters
  // are available through OutValue afterwards. autoCommit as described above.
  int64_t Execute(bool autoCommit = false);
  bool IsQuery() const;
  // Fetches the next row; false at the end.
  bool Next();
  int ColumnCount() const;
  const std::string& ColumnName(int i) const;       // as the query names it
  TFieldType ColumnType(int i) const;               // from the declared type, else the value
  OraValue Column(int i) const;                     // of the current row
  OraValue OutValue(const std::string& name) const; // after a RETURNING ... INTO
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
  int StatementCacheSize = 0;    // accepted, has no effect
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
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);

  std::unique_ptr<OraStatement> Prepare(const std::string& sql);
  // Prepare, bind and execute in one go; returns rows affected.
  int64_t ExecSQL(const std::string& sql,
                  const std::vector<std::pair<std::string, OraValue>>& params = {},
                  bool autoCommit = false);

  // Statement time-out in seconds (0: none); exceeding it raises 1013.
  int StatementTimeout = 0;

  // Test hook: the next Ping or statement fails as a lost connection (3113)
  // and the session is disconnected.
  void FailNextCallAsLostConnection();

  sqlite3* Handle() const;  // for the layer's own components

 private:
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
}  // namespace tarv::ora
