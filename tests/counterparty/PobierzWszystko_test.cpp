// The download pass: its watermark, what a lost connection or a failing step
// leaves, the error text and the log's time stamps.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "counterparty/PluginSarvimo.h"
#include "counterparty/upgAlterTable.h"
#include "tests/counterparty/KontrTestDb.h"

namespace tarv::test {
namespace {

// The worker with a hand between rows and steps.
class PingedWorker : public TdmImpExpKontr {
 public:
  using TdmImpExpKontr::TdmImpExpKontr;
  // Runs after the inherited watchdog call and gets the ping's number, counted from 1. A test can
  // move the clock, cut a connection or throw from it. Left empty, the worker behaves as its base
  // class does.
  std::function<void(int)> onPing;
  int pings = 0;

 protected:
  // The inherited notification goes first, so the hook sees its effects. The counter moves only
  // while a hook is set: pings made before a test assigns onPing are not counted.
  void NotifyWatchDog() override {
    TdmImpExpKontr::NotifyWatchDog();
    if (onPing) onPing(++pings);
  }
};

// Gives the head office one row for each of four steps: payment form, group, counterparty and
// brand. Tests then tell how far a pass came by counting rows in the station's tables.
class PassTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    Ho("FormaPlAkt", {{"FormaPlID", I(30)}, {"Aktywny", I(1)}, {"Nazwa", T("Przelew")}, {"DataH", D(Changed())}});
    Ho("KontrahentGrupa", {{"KontrahentGrupaID", I(40)}, {"Nazwa", T("Flota")}, {"DataH", D(Changed())}});
    // The counterparty names its payment form by the head office identifier 30 of the row above,
    // so the lookup of the form has something to find and adds no error of its own.
    HoKontrah(9001, "Acme", {{"FormaPl", I(30)}});
    Ho("Marka", {{"MarkaID", I(50)}, {"Aktywny", I(1)}, {"Nazwa", T("Volvo")}, {"DataH", D(Changed())}});
  }
  static ComponentPtr<PingedWorker> NewWorker() { return ComponentPtr<PingedWorker>(Create<PingedWorker>(nullptr)); }
  // The default of -1 is no real time, so a pass that wrote no watermark can be told from one that
  // did.
  TDateTime Watermark() { return db->Settings()->ReadDateTime("DoCentrali", "ImpOstatniKontrah", -1); }
  int64_t Count(const char* table) { return StInt(std::string("select count(*) from ") + table); }
};

