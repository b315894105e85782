/*
 * Drives the two-database module through connecting, heartbeat, watchdog, clock and settings calls
 * against test databases. The tests build a fresh module, in most cases connect it with
 * CheckSyncModeAndConnect, and then compare its state with rows read over separate sessions. Time
 * comes from the fixture's clock, which tests advance by hand, so stamps and timer limits can be
 * compared exactly. Profile files decide which logins the module tries and are written before it
 * is created; values in the databases survive a change of module, so a test that loops has to
 * clear them itself.
 */
#include "common/dmMultiSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/MultiSessionTestDb.h"

namespace {

namespace fs = std::filesystem;
using tarv::test::kCentralaPassword;
using tarv::test::kCentralaUser;
using tarv::test::kStacjaID;
using tarv::test::kStationPassword;
using tarv::test::kStationUser;
using tarv::test::MultiSessionDbTest;
using tarv::test::ZapasPassword;
using tarv::test::ZapasUser;

const char* const kRejected = "ORA-01017: invalid username/password; logon denied";

// The module as a worker sees it, with its protected state in reach and the
// head-office ping replaceable.
class TestMultiSession : public TDBMultiSession {
 public:
  using TDBMultiSession::TDBMultiSession;
  using TDBMultiSession::DBverCentrala;
  using TDBMultiSession::DBverLocal;
  using TDBMultiSession::evTimerEventWatchDog;
  using TDBMultiSession::StationNameCentrala;
  using TDBMultiSession::StationNameLocal;

  // Counts calls only. ConnectScenarios expects one after a full connect and none when a
  // connection fails or the workstation key is missing; in the last case the connect still returns
  // true.
  void AfterConnect() override { ++afterConnects; }
  int afterConnects = 0;
  std::function<void(TDBMultiSession&)> ping;  // empty: the real ping

 protected:
  void PingCentrala() override {
    if (ping) {
      ping(*this);
    } else {
      TDBMultiSession::PingCentrala();
    }
  }
};

class MultiSessionTest : public MultiSessionDbTest {
 protected:
  void SetUp() override {
    MultiSessionDbTest::SetUp();
    ResetProfiles("host.exe");
  }
  void TearDown() override {
    dm.reset();
    MultiSessionDbTest::TearDown();
  }

  // An empty profile folder beside host (the list then writes its defaults),
  // with working "Default" and "Centrala" profiles for workstation ST01.
  void ResetProfiles(const std::string& host) {
    fs::remove_all(tmp / "bin" / "Profile");
    SetHost(host);
    WriteProfile("Default", "ST01", kStationUser, kStationPassword, tarv::test::kStationAddress);
    WriteProfile("Centrala", "ST01", kCentralaUser, kCentralaPassword, tarv::test::kCentralaAddress);
  }

  TestMultiSession& NewModule() {
    // Create runs before reset, so the new module is built while the previous one still exists;
    // references from an earlier NewModule call dangle afterwards.
    dm.reset(Create<TestMultiSession>(nullptr));
    return *dm;
  }

  // StacjaKom of a station's row in a head-office schema; -1 when NULL.
  TDateTime StacjaKom(const std::string& user, const std::string& password, int32_t id) {
    // Reads over a fresh session, so a stamp the module had not committed would not show up here.
    auto s = Connect(tarv::test::kCentralaAddress, user, password);
    const OraValue v = tarv::test::FirstValue(*s, "SELECT StacjaKom FROM Stacja WHERE StacjaID = :ID", {{"ID", OraValue::Int(id)}});
    return v.IsNull() ? -1 : std::get<double>(v.v);
  }
  TDateTime StacjaKom(int32_t id) { return StacjaKom(kCentralaUser, kCentralaPassword, id); }
  TDateTime NowInDb() const { return tarv::ora::RoundToSecond(Now()); }

