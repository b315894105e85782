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
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/win/Clock.h"
#include "platform/win/Registry.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class RegistryDbTest : public LogFolderTest {
 protected:
  static constexpr const char* kAddress = "STACJA";
  static constexpr const char* kUser = "tarv";
  static constexpr const char* kPassword = "haslo";
  static constexpr const char* kConnect = "tarv/haslo@STACJA";

  RegistryDbTest() : LogFolderTest(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0)) {}

  void SetUp() override {
    static TempDir* templ = NewDataRoot([] {
      tarv::ora::CreateSchema(kAddress, kUser, kPassword);
      RunScriptFile(*Connect(), std::filesystem::path(TARV_SCHEMA_DIR) / "station.sql");
    });
    CopySchemaFile(templ->path(), tmp / "data", kAddress);

    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());

    session = Connect();
  }

  void TearDown() override {
    SetRegErrorHandler({});
    session.reset();
    LogFolderTest::TearDown();
  }

  static ComponentPtr<TOraSession> Connect() { return OpenSession(kConnect, "OraSessionStacja"); }

  // The first column of the first row as text ("" for NULL or no row).
  std::string Text(const std::string& sql, const SqlParams& params = {}) {
    const OraValue v = FirstValue(*session, sql, params);
    if (const auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v.v)) return std::to_string(*d);
    if (const auto* s = std::get_if<std::string>(&v.v)) return *s;
    return {};
  }
  int64_t Int(const std::string& sql, const SqlParams& params = {}) {
    const std::string t = Text(sql, params);
    return t.empty() ? 0 : std::stoll(t);
  }
  // Rows of Rejestr whose NAME is name (any letter case).
  int64_t RowsNamed(const std::string& name) {
    return Int("SELECT COUNT(*) FROM Rejestr WHERE UPPER(NAME) = UPPER(:N)", {{"N", OraValue::Text(name)}});
  }

  // The registry log as UTF-8.
  std::string RegLog() const { return LogUtf8("tarvReg.log"); }

  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ComponentPtr<TOraSession> session;
};

}  // namespace tarv::test
