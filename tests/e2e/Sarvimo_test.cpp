// libSarvimo.so run by pluginhost (and its SYNC.EXE copy) as a child process,
// against fresh station and head-office databases: both databases, the Synch
// row, the download watermark and the logs are compared afterwards. The child
// runs on the real clock, so the data is placed relative to it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DebugUt.h"
#include "common/KeltPlugin.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "tests/e2e/HostRunTest.h"
#include "tests/salesreport/SalesTestDb.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Gives each test a fresh pair of databases in which the head office holds one long-unchanged row
// per table of the pass. A test adds its own rows or faults, calls Run, then reads the station
// through St and Counts and the stored state through Watermark.
class SarvimoE2ETest : public HostRunTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the inserts below already use db.
    HostRunTest::SetUp();
    // One row of each table of the pass, changed long ago.
    const TDateTime old = EncodeDate(2001, 5, 1);
    db->Ho("insert into FormaPlAkt (FormaPlID, Aktywny, Nazwa, Typ, DataH) values (30, 1, 'Płatność przelewem', 2, :D)",
           {{"D", D(old)}});
    db->Ho("insert into KontrahentGrupa (KontrahentGrupaID, Aktywny, Nazwa, Nr, DataH) values (40, 1, 'Flota', 1, :D)",
           {{"D", D(old)}});
    // FormaPl 30 and GrupaID 40 point at the payment form and the group inserted above, so the
    // pass has two references to turn into the station's own identifiers.
    db->Ho("insert into KontrahentAkt (KontrahentID, Nazwa, NIP, Aktywny, Rodzaj, FormaPl, GrupaID, DataH) "
           "values (9001, 'Acme', '1234567890', 1, 2, 30, 40, :D)",
           {{"D", D(old)}});
    db->Ho("insert into Marka (MarkaID, Aktywny, Nazwa, DataH) values (50, 1, 'Volvo', :D)", {{"D", D(old)}});
    db->Ho("insert into Dzial (DzialID, Aktywny, Nazwa, Nr, DataH) values (60, 1, 'Transport', 1, :D)",
           {{"D", D(old)}});
  }

  // Pass "SYNC.EXE" to run the same library under the sync host's name.
  RunResult Run(const char* exe = "pluginhost") { return RunHost(SARVIMO_PATH, exe); }

  Rows St(const std::string& sql) { return SalesDb::Rows(*db->station, sql); }
  // The -1 default stands for a missing value, so a watermark that was never written fails the
  // comparisons with real times.
  TDateTime Watermark() { return db->Settings()->ReadDateTime("DoCentrali", "ImpOstatniKontrah", -1); }
  // What came down: one count per station table of the pass.
  Rows Counts() {
    // One row in the order forms, groups, counterparties, brands, departments. {"1", "1", "0",
    // "0", "0"} thus means that the pass got through groups and no further.
    return St("select (select count(*) from FormPlat), (select count(*) from GrupyKontrah), "
              "(select count(*) from Kontrahent), (select count(*) from BOMarka), (select count(*) from BODzial) "
              "from dual");
  }
};

// The second field is 1 while a run is unfinished. A completed run leaves "|0|7", with the text
// emptied.
const char* const kNotFinished = "Pobieranie. Synchronizacja nie zakończona|1|7";
const char* const kSending = "Wysyłanie. Synchronizacja nie zakończona|1|7";