  ComponentPtr<TestMultiSession> dm;
};

// ------------------------------------------------------------------ connecting

TEST_F(MultiSessionTest, ConnectScenarios) {
  auto cs = [](const std::string& user) { return " User ID=" + user + ";Data Source=CENTRALA"; };
  auto fallback = [this](int i, const std::string& station, const std::string& password) {
    WriteProfile("Centrala" + std::to_string(i), station, ZapasUser(i), password, tarv::test::kCentralaAddress);
  };
  auto lastProfile = [this](const std::string& value) {
    auto c = ConnectCentrala();
    // Kept in the head-office registry, not the station's, so it can be read before a station
    // profile has been chosen.
    ASSERT_TRUE(View(*c, "\\GLOBAL")->WriteString("DoCentrali\\Sync", "LastProfile", value));
  };

  // One row of the connect table. arrange runs after the working profiles are written, so it only
  // states what differs; null keeps them as they are. centralaUser and centralaStation describe
  // the last login set up, which need not have connected.
  struct Scenario {
    const char* name;
    const char* host;
    std::function<void()> arrange;
    bool result;
    bool localConnected;
    bool centralaConnected;
    std::string localProfile;
    std::string centralaUser;     // of the head-office session
    std::string centralaStation;  // StationNameCentrala
    std::string stampedIn;        // head-office user whose Stacja row 7 is stamped now; "" none
    bool regOK;
    int afterConnects;
    std::string error;
  };
  const Scenario scenarios[] = {
      {"normal host", "host.exe", nullptr, true, true, true, "Default", "centrala", "ST01", "centrala", true, 1, ""},
      {"Centrala fails, Centrala1 has no file, Centrala2 connects", "host.exe",
       [&] {
         // Centrala1 is left without a file and must be skipped, not end the search. Centrala3
         // would connect too, but the expected user zapas2 shows that the search stops at the
         // first success.
         WriteProfile("Centrala", "ST01", kCentralaUser, "zle-haslo-0", tarv::test::kCentralaAddress);
         fallback(2, "ST02", ZapasPassword(2));
         fallback(3, "ST03", ZapasPassword(3));
       },
       true, true, true, "Default", "zapas2", "ST02", "zapas2", true, 1, ""},
      {"every head-office attempt rejected", "host.exe",
       [&] {
         WriteProfile("Centrala", "ST01", kCentralaUser, "zle-haslo-0", tarv::test::kCentralaAddress);
         // Gives all three fallbacks a wrong password, for example Centrala2 with station ST02.
         // The session keeps the last login tried, hence zapas3 and ST03 in the expected row, and
         // the error text lists the four refusals in order.
         for (int i = 1; i <= 3; ++i) fallback(i, "ST0" + std::to_string(i), "zle-haslo-" + std::to_string(i));
       },
       false, true, false, "Default", "zapas3", "ST03", "", true, 0,
       std::string("  OraSessionCentrala.Connect: ") + kRejected + cs("centrala") +
           " OraSessionCentrala.Connect: " + kRejected + cs("zapas1") + " OraSessionCentrala.Connect: " + kRejected +
           cs("zapas2") + " OraSessionCentrala.Connect: " + kRejected + cs("zapas3")},
      {"sync host, head office down", "sync.exe",
       [&] { WriteProfile("Centrala", "ST01", kCentralaUser, "zle-haslo-0", tarv::test::kCentralaAddress); },
       // The missing fallbacks leave the preset login of the profile list set up.
       false, false, false, "!", "tarv", "", "", false, 0,
       std::string("  OraSessionCentrala.Connect: ") + kRejected + cs("centrala")},
      {"sync host, LastProfile missing", "SYNC.EXE", nullptr, true, true, true, "Default", "centrala", "ST01",
       "centrala", true, 1, ""},
      {"sync host, LastProfile names the station profile", "sync.exe",
       [&] {
         // The blanks around the name must be trimmed: the expected local profile is plain Druga.
         lastProfile("  Druga ");
         WriteProfile("Druga", "ST01", kStationUser, kStationPassword, tarv::test::kStationAddress);
         // The default profile would not connect: the named one must be used.
         WriteProfile("Default", "ST01", kStationUser, "zle-haslo-9", tarv::test::kStationAddress);
       },
       true, true, true, "Druga", "centrala", "ST01", "centrala", true, 1, ""},
      {"workstation key of the station profile missing", "host.exe",
       [&] { WriteProfile("Default", "BRAK", kStationUser, kStationPassword, tarv::test::kStationAddress); },
       true, true, true, "Default", "centrala", "ST01", "centrala", false, 0,
       "  RegLocal.WORKSTATIONS : Brak klucza BRAK"},
  };

  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    // A full minute makes stamps left by earlier scenarios differ from the current time, so only a
    // new stamp can match below.
    clock.AdvanceMs(60000);
    {
      auto c = ConnectCentrala();
      // LastProfile lives in the database and would carry over from the scenario that sets it; the
      // profile files are rewritten by ResetProfiles.
      View(*c, "\\GLOBAL")->DelValue("DoCentrali\\Sync", "LastProfile");
    }
    ResetProfiles(sc.host);
    // Has to follow ResetProfiles, which would wipe whatever the scenario arranged, and come
    // before the connect, which uses the profiles.
    if (sc.arrange) sc.arrange();

    TestMultiSession& m = NewModule();
    EXPECT_EQ(m.CheckSyncModeAndConnect(), sc.result);
    EXPECT_EQ(m.OraSessionLocal->Connected(), sc.localConnected);
    EXPECT_EQ(m.OraSessionCentrala->Connected(), sc.centralaConnected);
    EXPECT_EQ(m.LocalProfileName(), sc.localProfile);
    EXPECT_EQ(m.OraSessionCentrala->Username, sc.centralaUser);
    EXPECT_EQ(m.StationNameCentrala, sc.centralaStation);
    EXPECT_EQ(m.MultiRegAccessOK(), sc.regOK);
    EXPECT_EQ(m.afterConnects, sc.afterConnects);
    EXPECT_EQ(m.ConnectErrorMsg(), sc.error);

    // Both sides are upper-cased so a password in another letter case is caught as well. The last
    // entry is the common start of the wrong passwords and covers each numbered one.
    const std::string upper = AnsiUpperCase(m.ConnectErrorMsg());
    for (const std::string& pw : {std::string(kStationPassword), std::string(kCentralaPassword), ZapasPassword(1),
                                  ZapasPassword(2), ZapasPassword(3), std::string("zle-haslo")}) {
      EXPECT_EQ(upper.find(AnsiUpperCase(pw)), std::string::npos) << "password in the error text";
    }
    EXPECT_EQ(upper.find("PASSWORD="), std::string::npos);

    for (int i = 0; i <= 3; ++i) {
      const std::string user = i == 0 ? kCentralaUser : ZapasUser(i);
      const std::string pw = i == 0 ? kCentralaPassword : ZapasPassword(i);
      // Compares two truth values: the row must carry the current time in the schema named by
      // stampedIn and in no other. With stampedIn empty no user matches, so a stamp anywhere
      // fails.
      EXPECT_EQ(StacjaKom(user, pw, kStacjaID) == NowInDb(), sc.stampedIn == user) << user;
      EXPECT_EQ(StacjaKom(user, pw, 8), -1) << "another station's row is never stamped";
    }

    if (sc.result) {
      EXPECT_EQ(m.RegLocal.Glob->DefaultPath, "\\GLOBAL");
      EXPECT_EQ(m.RegCentrala.Glob->DefaultPath, "\\GLOBAL");
      // The name is taken from the module because one scenario uses station BRAK: the path is
      // bound to it although that key does not exist.
      EXPECT_EQ(m.RegLocal.WorkSt->DefaultPath, "\\WORKSTATIONS\\" + m.StationNameLocal);
      EXPECT_EQ(m.RegCentrala.WorkSt->DefaultPath, "\\WORKSTATIONS\\" + sc.centralaStation);
      EXPECT_EQ(m.RegLocal.Glob->ReadInteger("DoCentrali", "StacjaID", 0), kStacjaID) << "bound to the station";
      EXPECT_EQ(m.DBverLocal.MajVer, 2);
      EXPECT_EQ(m.DBverLocal.MinVer, 126);
      EXPECT_EQ(m.DBverCentrala.MajVer, 2);
      EXPECT_EQ(m.DBverLocal.ConnectString.find(kStationPassword), std::string::npos);
    }
  }
}

