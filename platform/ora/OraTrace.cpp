/*
 * Records what sessions run and replays it on connections of its own. Attach hooks a session's
 * OnTrace, and each event becomes a TraceStep whose texts come from Keep and whose values come
 * from KeepValues, so a step only points into the recorder. TraceReplay opens one connection per
 * database name and maps each step to its connection beforehand; Run then goes through the steps
 * in order. FileConnection drives SQLite directly and ServerConnection a Backend; both keep
 * prepared statements by text and report a failure as false instead of throwing.
 */
#include "platform/ora/OraTrace.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "platform/ora/OraBackend.h"
#include "platform/ora/OraError.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraSchema.h"

namespace tarv::ora {

// ------------------------------------------------------------------ recording

void* TraceRecorder::PopulatedBlocks::do_allocate(size_t bytes, size_t alignment) {
  // mmap returns page-aligned memory, and 4096 bytes is the smallest usual page, so a stricter
  // alignment cannot be promised.
  if (alignment > 4096) throw std::bad_alloc();
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void TraceRecorder::PopulatedBlocks::do_deallocate(void* p, size_t bytes, size_t) { ::munmap(p, bytes); }

const std::string* TraceRecorder::Keep(std::string_view text) {
  // The address is only a hint. A buffer can be reused for another text, so the content is
  // compared before the cached pointer is returned; on a mismatch the entry is pointed at the
  // right copy. The same text at two addresses still shares one string in texts_.
  const std::string*& known = byAddress_[text.data()];
  if (!known || *known != text) known = &*texts_.emplace(text).first;
  return known;
}

std::span<const TraceValue> TraceRecorder::KeepValues(std::span<const std::pair<int, const OraValue*>> binds) {
  if (binds.empty()) return {};
  // The array and the data it points at come from the same monotonic buffer: nothing is freed
  // singly, and everything goes when the recorder does.
  auto* out = static_cast<TraceValue*>(values_.allocate(binds.size() * sizeof(TraceValue), alignof(TraceValue)));
  auto keepData = [this](const void* p, size_t n) {
    // Empty data keeps a null pointer; the replay has to tell empty text from NULL by the type,
    // not by the pointer.
    if (n == 0) return std::string_view();
    auto* copy = static_cast<char*>(values_.allocate(n, 1));
    std::memcpy(copy, p, n);
    return std::string_view(copy, n);
  };
  for (size_t k = 0; k < binds.size(); ++k) {
    // The buffer is raw memory, so each element is constructed in place before its fields are set.
    TraceValue& t = *new (out + k) TraceValue;
    t.slot = binds[k].first;
    const auto& v = binds[k].second->v;
    // The cases follow the order of the variant's alternatives: null, integer, real, text, bytes.
    // A null keeps the default type of TraceValue.
    switch (v.index()) {
      case 0: break;
      case 1: t.type = TraceValue::Type::Int, t.i = std::get<1>(v); break;
      case 2: t.type = TraceValue::Type::Real, t.r = std::get<2>(v); break;
      case 3: {
        const auto& text = std::get<3>(v);
        t.type = TraceValue::Type::Text, t.data = keepData(text.data(), text.size());
        break;
      }
      case 4: {
        const auto& bytes = std::get<4>(v);
        t.type = TraceValue::Type::Bytes, t.data = keepData(bytes.data(), bytes.size());
        break;
      }
    }
  }
  return {out, binds.size()};
}

void TraceRecorder::Attach(TOraSession& session) {
  // The name and the server flag are read once here and copied into the hook, so every later step
  // of this session carries them.
  const std::string* file = Keep(session.DatabaseName());
  const bool server = session.OnServer();
  session.OnTrace = [this, file, server](const OraTraceEvent& e) {
    // For other kinds executed stays null; the replay reads it for Statement steps alone.
    const bool statement = e.kind == OraTraceEvent::Kind::Statement;
    steps_.push_back({file, e.kind, statement ? Keep(e.executed) : nullptr, KeepValues(e.binds), server});
  };
}

void TraceRecorder::Detach(TOraSession& session) { session.OnTrace = nullptr; }

// ------------------------------------------------------------------ replay

struct TraceReplay::Connection {
  std::string file;
  uint64_t sink = 0;  // what the rows read add up to, so that reading them is not left out

  explicit Connection(std::string name) : file(std::move(name)) {}
  virtual ~Connection() = default;
  // Begin, Commit or Rollback; false when it failed.
  virtual bool Control(OraTraceEvent::Kind kind) = 0;
  // One statement read to its end; false when it failed.
  virtual bool Run(const TraceStep& e) = 0;
};

struct TraceReplay::FileConnection final : Connection {
  sqlite3* db = nullptr;
  std::unique_ptr<ConnectionFunctions> functions;
  std::unordered_map<std::string, sqlite3_stmt*> statements;  // by text; nullptr: does not prepare

  explicit FileConnection(std::string path) : Connection(std::move(path)) {
    db = OpenSchemaFile(file);
    try {
      Exec("PRAGMA temp_store=MEMORY");  // as the layer's sessions have it
      functions = std::make_unique<ConnectionFunctions>(db, file);
      InstallFunctions(db, functions.get());
    } catch (...) {
      sqlite3_close_v2(db);
      throw;
    }
  }

  ~FileConnection() override {
    // Statements are finalized before the close: sqlite3_close_v2 keeps a connection alive as long
    // as one of them remains.
    for (auto& entry : statements) sqlite3_finalize(entry.second);
    functions.reset();
    sqlite3_close_v2(db);
  }

  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw FromSqlite(db, sqlite3_extended_errcode(db));
  }

  bool Control(OraTraceEvent::Kind kind) override {
    // IMMEDIATE takes the write lock at the start, so a lock conflict shows up at BEGIN and not at
    // the first write.
    const char* sql = kind == OraTraceEvent::Kind::Begin    ? "BEGIN IMMEDIATE"
                      : kind == OraTraceEvent::Kind::Commit ? "COMMIT"
                                                            : "ROLLBACK";
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  bool Run(const TraceStep& e) override {
    const std::string& sql = *e.executed;
    // A text is prepared on its first run only. If that fails, the null entry stays, and later
    // runs of the text fail at once without another try.
    auto [entry, fresh] = statements.try_emplace(sql, nullptr);
    if (fresh && sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &entry->second, nullptr) != SQLITE_OK) {
      sqlite3_finalize(entry->second);
      entry->second = nullptr;
    }
    sqlite3_stmt* st = entry->second;
    if (!st) return false;
    for (const TraceValue& v : e.binds) {
      // As the layer binds them: an empty blob has no pointer and goes as NULL.
      const char* data = v.data.data();
      const int size = static_cast<int>(v.data.size());
      switch (v.type) {
        case TraceValue::Type::Null: sqlite3_bind_null(st, v.slot); break;
        case TraceValue::Type::Int: sqlite3_bind_int64(st, v.slot, v.i); break;
        case TraceValue::Type::Real: sqlite3_bind_double(st, v.slot, v.r); break;
        // sqlite3_bind_text binds NULL for a null pointer, so empty text needs a real "" to stay
        // empty text. SQLITE_STATIC avoids a copy, which works because the recorder keeps the data
        // beyond the step.
        case TraceValue::Type::Text: sqlite3_bind_text(st, v.slot, data ? data : "", size, SQLITE_STATIC); break;
        case TraceValue::Type::Bytes: sqlite3_bind_blob(st, v.slot, data, size, SQLITE_STATIC); break;
      }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const int n = sqlite3_column_count(st);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER: sink += static_cast<uint64_t>(sqlite3_column_int64(st, i)); break;
          case SQLITE_FLOAT: sink += static_cast<uint64_t>(sqlite3_column_double(st, i)); break;
          case SQLITE_TEXT:
            // An empty text adds its terminating zero here, so reading text[0] needs no length
            // check.
            if (const unsigned char* text = sqlite3_column_text(st, i)) sink += text[0];
            sink += static_cast<uint64_t>(sqlite3_column_bytes(st, i));
            break;
          case SQLITE_BLOB:
            sqlite3_column_blob(st, i);
            sink += static_cast<uint64_t>(sqlite3_column_bytes(st, i));
            break;
          default: break;
        }
      }
    }
    // The reset ends the statement's read and frees its locks, which would otherwise last until
    // its next run. The verdict comes from rc, taken before it: only SQLITE_DONE means the
    // statement was read to its end.
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
  }
};