TEST_F(SarvimoE2ETest, AFirstRunTakesEveryRowAndStoresTheClockOfItsStart) {
  // Changed "in the future": the watermark is the clock, not the newest row.
  const TDateTime later = tarv::ora::RoundToSecond(Now()) + 1;
  db->Ho("insert into Marka (MarkaID, Aktywny, Nazwa, DataH) values (51, 1, 'MAN', :D)", {{"D", D(later)}});
  // The station's own form, adopted whatever the letter case (Polish letters too).
  db->St("insert into FormPlat (ID, Nazwa, Typ) values (1, 'PŁATNOŚĆ PRZELEWEM', 2)");
  // A start at 10:20:30.600 may be stored as 10:20:30, so the lower bound is moved back by one
  // second.
  const TDateTime before = Now() - 1.0 / 86400;  // SYSDATE drops the milliseconds
  const RunResult r = Run();
  const TDateTime after = Now();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Parameter 0 (type 0): Import kontrahentów z centrali tarv na stację paliw i eksport ze stacji "
                       "paliw do centrali tarv\n"),
            std::string::npos)
      << r.out;
  // Two brands, Volvo and MAN, but still one payment form: the station's row was adopted and not
  // doubled.
  EXPECT_EQ(Counts(), (Rows{{"1", "1", "1", "2", "1"}}));
  // The inner joins return a row only if FormaPl and GK_ID hold identifiers that exist at the
  // station, so this also proves that 30 and 40 were translated.
  EXPECT_EQ(St("select K.Nazwa, K.CentralaID, F.Nazwa, G.GK_Nazwa from Kontrahent K join FormPlat F on F.ID = "
               "K.FormaPl join GrupyKontrah G on G.GK_ID = K.GK_ID"),
            (Rows{{"Acme", "9001", "Płatność przelewem", "Flota"}}));
  // The adopted form keeps its station ID 1 and gains the head office's 30 as its link.
  EXPECT_EQ(St("select ID, CentralaID from FormPlat"), (Rows{{"1", "30"}}));
  const TDateTime mark = Watermark();
  EXPECT_GE(mark, before);
  EXPECT_LE(mark, after);
  // The upload pass replaces the download's row and closes the run.
  EXPECT_EQ(db->SynchHistory(), (std::vector<std::string>{kNotFinished, kSending, "|0|7"}));
  const std::string log = Log("ImpExpKontrah");
  EXPECT_NE(log.find("---START Pobieram z centrali wszystko---\r\n"), std::string::npos) << log;
  // With no watermark stored the range starts at the zero TDateTime, 1899.12.30, and it ends at
  // the very value stored as the new watermark.
  EXPECT_NE(log.find("DATA-OD:1899.12.30 00:00:00   DATA-DO:" + FormatDateTime("yyyy.mm.dd hh:nn:ss", mark)),
            std::string::npos);
  EXPECT_NE(log.find("DATA-IMPORTU " + FormatDateTime("yyyy.mm.dd hh:nn:ss", mark)), std::string::npos);

  // The next run takes only what changed since: the brand of the future.
  db->St("delete from BOMarka");
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(St("select MarkaNazwa from BOMarka"), (Rows{{"MAN"}}));
}

TEST_F(SarvimoE2ETest, AFailingStepKeepsTheEarlierStepsAndTheWatermarkAndReturns2) {
  // Set before the 2001 rows, so they still qualify for download, and far enough from today to
  // show whether the failed run moved it.
  db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", EncodeDate(2000, 1, 1));
  // Only the row named Acme is refused, which makes the counterparty step fail after forms and
  // groups have gone through.
  db->St("create native trigger KONTRAHENT_FAIL before insert on Kontrahent when new.Nazwa = 'Acme' "
         "begin select raise(abort, 'odmowa stacji'); end;");
  const RunResult r = Run();
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  // Payment forms and groups committed, counterparties rolled back, no brand.
  EXPECT_EQ(Counts(), (Rows{{"1", "1", "0", "0", "0"}}));
  EXPECT_DOUBLE_EQ(Watermark(), EncodeDate(2000, 1, 1));
  // The history ends with the download's unfinished row: the upload never began.
  EXPECT_EQ(db->SynchHistory(), std::vector<std::string>{kNotFinished});
  const std::string log = Log("ImpExpKontrah");
  EXPECT_NE(log.find("BLAD Pobieram z centrali Kontrahentow: "), std::string::npos) << log;
  EXPECT_NE(log.find("odmowa stacji"), std::string::npos);
  // No start line for brands means that the pass stopped at the error and did not merely skip the
  // failed step.
  EXPECT_EQ(log.find("START Pobieram z centrali marki"), std::string::npos);
  EXPECT_EQ(log.find("DATA-IMPORTU"), std::string::npos);
}

TEST_F(SarvimoE2ETest, ChangesTravelBothWaysAndASecondRunMovesNothing) {
  // The station's own counterparty, never sent (no change time yet).
  db->St("insert into Kontrahent (ID, Nazwa, NIP, Aktywny) values (5, 'Nowa Firma', '5550001111', 1)");
  ASSERT_EQ(Run().exitCode, 0);
  const Rows sent = SalesDb::Rows(*db->centrala, "select KontrahentID from KontrahentAkt where Nazwa = 'Nowa Firma'");
  // An assertion that stops the test, since sent[0][0] is read next. Exactly one row also rules
  // out a double upload.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(St("select CentralaID from Kontrahent where ID = 5"), (Rows{{sent[0][0]}})) << "linked back";
  EXPECT_GT(db->Settings()->ReadDateTime("DoCentrali", "ExpOstatniKontrah", -1), 0);

  // A change at the head office reaches the station with the next run.
  db->Ho("update KontrahentAkt set Nazwa = 'Acme SA', DataH = :D where KontrahentID = 9001",
         {{"D", D(tarv::ora::RoundToSecond(Now()) + 1)}});
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(St("select Nazwa from Kontrahent where CentralaID = 9001"), (Rows{{"Acme SA"}}));

  // KONTRAHENTH receives a row when a counterparty is uploaded, so an unchanged count means
  // nothing was sent.
  const auto history = [this] { return SalesDb::Int(*db->centrala, "select count(*) from KONTRAHENTH"); };
  const int64_t before = history();
  // Data and OstatniaModyfik are compared as well, to catch a rewrite that leaves the name alone
  // but touches the times. The order by ID keeps the two snapshots comparable.
  const Rows station = St("select ID, CentralaID, Nazwa, Data, OstatniaModyfik from Kontrahent order by ID");
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(history(), before);
  EXPECT_EQ(St("select ID, CentralaID, Nazwa, Data, OstatniaModyfik from Kontrahent order by ID"), station);
  EXPECT_EQ(db->SynchHistory().back(), "|0|7");
}

