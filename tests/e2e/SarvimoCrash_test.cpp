// libSarvimo.so run by pluginhost, ended at every commit of either database
// in turn and run again: what each side holds, and which station row is
// linked to which head-office record, must end as after one uninterrupted
// run. The station's new group, counterparty, vehicle, code and card holder
// go up; the head office's counterparty comes down.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/DebugUt.h"
#include "platform/win/Clock.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommitCrashSweep.h"
#include "tests/support/WriteFailureSweep.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

class SarvimoCrashTest : public HostRunTest {
 protected:
  // Databases a first run has upgraded, with the rows of the run added and
  // the watermarks cleared, kept aside as the state every run starts from.
  void SetUp() override {
    HostRunTest::SetUp();
    db->Settings()->WriteBool("Rabaty", "KartyOdbiorcy", true);
    ASSERT_EQ(Run(EnvironmentWithCrash({})).exitCode, 0);
    auto settings = db->Settings();
    for (const char* mark : {"ImpOstatniKontrah", "ExpOstatniKontrah"}) settings->WriteDateTime("DoCentrali", mark, 0);

    const TDateTime old = EncodeDate(2001, 5, 1);
    db->Ho("insert into FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, DataH) values (30, 1, 'Przelew', 2, :D)",
           {{"D", D(old)}});
    db->Ho("insert into KontrahentAkt (KontrahentID, Nazwa, NIP, Aktywny, Rodzaj, FormaPl, DataH) "
           "values (9001, 'Acme', '1234567890', 1, 2, 30, :D)",
           {{"D", D(old)}});
    db->Ho("insert into Marka (MarkaID, Aktywny, Nazwa, DataH) values (50, 1, 'Volvo', :D)", {{"D", D(old)}});
    db->Ho("insert into Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) values (60, 1, 'Transport', 1, :D)",
           {{"D", D(old)}});
    db->Ho("insert into AutoAkt (AutoID, KontrahentID, DzialID, MarkaID, NrRej, Aktywny, DataH) "
           "values (9101, 9001, 60, 50, 'KR 1', 1, :D)",
           {{"D", D(old)}});

    const TDateTime changed = tarv::ora::RoundToSecond(Now()) - 1.0 / 24;
    db->St("insert into GrupyKontrah (GK_ID, GK_Aktywny, GK_Nazwa, GK_Nr, Data) values (4, 1, 'Nowa grupa', 3, :D)",
           {{"D", D(changed)}});
    // One with a name and tax number, one the head office cannot match.
    db->St("insert into Kontrahent (ID, Nazwa, NIP, Aktywny, GK_ID, OstatniaModyfik, Data) "
           "values (5, 'Nowa Firma', '5550001111', 1, 4, :D, :D)",
           {{"D", D(changed)}});
    db->St("insert into Kontrahent (ID, Nazwa, Aktywny) values (6, '', 1)");
    db->St("insert into Auto (ID, KontrahID, NrRej, Aktywny, Data) values (21, 5, 'WA 12345', 1, :D)",
           {{"D", D(changed)}});
    db->St("insert into KodKreskowy (ID, TableID, RecID, KodKresk, Data) values (31, 1, 5, '900000000031', :D)",
           {{"D", D(changed)}});
    db->St("insert into Odbiorca (ID, KodKreskID, Imie, Nazwisko, Data) values (41, 31, 'Jan', 'Nowak', :D)",
           {{"D", D(changed)}});
    db.reset();
    fs::copy(tmp / "data", tmp / "pristine", fs::copy_options::recursive);
    pristineHeadOffice = SalesDb::KeepHeadOffice();
  }

  // The kept state again; what a killed child left (its journals included)
  // goes with the old files.
  void Reset() {
    db.reset();
    fs::remove_all(tmp / "data");
    fs::copy(tmp / "pristine", tmp / "data", fs::copy_options::recursive);
    SalesDb::RestoreHeadOffice(pristineHeadOffice);
    db = std::make_unique<SalesDb>(tmp / "data", SalesDb::Data::Kept);
  }
  std::string pristineHeadOffice;  // its database on the server

  RunResult Run(const std::vector<std::string>& env) {
    return RunChild((tmp / "host" / "pluginhost").string(), {SARVIMO_PATH}, env, tmp.path());
  }

  // Rows of a query as "NAME=value" lines, the columns in skip left out.
  static void AddRows(TOraSession& s, const std::string& sql, const std::vector<std::string>& skip,
                      std::vector<std::string>& out) {
    for (const auto& row : Named(s, sql)) {
      std::string line;
      for (const auto& [name, value] : row) {
        if (std::find(skip.begin(), skip.end(), name) == skip.end()) line += name + "=" + value + " ";
      }
      out.push_back(line);
    }
  }

