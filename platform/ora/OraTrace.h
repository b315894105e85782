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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ora/OraSession.h"

namespace tarv::ora {

struct TraceStep {
  std::string file;  // the database file (or server database) of the session that ran it
  OraTraceEvent event;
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
  const std::vector<TraceStep>& Steps() const { return steps_; }

 private:
  std::vector<TraceStep> steps_;
};

class TraceReplay {
 public:
  // Opens a connection to each file the steps name, and through
  // openServer to each server database. Throws EOraError, and
  // std::invalid_argument for a server step without openServer.
  explicit TraceReplay(const std::vector<TraceStep>& steps, const TraceServerOpener& openServer = nullptr);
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
  const std::vector<TraceStep>& steps_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Connection*> byStep_;
};

}  // namespace tarv::ora
