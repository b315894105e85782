#pragma once
// Recording the statement trace of sessions, and running it again through
// bare SQLite: the baseline the benchmarks compare the layer with.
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
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ora/OraSession.h"

namespace tarv::ora {

// A value bound to a step; its text or bytes belong to the recorder.
struct TraceValue {
  enum class Type : uint8_t { Null, Int, Real, Text, Bytes };
  Type type = Type::Null;
  int slot = 0;  // the SQLite parameter slot
  int64_t i = 0;
  double r = 0;
  std::string_view data;  // Text, Bytes
};

// What a step points at belongs to its recorder, which must outlive it: the
// texts (its file, the statement SQLite ran) are kept once, its values in
// large blocks of the recorder's own. A job runs the same few texts millions
// of times; a copy of each text and a heap block per step made recording cost
// more than the statements it recorded, and grew the heap the job works in.
struct TraceStep {
  const std::string* file = nullptr;  // the database file of the session that ran it
  OraTraceEvent::Kind kind = OraTraceEvent::Kind::Statement;
  const std::string* executed = nullptr;  // the text SQLite ran (Statement)
  std::span<const TraceValue> binds;
};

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
  const std::string* Keep(const std::string& text) { return &*texts_.insert(text).first; }
  std::span<const TraceValue> KeepValues(const std::vector<std::pair<int, OraValue>>& binds);

  std::unordered_set<std::string> texts_;  // node-based: the steps' pointers stay valid
  std::pmr::monotonic_buffer_resource values_;
  // A deque grows without moving what it holds: a vector's doublings copied
  // the whole trace into fresh memory again and again.
  std::deque<TraceStep> steps_;
};

class TraceReplay {
 public:
  // Opens a connection to each file the steps name. Throws EOraError.
  explicit TraceReplay(const std::deque<TraceStep>& steps);
  ~TraceReplay();
  TraceReplay(const TraceReplay&) = delete;
  TraceReplay& operator=(const TraceReplay&) = delete;

  // Runs every step once; returns how many statements failed (a statement
  // that failed in the recording fails here too).
  int Run();

 private:
  struct Connection;
  const std::deque<TraceStep>& steps_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Connection*> byStep_;
};

}  // namespace tarv::ora
