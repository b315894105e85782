// A chain's stations, each with its own station database and changes, run
// both plug-ins at the same time against one head office: every run ends
// well (none gives up on a busy row), every report and new counterparty
// arrives once, and every station link points at its own record. The
// short form of the load bench; registered with the head office on the
// test run's server.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Clock.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kStations = 4;
constexpr int kReports = 5;
constexpr int64_t kFirstStation = 7;  // HostRunTest's own

class ChainLoadTest : public HostRunTest {
 protected:
  struct Station {
    int64_t id = 0;
    fs::path dataDir;
    SalesDb* db = nullptr;
  };

  void SetUp() override {
    HostRunTest::SetUp();
    for (int n = 0; n < kStations; ++n) {
      Station s{kFirstStation + n, tmp / "data", db.get()};
      if (n > 0) {
        // Its own data root, whose head office is the first station's.
        s.dataDir = tmp / ("data" + std::to_string(s.id));
        fs::create_directories(s.dataDir);
        fs::create_directory_symlink(tmp / "data" / SalesDb::kCentrala, s.dataDir / SalesDb::kCentrala);
        others.push_back(std::make_unique<SalesDb>(s.dataDir, SalesDb::Data::AnotherStation));
        s.db = others.back().get();
        db->Ho("insert into Stacja (StacjaID, Nazwa) values (:I, :N)",
               {{"I", I(s.id)}, {"N", T("Stacja " + std::to_string(s.id))}});
        s.db->Settings()->WriteInteger("DoCentrali", "StacjaID", s.id);
      }
      Fill(s);
      stations.push_back(s);
    }
  }

  // Reports with one invoice each for the export, and a counterparty of the
  // station's own for the exchange.
  static void Fill(const Station& s) {
    const TDateTime start = Date() - 30;
    SalesDb& at = *s.db;
    at.Settings()->WriteDateTime("DoCentrali", "ExpD5DataOd", start);
    at.Group(1, 501);
    at.Goods(11, 2, 1);
    at.PaymentForm(1, 1, "Gotówka");
    if (s.id == kFirstStation)
      at.Counterparty(100, 9001, 9101);
    else
      at.Counterparty(100, 9001);
    for (int64_t i = 1; i <= kReports; ++i) {
      at.Report(i, i, start + i, start + i + 0.5);
      at.Document({.ID = i, .NrDok = "FV/" + std::to_string(i), .Data = start + i + 0.25, .RazemWartosc = 1000,
                   .RazemVAT = 187, .KontrahID = 100, .PlatnikID = 100});
      at.Line({.ID = i, .DokID = i, .PozTowID = 11, .Ilosc = 1, .CenaJed = 1000});
      at.Payment(i, 1, 10.0);
    }
    // Paid by a form both sides know: a counterparty without one fails the
    // download of the stations that take it down.
    if (s.id == kFirstStation)
      at.Ho("insert into FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, DataH) values (30, 1, 'Przelew', 2, :D)",
            {{"D", D(EncodeDate(2001, 5, 1))}});
    at.St("insert into FormPlat (ID, Nazwa, Typ, CentralaID) values (2, 'Przelew', 2, 30)");
    at.St("insert into Kontrahent (ID, Nazwa, NIP, Aktywny, FormaPl) values (5, :N, :P, 1, 2)",
          {{"N", T(Firm(s.id))}, {"P", T("555000" + std::to_string(s.id))}});
  }
  static std::string Firm(int64_t station) { return "Firma stacji " + std::to_string(station); }

  // The export, then the counterparty exchange, as one station's host runs them.
  std::vector<RunResult> RunStation(const Station& s) {
    std::vector<std::string> env;
    for (const std::string& e : CurrentEnvironment())
      env.push_back(e.starts_with("TARV_DATA_DIR=") ? "TARV_DATA_DIR=" + s.dataDir.string() : e);
    const std::string host = (tmp / "host" / "pluginhost").string();
    std::vector<RunResult> out;
    for (const char* plugin : {LUMBREZ_PATH, SARVIMO_PATH}) out.push_back(RunChild(host, {plugin}, env, tmp.path()));
    return out;
  }

  Rows Ho(const std::string& sql, const SqlParams& params = {}) {
    return SalesDb::Rows(*db->centrala, sql, params);
  }

  std::vector<std::unique_ptr<SalesDb>> others;
  std::vector<Station> stations;
};

TEST_F(ChainLoadTest, StationsRunningBothPlugInsAtOnceLeaveEachRecordOnceAndEveryLinkOnIt) {
  std::vector<std::future<std::vector<RunResult>>> runs;
  for (const Station& s : stations) runs.push_back(std::async(std::launch::async, [&, s] { return RunStation(s); }));
  for (size_t n = 0; n < runs.size(); ++n) {
    for (const RunResult& r : runs[n].get()) {
      SCOPED_TRACE("station " + std::to_string(stations[n].id));
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
  }

  const std::string reports = std::to_string(kReports);
  for (const Station& s : stations) {
    SCOPED_TRACE("station " + std::to_string(s.id));
    EXPECT_EQ(Ho("select count(*), count(distinct NrRap) from RapSprzNagl where StacjaID = :S", {{"S", I(s.id)}}),
              (Rows{{reports, reports}}));
    EXPECT_EQ(Ho("select count(*), count(distinct NrDok) from NaglDokStacja where StacjaID = :S", {{"S", I(s.id)}}),
              (Rows{{reports, reports}}));
    EXPECT_EQ(Ho("select count(*) from KontrahentAkt where Nazwa = :N", {{"N", T(Firm(s.id))}}), (Rows{{"1"}}));
    EXPECT_EQ(Ho("select DLLID, Info, Status from Synch where StacjaID = :S and Status <> 0", {{"S", I(s.id)}}),
              Rows{});
    // Every linked counterparty of the station (its own, and those of the
    // others it took down) points at the head-office record of its name.
    for (const auto& row : SalesDb::Rows(*s.db->station,
                                         "select Nazwa, CentralaID from Kontrahent where CentralaID is not null "
                                         "and Nazwa like 'Firma stacji%'")) {
      EXPECT_EQ(Ho("select Nazwa from KontrahentAkt where KontrahentID = :K", {{"K", I(std::stoll(row[1]))}}),
                (Rows{{row[0]}}))
          << row[0];
    }
    EXPECT_NE(SalesDb::Text(*s.db->station, "select CentralaID from Kontrahent where ID = 5"), "");
  }
  // No statement of any run failed, a busy row (ORA-00054) least of all.
  const std::string logs = Log("");
  const size_t error = logs.find("ORA-");
  EXPECT_EQ(error, std::string::npos) << logs.substr(error == std::string::npos ? 0 : error, 300);
  EXPECT_EQ(Ho("select count(*) from PozDokStacja"), (Rows{{std::to_string(kStations * kReports)}}));
}

}  // namespace
}  // namespace tarv::test
