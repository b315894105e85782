/*
 * Adapts SQLite's C interface to the layer's Backend and BackendStatement interfaces.
 * OpenSqliteBackend opens the schema file, checks the password, prepares the connection and passes
 * the handle to a SqliteBackend, which owns it from then on. Prepare on that backend gives out
 * SqliteStatement objects, which own their compiled statement but only borrow the handle. SQLite's
 * failures are turned into EOraError at the point of the call, while the connection still holds
 * the error's details.
 */
#include "platform/ora/OraSqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "platform/ora/CommitHook.h"
#include "platform/ora/OraError.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraSchema.h"

namespace tarv::ora {

namespace {

// Maps a declared column type by its text, and the order of the tests decides overlapping names. A
// null declaration, which SQLite gives for an expression, yields ftUnknown.
TFieldType FromDecl(const char* decl) {
  if (!decl) return TFieldType::ftUnknown;
  const std::string d = UpperCase(decl);
  auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
  if (d.starts_with("DATE") || d.starts_with("TIMESTAMP")) return TFieldType::ftDateTime;
  // LONG RAW also starts with LONG, so RAW is looked for inside this branch; a plain RAW falls
  // through to the next test.
  if (has("CHAR") || has("CLOB") || has("TEXT") || d.starts_with("LONG"))
    return has("RAW") ? TFieldType::ftBlob : TFieldType::ftString;
  if (has("BLOB") || has("RAW")) return TFieldType::ftBlob;
  if (has("FLOAT") || has("REAL") || has("DOUB")) return TFieldType::ftFloat;
  if (d.starts_with("NUMBER") || d.starts_with("NUMERIC") || d.starts_with("DECIMAL")) {
    size_t open = d.find('(');
    if (open == std::string::npos) return TFieldType::ftFloat;
    // atoi stops at the first character that is not a digit, so "NUMBER(12,2)" gives precision 12
    // here and scale 2 from after the comma. That scale makes it ftFloat.
    int precision = std::atoi(d.c_str() + open + 1);
    size_t comma = d.find(',', open);
    int scale = comma == std::string::npos ? 0 : std::atoi(d.c_str() + comma + 1);
    if (scale > 0) return TFieldType::ftFloat;
    // Nine digits fit in 32 bits and eighteen in 64. NUMBER(9) is thus ftInteger, NUMBER(12)
    // ftLargeint and NUMBER(20) ftFloat.
    return precision <= 9 ? TFieldType::ftInteger : precision <= 18 ? TFieldType::ftLargeint : TFieldType::ftFloat;
  }
  if (has("INT")) return TFieldType::ftInteger;
  if (d == "BOOLEAN") return TFieldType::ftBoolean;
  return TFieldType::ftUnknown;
}

class SqliteStatement final : public BackendStatement {
 public:
  // Takes over st and finalizes it in the destructor. The starting re-prepare count is read
  // through st_, so st_ must stay declared before reprepared_.
  SqliteStatement(sqlite3* db, sqlite3_stmt* st, bool isDelete)
      : db_(db), st_(st), isDelete_(isDelete), reprepared_(Reprepared()) {}
  ~SqliteStatement() override { sqlite3_finalize(st_); }

  int ColumnCount() const override { return sqlite3_column_count(st_); }
  std::string ColumnName(int i) const override {
    const char* name = sqlite3_column_name(st_, i);
    return name ? name : "";
  }
  TFieldType DeclaredType(int i) const override { return FromDecl(sqlite3_column_decltype(st_, i)); }
  // Judges the value in the current row, so the answer can differ from row to row; NULL gives
  // ftUnknown.
  TFieldType ValueType(int i) const override {
    switch (sqlite3_column_type(st_, i)) {
      case SQLITE_INTEGER: {
        int64_t v = sqlite3_column_int64(st_, i);
        // An integer beyond 32 bits, such as 3000000000, is reported as ftLargeint.
        return v >= INT32_MIN && v <= INT32_MAX ? TFieldType::ftInteger : TFieldType::ftLargeint;
      }
      case SQLITE_FLOAT: return TFieldType::ftFloat;
      case SQLITE_TEXT: return TFieldType::ftString;
      case SQLITE_BLOB: return TFieldType::ftBlob;
      default: return TFieldType::ftUnknown;
    }
  }
  bool ReadOnly() const override { return sqlite3_stmt_readonly(st_) != 0; }
  int ParamCount() const override { return sqlite3_bind_parameter_count(st_); }

