#pragma once
// A fresh data root per test with one schema, STACJA/TARV (password
// "haslo"), copied from a file made once per process so that the slow
// password hash is paid once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ora/OraSession.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class OraEngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kAddress = "STACJA";
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";

  void SetUp() override {
    namespace fs = std::filesystem;
    static TempDir* templ = [] {
      auto* d = new TempDir();
      ScopedEnv env("TARV_DATA_DIR", d->str());
      tarv::ora::CreateSchema(kAddress, kUser, kPassword);
      return d;
    }();
    fs::create_directories(dir_.path() / kAddress);
    fs::copy_file(templ->path() / kAddress / "TARV.sqlite", dir_.path() / kAddress / "TARV.sqlite");
    tarv::ora::SetLockWaitTimeoutMs(10000);
  }

  void TearDown() override {
    tarv::ora::SetDatabaseClock(File(), std::nullopt);
    tarv::ora::SetLockWaitTimeoutMs(60000);
  }

  std::string File() const { return tarv::ora::SchemaFile(kAddress, kUser); }

  ComponentPtr<TOraSession> Connect(const std::string& connect = "tarv/haslo@STACJA") {
    auto s = CreateOwnerless<TOraSession>();
    s->SetConnectString(connect);
    s->Connect();
    return s;
  }

  // The first column of the first row, or NULL when there is no row.
  static OraValue Scalar(TOraSession& s, const std::string& sql,
                         const std::vector<std::pair<std::string, OraValue>>& params = {}) {
    auto st = s.Prepare(sql);
    for (const auto& [n, v] : params) st->Bind(n, v);
    st->Execute();
    OraValue v = st->Next() ? st->Column(0) : OraValue::Null();
    st->Close();
    return v;
  }
  static int64_t Int(TOraSession& s, const std::string& sql,
                     const std::vector<std::pair<std::string, OraValue>>& params = {}) {
    OraValue v = Scalar(s, sql, params);
    if (auto* i = std::get_if<int64_t>(&v.v)) return *i;
    if (auto* d = std::get_if<double>(&v.v)) return static_cast<int64_t>(*d);
    ADD_FAILURE() << "not a number: " << sql;
    return -1;
  }
  static std::string Text(TOraSession& s, const std::string& sql,
                          const std::vector<std::pair<std::string, OraValue>>& params = {}) {
    OraValue v = Scalar(s, sql, params);
    if (auto* t = std::get_if<std::string>(&v.v)) return *t;
    if (v.IsNull()) return "";
    ADD_FAILURE() << "not text: " << sql;
    return "?";
  }

  // Runs f and returns the EOraError code it raised (0 when none).
  template <class F>
  static int CodeOf(F&& f) {
    try {
      f();
    } catch (const EOraError& e) {
      return e.ErrorCode();
    }
    return 0;
  }

  TempDir dir_;
  ScopedEnv env_{"TARV_DATA_DIR", dir_.str()};
};

}  // namespace tarv::test