  static std::vector<std::vector<std::pair<std::string, std::string>>> Named(TOraSession& s, const std::string& sql) {
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    auto st = s.Prepare(sql);
    st->Execute();
    while (st->Next()) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < st->ColumnCount(); ++i) {
        row.emplace_back(UpperCase(st->ColumnName(i)), SalesDb::Show(st->Column(i)));
      }
    }
    st->Close();
    return rows;
  }

  // Each station row of table with what its link points at: the head-office
  // row of that identifier described by describe's second column, "none"
  // when unlinked, "missing" when the record is not there.
  void AddLinks(const std::string& table, const std::string& key, const std::string& link,
                const std::string& describe, std::vector<std::string>& out) {
    std::map<std::string, std::string> ho;
    for (const auto& row : SalesDb::Rows(*db->centrala, describe)) ho[row[0]] = row[1];
    for (const auto& row :
         SalesDb::Rows(*db->station, "select " + key + ", " + link + " from " + table + " order by 1")) {
      const std::string& id = row[1];
      std::string target = id.empty() || id == "0" ? "none" : ho.count(id) != 0 ? ho[id] : "missing";
      out.push_back(table + " " + row[0] + " -> " + target);
    }
  }

  // Head-office records and their history without the identifiers and
  // times the run assigns; station links by what they point at.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    TOraSession& c = *db->centrala;
    AddRows(c, "select 'KontrahentGrupa' T, Aktywny, Nazwa, Nr from KontrahentGrupa", {}, out);
    AddRows(c, "select 'KontrahentAkt' T, K.* from KontrahentAkt K",
            {"KONTRAHENTID", "KONTRAHENTHID", "GRUPAID", "DATAH"}, out);
    AddRows(c, "select 'KONTRAHENTH' T, H.* from KONTRAHENTH H", {"KONTRAHENTID", "KONTRAHENTHID", "GRUPAID", "DATAH"},
            out);
    AddRows(c, "select 'AutoAkt' T, K.Nazwa Wlasciciel, A.* from AutoAkt A left join KontrahentAkt K "
               "on K.KontrahentID = A.KontrahentID",
            {"AUTOID", "AUTOHID", "KONTRAHENTID", "DATAH"}, out);
    AddRows(c, "select 'AUTOH' T, H.* from AUTOH H", {"AUTOID", "AUTOHID", "KONTRAHENTID", "DATAH"}, out);
    AddRows(c, "select 'KodKreskowyAkt' T, K.Nazwa Wlasciciel, A.* from KodKreskowyAkt A left join KontrahentAkt K "
               "on K.KontrahentID = A.RecID",
            {"KODKRESKOWYID", "RECID", "DATAH"}, out);
    AddRows(c, "select 'KODKRESKOWYH' T, H.* from KODKRESKOWYH H", {"KODKRESKOWYID", "KODKRESKOWYHID", "RECID", "DATAH"},
            out);
    AddRows(c, "select 'Odbiorca' T, K.Kod, O.* from Odbiorca O left join KodKreskowyAkt K "
               "on K.KodKreskowyID = O.KodKreskID",
            {"ODBIORCAID", "KODKRESKID", "DATAH"}, out);
    AddLinks("GrupyKontrah", "GK_ID", "CentralaID", "select KontrahentGrupaID, Nazwa from KontrahentGrupa", out);
    AddLinks("Kontrahent", "ID", "CentralaID", "select KontrahentID, Nazwa from KontrahentAkt", out);
    AddLinks("Auto", "ID", "CentralaID", "select AutoID, NrRej from AutoAkt", out);
    AddLinks("KodKreskowy", "ID", "CentralaID", "select KodKreskowyID, Kod from KodKreskowyAkt", out);
    AddLinks("Odbiorca", "ID", "CID", "select OdbiorcaID, Nazwisko from Odbiorca", out);
    // The station's own rows as they stand, but for the times the run
    // stamps them with, and the run's closing status.
    AddRows(*db->station, "select 'Kontrahent' T, K.* from Kontrahent K", {"CENTRALAID", "DATA", "OSTATNIAMODYFIK"},
            out);
    AddRows(*db->station, "select 'Auto' T, A.* from Auto A", {"CENTRALAID", "DATA"}, out);
    AddRows(c, "select 'Synch' T, Info, Status from Synch where StacjaID = 7 and DLLID = 1", {}, out);
    return out;
  }
};

TEST_F(SarvimoCrashTest, ARunEndedAtAnyCommitIsCompletedByTheNextRunWithoutDoubles) {
  CommitCrashSweep sweep;
  sweep.reset = [this] { Reset(); };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [this] { return Snapshot(); };

  EXPECT_GE(SweepCommitCrashes(sweep), 20);
  // What one run leaves: every new station row went up once and is linked.
  const std::vector<std::string> snapshot = Snapshot();
  for (const char* link : {"GrupyKontrah 4 -> Nowa grupa", "Kontrahent 5 -> Nowa Firma", "Auto 21 -> WA 12345",
                           "KodKreskowy 31 -> 900000000031", "Odbiorca 41 -> Nowak"}) {
    EXPECT_EQ(std::count(snapshot.begin(), snapshot.end(), link), 1) << link;
  }
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from AutoAkt where NrRej = 'WA 12345'"), 1);
}

TEST_F(SarvimoCrashTest, ARunMeetingAFullDiskIsCompletedByTheNextRunWithoutDoubles) {
  WriteFailureSweep sweep;
  sweep.reset = [this] { Reset(); };
  sweep.run = [this](const std::vector<std::string>& env) { return Run(env); };
  sweep.snapshot = [this] { return Snapshot(); };
  EXPECT_GT(SweepWriteFailures(sweep), 20);
}

}  // namespace
}  // namespace tarv::test
