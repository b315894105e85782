#pragma once
// A fresh data root per test with one schema, STACJA/TARV (password
// "haslo"), copied from a file made once per process so that the slow
// password hash is paid once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSession.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class OraEngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kAddress = "STACJA";
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";

  void SetUp() override {
    static TempDir* templ = NewDataRoot([] { tarv::ora::CreateSchema(kAddress, kUser, kPassword); });
    CopySchemaFile(templ->path(), dir_.path(), kAddress);
    tarv::ora::SetLockWaitTimeoutMs(10000);
    // The same suites on the server back end: a fresh database behind the address.
    if (OnServer()) tarv::ora::SetServerAddress(kAddress, PgTestServer::Shared().NewDatabase());
  }

  // TARV_TEST_BACKEND=server runs the suites against the private PostgreSQL server.
  static bool OnServer() {
    const char* backend = std::getenv("TARV_TEST_BACKEND");
    return backend && std::string(backend) == "server";
  }

  void TearDown() override {
    if (OnServer()) tarv::ora::SetServerAddress(kAddress, "");
    tarv::ora::SetDatabaseClock(File(), std::nullopt);
    tarv::ora::SetLockWaitTimeoutMs(60000);
  }

  std::string File() const { return tarv::ora::SchemaFile(kAddress, kUser); }

  ComponentPtr<TOraSession> Connect(const std::string& connect = "tarv/haslo@STACJA") { return OpenSession(connect); }

  // The first column of the first row, or NULL when there is no row.
  static OraValue Scalar(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    return FirstValue(s, sql, params);
  }
  static int64_t Int(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    if (const auto n = WholeNumber(Scalar(s, sql, params))) return *n;
    ADD_FAILURE() << "not a number: " << sql;
    return -1;
  }
  static std::string Text(TOraSession& s, const std::string& sql, const SqlParams& params = {}) {
    OraValue v = Scalar(s, sql, params);
    if (auto* t = std::get_if<std::string>(&v.v)) return *t;
    if (v.IsNull()) return "";
    ADD_FAILURE() << "not text: " << sql;
    return "?";
  }
  // For the suites that name the fixture, not the namespace.
  template <class F>
  static int CodeOf(F&& f) {
    return tarv::test::CodeOf(std::forward<F>(f));
  }

  TempDir dir_;
  ScopedEnv env_{"TARV_DATA_DIR", dir_.str()};
};

}  // namespace tarv::test
