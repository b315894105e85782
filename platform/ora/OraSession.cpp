#include "platform/ora/OraSession.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <list>
#include <strings.h>
#include <unordered_map>

#include "platform/ora/CommitHook.h"
#include "platform/ora/OraDialect.h"
#include "platform/ora/OraError.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraSchema.h"

using tarv::ora::LockMode;
using tarv::ora::Raise;
using tarv::ora::StatementKind;

namespace tarv::ora {

namespace {
std::atomic<int> g_lockWaitMs{60000};
}

void SetLockWaitTimeoutMs(int ms) { g_lockWaitMs = std::max(0, ms); }
int LockWaitTimeoutMs() { return g_lockWaitMs; }

TDateTime RoundToSecond(TDateTime value) { return std::round(value * 86400.0) / 86400.0; }

}  // namespace tarv::ora

OraValue OraValue::Text(std::string s) {
  if (s.empty()) return {};
  return {std::move(s)};
}

// ------------------------------------------------------------------ session state

struct TOraSession::Impl {
  TOraSession* self;
  sqlite3* db = nullptr;
  std::unique_ptr<tarv::ora::ConnectionFunctions> fns;
  bool explicitTx = false;
  bool txOpen = false;  // a transaction is open on the file, holding its write lock
  // SQLite rolled back, on its own, a transaction that held the caller's
  // earlier work (a full disk, an I/O error): the rest of it must not run as
  // a new transaction and commit half, so everything fails until Rollback.
  bool txLost = false;
  uint64_t txSerial = 0;  // counts the transactions begun, to tell them apart
  // The newest savepoint of the open transaction, and that transaction.
  std::string innermostSavepoint;
  uint64_t savepointTx = 0;
  // A savepoint set while nothing was pending marks the start of the work:
  // it takes no lock, and rolling back to it rolls back the file's
  // transaction, letting go of the write lock as the server lets go of the
  // row locks taken after a mark. It lasts until a commit or rollback.
  std::string openingSavepoint;
  uint64_t openingEpoch = 0;
  uint64_t epoch = 1;  // counts the ends of the session's transactions
  bool failNext = false;
  std::vector<OraStatement::Impl*> statements;
  bool timed = false;
  std::chrono::steady_clock::time_point deadline;

  // The statement cache: per text run on this session, its rewritten form
  // and, while no component uses it, its prepared statement. Most recently
  // used first.
  struct Cached {
    std::string text;
    tarv::ora::TranslatedSql tr;
    std::unique_ptr<OraStatement::Impl> idle;
  };
  std::list<Cached> cache;
  std::unordered_map<std::string_view, std::list<Cached>::iterator> cacheIndex;

  explicit Impl(TOraSession* s) : self(s) {}
  ~Impl();

  std::unique_ptr<OraStatement::Impl> FromCache(const std::string& sql);
  void ToCache(std::unique_ptr<OraStatement::Impl> st);
  void ClearCache();

  bool Tracing() const { return static_cast<bool>(self->OnTrace); }
  // A statement the session runs itself, as SQLite runs it.
  void TraceSql(const std::string& sql) {
    if (!Tracing()) return;
    OraTraceEvent e;
    e.kind = OraTraceEvent::Kind::Statement;
    e.sql = e.executed = sql;
    self->OnTrace(e);
  }
  void Trace(OraTraceEvent::Kind kind) {
    if (!Tracing()) return;
    OraTraceEvent e;
    e.kind = kind;
    self->OnTrace(e);
  }

  void RequireConnected() const {
    if (!db) Raise(3114);
  }

  void RequireLiveTransaction() const {
    if (txLost) Raise(2091, "by a failed write; roll back before going on");
  }

  // The test hook: the connection drops under the caller.
  void CheckLost() {
    if (!failNext) return;
    failNext = false;
    self->Disconnect();
    Raise(3113);
  }

  void StartClock() {
    timed = self->StatementTimeout > 0;
    if (timed) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(self->StatementTimeout);
  }

  static int Progress(void* p) {
    auto* impl = static_cast<Impl*>(p);
    return impl->timed && std::chrono::steady_clock::now() > impl->deadline ? 1 : 0;
  }