TEST_F(MultiSessionTest, CreatedModuleIsClosedUntilConnected) {
  TestMultiSession& m = NewModule();
  EXPECT_FALSE(m.OraSessionLocal->Connected());
  EXPECT_FALSE(m.OraSessionCentrala->Connected());
  // The name ! stands until a station profile is chosen; the sync scenario whose head office fails
  // ends with it too.
  EXPECT_EQ(m.LocalProfileName(), "!");
  EXPECT_EQ(m.RegLocal.WorkSt->DefaultPath, "\\WORKSTATIONS\\");
  EXPECT_EQ(m.RegCentrala.Glob->DefaultPath, "\\GLOBAL");
  EXPECT_FALSE(m.ConnectedToDB());
  EXPECT_NE(ProfileList(), nullptr) << "the module creates the process-wide profile list";
}

// ------------------------------------------------------------------- heartbeat

TEST_F(MultiSessionTest, StacjaLiveStampsOnlyAStationAboveZero) {
  TestMultiSession& m = NewModule();
  ASSERT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  struct Case {
    int32_t id;
    bool stamps;
  };
  // Zero and negative identifiers must leave both rows alone; 8 and kStacjaID must each stamp
  // their own row only.
  for (const Case& c : {Case{0, false}, Case{-1, false}, Case{8, true}, Case{kStacjaID, true}}) {
    SCOPED_TRACE(c.id);
    clock.AdvanceMs(60000);
    m.StacjaLive(c.id);
    EXPECT_EQ(StacjaKom(8) == NowInDb(), c.stamps && c.id == 8);
    EXPECT_EQ(StacjaKom(kStacjaID) == NowInDb(), c.stamps && c.id == kStacjaID);
  }

  // On its own, with the head office closed: connected for the stamp, then closed again.
  clock.AdvanceMs(60000);
  m.DisconnectFromCentrala();
  m.StacjaLive(kStacjaID);
  EXPECT_EQ(StacjaKom(kStacjaID), NowInDb());
  EXPECT_FALSE(m.OraSessionCentrala->Connected());
}