  // Slots count from 1, while columns count from 0. Without keepCopy SQLite reads the caller's
  // buffer directly, so text and bytes must stay alive and unchanged until the slot is bound again
  // or the statement is finalized.
  void Bind(int slot, const OraValue& value, bool keepCopy) override {
    auto keep = keepCopy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    const auto& v = value.v;
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 0: rc = sqlite3_bind_null(st_, slot); break;
      case 1: rc = sqlite3_bind_int64(st_, slot, std::get<1>(v)); break;
      case 2: rc = sqlite3_bind_double(st_, slot, std::get<2>(v)); break;
      case 3: {
        const auto& s = std::get<3>(v);
        // Keeps the rule that empty text is NULL even for an OraValue that was not built through
        // Text.
        rc = s.empty() ? sqlite3_bind_null(st_, slot)
                       : sqlite3_bind_text(st_, slot, s.data(), static_cast<int>(s.size()), keep);
        break;
      }
      case 4: {
        const auto& b = std::get<4>(v);
        rc = sqlite3_bind_blob(st_, slot, b.data(), static_cast<int>(b.size()), keep);
        break;
      }
    }
    if (rc != SQLITE_OK) throw FromSqlite(db_, rc);
  }
  void ClearBindings() override { sqlite3_clear_bindings(st_); }

  bool Step() override {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    int ext = sqlite3_extended_errcode(db_);
    // The extended code belongs to the connection, so it is used only when its low byte agrees
    // with the result of this step. For example, 2067 (unique constraint) has low byte 19 and
    // matches a plain 19; otherwise rc itself is reported.
    if (ext == SQLITE_OK || (ext & 0xFF) != (rc & 0xFF)) ext = rc;
    // An interrupt comes up here when Progress stops a running statement, and is reported as the
    // time-out error.
    if ((ext & 0xFF) == SQLITE_INTERRUPT) throw EOraError(1013, OraMessage(1013));
    throw FromSqlite(db_, ext, isDelete_);
  }