// A server's statements go through its back end, as the session sent them:
// the text the back end prepared, the values in its slots.
struct TraceReplay::ServerConnection final : Connection {
  std::unique_ptr<Backend> db;
  std::unordered_map<std::string, std::unique_ptr<BackendStatement>> statements;  // null: does not prepare

  ServerConnection(std::string name, std::unique_ptr<Backend> backend)
      : Connection(std::move(name)), db(std::move(backend)) {}
  ~ServerConnection() override {
    // The statements belong to db and go first; then a transaction left open by the trace is
    // rolled back. An EOraError is swallowed, since an exception leaving a destructor would end
    // the process.
    statements.clear();
    if (db->TransactionOpen()) {
      try {
        db->Rollback();
      } catch (const EOraError&) {
      }
    }
  }

  bool Control(OraTraceEvent::Kind kind) override {
    try {
      if (kind == OraTraceEvent::Kind::Begin)
        db->Begin(LockWaitTimeoutMs(), 54);
      else if (kind == OraTraceEvent::Kind::Commit)
        db->Commit();
      else
        db->Rollback();
      return true;
    } catch (const EOraError&) {
      return false;
    }
  }

  static OraValue ValueOf(const TraceValue& v) {
    switch (v.type) {
      case TraceValue::Type::Null: return OraValue::Null();
      case TraceValue::Type::Int: return OraValue::Int(v.i);
      case TraceValue::Type::Real: return OraValue::Real(v.r);
      case TraceValue::Type::Text: return OraValue::Text(std::string(v.data));
      case TraceValue::Type::Bytes: return OraValue::Bytes(std::vector<uint8_t>(v.data.begin(), v.data.end()));
    }
    return OraValue::Null();
  }