TEST_F(MultiSessionTest, ConnectWithoutStationIdentifierStampsNothing) {
  {
    auto s = ConnectStation();
    ASSERT_TRUE(View(*s, "\\GLOBAL")->DelValue("DoCentrali", "StacjaID"));
  }
  TestMultiSession& m = NewModule();
  ASSERT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  // With no identifier stored, getStacjaID gives 0, which StacjaLive treats as no station, so the
  // row keeps its NULL.
  EXPECT_EQ(StacjaKom(kStacjaID), -1);
  EXPECT_EQ(m.getStacjaID(), 0);
}

// A ping that fails once, as a connection dropped for a moment: a heartbeat
// that reconnected and then disconnected inside the connect would leave the
// head office closed after a good connect.
TEST_F(MultiSessionTest, HeartbeatWhileConnectingNeverUndoesTheConnect) {
  TestMultiSession& m = NewModule();
  int failures = 0;
  m.ping = [&](TDBMultiSession& self) {
    // Only the first call drops the session and throws; later pings return normally without
    // reconnecting anything, so the module itself has to reopen it.
    if (failures++ == 0) {
      self.OraSessionCentrala->Disconnect();
      throw EOraError(3113, "ORA-03113: end-of-file on communication channel");
    }
  };
  EXPECT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  EXPECT_TRUE(m.ConnectedToDB());
  EXPECT_EQ(m.afterConnects, 1);
  EXPECT_EQ(StacjaKom(kStacjaID), NowInDb());
}

TEST_F(MultiSessionTest, ConnectedToCentralaPingsAtMostOncePerTwoWholeSeconds) {
  TestMultiSession& m = NewModule();
  ASSERT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  int pings = 0;
  m.ping = [&](TDBMultiSession& self) {
    ++pings;
    self.OraSessionCentrala->Ping();
  };
  EXPECT_TRUE(m.ConnectedToCentrala());
  EXPECT_EQ(pings, 1);
  // The age is counted in whole seconds: 1999 ms gives 1 and is too young, one more millisecond
  // gives 2 and pings again.
  clock.AdvanceMs(1999);
  EXPECT_TRUE(m.ConnectedToCentrala());
  EXPECT_EQ(pings, 1) << "1.999 s is one whole second";
  clock.AdvanceMs(1);
  EXPECT_TRUE(m.ConnectedToCentrala());
  EXPECT_EQ(pings, 2);

  // A lost connection shows at the next ping and is noted.
  clock.AdvanceMs(2000);
  m.OraSessionCentrala->FailNextCallAsLostConnection();
  EXPECT_FALSE(m.ConnectedToCentrala());
  EXPECT_EQ(pings, 3);
  EXPECT_NE(m.ConnectErrorMsg().find("  OraSessionCentrala.Connect: ORA-03113"), std::string::npos)
      << m.ConnectErrorMsg();
  // The last ping is recent here, but that must not make a lost connection count as open.
  EXPECT_FALSE(m.ConnectedToDB());
}