TEST_F(SarvimoE2ETest, AFailingUploadStepKeepsItsWatermarkAndReturns2) {
  db->St("insert into Kontrahent (ID, Nazwa, Aktywny) values (5, 'Nowa Firma', 1)");
  // The condition 1 = 1 holds for any row, so no insert into this table succeeds.
  db->RefuseHeadOfficeInsert("KONTRAHENTH", "1 = 1", "odmowa centrali");
  const RunResult r = Run();
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  // The two counterparties are the downloaded Acme and the station's own Nowa Firma.
  EXPECT_EQ(Counts(), (Rows{{"1", "1", "2", "1", "1"}})) << "the download stays";
  // One row with an empty value: the counterparty is there, but its link to the head office was
  // not written.
  EXPECT_EQ(St("select CentralaID from Kontrahent where ID = 5"), (Rows{{""}}));
  EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "ExpOstatniKontrah"));
  EXPECT_EQ(db->SynchHistory().back(), kSending);
  EXPECT_NE(Log("ImpExpKontrah").find("BLAD Wysyłam do centrali kontrahentów "), std::string::npos);
}

TEST_F(SarvimoE2ETest, AHeadOfficeThatCannotBeConnectedGives99AndWritesNothing) {
  // Replaces the profiles next to the host with ones holding a wrong password. Both hosts of the
  // loop then fail to connect, and as neither run writes anything, the second starts from the same
  // state as the first.
  SalesDb::WriteProfiles(tmp / "host" / "pluginhost", "wrong-password");
  for (const char* exe : {"pluginhost", "SYNC.EXE"}) {
    SCOPED_TRACE(exe);
    const RunResult r = Run(exe);
    EXPECT_EQ(r.exitCode, 99) << r.err;
    EXPECT_EQ(db->SynchHistory(), std::vector<std::string>{});
    EXPECT_EQ(Counts(), (Rows{{"0", "0", "0", "0", "0"}}));
    EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "ImpOstatniKontrah"));
    EXPECT_EQ(Log("ImpExpKontrah"), "");
  }
  // The session line is written under the sync host's name, so the log is read after the loop.
  // Neither the rejected password nor the station's may appear in it.
  const std::string log = Log("KeltoGen_");
  EXPECT_NE(log.find("Session: "), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong-password"), std::string::npos);
  EXPECT_EQ(log.find(SalesDb::kStationPassword), std::string::npos);
}

TEST_F(SarvimoE2ETest, ThePluginDescribesItselfInCodePage1250) {
  void* lib = dlopen(SARVIMO_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto registerPlugin = reinterpret_cast<TPlugin* (*)()>(dlsym(lib, "KeltoRegisterPlugin"));
  const auto freePlugin = reinterpret_cast<void (*)()>(dlsym(lib, "KeltoRegisterPluginFree"));
  ASSERT_NE(registerPlugin, nullptr);
  ASSERT_NE(freePlugin, nullptr);
  TPlugin* plugin = registerPlugin();
  ASSERT_NE(plugin, nullptr);
  // A second call returns the same object, so a single call of freePlugin below is enough.
  EXPECT_EQ(registerPlugin(), plugin);
  ASSERT_EQ(plugin->GetParamCount(), 1);
  EXPECT_EQ(plugin->GetParamType(0), 0);
  // Code page 1250 takes one byte per letter, which gives 94. In UTF-8 the ó and the ę would take
  // two bytes each and make it 96.
  EXPECT_EQ(plugin->GetParamName(0).Length, 94);
  // The object must be released before dlclose, since its code and freePlugin itself live in the
  // library.
  freePlugin();
  dlclose(lib);
}

}  // namespace
}  // namespace tarv::test