  void Exec(const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
  }

  // Every COMMIT reaches the file here, where the crash test hook sees it.
  // A COMMIT that fails (a full disk, an I/O error) may leave the file's
  // transaction open or rolled back: either way it ends here, rolled back,
  // and the caller gets the error.
  void CommitFile() {
    tarv::ora::OnCommit(tarv::ora::CommitPoint::Before);
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      EOraError e = tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      txOpen = false;
      throw e;
    }
    tarv::ora::OnCommit(tarv::ora::CommitPoint::After);
  }

  // Takes the file's write lock by opening the transaction: at once or 54
  // with nowait, else waiting up to the lock wait (or the statement time-out,
  // which then reports 1013).
  void BeginWrite(bool nowait, bool traced = true) {
    int waitMs = nowait ? 0 : tarv::ora::LockWaitTimeoutMs();
    bool timeoutFirst = !nowait && self->StatementTimeout > 0 && self->StatementTimeout * 1000 < waitMs;
    if (timeoutFirst) waitMs = self->StatementTimeout * 1000;
    sqlite3_busy_timeout(db, waitMs);
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, tarv::ora::LockWaitTimeoutMs());
    if (rc != SQLITE_OK) {
      int ext = sqlite3_extended_errcode(db);
      if ((ext & 0xFF) == SQLITE_BUSY) Raise(timeoutFirst ? 1013 : 54);
      throw tarv::ora::FromSqlite(db, ext);
    }
    txOpen = true;
    ++txSerial;
    if (traced) Trace(OraTraceEvent::Kind::Begin);
  }

  void EndTransaction(bool commit) {
    ++epoch;
    if (commit && txLost) {
      // Nothing of the lost transaction may commit; the caller is told, and
      // the session is ready for new work.
      txLost = explicitTx = false;
      Raise(2091, "by a failed write; nothing of it was committed");
    }
    txLost = false;
    if (txOpen) {
      Trace(commit ? OraTraceEvent::Kind::Commit : OraTraceEvent::Kind::Rollback);
      if (commit) {
        try {
          CommitFile();
        } catch (...) {
          explicitTx = false;
          throw;
        }
      } else {
        int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) throw tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
      }
    }
    txOpen = false;
    explicitTx = false;
  }

  // SQLite ends a transaction on its own after some errors (I/O, a full
  // disk, RAISE(ROLLBACK)); keep our view in step with the file's. Work of
  // earlier statements went with it.
  void SyncTxState() {
    if (db && txOpen && sqlite3_get_autocommit(db)) {
      txOpen = false;
      txLost = true;
    }
  }

  // Runs a statement of the session's own (savepoints) and follows the
  // transaction when a failure ended it.
  void ExecInTransaction(const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    EOraError e = tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
    SyncTxState();
    throw e;
  }

  void RunDdl(const std::string& text, const tarv::ora::TranslatedSql& t);
};

// ------------------------------------------------------------------ statements

struct OraStatement::Impl {
  TOraSession::Impl* session;
  std::string text;  // as the caller gave it: the statement cache's key
  tarv::ora::TranslatedSql tr;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_stmt* ret = nullptr;  // reads the RETURNING columns of an inserted row
  std::vector<OraValue> binds;  // per tr.params
  std::vector<OraValue> outs;   // per tr.outParams
  std::vector<std::string> names;
  std::vector<TFieldType> declared;
  bool rowReady = false;  // Execute fetched the first row already
  bool hasRow = false;
  bool active = false;    // a query is being fetched
  int reprepared = 0;     // SQLite's count when names and declared were read

  Impl(TOraSession::Impl* s, std::string sql, tarv::ora::TranslatedSql t)
      : session(s), text(std::move(sql)), tr(std::move(t)) {
    binds.resize(tr.params.size());
    outs.resize(tr.outParams.size());
  }

  ~Impl() { Finalize(); }

  void Finalize() {
    sqlite3_finalize(stmt);
    sqlite3_finalize(ret);
    stmt = ret = nullptr;
    rowReady = hasRow = active = false;
  }

