#pragma once
// A fresh station database per test (schema/station.sql, built once per
// process and copied), a connected session on it, the machine registry and
// the log folder in a temporary folder, and a fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/DebugUt.h"
#include "common/dmRejestry.h"
#include "platform/ora/OraScript.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class RegistryDbTest : public ::testing::Test {
 protected:
  static constexpr const char* kAddress = "STACJA";
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";
  static constexpr const char* kConnect = "tarv/haslo@STACJA";

  void SetUp() override {
    namespace fs = std::filesystem;
    static TempDir* templ = [] {
      auto* d = new TempDir();
      ScopedEnv env("TARV_DATA_DIR", d->str());
      tarv::ora::CreateSchema(kAddress, kUser, kPassword);
      auto s = Connect();
      auto script = CreateOwnerless<TOraScript>();
      script->Session = s.get();
      script->SQL = ReadFileBytes(fs::path(TARV_SCHEMA_DIR) / "station.sql");
      script->Execute();
      s->Commit();
      return d;
    }();
    fs::create_directories(tmp.path() / "data" / kAddress);
    fs::copy_file(templ->path() / kAddress / "TARV.sqlite", tmp.path() / "data" / kAddress / "TARV.sqlite");

    SetDefaultLogDirForTest((tmp / "default").string() + "/");
    DebugUtInitialization();
    TRegistry reg(TRegistry::Access::Write);
    ASSERT_TRUE(reg.OpenKey(kLogRegistryKey, true));
    reg.WriteString("Log", logDir);
    reg.WriteBool("ZapisLogow", true);

    session = Connect();
  }

  void TearDown() override {
    SetRegErrorHandler({});
    session.reset();
    DebugUtFinalization();
    SetDefaultLogDirForTest("");
  }

  static ComponentPtr<TOraSession> Connect() {
    auto s = CreateOwnerless<TOraSession>();
    s->SetName("OraSessionStacja");
    s->SetConnectString(kConnect);
    s->Connect();
    return s;
  }

  // The first column of the first row as text ("" for NULL or no row).
  std::string Text(const std::string& sql, const std::vector<std::pair<std::string, OraValue>>& params = {}) {
    auto st = session->Prepare(sql);
    for (const auto& [n, v] : params) st->Bind(n, v);
    st->Execute();
    std::string out;
    if (st->Next()) {
      const OraValue v = st->Column(0);
      if (const auto* i = std::get_if<int64_t>(&v.v)) out = std::to_string(*i);
      if (const auto* d = std::get_if<double>(&v.v)) out = std::to_string(*d);
      if (const auto* s = std::get_if<std::string>(&v.v)) out = *s;
    }
    st->Close();
    return out;
  }
  int64_t Int(const std::string& sql, const std::vector<std::pair<std::string, OraValue>>& params = {}) {
    const std::string t = Text(sql, params);
    return t.empty() ? 0 : std::stoll(t);
  }
  // Rows of Rejestr whose NAME is name (any letter case).
  int64_t RowsNamed(const std::string& name) {
    return Int("SELECT COUNT(*) FROM Rejestr WHERE UPPER(NAME) = UPPER(:N)", {{"N", OraValue::Text(name)}});
  }

  // The registry log as UTF-8.
  std::string RegLog() const {
    return tarv::win::Cp1250ToUtf8(ReadFileBytes(std::filesystem::path(logDir) / "tarvReg.log"));
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
  }

  TempDir tmp;
  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv registryFile{"TARV_REGISTRY", (tmp / "registry.reg").string()};
  tarv::win::FakeClock clock{EncodeDateTime(2025, 3, 1, 9, 5, 3, 0)};
  tarv::win::ScopedClock scopedClock{clock};
  std::string logDir = (tmp / "log").string() + "/";
  ComponentPtr<TOraSession> session;
};

}  // namespace tarv::test
