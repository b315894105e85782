#pragma once
// The counterparty worker run in this process against fresh databases: the
// sales-report suite's database fixture (profiles, data root, both schemas)
// on top of the log-folder fixture (registry, logs, a fake clock that the
// databases' SYSDATE follows too), with helpers that write head-office and
// station rows by column name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ProfilSupport.h"
#include "counterparty/dmImpExpKontr.h"
#include "counterparty/upgAlterTable.h"
#include "platform/ora/OraPostgres.h"
#include "platform/win/Clock.h"
#include "platform/win/ExePath.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

// Column name and value of one row.
using Cols = std::vector<std::pair<std::string, OraValue>>;

class KontrTest : public LogFolderTest {
 protected:
  static constexpr int32_t kStacjaID = 7;

  KontrTest() : LogFolderTest(EncodeDateTime(2026, 3, 20, 12, 0, 0, 0)) {}

  void SetUp() override {
    LogFolderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseLogDir());
    std::filesystem::create_directories(tmp / "host");
    SalesDb::WriteProfiles(tmp / "host" / "pluginhost");
    FreeProfileList();
    db = FreshStation() ? std::make_unique<SalesDb>(tmp / "data") : UpgradedDb(tmp / "data");
    db->Settings()->WriteInteger("DoCentrali", "StacjaID", kStacjaID);
  }

  // A test of the worker's upgrade itself wants the station as the schema
  // leaves it; the others start from one the upgrade has finished.
  virtual bool FreshStation() const { return false; }

  // Fresh databases whose station is already upgraded, copied from a pair
  // built once per test run (or process), so that creating a worker
  // upgrades nothing.
  static std::unique_ptr<SalesDb> UpgradedDb(const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    static TempDir* upgraded = NewDataRoot([] {
      SalesDb built(std::getenv("TARV_DATA_DIR"));
      ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
      upg->DBSession = built.station.get();
      EXPECT_TRUE(upg->AlterTables()) << upg->ErrorMessage;
    });
    fs::copy(upgraded->path(), dataDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SalesDb::FreshServerHeadOffice();
    return std::make_unique<SalesDb>(dataDir, SalesDb::Data::Kept);
  }

  void TearDown() override {
    db.reset();
    FreeProfileList();
    LogFolderTest::TearDown();
    tarv::win::SetHostExePathForTest("");
  }

  // A worker as Start creates it: connected, upgraded, lookups prepared. Its
  // watermark is the settings' one (none: every head-office row).
  template <class W = TdmImpExpKontr>
  static ComponentPtr<W> Worker() {
    ComponentPtr<W> w(Create<W>(nullptr));
    EXPECT_TRUE(w->ConnectedToDB()) << w->ConnectErrorMsg();
    w->PobierzDate();
    w->IsOK = true;
    return w;
  }

  // The test's clock moved, and the head office's with it: a server's
  // SYSDATE reads the layer's clock table while that holds a row.
  void AdvanceClock(int ms) {
    clock.AdvanceMs(ms);
    const std::optional<std::string> server = tarv::ora::ServerAddress(SalesDb::kCentrala);
    if (!server) return;
    tarv::ora::RunServerCommand(*server, PgTestServer::kUser, PgTestServer::kPassword,
                                "WITH gone AS (DELETE FROM tarv_layer.clock) INSERT INTO tarv_layer.clock VALUES ('" +
                                    FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "')");
  }

  // A change time in the past of the fake clock.
  static TDateTime Changed(int minutesAgo = 60) { return Now() - minutesAgo / 1440.0; }

  static void Insert(TOraSession& s, const std::string& table, const Cols& cols) {
    std::string names, values;
    SqlParams params;
    for (const auto& [name, value] : cols) {
      names += (names.empty() ? "" : ", ") + name;
      values += (values.empty() ? ":" : ", :") + name;
      params.emplace_back(name, value);
    }
    SalesDb::Exec(s, "insert into " + table + " (" + names + ") values (" + values + ")", params);
  }
  void Ho(const std::string& table, const Cols& cols) { Insert(*db->centrala, table, cols); }
  void St(const std::string& table, const Cols& cols) { Insert(*db->station, table, cols); }

  // A head-office counterparty changed an hour ago; extra columns override.
  void HoKontrah(int64_t id, const std::string& nazwa, Cols extra = {}) {
    Cols cols = {{"KontrahentID", I(id)}, {"Nazwa", T(nazwa)}, {"Aktywny", I(1)}, {"Rodzaj", I(2)},
                 {"FormaPl", I(0)},       {"DataH", D(Changed())}};
    Merge(cols, extra);
    Ho("KontrahentAkt", cols);
  }
  void StKontrah(int64_t id, const std::string& nazwa, Cols extra = {}) {
    Cols cols = {{"ID", I(id)}, {"Nazwa", T(nazwa)}};
    Merge(cols, extra);
    St("Kontrahent", cols);
  }

  std::vector<std::vector<std::string>> StRows(const std::string& sql, const SqlParams& params = {}) {
    return SalesDb::Rows(*db->station, sql, params);
  }
  std::string StText(const std::string& sql, const SqlParams& params = {}) {
    return SalesDb::Text(*db->station, sql, params);
  }
  int64_t StInt(const std::string& sql, const SqlParams& params = {}) {
    return SalesDb::Int(*db->station, sql, params);
  }

  // The worker's log of the fake clock's day, as UTF-8.
  std::string WorkerLog() const {
    return LogUtf8(std::string("ImpExpKontrah") + FormatDateTime("yyyy-mm-dd", Now()) + ".log");
  }

  ScopedEnv dataDir{"TARV_DATA_DIR", (tmp / "data").string()};
  ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
  std::unique_ptr<SalesDb> db;

  // cols with extra's values in place of those of the same name.
  static void Merge(Cols& cols, const Cols& extra) {
    for (const auto& [name, value] : extra) {
      bool replaced = false;
      for (auto& [n, v] : cols) {
        if (AnsiUpperCase(n) == AnsiUpperCase(name)) {
          v = value;
          replaced = true;
        }
      }
      if (!replaced) cols.emplace_back(name, value);
    }
  }
};

}  // namespace tarv::test