  static TFieldType FromDecl(const char* decl) {
    if (!decl) return TFieldType::ftUnknown;
    const std::string d = UpperCase(decl);
    auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
    if (d.starts_with("DATE") || d.starts_with("TIMESTAMP")) return TFieldType::ftDateTime;
    if (has("CHAR") || has("CLOB") || has("TEXT") || d.starts_with("LONG") ) return has("RAW") ? TFieldType::ftBlob : TFieldType::ftString;
    if (has("BLOB") || has("RAW")) return TFieldType::ftBlob;
    if (has("FLOAT") || has("REAL") || has("DOUB")) return TFieldType::ftFloat;
    if (d.starts_with("NUMBER") || d.starts_with("NUMERIC") || d.starts_with("DECIMAL")) {
      size_t open = d.find('(');
      if (open == std::string::npos) return TFieldType::ftFloat;
      int precision = std::atoi(d.c_str() + open + 1);
      size_t comma = d.find(',', open);
      int scale = comma == std::string::npos ? 0 : std::atoi(d.c_str() + comma + 1);
      if (scale > 0) return TFieldType::ftFloat;
      return precision <= 9 ? TFieldType::ftInteger : precision <= 18 ? TFieldType::ftLargeint : TFieldType::ftFloat;
    }
    if (has("INT")) return TFieldType::ftInteger;
    if (d == "BOOLEAN") return TFieldType::ftBoolean;
    return TFieldType::ftUnknown;
  }

  bool Runnable() const {
    return tr.kind == StatementKind::Query || tr.kind == StatementKind::Dml;
  }

