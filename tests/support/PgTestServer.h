#pragma once
// A private PostgreSQL server for the tests that run the head office on a
// server: initdb and pg_ctl in a temporary folder, the socket in that
// folder, no TCP port. The suites run with TARV_TEST_BACKEND=server share
// the test run's server, started by the run's first step (StartForRun) and
// stopped by its last; any other program starts one of its own on first
// use (about 3 s), stopped when the program ends. A watcher process stops
// each server and removes its folder once its program or run is gone,
// however it ended. Each test copies a template database that holds the
// layer's schema (about 0.5 s).
//
// As root the server runs as "nobody" (initdb refuses root). A server that
// does not start is a failure of the test, never a skip.
#include <functional>
#include <memory>
#include <string>

namespace tarv::test {

class PgTestServer {
 public:
  // The login every test database accepts (the server's own superuser).
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";

  // Names the run server's folder, in the tests' working folder.
  static constexpr const char* kRunFile = "pg-test-server.path";

  // The program's server; throws std::runtime_error when it cannot start.
  static PgTestServer& Shared();
  ~PgTestServer();

  // Makes the program's server one of its own even under the test run's
  // server, for a test that restarts it; must come before the first
  // Shared() (throws std::logic_error after it).
  static void OwnServer();
  // Stops the program's own server as a crash would and starts it again;
  // throws std::runtime_error when it does not come back, std::logic_error
  // for the test run's server.
  void Restart();

  // A fresh database copied from the template (the layer's schema alone
  // unless another database is named); returns its libpq connection string
  // (without user and password).
  std::string NewDatabase(const std::string& templ = "tarv_template");
  // A fresh database copied from the server's template named templ, which
  // the first program of the run to ask for it builds with build (given
  // the connection string of a copy of the layer's template): a test run
  // builds each template once, not once per test program.
  std::string NewDatabaseFromShared(const std::string& templ,
                                    const std::function<void(const std::string& connection)>& build);
  // Ends a CREATE DATABASE ... TEMPLATE statement the fastest way.
  static const char* const kCopy;
  // The connection string of a named database on this server.
  std::string Connection(const std::string& database) const;

  // The test run's server: started, and named in runFile; stopped, with
  // its folder removed. Start throws std::runtime_error when it fails.
  static void StartForRun(const std::string& runFile);
  static void StopForRun(const std::string& runFile);

 private:
  PgTestServer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv::test
