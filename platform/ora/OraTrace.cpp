#include "platform/ora/OraTrace.h"

#include <sqlite3.h>

#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/ora/OraError.h"
#include "platform/ora/OraFunctions.h"
#include "platform/ora/OraSchema.h"

namespace tarv::ora {

// ------------------------------------------------------------------ recording

std::span<const TraceValue> TraceRecorder::KeepValues(const std::vector<std::pair<int, OraValue>>& binds) {
  if (binds.empty()) return {};
  auto* out = static_cast<TraceValue*>(values_.allocate(binds.size() * sizeof(TraceValue), alignof(TraceValue)));
  auto keepData = [this](const void* p, size_t n) {
    if (n == 0) return std::string_view();
    auto* copy = static_cast<char*>(values_.allocate(n, 1));
    std::memcpy(copy, p, n);
    return std::string_view(copy, n);
  };
  for (size_t k = 0; k < binds.size(); ++k) {
    TraceValue& t = *new (out + k) TraceValue;
    t.slot = binds[k].first;
    const auto& v = binds[k].second.v;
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
  const std::string* file = Keep(session.DatabaseName());
  session.OnTrace = [this, file](const OraTraceEvent& e) {
    const bool statement = e.kind == OraTraceEvent::Kind::Statement;
    steps_.push_back({file, e.kind, statement ? Keep(e.executed) : nullptr, KeepValues(e.binds)});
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
    for (const TraceValue& v : e.binds) {
      // As the layer binds them: an empty blob has no pointer and goes as NULL.
      const char* data = v.data.data();
      const int size = static_cast<int>(v.data.size());
      switch (v.type) {
        case TraceValue::Type::Null: sqlite3_bind_null(st, v.slot); break;
        case TraceValue::Type::Int: sqlite3_bind_int64(st, v.slot, v.i); break;
        case TraceValue::Type::Real: sqlite3_bind_double(st, v.slot, v.r); break;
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