  void Prepare() {
    if (stmt || !Runnable()) return;
    sqlite3* db = session->db;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, tr.sql.c_str(), static_cast<int>(tr.sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, &tail);
    if (rc != SQLITE_OK) {
      stmt = nullptr;
      throw tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
    }
    while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
    if (!stmt || (tail && *tail)) {  // one statement per call, never a list
      Finalize();
      Raise(911);
    }
    if (!tr.returningTable.empty()) {
      std::string sql = "SELECT " + tr.returningColumns + " FROM " + tr.returningTable + " WHERE rowid = ?1";
      rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &ret, nullptr);
      if (rc != SQLITE_OK) {
        ret = nullptr;
        auto e = tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
        Finalize();
        throw e;
      }
    }
    int n = sqlite3_column_count(stmt);
    // Statements passed through as written (PRAGMA...) may return rows.
    if (tr.kind == StatementKind::Dml && n > 0 && !tr.nativeReturning && tr.returningTable.empty() &&
        sqlite3_stmt_readonly(stmt))
      tr.kind = StatementKind::Query;
    ReadColumns();
  }

  void ReadColumns() {
    reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    int n = sqlite3_column_count(stmt);
    names.clear();
    declared.clear();
    if (!tr.nativeReturning) {
      for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        names.emplace_back(name ? name : "");
        declared.push_back(FromDecl(sqlite3_column_decltype(stmt, i)));
      }
      for (int c : tr.dateColumns)
        if (c < n) declared[c] = TFieldType::ftDateTime;
    }
  }

  // Another session's DDL makes SQLite prepare the statement again on its
  // next run; the columns are read again with it.
  void FollowSchemaChange() {
    if (sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != reprepared) ReadColumns();
  }

  void TraceRun(sqlite3_stmt* what, const std::string& sql, std::vector<std::pair<int, OraValue>> values) {
    OraTraceEvent e;
    e.kind = OraTraceEvent::Kind::Statement;
    e.sql = sql;
    e.executed = sqlite3_sql(what);
    e.binds = std::move(values);
    session->self->OnTrace(e);
  }

  void TraceRun() {
    std::vector<std::pair<int, OraValue>> values;
    for (size_t i = 0; i < binds.size(); ++i) {
      if (tr.paramSlots[i] <= 0) continue;  // not in the text SQLite runs
      const OraValue& v = binds[i];
      // The statement binds '' as NULL: the trace says what SQLite got.
      auto* t = std::get_if<std::string>(&v.v);
      values.emplace_back(tr.paramSlots[i], t && t->empty() ? OraValue::Null() : v);
    }
    TraceRun(stmt, text, std::move(values));
  }

  void BindAll() {
    // A DML statement runs to its end inside Execute, so SQLite may read our
    // copies in place; a query keeps reading them while rows are fetched and
    // a Bind meanwhile would pull them away, so it gets its own copy.
    auto keep = tr.kind == StatementKind::Query ? SQLITE_TRANSIENT : SQLITE_STATIC;
    int count = sqlite3_bind_parameter_count(stmt);
    for (size_t i = 0; i < binds.size(); ++i) {
      int slot = tr.paramSlots[i];
      if (slot <= 0 || slot > count) continue;
      const auto& v = binds[i].v;
      int rc = SQLITE_OK;
      switch (v.index()) {
        case 0: rc = sqlite3_bind_null(stmt, slot); break;
        case 1: rc = sqlite3_bind_int64(stmt, slot, std::get<1>(v)); break;
        case 2: rc = sqlite3_bind_double(stmt, slot, std::get<2>(v)); break;
        case 3: {
          const auto& s = std::get<3>(v);
          rc = s.empty() ? sqlite3_bind_null(stmt, slot)
                         : sqlite3_bind_text(stmt, slot, s.data(), static_cast<int>(s.size()), keep);
          break;
        }
        case 4: {
          const auto& b = std::get<4>(v);
          rc = sqlite3_bind_blob(stmt, slot, b.data(), static_cast<int>(b.size()), keep);
          break;
        }
      }
      if (rc != SQLITE_OK) throw tarv::ora::FromSqlite(session->db, rc);
    }
  }

  static OraValue ValueOf(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER: return OraValue::Int(sqlite3_column_int64(s, i));
      case SQLITE_FLOAT: return OraValue::Real(sqlite3_column_double(s, i));
      case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return OraValue::Text(std::string(p, sqlite3_column_bytes(s, i)));
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, i));
        return OraValue::Bytes(std::vector<uint8_t>(p, p + sqlite3_column_bytes(s, i)));
      }
      default: return OraValue::Null();
    }
  }

  void Reset() {
    if (stmt) sqlite3_reset(stmt);
    rowReady = hasRow = active = false;
  }

  [[noreturn]] void Fail(int rc, bool begun) {
    sqlite3* db = session->db;
    int ext = sqlite3_extended_errcode(db);
    if (ext == SQLITE_OK || (ext & 0xFF) != (rc & 0xFF)) ext = rc;
    bool isDelete = tr.sql.starts_with("DELETE");
    EOraError e = (ext & 0xFF) == SQLITE_INTERRUPT ? EOraError(1013, tarv::ora::OraMessage(1013))
                                                   : tarv::ora::FromSqlite(db, ext, isDelete);
    Reset();
    if (ret) sqlite3_reset(ret);
    if (begun && session->txOpen) {
      // The transaction was opened for this statement alone: give the lock back.
      if (!sqlite3_get_autocommit(db)) {
        session->Trace(OraTraceEvent::Kind::Rollback);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      session->txOpen = false;
    }
    session->SyncTxState();
    throw e;
  }

  int64_t Execute(bool autoCommit) {
    if (!session) Raise(3114);
    TOraSession::Impl& s = *session;
    s.CheckLost();
    s.RequireConnected();
    switch (tr.kind) {
      case StatementKind::Commit: s.self->Commit(); return 0;
      case StatementKind::Rollback: s.self->Rollback(); return 0;
      default: break;
    }
    s.RequireLiveTransaction();
    switch (tr.kind) {
      case StatementKind::Savepoint: s.self->Savepoint(tr.savepoint); return 0;
      case StatementKind::RollbackToSavepoint: s.self->RollbackToSavepoint(tr.savepoint); return 0;
      case StatementKind::NoOp: return 0;
      case StatementKind::PlSql: Raise(6550, tr.plsqlWhat);
      case StatementKind::Ddl: s.RunDdl(text, tr); return 0;
      default: break;
    }
    Prepare();
    Reset();
    sqlite3* db = s.db;
    bool write = !sqlite3_stmt_readonly(stmt) || tr.lock != LockMode::None || tr.usesSequence;
    bool begun = false;
    if (write && !s.txOpen) {
      s.BeginWrite(tr.lock == LockMode::NoWait);
      begun = true;
    }
    BindAll();
    if (s.Tracing()) TraceRun();
    s.StartClock();
    if (tr.kind == StatementKind::Query) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW) {
        rowReady = active = true;
        FollowSchemaChange();
      } else if (rc == SQLITE_DONE) {
        FollowSchemaChange();
        Reset();  // let go of the read snapshot at once
      } else {
        Fail(rc, begun);
      }
      return 0;
    }
    std::fill(outs.begin(), outs.end(), OraValue::Null());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (tr.nativeReturning) {
        int n = std::min<int>(sqlite3_column_count(stmt), static_cast<int>(outs.size()));
        for (int i = 0; i < n; ++i) outs[i] = ValueOf(stmt, i);
      }
    }
    if (rc != SQLITE_DONE) Fail(rc, begun);
    int64_t changes = sqlite3_changes64(db);
    Reset();
    if (ret && changes > 0) {
      const int64_t rowid = sqlite3_last_insert_rowid(db);
      sqlite3_bind_int64(ret, 1, rowid);
      if (s.Tracing()) TraceRun(ret, text, {{1, OraValue::Int(rowid)}});
      rc = sqlite3_step(ret);
      if (rc == SQLITE_ROW) {
        int n = std::min<int>(sqlite3_column_count(ret), static_cast<int>(outs.size()));
        for (int i = 0; i < n; ++i) outs[i] = ValueOf(ret, i);
      } else if (rc != SQLITE_DONE) {
        Fail(rc, false);
      }
      sqlite3_reset(ret);
    }
    if (autoCommit && s.self->AutoCommit && !s.explicitTx) s.EndTransaction(true);
    return changes;
  }

  bool Next() {
    if (rowReady) {
      rowReady = false;
      hasRow = true;
      return true;
    }
    if (!active || !stmt) {
      hasRow = false;
      return false;
    }
    session->StartClock();
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      hasRow = true;
      return true;
    }
    if (rc == SQLITE_DONE) {
      Reset();
      return false;
    }
    Fail(rc, false);
  }
};