// The hook moves the clock by one minute at each ping. The first ping precedes the reading of the
// clock, so the expected watermark is start plus one minute, which is 1/1440 of a day.
TEST_F(PassTest, TheWatermarkIsTheHeadOfficeClockAtTheStartOfThePass) {
  auto w = NewWorker();
  AdvanceClock(0);
  // Rounded because the expected watermark is compared in whole seconds; a leftover fraction would
  // break the equality below.
  const TDateTime start = tarv::ora::RoundToSecond(Now());
  w->onPing = [this](int) { AdvanceClock(60'000); };  // a minute per row and step
  w->PobierzWszystko();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  EXPECT_EQ(Count("BOMarka"), 1);
  // One ping came before the clock was read.
  EXPECT_DOUBLE_EQ(Watermark(), start + 1 / 1440.0);
  // At a minute per ping, this gap means that several pings followed the reading of the clock. A
  // watermark taken at the end of the pass would fail here.
  EXPECT_GT(Now() - Watermark(), 5 / 1440.0) << "the clock moved during the pass";
}

TEST_F(PassTest, AStepSkippedForALostConnectionKeepsTheWatermark) {
  // A stored old watermark shows that the pass leaves an existing value alone, which an absent
  // setting could not show.
  db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", EncodeDate(2000, 1, 1));
  auto w = NewWorker();
  // Pings: before the clock, after the payment form's row, after its commit.
  w->onPing = [&w](int n) {
    // The third ping follows the payment form's commit, so that row stays while the group,
    // counterparty and brand steps meet a closed connection.
    if (n == 3) w->OraSessionCentrala->Disconnect();
  };
  w->PobierzWszystko();
  EXPECT_FALSE(w->IsOK);
  EXPECT_EQ(Count("FormPlat"), 1);
  EXPECT_EQ(Count("Kontrahent"), 0);
  EXPECT_DOUBLE_EQ(Watermark(), EncodeDate(2000, 1, 1));
  // Searching backwards from position 0 succeeds only if the text starts with this string. Just
  // the beginning is compared, so whatever follows the brand step's name is left open.
  EXPECT_EQ(w->ErrorMsg().rfind("| BLAD PobierzGrKontrah. Brak połączenia z bazą danych| BLAD PobierzKontrah. Brak "
                                "połączenia z bazą danych| BLAD PobierzMarka.",
                                0),
            0u)
      << w->ErrorMsg();
}

TEST_F(PassTest, AFailingStepRaisesAfterItsRollbackAndRunsNoLaterStep) {
  // Makes each insert into the brand table fail, so the pass breaks in the brand step, after the
  // counterparty step has committed.
  db->St("create native trigger MARKA_FAIL before insert on BOMarka begin select raise(abort, 'marka'); end;");
  // Gives the department step a row to bring down. Without it the zero count below would hold even
  // if that step had run.
  Ho("Dzial", {{"DzialID", I(60)}, {"Aktywny", I(1)}, {"Nazwa", T("Transport")}, {"DataH", D(Changed())}});
  auto w = NewWorker();
  EXPECT_THROW(w->PobierzWszystko(), Exception);
  EXPECT_FALSE(w->IsOK);
  // The rollback covers the failing step alone: the counterparty committed earlier stays.
  EXPECT_EQ(Count("Kontrahent"), 1);
  EXPECT_EQ(Count("BODzial"), 0);
  EXPECT_DOUBLE_EQ(Watermark(), -1);
  // The exception left the pass before its closing, so the row still holds the unfinished text and
  // status 1. A run that reaches its end leaves the text empty, as the two-station test shows.
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select Info || '|' || Status from Synch where StacjaID = 7 and DLLID = 1"),
            "Pobieranie. Synchronizacja nie zakończona|1");
  EXPECT_NE(WorkerLog().find("BLAD Pobieram z centrali marki "), std::string::npos);
}

TEST_F(KontrTest, TimeStampsCountWholeSecondsSinceTheLastStampedLine) {
  auto w = Worker();
  w->MakeLog("pierwsza", true);
  clock.AdvanceMs(30'000);
  w->MakeLog("bez znacznika", false);
  // The two waits add up to 75,400 ms, logged as 75 whole seconds. Had the unstamped line
  // restarted the count, the last line would read 45.
  clock.AdvanceMs(45'400);
  w->MakeLog("druga", true);
  const std::string log = WorkerLog();
  EXPECT_NE(log.find("bez znacznika\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("druga  [czas:75]\r\n"), std::string::npos) << log;
}

TEST_F(KontrTest, LookupsOfAnEmptyReferenceMarkTheRunNotOk) {
  // The row names no department and no brand, so both lookups receive 0. The vehicle is still
  // stored, with 0 in both columns.
  Ho("AutoAkt", {{"AutoID", I(70)}, {"KontrahentID", I(9001)}, {"NrRej", T("WX 1234")}, {"Aktywny", I(1)},
                 {"DataH", D(Changed())}});
  StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
  auto w = Worker();
  w->PobierzAuto(0);
  EXPECT_FALSE(w->IsOK);
  // Messages are strung together in the order of the lookups, each opened by a bar, so this also
  // fixes that the department is looked up before the brand.
  EXPECT_EQ(w->ErrorMsg(), "| BLAD GetBODzialID Parametr aID = 0| BLAD GetMarkaID Parametr aID = 0");
  // The closing row carries no text: the log is where they can be read.
  const std::string log = WorkerLog();
  EXPECT_EQ(Occurrences(log, "BLAD GetBODzialID Parametr aID = 0\r\n"), 1) << log;
  EXPECT_EQ(Occurrences(log, "BLAD GetMarkaID Parametr aID = 0\r\n"), 1) << log;
  EXPECT_EQ(StRows("select KontrahID, DzialID, MarkaID, CentralaID from Auto"),
            (std::vector<std::vector<std::string>>{{"1", "0", "0", "70"}}));
}

// Two stations of one head office: a counterparty the first sends up without
// a payment form comes down to the second with none; the second's run ends
// and its closing row says that something was wrong.
TEST_F(KontrTest, ACounterpartySentWithoutAPaymentFormIsNotedAtTheStationThatTakesItDown) {
  StKontrah(5, "Firma stacji 7", {{"NIP", T("5550007")}, {"Aktywny", I(1)}});
  // Reads the text and status of one station's row. Both stations write to the same head office
  // table, so the station number tells their runs apart.
  auto synch = [this](int stacja) {
    return SalesDb::Text(*db->centrala, "select Info || '|' || Status from Synch where DLLID = 1 and StacjaID = :S",
                         {{"S", I(stacja)}});
  };
  EXPECT_EQ(CreateOwnerless<TSarvimo>()->Start(), 0);
  EXPECT_EQ(synch(kStacjaID), "|0");
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select FormaPl from KontrahentAkt where Nazwa = 'Firma stacji 7'"), "0");

  clock.AdvanceMs(60'000);
  const std::filesystem::path dir = tmp / "data8";
  std::filesystem::create_directories(dir);
  // The link puts the first station's head office database into the second station's directory, so
  // what the first run sent up is there for the second to take down.
  std::filesystem::create_directory_symlink(tmp / "data" / SalesDb::kCentrala, dir / SalesDb::kCentrala);
  SalesDb second(dir, SalesDb::Data::AnotherStation);
  second.Settings()->WriteInteger("DoCentrali", "StacjaID", 8);
  // The plug-in created next must open the second station's directory, so the variable is set
  // before it is created.
  ScopedEnv secondRoot("TARV_DATA_DIR", dir.string());
  EXPECT_EQ(CreateOwnerless<TSarvimo>()->Start(), 0);
  // The missing payment form shows only as status 1. Start still returns 0, because nothing
  // escaped the work.
  EXPECT_EQ(synch(8), "|1");
  EXPECT_EQ(SalesDb::Rows(*second.station, "select Nazwa, FormaPl from Kontrahent where CentralaID is not null"),
            (std::vector<std::vector<std::string>>{{"Firma stacji 7", "0"}}));
  EXPECT_EQ(Occurrences(WorkerLog(), "BLAD GetFormaPlID. Parametr aID = 0"), 1) << WorkerLog();
}

TEST_F(KontrTest, OneCounterpartyIsDownloadedWhateverItsChangeTime) {
  // With the fleet-only setting on, an ordinary pass would filter counterparties. The single
  // download has to lift that filter for its own call, which the log line below confirms.
  db->Settings()->WriteBool("DoCentrali", "ImpTylkoFlota", true);
  const TDateTime old = EncodeDate(2001, 1, 1);
  HoKontrah(9001, "Acme", {{"DataH", D(old)}});
  HoKontrah(9002, "Beta", {{"DataH", D(old)}});
  Ho("KierowcaAkt", {{"KierowcaID", I(80)}, {"KontrahentID", I(9001)}, {"Nazwisko", T("Nowak")}, {"DzialID", I(0)},
                     {"DataH", D(old)}});
  Ho("KierowcaAkt", {{"KierowcaID", I(81)}, {"KontrahentID", I(9002)}, {"Nazwisko", T("Kowal")}, {"DataH", D(old)}});
  // The watermark of 2020 is later than the 2001 change times above, so a download that heeded it
  // would bring nothing.
  db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", EncodeDate(2020, 1, 1));
  auto w = Worker();
  w->PobierzJednegoKontrahenta(9001);
  EXPECT_EQ(StRows("select CentralaID from Kontrahent"), (std::vector<std::vector<std::string>>{{"9001"}}));
  EXPECT_EQ(StRows("select Nazwisko from BOKierowca"), (std::vector<std::vector<std::string>>{{"Nowak"}}));
  EXPECT_NE(WorkerLog().find("---Flota wyłączona---"), std::string::npos);
  // The station's filter is back for the next pass.
  HoKontrah(9003, "Gamma");
  // The argument 0 names no single counterparty, so this is an ordinary step. A count of 1 would
  // mean that the single download had left the fleet filter off.
  w->PobierzKontrah(0);
  EXPECT_EQ(StInt("select count(*) from Kontrahent where CentralaID = 9003"), 0);
}

TEST_F(KontrTest, TheLookupAndMatchQueriesArePreparedOnceForTheWorkersLife) {
  const char* const names[] = {
      "oqKtCentralaIDL", "oqKtNIPKodPocztCentL", "oqKtNIPCentL", "oqKtNazwaCentL", "oqKtNIPNazwaCentL",
      "oqKtNIPKodPocztNazwaCentL", "oqKontrahLCID", "oqAutoLCID", "oqKierowcaLCID", "oqPozTowLCID",
      "oqGrupaPozTowLCID", "oqBODzialLCID", "oqGrupaKontrahLCID", "oqMarkaLCID", "oqFormaPlLCID", "oqACentralaIDL",
      "oqANrRejCentL", "oqKodCentralaIDL", "oqKodKodCentL", "oqFlotaKeltoC", "oqImportC", "oqCzyDostawcaC",
      "oqKtNIPKodPocztC", "oqKtNIPC", "oqKtNazwaC", "oqKtNIPNazwaC", "oqKtNIPKodPocztNazwaC", "oqOdbKomC",
      "oqOdbKomModC"};
  db->Settings()->WriteBool("Rabaty", "KartyOdbiorcy", true);
  StKontrah(1, "Acme", {{"NIP", T("5550001111")}, {"Data", D(Changed())}});
  auto w = Worker();
  auto expectPrepared = [&](const char* when) {
    for (const char* name : names) {
      auto* q = dynamic_cast<TOraQuery*>(w->FindComponent(name));
      // A fatal assertion returns from the lambda only, so a missing query ends this check and the
      // test itself goes on.
      ASSERT_NE(q, nullptr) << name;
      EXPECT_TRUE(q->Prepared()) << name << " " << when;
    }
  };
  expectPrepared("after the creation");
  // Both passes run on one worker, and the second check then shows that neither of them unprepared
  // a query.
  w->PobierzWszystko();
  w->WyslijWszystko();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  expectPrepared("after both passes");
}

// The plug-in whose worker raises what the case gives at its first ping.
class RaisingSarvimo : public TSarvimo {
 public:
  using TSarvimo::TSarvimo;
  std::function<void()> raise;

 protected:
  // The plug-in owns the worker, so the captured pointer stays valid while the worker lives. The
  // hook reads raise at the time of the ping, which lets a test set it after creating the plug-in.
  TdmImpExpKontr* NewWorker() override {
    auto* w = Create<PingedWorker>(this);
    w->onPing = [this](int) {
      if (raise) raise();
    };
    return w;
  }
};

struct StartCase {
  const char* name;
  std::function<void()> raise;
  int32_t result;
};

class StartResultTest : public KontrTest, public ::testing::WithParamInterface<StartCase> {};

// Start lets nothing out and answers with a number: 0 when both passes ran, 2 for the class
// library's Exception, 1 for another raised object. The null case leaves the function empty, so
// its worker raises nothing.
TEST_P(StartResultTest, TellsWhatEscapedTheWork) {
  auto plugin = CreateOwnerless<RaisingSarvimo>();
  plugin->raise = GetParam().raise;
  EXPECT_EQ(plugin->Start(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Results, StartResultTest,
    ::testing::Values(StartCase{"BothPassesRan", nullptr, 0},
                      StartCase{"AnExceptionOfTheClassLibrary", [] { throw Exception("awaria"); }, 2},
                      StartCase{"AnyOtherRaisedObject", [] { throw std::runtime_error("awaria"); }, 1}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

class FreshStationTest : public KontrTest {
 protected:
  // The station starts at upgrade version 0, as the log line checked below shows, so Start has
  // upgrade steps to run before the passes.
  bool FreshStation() const override { return true; }
};

// A station whose upgrade stopped takes no row and sends none: the run ends
// with 2 and both watermarks stay, and the next run repeats the upgrade.
TEST_F(FreshStationTest, AFailedUpgradeRunsNoPassUntilTheUpgradeCompletes) {
  HoKontrah(9001, "Acme");
  StKontrah(5, "Firma stacji", {{"NIP", T("5550007")}, {"Aktywny", I(1)}});
  // Step 31 alters DispState; without it the upgrade stops there.
  SalesDb::Exec(*db->station, "drop table DispState");
  EXPECT_EQ(CreateOwnerless<TSarvimo>()->Start(), 2);
  const std::string log = WorkerLog();
  EXPECT_NE(log.find("Wersja:0 Maks.Wer:59 Opis:ORA-00942"), std::string::npos) << log;
  EXPECT_NE(log.find("BLAD Aktualizacja bazy stacji niezakończona, synchronizacja pominięta: Wersja:0 Maks.Wer:59 "
                     "Opis:ORA-00942"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("START Pobieram z Centrali kontrahentów"), std::string::npos) << "no step ran";
  EXPECT_EQ(log.find("***START Wysyłam do centrali wszystko***"), std::string::npos) << "no upload";
  // Each side still holds only its own row: the station has not received 9001 and the head office
  // has not received the station's firm.
  EXPECT_EQ(StInt("select count(*) from Kontrahent"), 1);
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from KontrahentAkt"), 1);
  auto settings = db->Settings();
  EXPECT_FALSE(settings->ValueExists("DoCentrali", "ImpOstatniKontrah"));
  EXPECT_FALSE(settings->ValueExists("DoCentrali", "ExpOstatniKontrah"));
  EXPECT_EQ(SalesDb::Text(*db->centrala, "select Info || '|' || Status from Synch where StacjaID = 7 and DLLID = 1"),
            "Pobieranie. Synchronizacja nie zakończona|1");

  // The key column alone is enough for the upgrade to get past the step that stopped.
  SalesDb::Exec(*db->station, "create table DispState (ID NUMBER(10) PRIMARY KEY)");
  EXPECT_EQ(CreateOwnerless<TSarvimo>()->Start(), 0);
  // The upgrade's version is kept under another path than the watermarks, so the path is switched
  // before it is read.
  settings->SetDefaultPath("KELTO", false);
  EXPECT_EQ(settings->ReadInteger("", "AlterDBVer", 0), kAlterDBMaxVer);
  EXPECT_EQ(StInt("select count(*) from Kontrahent where CentralaID = 9001"), 1);
  // Two rows are the head office's own 9001 and the station's firm, which this run sent up.
  EXPECT_EQ(SalesDb::Int(*db->centrala, "select count(*) from KontrahentAkt"), 2);
}

}  // namespace
}  // namespace tarv::test
