#pragma once
// A fresh station database per test (schema/station.sql, built once per
// process and copied), a connected session on it, the machine registry, the
// log folder and the host program's folder in a temporary folder, and a
// fake clock. Helpers read values, settings and a full dump of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/RegAccess.h"
#include "common/dmRejestry.h"
#include "counterparty/dmObliczenia.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/win/ExePath.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class StationDbTest : public LogFolderTest {
 protected:
  static constexpr const char* kAddress = "STACJA";
  static constexpr const char* kConnect = "tarv/haslo@STACJA";

  StationDbTest() : LogFolderTest(EncodeDateTime(2025, 6, 2, 10, 15, 30, 0)) {}

  void SetUp() override {
    static TempDir* templ = NewDataRoot([] {
      tarv::ora::CreateSchema(kAddress, "tarv", "haslo");
      RunScriptFile(*OpenSession(kConnect), std::filesystem::path(TARV_SCHEMA_DIR) / "station.sql");
    });
    CopySchemaFile(templ->path(), tmp / "data", kAddress);
    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());
    std::filesystem::create_directories(tmp / "bin");
    tarv::win::SetHostExePathForTest((tmp / "bin" / "pluginhost").string());
    session = OpenSession(kConnect, "OraSessionStacja");
  }

  void TearDown() override {
    TdmObliczenia::Release();
    SetRegErrorHandler({});
    session.reset();
    LogFolderTest::TearDown();
  }

  void Exec(const std::string& sql, const SqlParams& params = {}) {
    session->ExecSQL(sql, params);
    session->Commit();
  }

  // Every row of a query, values as text joined by "|" ("" for NULL).
  std::vector<std::string> Rows(const std::string& sql, const SqlParams& params = {}) {
    auto st = session->Prepare(sql);
    for (const auto& [n, v] : params) st->Bind(n, v);
    st->Execute();
    std::vector<std::string> rows;
    while (st->Next()) {
      std::string row;
      for (int i = 0; i < st->ColumnCount(); ++i) row += (i ? "|" : "") + Show(st->Column(i));
      rows.push_back(row);
    }
    st->Close();
    return rows;
  }
  std::string Text(const std::string& sql, const SqlParams& params = {}) {
    auto rows = Rows(sql, params);
    return rows.empty() ? "" : rows[0];
  }
  int64_t Int(const std::string& sql, const SqlParams& params = {}) {
    const std::string t = Text(sql, params);
    return t.empty() ? 0 : std::stoll(t);
  }
  static std::string Show(const OraValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v.v)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.10g", *d);
      return buf;
    }
    if (const auto* s = std::get_if<std::string>(&v.v)) return *s;
    if (const auto* b = std::get_if<std::vector<uint8_t>>(&v.v)) return "blob:" + std::to_string(b->size());
    return "";
  }


  // Today's file of a dated log, as UTF-8.
  std::string DatedLog(const std::string& name) const {
    const size_t dot = name.rfind('.');
    return LogUtf8(name.substr(0, dot) + FormatDateTime("yyyy-mm-dd", Now()) + name.substr(dot));
  }

  // Whether the dictionary has the column.
  bool HasColumn(const std::string& table, const std::string& column) {
    return Int("select count(*) from user_tab_cols where table_name = upper(:T) and column_name = upper(:C)",
               {{"T", OraValue::Text(table)}, {"C", OraValue::Text(column)}}) > 0;
  }

  // Every object definition and every row of the file, in a stable order.
  std::vector<std::string> Dump() {
    std::vector<std::string> out = Rows("select type, name, sql from sqlite_schema order by type, name");
    for (const std::string& table :
         Rows("select name from sqlite_schema where type = 'table' and name not like 'sqlite%' order by name")) {
      for (const std::string& row : Rows("select * from \"" + table + "\" order by 1")) out.push_back(table + ":" + row);
    }
    return out;
  }

  // A settings view on the station, rooted at "\GLOBAL" (or "KELTO").
  std::unique_ptr<TRegAccess> Global() {
    auto reg = CreateGlobalRegAccess();
    reg->SetDBSession(session.get());
    return reg;
  }
  std::unique_ptr<TRegAccess> Counter() {
    auto reg = std::make_unique<TRegAccess>();
    reg->SetDBSession(session.get());
    reg->SetDefaultPath("KELTO", false);
    return reg;
  }

  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ComponentPtr<TOraSession> session;
};

}  // namespace tarv::test