// ------------------------------------------------------------ statement cache

TOraSession::Impl::~Impl() = default;

std::unique_ptr<OraStatement::Impl> TOraSession::Impl::FromCache(const std::string& sql) {
  auto found = cacheIndex.find(sql);
  if (found == cacheIndex.end()) return nullptr;
  auto entry = found->second;
  cache.splice(cache.begin(), cache, entry);
  if (entry->idle) return std::move(entry->idle);
  // In use by another component: the rewriting is still done only once.
  return std::make_unique<OraStatement::Impl>(this, sql, entry->tr);
}

void TOraSession::Impl::ToCache(std::unique_ptr<OraStatement::Impl> st) {
  const int capacity = self->StatementCacheSize;
  if (capacity <= 0 || !db || !st->stmt) return;
  st->Reset();
  if (st->ret) sqlite3_reset(st->ret);
  sqlite3_clear_bindings(st->stmt);
  std::fill(st->binds.begin(), st->binds.end(), OraValue::Null());
  std::fill(st->outs.begin(), st->outs.end(), OraValue::Null());
  auto found = cacheIndex.find(st->text);
  if (found != cacheIndex.end()) {
    auto entry = found->second;
    cache.splice(cache.begin(), cache, entry);
    if (!entry->idle) entry->idle = std::move(st);
    return;
  }
  cache.push_front(Cached{st->text, st->tr, std::move(st)});
  cacheIndex.emplace(cache.front().text, cache.begin());
  while (cache.size() > static_cast<size_t>(capacity)) {
    cacheIndex.erase(cache.back().text);
    cache.pop_back();
  }
}

void TOraSession::Impl::ClearCache() {
  cacheIndex.clear();
  cache.clear();
}

