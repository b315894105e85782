#pragma once
// A private PostgreSQL server for the tests that run the head office on a
// server: initdb and pg_ctl in a temporary folder, the socket in that
// folder, no TCP port. Started once per test program on first use (about
// 3 s) and stopped when the program ends; each test copies a template
// database that holds the layer's schema (about 0.5 s).
//
// As root the server runs as "nobody" (initdb refuses root). A server that
// does not start is a failure of the test, never a skip.
#include <memory>
#include <string>

namespace tarv::test {

class PgTestServer {
 public:
  // The login every test database accepts (the server's own superuser).
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";

  // The program's server; throws std::runtime_error when it cannot start.
  static PgTestServer& Shared();
  ~PgTestServer();

  // A fresh database copied from the template; returns its libpq
  // connection string (without user and password).
  std::string NewDatabase();
  // The connection string of a named database on this server.
  std::string Connection(const std::string& database) const;

 private:
  PgTestServer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv::test
