#include "platform/ora/OraSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <list>
#include <strings.h>
#include <unordered_map>

#include "platform/ora/OraBackend.h"
#include "platform/ora/OraDialect.h"
#include "platform/ora/OraError.h"
#include "platform/ora/OraSchema.h"
#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSqlite.h"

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
  std::unique_ptr<tarv::ora::Backend> db;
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

  bool Interrupted() const { return timed && std::chrono::steady_clock::now() > deadline; }

  // Every commit reaches the database here; the back end's commit lets the
  // crash test hook see it. A commit that fails (a full disk, an I/O error)
  // leaves no transaction open: the back end rolls back what the engine kept,
  // and the caller gets the error.
  void CommitFile() {
    try {
      db->Commit();
    } catch (...) {
      txOpen = false;
      throw;
    }
  }

  // Takes the file's write lock by opening the transaction: at once or 54
  // with nowait, else waiting up to the lock wait (or the statement time-out,
  // which then reports 1013).
  void BeginWrite(bool nowait, bool traced = true) {
    int waitMs = nowait ? 0 : tarv::ora::LockWaitTimeoutMs();
    bool timeoutFirst = !nowait && self->StatementTimeout > 0 && self->StatementTimeout * 1000 < waitMs;
    if (timeoutFirst) waitMs = self->StatementTimeout * 1000;
    db->Begin(waitMs, timeoutFirst ? 1013 : 54);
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
        db->Rollback();
      }
    }
    txOpen = false;
    explicitTx = false;
  }

  // SQLite ends a transaction on its own after some errors (I/O, a full
  // disk, RAISE(ROLLBACK)); keep our view in step with the file's. Work of
  // earlier statements went with it.
  void SyncTxState() {
    if (db && txOpen && !db->TransactionOpen()) {
      txOpen = false;
      txLost = true;
    }
  }

  // Runs a savepoint step of the session's own and follows the transaction
  // when a failure ended it.
  template <typename Step>
  void InTransaction(Step step) {
    try {
      step();
    } catch (const EOraError&) {
      SyncTxState();
      throw;
    }
  }

  void RunDdl(const std::string& text, const tarv::ora::TranslatedSql& t);
};

// ------------------------------------------------------------------ statements

struct OraStatement::Impl {
  TOraSession::Impl* session;
  std::string text;  // as the caller gave it: the statement cache's key
  tarv::ora::TranslatedSql tr;
  std::unique_ptr<tarv::ora::BackendStatement> stmt;
  std::unique_ptr<tarv::ora::BackendStatement> ret;  // reads the RETURNING columns of an inserted row
  std::vector<OraValue> binds;  // per tr.params
  std::vector<OraValue> outs;   // per tr.outParams
  std::vector<std::string> names;
  std::vector<TFieldType> declared;
  std::vector<std::pair<int, const OraValue*>> traced;  // the last run's binds, kept for their capacity
  bool rowReady = false;  // Execute fetched the first row already
  bool hasRow = false;
  bool active = false;    // a query is being fetched

  Impl(TOraSession::Impl* s, std::string sql, tarv::ora::TranslatedSql t)
      : session(s), text(std::move(sql)), tr(std::move(t)) {
    binds.resize(tr.params.size());
    outs.resize(tr.outParams.size());
  }

  ~Impl() { Finalize(); }

  void Finalize() {
    stmt.reset();
    ret.reset();
    rowReady = hasRow = active = false;
  }

  bool Runnable() const {
    return tr.kind == StatementKind::Query || tr.kind == StatementKind::Dml;
  }

  void Prepare() {
    if (stmt || !Runnable()) return;
    tarv::ora::Backend& db = *session->db;
    stmt = db.Prepare(tr.sql);
    if (!tr.returningTable.empty()) {
      try {
        ret = db.Prepare("SELECT " + tr.returningColumns + " FROM " + tr.returningTable + " WHERE rowid = ?1");
      } catch (...) {
        Finalize();
        throw;
      }
    }
    // Statements passed through as written (PRAGMA...) may return rows.
    if (tr.kind == StatementKind::Dml && stmt->ColumnCount() > 0 && !tr.nativeReturning &&
        tr.returningTable.empty() && stmt->ReadOnly())
      tr.kind = StatementKind::Query;
    ReadColumns();
  }

  void ReadColumns() {
    const int n = stmt->ColumnCount();
    names.clear();
    declared.clear();
    if (!tr.nativeReturning) {
      for (int i = 0; i < n; ++i) {
        names.push_back(stmt->ColumnName(i));
        declared.push_back(stmt->DeclaredType(i));
      }
      for (int c : tr.dateColumns)
        if (c < n) declared[c] = TFieldType::ftDateTime;
    }
  }

  // Another session's DDL makes the engine prepare the statement again on
  // its next run; the columns are read again with it.
  void FollowSchemaChange() {
    if (stmt->SchemaChanged()) ReadColumns();
  }