OraStatement::OraStatement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OraStatement::~OraStatement() {
  if (impl_ && impl_->session) {
    auto& list = impl_->session->statements;
    list.erase(std::remove(list.begin(), list.end(), impl_.get()), list.end());
    impl_->session->ToCache(std::move(impl_));
  }
}

const std::vector<std::string>& OraStatement::ParamNames() const { return impl_->tr.params; }
const std::vector<std::string>& OraStatement::OutParamNames() const { return impl_->tr.outParams; }

namespace {
int FindName(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].size() == name.size() && strncasecmp(names[i].c_str(), name.c_str(), name.size()) == 0)
      return static_cast<int>(i);
  return -1;
}
}  // namespace

void OraStatement::Bind(const std::string& name, const OraValue& value) {
  int i = tarv::ora::FindParam(impl_->tr, name);
  if (i >= 0) impl_->binds[i] = value;
}

void OraStatement::Bind(const std::string& name, OraValue&& value) {
  int i = tarv::ora::FindParam(impl_->tr, name);
  if (i >= 0) impl_->binds[i] = std::move(value);
}

void OraStatement::ClearBindings() { std::fill(impl_->binds.begin(), impl_->binds.end(), OraValue::Null()); }

int64_t OraStatement::Execute(bool autoCommit) { return impl_->Execute(autoCommit); }

bool OraStatement::IsQuery() const { return impl_->tr.kind == StatementKind::Query; }

bool OraStatement::Next() { return impl_->Next(); }

int OraStatement::ColumnCount() const {
  if (impl_->session && impl_->session->db) impl_->Prepare();
  return static_cast<int>(impl_->names.size());
}

const std::string& OraStatement::ColumnName(int i) const { return impl_->names.at(i); }