// -------------------------------------------------------------------- watchdog

TEST_F(MultiSessionTest, WatchdogFiresAfterFiveSecondsThenEveryTenOfWork) {
  TestMultiSession& m = NewModule();
  const EventTimer armed = m.evTimerEventWatchDog;
  EXPECT_EQ(armed.ExpireTics - armed.StartTics, SecsToTicks(5));

  // 4 s is below the first 5 s limit; the 1.1 s added next makes 5.1 s and passes it.
  clock.AdvanceMs(4000);
  m.NotifyEventWatchDog(false);
  EXPECT_EQ(m.evTimerEventWatchDog.ExpireTics, armed.ExpireTics) << "not yet due";

  clock.AdvanceMs(1100);
  m.NotifyEventWatchDog(false);
  EXPECT_EQ(m.evTimerEventWatchDog.StartTics, CurrentTicks());
  // The new deadline counts from the moment of the call, not from the missed deadline, and the
  // interval is now 10 s.
  EXPECT_EQ(m.evTimerEventWatchDog.ExpireTics, CurrentTicks() + SecsToTicks(10));

  // The workers' per-step test pings it too.
  clock.AdvanceMs(10100);
  m.ConnectedToDB();
  EXPECT_EQ(m.evTimerEventWatchDog.ExpireTics, CurrentTicks() + SecsToTicks(10));
}

// ------------------------------------------------------------ head-office clock

TEST_F(MultiSessionTest, HeadOfficeClockIsTheHeadOfficeDatabaseClock) {
  const TDateTime headOffice = EncodeDateTime(2025, 3, 1, 8, 0, 30, 0);
  const std::string file = tarv::ora::SchemaFile(tarv::test::kCentralaAddress, kCentralaUser);
  tarv::ora::SetDatabaseClock(file, [=] { return headOffice; });
  struct ResetClock {
    std::string file;
    // The clock override is tied to the schema file, not to the module; the destructor removes it
    // even when an ASSERT leaves the test early, so later tests don't inherit it.
    ~ResetClock() { tarv::ora::SetDatabaseClock(file, std::nullopt); }
  } reset{file};

  TestMultiSession& m = NewModule();
  ASSERT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  EXPECT_EQ(m.PobierzCzasZCentrali(), tarv::ora::RoundToSecond(headOffice));
  EXPECT_EQ(m.GetCentralaDateTime(), tarv::ora::RoundToSecond(headOffice));
  EXPECT_EQ(m.GetLocalDateTime(), NowInDb());

  auto station = ConnectStation();
  // Read over its own session, so it still works after the module disconnects below.
  auto global = View(*station, "\\GLOBAL");
  // Without a time argument the head-office time is stored, yet in the station's registry.
  EXPECT_TRUE(m.ZapiszCzasZCentrali("DoCentrali", "ImpOstatni"));
  EXPECT_EQ(global->ReadDateTime("DoCentrali", "ImpOstatni", 0), tarv::ora::RoundToSecond(headOffice));
  const TDateTime given = EncodeDateTime(2024, 12, 31, 23, 59, 59, 0);
  EXPECT_TRUE(m.ZapiszCzasZCentrali("DoCentrali", "ExpOstatni", given));
  EXPECT_EQ(global->ReadDateTime("DoCentrali", "ExpOstatni", 0), tarv::ora::RoundToSecond(given));

  m.Disconnect();
  // Once closed, the write reports false and the earlier value stays, while the plain read of the
  // clock throws.
  EXPECT_FALSE(m.ZapiszCzasZCentrali("DoCentrali", "ExpOstatni", headOffice));
  EXPECT_EQ(global->ReadDateTime("DoCentrali", "ExpOstatni", 0), tarv::ora::RoundToSecond(given));
  EXPECT_THROW(m.PobierzCzasZCentrali(), Exception) << "database errors reach the caller";
}

