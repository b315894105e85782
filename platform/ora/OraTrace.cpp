#include "platform/ora/OraTrace.h"

#include <sqlite3.h>

#include <unordered_map>

#include "platform/ora/OraError.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraSchema.h"

namespace tarv::ora {

// ------------------------------------------------------------------ recording

void TraceRecorder::Attach(TOraSession& session) {
  const std::string* file = Keep(session.DatabaseName());
  session.OnTrace = [this, file](const OraTraceEvent& e) {
    steps_.push_back({file, e.kind, e.kind == OraTraceEvent::Kind::Statement ? Keep(e.executed) : nullptr, e.binds});
  };
}

void TraceRecorder::Detach(TOraSession& session) { session.OnTrace = nullptr; }

// ------------------------------------------------------------------ replay

struct TraceReplay::Connection {
  std::string file;
  sqlite3* db = nullptr;
  std::unique_ptr<ConnectionFunctions> functions;
  std::unordered_map<std::string, sqlite3_stmt*> statements;  // by text; nullptr: does not prepare
  uint64_t sink = 0;  // what the rows read add up to, so that reading them is not left out

  explicit Connection(std::string path) : file(std::move(path)) {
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

  ~Connection() {
    for (auto& entry : statements) sqlite3_finalize(entry.second);
    functions.reset();
    sqlite3_close_v2(db);
  }

  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw FromSqlite(db, sqlite3_extended_errcode(db));
  }

  bool Control(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool Run(const TraceStep& e) {
    const std::string& sql = *e.executed;
    auto [entry, fresh] = statements.try_emplace(sql, nullptr);
    if (fresh && sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &entry->second, nullptr) != SQLITE_OK) {
      sqlite3_finalize(entry->second);
      entry->second = nullptr;
    }
    sqlite3_stmt* st = entry->second;
    if (!st) return false;
    for (const auto& [slot, value] : e.binds) {
      const auto& v = value.v;
      switch (v.index()) {
        case 0: sqlite3_bind_null(st, slot); break;
        case 1: sqlite3_bind_int64(st, slot, std::get<1>(v)); break;
        case 2: sqlite3_bind_double(st, slot, std::get<2>(v)); break;
        case 3: {
          const auto& s = std::get<3>(v);
          sqlite3_bind_text(st, slot, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
          break;
        }
        case 4: {
          const auto& b = std::get<4>(v);
          sqlite3_bind_blob(st, slot, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
          break;
        }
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
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
  }
};

TraceReplay::TraceReplay(const std::deque<TraceStep>& steps) : steps_(steps) {
  byStep_.reserve(steps.size());
  for (const TraceStep& step : steps) {
    Connection* found = nullptr;
    for (auto& c : connections_)
      if (c->file == *step.file) found = c.get();
    if (!found) {
      connections_.push_back(std::make_unique<Connection>(*step.file));
      found = connections_.back().get();
    }
    byStep_.push_back(found);
  }
}

TraceReplay::~TraceReplay() = default;

int TraceReplay::Run() {
  int failures = 0;
  for (size_t i = 0; i < steps_.size(); ++i) {
    Connection& c = *byStep_[i];
    const TraceStep& e = steps_[i];
    bool ok = true;
    switch (e.kind) {
      case OraTraceEvent::Kind::Begin: ok = c.Control("BEGIN IMMEDIATE"); break;
      case OraTraceEvent::Kind::Commit: ok = c.Control("COMMIT"); break;
      case OraTraceEvent::Kind::Rollback: ok = c.Control("ROLLBACK"); break;
      case OraTraceEvent::Kind::Ddl: break;
      case OraTraceEvent::Kind::Statement: ok = c.Run(e); break;
    }
    if (!ok) ++failures;
  }
  return failures;
}

}  // namespace tarv::ora