  OraValue Value(int i) const override {
    switch (sqlite3_column_type(st_, i)) {
      case SQLITE_INTEGER: return OraValue::Int(sqlite3_column_int64(st_, i));
      case SQLITE_FLOAT: return OraValue::Real(sqlite3_column_double(st_, i));
      case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
        // The value is copied because SQLite's pointer does not outlast the next step or reset.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return OraValue::Text(std::string(p, sqlite3_column_bytes(st_, i)));
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, i));
        // A zero-length blob becomes an empty byte vector, which is not NULL.
        return OraValue::Bytes(std::vector<uint8_t>(p, p + sqlite3_column_bytes(st_, i)));
      }
      default: return OraValue::Null();
    }
  }

  void Reset() override { sqlite3_reset(st_); }

  // Compares SQLite's count of automatic re-preparations with the last one seen and then remembers
  // the new one, so each change is reported once. SQLite may also re-prepare because of bound
  // values, so true does not prove that a table was altered.
  bool SchemaChanged() override {
    int now = Reprepared();
    if (now == reprepared_) return false;
    reprepared_ = now;
    return true;
  }

  std::string_view ExecutedSql() const override {
    const char* sql = sqlite3_sql(st_);
    return sql ? sql : "";
  }

 private:
  int Reprepared() const { return sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_REPREPARE, 0); }

  sqlite3* db_;
  sqlite3_stmt* st_;
  bool isDelete_;
  int reprepared_;
};

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(sqlite3* db, std::unique_ptr<ConnectionFunctions> fns) : db_(db), fns_(std::move(fns)) {
    sqlite3_busy_timeout(db_, LockWaitTimeoutMs());
    // SQLite calls Progress about every 1000 virtual machine instructions, with this object as its
    // argument, so the object must stay at the same address while the connection runs statements.
    sqlite3_progress_handler(db_, 1000, &SqliteBackend::Progress, this);
  }
  ~SqliteBackend() override {
    // The savepoint statements and the functions go while the handle is still open.
    // sqlite3_close_v2 puts off the real close until the last SqliteStatement still alive is
    // finalized.
    ForgetMarks();
    fns_.reset();
    sqlite3_close_v2(db_);
  }

  TranslatedSql Translate(std::string_view sql) const override { return tarv::ora::Translate(sql); }

  std::unique_ptr<BackendStatement> Prepare(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      throw FromSqlite(db_, sqlite3_extended_errcode(db_));
    }
    while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
    // Blank or comment-only text compiles to no statement at all. "SELECT 1; " passes because only
    // white space follows, while "SELECT 1; SELECT 2" is refused.
    if (!stmt || (tail && *tail)) {  // one statement per call, never a list
      sqlite3_finalize(stmt);
      Raise(911);
    }
    return std::make_unique<SqliteStatement>(db_, stmt, sql.starts_with("DELETE"));
  }

  void Exec(const std::string& sql) override {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw FromSqlite(db_, sqlite3_extended_errcode(db_));
  }

  // BEGIN IMMEDIATE takes the file's write lock: the lock is the whole file's.
  void Begin(int waitMs, int busyCode) override {
    // The caller's wait applies to this one BEGIN only, and the usual one is put back before the
    // result is looked at. A wait of 0 fails at once if the lock is held.
    sqlite3_busy_timeout(db_, waitMs);
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, LockWaitTimeoutMs());
    if (rc != SQLITE_OK) {
      int ext = sqlite3_extended_errcode(db_);
      // The mask also catches the extended forms of SQLITE_BUSY. The caller picks the code because
      // only it knows whether the lock wait or the statement's time limit ran out.
      if ((ext & 0xFF) == SQLITE_BUSY) Raise(busyCode);
      throw FromSqlite(db_, ext);
    }
  }

  // A COMMIT that fails may leave the transaction open or rolled back:
  // either way it ends here, rolled back.
  void Commit() override {
    OnCommit(CommitPoint::Before);
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // The error is built before the ROLLBACK, which would overwrite the connection's error
      // state. The After hook runs only when the COMMIT succeeded.
      EOraError e = FromSqlite(db_, sqlite3_extended_errcode(db_));
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw e;
    }
    OnCommit(CommitPoint::After);
  }

  void Rollback() override {
    int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // ROLLBACK also fails when SQLite has already ended the transaction by itself. Autocommit is
    // then on again and the goal is reached, so an error is raised only if a transaction is still
    // open.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) throw FromSqlite(db_, sqlite3_extended_errcode(db_));
  }

  bool TransactionOpen() const override { return !sqlite3_get_autocommit(db_); }

  // Outside a transaction SQLite's SAVEPOINT opens one itself, and releasing that outermost
  // savepoint commits it.
  void Savepoint(const std::string& name) override { Mark("SAVEPOINT \"" + name + "\""); }
  void ReleaseSavepoint(const std::string& name) override { Mark("RELEASE SAVEPOINT \"" + name + "\""); }
  bool RollbackToSavepoint(const std::string& name) override {
    try {
      Mark("ROLLBACK TO SAVEPOINT \"" + name + "\"");
      return true;
    } catch (const EOraError&) {
      // An unknown savepoint is told apart by SQLite's message text alone and gives false; other
      // failures go on to the caller.
      if (std::string(sqlite3_errmsg(db_)).starts_with("no such savepoint")) return false;
      throw;
    }
  }

  std::string TableColumnsSql() const override {
    // PK is 0 for a column outside the primary key, otherwise its place in the key counted from 1.
    return "SELECT NAME, PK FROM PRAGMA_TABLE_INFO(:TABLE_NAME) ORDER BY CID";
  }
  // Holds the count of the latest INSERT, UPDATE or DELETE, without rows changed by triggers.
  // Other statements do not reset it, so read it straight after the DML.
  int64_t Changes() const override { return sqlite3_changes64(db_); }
  int64_t LastInsertKey() const override { return sqlite3_last_insert_rowid(db_); }

  void RunDdl(const std::vector<DdlStep>& steps) override { RunDdlSteps(db_, steps); }
  bool NeedsForeignKeysOff(const std::vector<DdlStep>& steps) const override {
    for (const auto& step : steps)
      if (tarv::ora::NeedsForeignKeysOff(step)) return true;
    return false;
  }
  // SQLite ignores this setting inside an open transaction, so call it before Begin or after the
  // transaction has ended.
  void SetForeignKeys(bool on) override { Exec(on ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF"); }

  void SetInterrupt(std::function<bool()> interrupted) override { interrupted_ = std::move(interrupted); }

  std::string DatabaseName() const override {
    const char* file = sqlite3_db_filename(db_, "main");
    return file ? file : "";
  }
  sqlite3* SqliteHandle() const override { return db_; }

 private:
  // Loops set the same few marks once a row: each text is prepared once, as
  // the session's other statements are, instead of on every run.
  void Mark(const std::string& sql) {
    // A new text arriving when 16 are kept drops them all. One name can use three texts (set,
    // release, roll back to), so five names take 15 entries.
    if (marks_.size() >= kMarksKept && !marks_.contains(sql)) ForgetMarks();
    // A new text gets a null entry that the prepare below fills through this reference. If that
    // fails, the entry is erased so no null statement stays in the map.
    sqlite3_stmt*& st = marks_[sql];
    if (!st && sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                  nullptr) != SQLITE_OK) {
      const EOraError e = FromSqlite(db_, sqlite3_extended_errcode(db_));
      sqlite3_finalize(st);
      marks_.erase(sql);
      throw e;
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
      const EOraError e = FromSqlite(db_, sqlite3_extended_errcode(db_));
      sqlite3_reset(st);
      throw e;
    }
    sqlite3_reset(st);
  }

  void ForgetMarks() {
    for (auto& [sql, st] : marks_) sqlite3_finalize(st);
    marks_.clear();
  }

  static int Progress(void* p) {
    auto* self = static_cast<SqliteBackend*>(p);
    // A nonzero result makes SQLite abort the running statement with SQLITE_INTERRUPT; with no
    // callback set, nothing is interrupted.
    return self->interrupted_ && self->interrupted_() ? 1 : 0;
  }

  sqlite3* db_;
  std::unique_ptr<ConnectionFunctions> fns_;
  std::function<bool()> interrupted_;
  static constexpr size_t kMarksKept = 16;
  std::unordered_map<std::string, sqlite3_stmt*> marks_;  // prepared savepoint statements by text
};

}  // namespace

// Until SqliteBackend is built, the handle belongs to this function, and a failure after opening
// closes it in the handler below. The password is checked before anything is installed.
std::unique_ptr<Backend> OpenSqliteBackend(const std::string& address, const std::string& user,
                                           const std::string& password) {
  std::string file = ResolveSchemaFile(address, user);
  sqlite3* db = OpenSchemaFile(file);
  try {
    VerifyPassword(db, user, password);
    // SQLite's scratch tables (sorts, RETURNING, subqueries) and statement
    // journals would otherwise each take a large page-cache block and free it
    // when the statement ends, making the C library shrink and grow its heap
    // once per statement; in memory they take pages one at a time. Set before
    // the functions create their views in the temporary schema, which a
    // change of this setting empties.
    if (sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw FromSqlite(db, sqlite3_extended_errcode(db));
    auto fns = std::make_unique<ConnectionFunctions>(db, file);
    // SQLite's side is given the raw pointer; moving the unique_ptr into the backend afterwards
    // leaves the object at the same address.
    InstallFunctions(db, fns.get());
    return std::make_unique<SqliteBackend>(db, std::move(fns));
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

}  // namespace tarv::ora