  bool Run(const TraceStep& e) override {
    const std::string& sql = *e.executed;
    // Savepoint texts must be caught before the statement map, so that they are never handed to
    // Prepare.
    if (std::optional<bool> done = RunSavepoint(sql)) return *done;
    auto [entry, fresh] = statements.try_emplace(sql);
    if (fresh) {
      try {
        // When Prepare throws, the entry just added stays null, and later steps with this text
        // return false below.
        entry->second = db->Prepare(sql);
      } catch (const EOraError&) {
        return false;
      }
    }
    BackendStatement* st = entry->second.get();
    if (!st) return false;
    bool ok = true;
    try {
      // The statement is shared by all steps with this text, so the values of the previous run are
      // dropped before binding.
      st->ClearBindings();
      for (const TraceValue& v : e.binds) st->Bind(v.slot, ValueOf(v), false);
      while (st->Step()) {
        for (int i = 0, n = st->ColumnCount(); i < n; ++i) {
          const OraValue value = st->Value(i);
          switch (value.v.index()) {
            case 1: sink += static_cast<uint64_t>(std::get<1>(value.v)); break;
            case 2: sink += static_cast<uint64_t>(std::get<2>(value.v)); break;
            case 3: sink += std::get<3>(value.v).size(); break;
            case 4: sink += std::get<4>(value.v).size(); break;
            default: break;
          }
        }
      }
    } catch (const EOraError&) {
      ok = false;
    }
    // Reached after a failure too, so the next step with this text starts from a statement that
    // has been reset.
    st->Reset();
    return ok;
  }

  // The session's savepoints are not statements the server prepares: they go
  // to the back end's own calls. nullopt for any other text.
  std::optional<bool> RunSavepoint(const std::string& sql) {
    static const std::pair<const char*, int> kinds[] = {
        {"SAVEPOINT \"", 0}, {"RELEASE SAVEPOINT \"", 1}, {"ROLLBACK TO SAVEPOINT \"", 2}};
    for (const auto& [prefix, kind] : kinds) {
      const std::string_view head(prefix);
      if (!sql.starts_with(head) || !sql.ends_with('"')) continue;
      // Takes what stands between the prefix, which ends in the opening quote, and the closing
      // quote. SAVEPOINT "a" has 13 characters and a prefix of 11, so one character is left: a.
      const std::string name = sql.substr(head.size(), sql.size() - head.size() - 1);
      try {
        if (kind == 0) db->Savepoint(name);
        else if (kind == 1) db->ReleaseSavepoint(name);
        else return db->RollbackToSavepoint(name);
        return true;
      } catch (const EOraError&) {
        return false;
      }
    }
    return std::nullopt;
  }
};

// Keeps a reference to steps, which must outlive the replay. byStep_ gets one entry for each step
// present now, and Run indexes it by step number, so no steps may be added afterwards.
TraceReplay::TraceReplay(const std::deque<TraceStep>& steps, const TraceServerOpener& openServer) : steps_(steps) {
  byStep_.reserve(steps.size());
  for (const TraceStep& step : steps) {
    Connection* found = nullptr;
    for (auto& c : connections_)
      if (c->file == *step.file) found = c.get();
    // The first step that names a database decides whether it is opened as a file or through
    // openServer; later steps with the same name share that connection.
    if (!found) {
      if (step.server) {
        if (!openServer) throw std::invalid_argument("a step of server database " + *step.file + " and no way to open it");
        connections_.push_back(std::make_unique<ServerConnection>(*step.file, openServer(*step.file)));
      } else {
        connections_.push_back(std::make_unique<FileConnection>(*step.file));
      }
      // The pointer stays valid while connections_ grows, because the vector moves the unique_ptrs
      // and not the connections.
      found = connections_.back().get();
    }
    byStep_.push_back(found);
  }
}

// Defined here because Connection is incomplete in the header, and destroying connections_ needs
// the full type.
TraceReplay::~TraceReplay() = default;

// A failed step is counted and the run goes on. Begin, Commit and Rollback count as well as
// statements.
int TraceReplay::Run() {
  int failures = 0;
  for (size_t i = 0; i < steps_.size(); ++i) {
    Connection& c = *byStep_[i];
    const TraceStep& e = steps_[i];
    bool ok = true;
    switch (e.kind) {
      case OraTraceEvent::Kind::Begin:
      case OraTraceEvent::Kind::Commit:
      case OraTraceEvent::Kind::Rollback: ok = c.Control(e.kind); break;
      case OraTraceEvent::Kind::Ddl: break;
      case OraTraceEvent::Kind::Statement: ok = c.Run(e); break;
    }
    if (!ok) ++failures;
  }
  return failures;
}

}  // namespace tarv::ora
