#pragma once
// Recording the statement trace of sessions, and running it again through
// bare SQLite: the baseline the benchmarks compare the layer with. Steps of
// a session on a database server replay through that server's back end
// (OraBackend.h), with the statements as the back end sent them.
//
// A recorder attached to sessions keeps every step they trace (statements
// with their values, the opening, commit and rollback of each file's
// transaction) in the order they ran, with the database file of each. A
// replay runs those steps on the same files, put back as they were when the
// recording started: one plain connection per file, set up as the layer
// opens its files and with the SQL functions its statements call; each
// distinct text is prepared once; transactions begin, commit and roll back
// where the sessions' did; every query is read to its end. DDL is skipped.
//
// Thread use: one thread; a recorder must outlive its sessions or detach
// from them first.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ora/OraSession.h"

namespace tarv::ora {

// A value bound to a step; its text or bytes belong to the recorder.
struct TraceValue {
  enum class Type : uint8_t { Null, Int, Real, Text, Bytes };
  Type type = Type::Null;
  int slot = 0;  // the SQLite parameter slot
  // One of them by type: a job's trace holds millions of values.
  union {
    int64_t i = 0;  // Int
    double r;       // Real
  };
  std::string_view data;  // Text, Bytes
};

// What a step points at belongs to its recorder, which must outlive it: the
// texts (its file, the statement SQLite ran) are kept once, its values in
// large blocks of the recorder's own. A job runs the same few texts millions
// of times; a copy of each text and a heap block per step made recording cost
// more than the statements it recorded, and grew the heap the job works in.
struct TraceStep {
  const std::string* file = nullptr;  // the database file (or server database) of the session that ran it
  OraTraceEvent::Kind kind = OraTraceEvent::Kind::Statement;
  const std::string* executed = nullptr;  // the text SQLite (or the server's back end) ran (Statement)
  std::span<const TraceValue> binds;
  bool server = false;  // the session ran on a database server
};

class Backend;
// Opens a connection to the server database a step names (TraceStep::file).
using TraceServerOpener = std::function<std::unique_ptr<Backend>(const std::string& database)>;

class TraceRecorder {
 public:
  TraceRecorder() = default;
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  // Starts recording what session runs; it must be connected when it does.
  void Attach(TOraSession& session);
  void Detach(TOraSession& session);
  const std::deque<TraceStep>& Steps() const { return steps_; }

 private:
  const std::string* Keep(std::string_view text);
  std::span<const TraceValue> KeepValues(std::span<const std::pair<int, const OraValue*>> binds);

  std::unordered_set<std::string> texts_;  // node-based: the steps' pointers stay valid
  // The engine hands the same text at the same address on every run of a
  // statement: comparing it there is cheaper than hashing it again.
  std::unordered_map<const char*, const std::string*> byAddress_;
  // Large blocks mapped with their pages present: touching fresh pages one
  // at a time cost the recorder more than copying the values into them.
  class PopulatedBlocks final : public std::pmr::memory_resource {
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  };
  PopulatedBlocks blocks_;
  std::pmr::monotonic_buffer_resource values_{size_t{1} << 20, &blocks_};
  // A deque grows without moving what it holds: a vector's doublings copied
  // the whole trace into fresh memory again and again.
  std::deque<TraceStep> steps_;
};

class TraceReplay {
 public:
  // Opens a connection to each file the steps name, and through
  // openServer to each server database. Throws EOraError, and
  // std::invalid_argument for a server step without openServer.
  explicit TraceReplay(const std::deque<TraceStep>& steps, const TraceServerOpener& openServer = nullptr);
  ~TraceReplay();
  TraceReplay(const TraceReplay&) = delete;
  TraceReplay& operator=(const TraceReplay&) = delete;

  // Runs every step once; returns how many statements failed (a statement
  // that failed in the recording fails here too).
  int Run();

 private:
  struct Connection;
  struct FileConnection;
  struct ServerConnection;
  const std::deque<TraceStep>& steps_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Connection*> byStep_;
};

}  // namespace tarv::ora