  void TraceRun(const tarv::ora::BackendStatement& what, std::span<const std::pair<int, const OraValue*>> values) {
    OraTraceEvent e;
    e.kind = OraTraceEvent::Kind::Statement;
    e.sql = text;
    e.executed = what.ExecutedSql();
    e.binds = values;
    session->self->OnTrace(e);
  }

  void TraceRun() {
    static const OraValue kNull;
    traced.clear();
    for (size_t i = 0; i < binds.size(); ++i) {
      if (tr.paramSlots[i] <= 0) continue;  // not in the text the engine runs
      const OraValue& v = binds[i];
      // The statement binds '' as NULL: the trace says what the engine got.
      auto* t = std::get_if<std::string>(&v.v);
      traced.emplace_back(tr.paramSlots[i], t && t->empty() ? &kNull : &v);
    }
    TraceRun(*stmt, traced);
  }

  void BindAll() {
    // A DML statement runs to its end inside Execute, so the engine may read
    // our copies in place; a query keeps reading them while rows are fetched
    // and a Bind meanwhile would pull them away, so it gets its own copy.
    const bool keep = tr.kind == StatementKind::Query;
    const int count = stmt->ParamCount();
    for (size_t i = 0; i < binds.size(); ++i) {
      int slot = tr.paramSlots[i];
      if (slot <= 0 || slot > count) continue;
      stmt->Bind(slot, binds[i], keep);
    }
  }

  void Reset() {
    if (stmt) stmt->Reset();
    rowReady = hasRow = active = false;
  }