TFieldType OraStatement::ColumnType(int i) const {
  TFieldType t = impl_->declared.at(i);
  if (t != TFieldType::ftUnknown || !impl_->hasRow) return t;
  switch (sqlite3_column_type(impl_->stmt, i)) {
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(impl_->stmt, i);
      return v >= INT32_MIN && v <= INT32_MAX ? TFieldType::ftInteger : TFieldType::ftLargeint;
    }
    case SQLITE_FLOAT: return TFieldType::ftFloat;
    case SQLITE_TEXT: return TFieldType::ftString;
    case SQLITE_BLOB: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

OraValue OraStatement::Column(int i) const {
  if (!impl_->hasRow || i < 0 || i >= static_cast<int>(impl_->names.size())) return OraValue::Null();
  return Impl::ValueOf(impl_->stmt, i);
}

OraValue OraStatement::OutValue(const std::string& name) const {
  int i = FindName(impl_->tr.outParams, name);
  return i >= 0 ? impl_->outs[i] : OraValue::Null();
}

void OraStatement::Close() { impl_->Reset(); }

// ------------------------------------------------------------------ DDL

namespace {
// DDL that sets a password (CREATE USER ... IDENTIFIED BY) stays out of the trace.
bool NamesPassword(const std::string& sql) { return UpperCase(sql).find("IDENTIFIED") != std::string::npos; }
}  // namespace

void TOraSession::Impl::RunDdl(const std::string& text, const tarv::ora::TranslatedSql& t) {
  RequireLiveTransaction();
  // Prepared statements of the old schema are not kept for the next run.
  ClearCache();
  // The server commits pending work before DDL, whether the DDL succeeds or not.
  ++epoch;
  if (txOpen) {
    Trace(OraTraceEvent::Kind::Commit);
    CommitFile();
    txOpen = false;
  }
  if (Tracing() && !NamesPassword(text)) {
    OraTraceEvent e;
    e.kind = OraTraceEvent::Kind::Ddl;
    e.sql = text;
    self->OnTrace(e);
  }
  bool fkOff = std::any_of(t.ddl.begin(), t.ddl.end(), tarv::ora::NeedsForeignKeysOff);
  if (fkOff) Exec("PRAGMA foreign_keys=OFF");
  try {
    BeginWrite(false, false);
    try {
      tarv::ora::RunDdlSteps(db, t.ddl);
      CommitFile();
      txOpen = false;
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      txOpen = false;
      throw;
    }
  } catch (...) {
    if (fkOff) sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    throw;
  }
  if (fkOff) Exec("PRAGMA foreign_keys=ON");
}

// ------------------------------------------------------------------ TOraSession

TOraSession::TOraSession(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>(this)) {}

TOraSession::~TOraSession() {
  try {
    Disconnect();
  } catch (...) {
  }
  for (auto* st : impl_->statements) st->session = nullptr;
}

void TOraSession::SetConnectString(const std::string& s) {
  if (s.find('=') != std::string::npos) {
    size_t pos = 0;
    while (pos <= s.size()) {
      size_t end = s.find(';', pos);
      if (end == std::string::npos) end = s.size();
      std::string item = s.substr(pos, end - pos);
      size_t eq = item.find('=');
      if (eq != std::string::npos) {
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (strcasecmp(key.c_str(), "User ID") == 0) Username = value;
        else if (strcasecmp(key.c_str(), "Password") == 0) Password = value;
        else if (strcasecmp(key.c_str(), "Data Source") == 0 || strcasecmp(key.c_str(), "Server") == 0) Server = value;
      }
      pos = end + 1;
    }
    return;
  }
  size_t at = s.rfind('@');
  std::string login = at == std::string::npos ? s : s.substr(0, at);
  Server = at == std::string::npos ? std::string() : s.substr(at + 1);
  size_t slash = login.find('/');
  Username = login.substr(0, slash);
  Password = slash == std::string::npos ? std::string() : login.substr(slash + 1);
}

std::string TOraSession::ConnectString() const {
  return "User ID=" + Username + ";Password=" + Password + ";Data Source=" + Server;
}

void TOraSession::Connect() {
  if (impl_->db) return;
  std::string address = Options.Direct ? tarv::ora::DirectAddress(Server) : Server;
  std::string file = tarv::ora::ResolveSchemaFile(address, Username);
  sqlite3* db = tarv::ora::OpenSchemaFile(file);
  try {
    tarv::ora::VerifyPassword(db, Username, Password);
    // SQLite's scratch tables (sorts, RETURNING, subqueries) and statement
    // journals would otherwise each take a large page-cache block and free it
    // when the statement ends, making the C library shrink and grow its heap
    // once per statement; in memory they take pages one at a time. Set before
    // the functions create their views in the temporary schema, which a
    // change of this setting empties.
    if (sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw tarv::ora::FromSqlite(db, sqlite3_extended_errcode(db));
    auto fns = std::make_unique<tarv::ora::ConnectionFunctions>(db, file);
    tarv::ora::InstallFunctions(db, fns.get());
    sqlite3_busy_timeout(db, tarv::ora::LockWaitTimeoutMs());
    sqlite3_progress_handler(db, 1000, &Impl::Progress, impl_.get());
    impl_->fns = std::move(fns);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  impl_->db = db;
  impl_->txOpen = impl_->explicitTx = impl_->txLost = false;
}

void TOraSession::Disconnect() {
  Impl& s = *impl_;
  if (!s.db) return;
  for (auto* st : s.statements) st->Finalize();
  s.ClearCache();
  if (s.txOpen) {
    s.Trace(OraTraceEvent::Kind::Rollback);
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  s.txOpen = s.explicitTx = s.txLost = false;
  s.fns.reset();
  sqlite3_close_v2(s.db);
  s.db = nullptr;
}

bool TOraSession::Connected() const { return impl_->db != nullptr; }

void TOraSession::Ping() {
  impl_->CheckLost();
  impl_->RequireConnected();
}

void TOraSession::StartTransaction() {
  impl_->CheckLost();
  impl_->RequireConnected();
  impl_->explicitTx = true;
}

void TOraSession::Commit() {
  impl_->CheckLost();
  if (!impl_->db) return;
  impl_->EndTransaction(true);
}

void TOraSession::Rollback() {
  if (!impl_->db) return;
  impl_->EndTransaction(false);
}

bool TOraSession::InTransaction() const { return impl_->db && impl_->explicitTx; }
bool TOraSession::HasPendingWork() const { return impl_->db && impl_->txOpen; }

void TOraSession::Savepoint(const std::string& name) {
  impl_->CheckLost();
  impl_->RequireConnected();
  if (!tarv::ora::IsPlainIdentifier(name)) Raise(1086, name);
  impl_->RequireLiveTransaction();
  if (!impl_->txOpen) {
    impl_->openingSavepoint = name;
    impl_->openingEpoch = impl_->epoch;
    return;
  }
  if (sqlite3_stricmp(impl_->openingSavepoint.c_str(), name.c_str()) == 0) impl_->openingSavepoint.clear();
  // The server erases a savepoint whose name is set again; SQLite would nest
  // one more, and a loop marking each row would pile up marks that every
  // later write pays for. The newest one is released first (its work stays).
  if (impl_->savepointTx == impl_->txSerial && !sqlite3_get_autocommit(impl_->db) &&
      sqlite3_stricmp(impl_->innermostSavepoint.c_str(), name.c_str()) == 0) {
    const std::string release = "RELEASE SAVEPOINT \"" + name + "\"";
    impl_->TraceSql(release);
    impl_->ExecInTransaction(release.c_str());
  }
  const std::string sql = "SAVEPOINT \"" + name + "\"";
  impl_->TraceSql(sql);
  impl_->ExecInTransaction(sql.c_str());
  impl_->innermostSavepoint = name;
  impl_->savepointTx = impl_->txSerial;
}

void TOraSession::RollbackToSavepoint(const std::string& name) {
  impl_->CheckLost();
  impl_->RequireConnected();
  impl_->RequireLiveTransaction();
  if (!tarv::ora::IsPlainIdentifier(name)) Raise(1086, name);
  if (impl_->openingEpoch == impl_->epoch && !impl_->openingSavepoint.empty() &&
      sqlite3_stricmp(impl_->openingSavepoint.c_str(), name.c_str()) == 0) {
    // Back to the start of the work: the client's transaction stays open.
    if (impl_->txOpen) {
      impl_->Trace(OraTraceEvent::Kind::Rollback);
      int rc = sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK && !sqlite3_get_autocommit(impl_->db))
        throw tarv::ora::FromSqlite(impl_->db, sqlite3_extended_errcode(impl_->db));
      impl_->txOpen = false;
    }
    impl_->innermostSavepoint.clear();
    return;
  }
  if (!impl_->txOpen) Raise(1086, name);
  const std::string sql = "ROLLBACK TO SAVEPOINT \"" + name + "\"";
  impl_->TraceSql(sql);
  int rc = sqlite3_exec(impl_->db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    int ext = sqlite3_extended_errcode(impl_->db);
    if (std::string(sqlite3_errmsg(impl_->db)).starts_with("no such savepoint")) Raise(1086, name);
    EOraError e = tarv::ora::FromSqlite(impl_->db, ext);
    impl_->SyncTxState();
    throw e;
  }
  // The marks set after it are gone; it is the newest again.
  impl_->innermostSavepoint = name;
  impl_->savepointTx = impl_->txSerial;
}

std::unique_ptr<OraStatement> TOraSession::Prepare(const std::string& sql) {
  impl_->CheckLost();
  impl_->RequireConnected();
  std::unique_ptr<OraStatement::Impl> st = impl_->FromCache(sql);
  if (!st) st = std::make_unique<OraStatement::Impl>(impl_.get(), sql, tarv::ora::Translate(sql));
  st->Prepare();
  OraStatement::Impl* raw = st.get();
  std::unique_ptr<OraStatement> result(new OraStatement(std::move(st)));
  impl_->statements.push_back(raw);
  return result;
}

int64_t TOraSession::ExecSQL(const std::string& sql, const std::vector<std::pair<std::string, OraValue>>& params,
                             bool autoCommit) {
  auto st = Prepare(sql);
  for (const auto& [name, value] : params) st->Bind(name, value);
  int64_t n = st->Execute(autoCommit);
  st->Close();
  return n;
}

void TOraSession::FailNextCallAsLostConnection() { impl_->failNext = true; }

sqlite3* TOraSession::Handle() const { return impl_->db; }