// -------------------------------------------------------------------- settings

TEST_F(MultiSessionTest, SettingsGettersAndSetters) {
  TestMultiSession& m = NewModule();
  ASSERT_TRUE(m.CheckSyncModeAndConnect()) << m.ConnectErrorMsg();
  auto station = ConnectStation();
  auto centrala = ConnectCentrala();

  EXPECT_EQ(m.getStacjaID(), kStacjaID);

  // A missing switch counts as on and is stored by this read; changing it through another session
  // must be seen by the next call, so the module may not keep the old answer.
  EXPECT_TRUE(m.SynchronizacjaJestWlaczonaWCentrali());
  EXPECT_TRUE(View(*centrala, "\\GLOBAL")->ValueExists("DoCentrali", "Synchro_CentralaStacjaWlaczona"))
      << "written when missing";
  ASSERT_TRUE(View(*centrala, "\\GLOBAL")->WriteBool("DoCentrali", "Synchro_CentralaStacjaWlaczona", false));
  EXPECT_FALSE(m.SynchronizacjaJestWlaczonaWCentrali());

  const TDateTime when = tarv::ora::RoundToSecond(EncodeDateTime(2025, 2, 1, 6, 30, 0, 0));
  struct Case {
    int32_t type;
    const char* key;  // nullptr: not a known type
  };
  // Type 3 has to come first: it checks that RESTSynch does not exist yet, and the two known types
  // create that key.
  for (const Case& c : {Case{3, nullptr}, Case{5, "ExpMaterialowka"}, Case{17, "ExpZbiorniki"}}) {
    SCOPED_TRACE(c.type);
    const bool known = c.key != nullptr;
    EXPECT_EQ(m.getSynchDataDLL(c.type), 0);
    EXPECT_EQ(m.getSynchResultDLL(c.type), -1);
    // Adding the type gives each its own value: type 5 stores when plus 5 days and result 50, type
    // 17 stores when plus 17 days and 170.
    EXPECT_EQ(m.setSynchDataDLL(c.type, when + c.type), known);
    EXPECT_EQ(m.setSynchResultDLL(c.type, c.type * 10), known);
    EXPECT_EQ(m.getSynchDataDLL(c.type), known ? when + c.type : 0);
    EXPECT_EQ(m.getSynchResultDLL(c.type), known ? c.type * 10 : -1);
    if (!known) {
      EXPECT_FALSE(View(*station, "\\GLOBAL")->KeyExists("DoCentrali\\RESTSynch")) << "nothing written";
    } else {
      EXPECT_EQ(View(*station, "\\GLOBAL")->ReadInteger(std::string("DoCentrali\\RESTSynch\\") + c.key,
                                                       "SynchDllResult", 0),
                c.type * 10);
    }
  }

  const std::string url = m.getSynchRESTUrl();
  EXPECT_TRUE(url.ends_with(":80/synchronization")) << url;
  EXPECT_EQ(View(*station, "\\GLOBAL")->ReadString("DoCentrali\\RESTSynch", "RESTUrl", ""), url)
      << "written when missing";
  EXPECT_EQ(m.getSynchRESTLogin().size(), 1u);

  // The password's first value comes from the installation settings; once
  // written, the station's value wins.
  tarv::test::WriteFileBytes(tmp / "tarv.conf", "SynchRESTPassword=r3st-Haslo\n");
  ResetInstallSettingsForTest();
  EXPECT_EQ(m.getSynchRESTPassword(), "r3st-Haslo");
  EXPECT_EQ(View(*station, "\\GLOBAL")->ReadString("DoCentrali\\RESTSynch", "RESTPassword", ""), "r3st-Haslo")
      << "written when missing";
  tarv::test::WriteFileBytes(tmp / "tarv.conf", "SynchRESTPassword=other\n");
  // Needed for the check to mean anything: without the reset the old settings might still supply
  // the first password, instead of the registry.
  ResetInstallSettingsForTest();
  EXPECT_EQ(m.getSynchRESTPassword(), "r3st-Haslo");
}

}  // namespace