  // After a failed run: the statement is reset, and a transaction opened for
  // this statement alone is rolled back so that no lock stays behind.
  void AfterFailure(bool begun) {
    Reset();
    if (ret) ret->Reset();
    TOraSession::Impl& s = *session;
    if (begun && s.txOpen && s.db->TransactionOpen()) {
      s.Trace(OraTraceEvent::Kind::Rollback);
      try {
        s.db->Rollback();
      } catch (const EOraError&) {
      }
      s.txOpen = false;
    }
    s.SyncTxState();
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
    bool write = !stmt->ReadOnly() || tr.lock != LockMode::None || tr.usesSequence;
    bool begun = false;
    if (write && !s.txOpen) {
      s.BeginWrite(tr.lock == LockMode::NoWait);
      begun = true;
    }
    try {
      BindAll();
    } catch (const EOraError&) {
      AfterFailure(begun);
      throw;
    }
    if (s.Tracing()) TraceRun();
    s.StartClock();
    if (tr.kind == StatementKind::Query) {
      bool row;
      try {
        row = stmt->Step();
      } catch (const EOraError&) {
        AfterFailure(begun);
        throw;
      }
      FollowSchemaChange();
      if (row)
        rowReady = active = true;
      else
        Reset();  // let go of the read snapshot at once
      return 0;
    }
    std::fill(outs.begin(), outs.end(), OraValue::Null());
    int64_t changes = 0;
    try {
      while (stmt->Step()) {
        if (tr.nativeReturning) {
          int n = std::min<int>(stmt->ColumnCount(), static_cast<int>(outs.size()));
          for (int i = 0; i < n; ++i) outs[i] = stmt->Value(i);
        }
      }
      changes = s.db->Changes();
      Reset();
    } catch (const EOraError&) {
      AfterFailure(begun);
      throw;
    }
    // The row is in: a failure to read it back keeps it pending.
    try {
      if (ret && changes > 0) {
        const int64_t rowid = s.db->LastInsertKey();
        ret->Bind(1, OraValue::Int(rowid), false);
        if (s.Tracing()) {
          const OraValue key = OraValue::Int(rowid);
          const std::pair<int, const OraValue*> bind{1, &key};
          TraceRun(*ret, {&bind, 1});
        }
        if (ret->Step()) {
          int n = std::min<int>(ret->ColumnCount(), static_cast<int>(outs.size()));
          for (int i = 0; i < n; ++i) outs[i] = ret->Value(i);
        }
        ret->Reset();
      }
    } catch (const EOraError&) {
      AfterFailure(false);
      throw;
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
    bool row;
    try {
      row = stmt->Step();
    } catch (const EOraError&) {
      AfterFailure(false);
      throw;
    }
    if (row) {
      hasRow = true;
      return true;
    }
    Reset();
    return false;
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
  if (st->ret) st->ret->Reset();
  st->stmt->ClearBindings();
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
  return impl_->stmt->ValueType(i);
}

OraValue OraStatement::Column(int i) const {
  if (!impl_->hasRow || i < 0 || i >= static_cast<int>(impl_->names.size())) return OraValue::Null();
  return impl_->stmt->Value(i);
}

OraValue OraStatement::OutValue(const std::string& name) const {
  int i = FindName(impl_->tr.outParams, name);
  return i >= 0 ? impl_->outs[i] : OraValue::Null();
}

OraValue OraStatement::OutValueAt(size_t i) const {
  return i < impl_->outs.size() ? impl_->outs[i] : OraValue::Null();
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
  bool fkOff = db->NeedsForeignKeysOff(t.ddl);
  if (fkOff) db->SetForeignKeys(false);
  try {
    BeginWrite(false, false);
    try {
      db->RunDdl(t.ddl);
      CommitFile();
      txOpen = false;
    } catch (...) {
      try {
        db->Rollback();
      } catch (const EOraError&) {
      }
      txOpen = false;
      throw;
    }
  } catch (...) {
    if (fkOff) {
      try {
        db->SetForeignKeys(true);
      } catch (const EOraError&) {
      }
    }
    throw;
  }
  if (fkOff) db->SetForeignKeys(true);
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
  // An address the installation names as a server is one; any other is a file.
  std::unique_ptr<tarv::ora::Backend> db;
  if (auto server = tarv::ora::ServerAddress(address))
    db = tarv::ora::OpenPostgresBackend(*server, Username, Password);
  else
    db = tarv::ora::OpenSqliteBackend(address, Username, Password);
  db->SetInterrupt([impl = impl_.get()] { return impl->Interrupted(); });
  impl_->db = std::move(db);
  impl_->txOpen = impl_->explicitTx = impl_->txLost = false;
}

void TOraSession::Disconnect() {
  Impl& s = *impl_;
  if (!s.db) return;
  for (auto* st : s.statements) st->Finalize();
  s.ClearCache();
  if (s.txOpen) {
    s.Trace(OraTraceEvent::Kind::Rollback);
    try {
      s.db->Rollback();
    } catch (const EOraError&) {
    }
  }
  s.txOpen = s.explicitTx = s.txLost = false;
  s.db.reset();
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
  if (strcasecmp(impl_->openingSavepoint.c_str(), name.c_str()) == 0) impl_->openingSavepoint.clear();
  // The server erases a savepoint whose name is set again; SQLite would nest
  // one more, and a loop marking each row would pile up marks that every
  // later write pays for. The newest one is released first (its work stays).
  if (impl_->savepointTx == impl_->txSerial && impl_->db->TransactionOpen() &&
      strcasecmp(impl_->innermostSavepoint.c_str(), name.c_str()) == 0) {
    impl_->TraceSql("RELEASE SAVEPOINT \"" + name + "\"");
    impl_->InTransaction([&] { impl_->db->ReleaseSavepoint(name); });
  }
  impl_->TraceSql("SAVEPOINT \"" + name + "\"");
  impl_->InTransaction([&] { impl_->db->Savepoint(name); });
  impl_->innermostSavepoint = name;
  impl_->savepointTx = impl_->txSerial;
}

void TOraSession::RollbackToSavepoint(const std::string& name) {
  impl_->CheckLost();
  impl_->RequireConnected();
  impl_->RequireLiveTransaction();
  if (!tarv::ora::IsPlainIdentifier(name)) Raise(1086, name);
  if (impl_->openingEpoch == impl_->epoch && !impl_->openingSavepoint.empty() &&
      strcasecmp(impl_->openingSavepoint.c_str(), name.c_str()) == 0) {
    // Back to the start of the work: the client's transaction stays open.
    if (impl_->txOpen) {
      impl_->Trace(OraTraceEvent::Kind::Rollback);
      impl_->db->Rollback();
      impl_->txOpen = false;
    }
    impl_->innermostSavepoint.clear();
    return;
  }
  if (!impl_->txOpen) Raise(1086, name);
  impl_->TraceSql("ROLLBACK TO SAVEPOINT \"" + name + "\"");
  bool known = false;
  impl_->InTransaction([&] { known = impl_->db->RollbackToSavepoint(name); });
  if (!known) Raise(1086, name);
  // The marks set after it are gone; it is the newest again.
  impl_->innermostSavepoint = name;
  impl_->savepointTx = impl_->txSerial;
}

std::unique_ptr<OraStatement> TOraSession::Prepare(const std::string& sql) {
  impl_->CheckLost();
  impl_->RequireConnected();
  std::unique_ptr<OraStatement::Impl> st = impl_->FromCache(sql);
  if (!st) st = std::make_unique<OraStatement::Impl>(impl_.get(), sql, impl_->db->Translate(sql));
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

sqlite3* TOraSession::Handle() const { return impl_->db ? impl_->db->SqliteHandle() : nullptr; }

bool TOraSession::OnServer() const { return impl_->db && !impl_->db->SqliteHandle(); }

const void* TOraSession::ConnectionId() const { return impl_->db.get(); }

std::string TOraSession::TableColumnsSql() const {
  impl_->RequireConnected();
  return impl_->db->TableColumnsSql();
}

std::string TOraSession::DatabaseName() const { return impl_->db ? impl_->db->DatabaseName() : std::string(); }
