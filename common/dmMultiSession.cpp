/*
 * Manages two Oracle sessions, one to the local station database and one to the head office, with
 * the settings views and helper queries that use them. DataModuleCreate has to run before Connect,
 * because CreateRegAccess works on the views made there. Connect closes both sessions, opens the
 * local one and then the head office, binds the views and calls AfterConnect if the workstation
 * keys exist. Failures caught on the way gather as text in FConnectErrorMsg, and ConnectedToDB
 * tells whether both sessions are up. The steps call NotifyEventWatchDog as they go, so that long
 * work keeps signalling.
 */
#include "common/dmMultiSession.h"

#include <cstdlib>

#include "common/InstallSettings.h"
#include "common/KeltPlugin.h"
#include "common/KeltoGenWatchDogThread.h"
#include "common/ProfilSupport.h"
#include "common/dmMainODAC.h"
#include "common/dmSyncTools.h"
#include "platform/win/Clock.h"

// Both names are read at each connect, so a changed value applies from the next one.
std::string DefaultLocalProfile = "Default";
std::string CentralaProfileName = "Centrala";

namespace {

constexpr const char* kGlobalPath = "\\GLOBAL";
constexpr const char* kWorkstationsPath = "\\WORKSTATIONS\\";
constexpr const char* kRestPath = "DoCentrali\\RESTSynch";
// Nothing in the system reads these; the address is the local machine's.
constexpr const char* kRestUrlDefault = "http://127.0.0.1:80/synchronization";
constexpr const char* kRestLoginDefault = "x";

// The connect string with no password item: built without it, then put
// through the same rule as the plug-in log, so a password that holds ";" or
// the word itself cannot slip through.
std::string ConnectStringWithoutPassword(const TOraSession* session) {
  // User "tarv" on server "localhost:1521/xe" gives "User ID=tarv;Data Source=localhost:1521/xe".
  // The result goes into error texts and also serves ReadDBVersion as the key of a connection.
  return RemoveItemsContaining(";", "User ID=" + session->Username + ";Data Source=" + session->Server, "Password");
}

// The registry key of a plug-in's REST synchronisation values; empty for an
// unknown type.
std::string SynchDllPath(int32_t dllType) {
  // Type 5 gives "DoCentrali\RESTSynch\ExpMaterialowka". A new type needs a case here; until then
  // the setters below return false for it and the getters return their defaults.
  switch (dllType) {
    case 5: return std::string(kRestPath) + "\\ExpMaterialowka";
    case 17: return std::string(kRestPath) + "\\ExpZbiorniki";
    default: return {};
  }
}

// For the connect steps, which cannot go on without profiles: the exception lands in their catch
// handlers and becomes part of the connect error. Code that only logs tests ProfileList() for
// nullptr itself.
TProfileList& Profiles() {
  TProfileList* list = ProfileList();
  if (list == nullptr) throw Exception("Brak listy profili");
  return *list;
}

// Sets a flag for the lifetime of the guard, restoring its old value.
class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  // Puts back the former value instead of false, so a nested guard on the same flag does not clear
  // it while the outer one is still alive.
  ~FlagGuard() { flag_ = old_; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
  bool old_;
};

void ConfigureSession(TOraSession* s, const char* name) {
  s->SetName(name);
  s->Options.DateLanguage = "AMERICAN";
  s->StatementCacheSize = 50;
  s->LoginPrompt = false;
}

}  // namespace

// Only creates and wires the components; nothing connects here. The sessions come first because
// the queries and commands below are bound to them.
TDBMultiSession::TDBMultiSession(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("DBMultiSession");

  OraSessionLocal = new TOraSession(this);
  ConfigureSession(OraSessionLocal, "OraSessionLocal");
  OraSessionCentrala = new TOraSession(this);
  ConfigureSession(OraSessionCentrala, "OraSessionCentrala");

  oqTablesVer = new TOraQuery(this);
  oqTablesVer->SetName("oqTablesVer");
  oqTablesVer->Session = OraSessionLocal;
  oqTablesVer->SQL = "select * from tablesver";

  sqlCentrala = new TOraSQL(this);
  sqlCentrala->SetName("sqlCentrala");
  sqlCentrala->Session = OraSessionCentrala;
  sqlCentrala->AutoCommit = true;

  qCentrala = new TOraQuery(this);
  qCentrala->SetName("qCentrala");
  qCentrala->Session = OraSessionCentrala;

  osStacjaOK = new TOraSQL(this);
  osStacjaOK->SetName("osStacjaOK");
  osStacjaOK->Session = OraSessionCentrala;
  osStacjaOK->AutoCommit = true;
  osStacjaOK->SQL = "update Stacja set StacjaKom = SYSDATE where StacjaID = :StacjaID";

  oqLocalTime = new TOraQuery(this);
  oqLocalTime->SetName("oqLocalTime");
  oqLocalTime->Session = OraSessionLocal;
  oqLocalTime->SQL = "select sysdate from dual";

  oqCentralaDateTime = new TOraQuery(this);
  oqCentralaDateTime->SetName("oqCentralaDateTime");
  oqCentralaDateTime->Session = OraSessionCentrala;
  oqCentralaDateTime->SQL = "select sysdate from dual";
}

TDBMultiSession::~TDBMultiSession() = default;

std::unique_ptr<TRegAccess> TDBMultiSession::NewView(const std::string& path) {
  auto view = std::make_unique<TRegAccess>();
  view->SetDefaultPath(path, false);
  return view;
}

void TDBMultiSession::DataModuleCreate() {
  // Stays until ConnectToLocal has read a profile's connection settings.
  FLocalProfileName = "!";
  DBverLocal.Clear();
  DBverCentrala.Clear();
  FConnectErrorMsg.clear();
  OraSessionLocal->LoginPrompt = false;
  OraSessionCentrala->LoginPrompt = false;
  // The first signal is due after 5 seconds; NotifyEventWatchDog then restarts the timer with 10.
  StartTimerSecs(evTimerEventWatchDog, 5);
  CreateProfileList();
  // The views get their sessions only later, in CreateRegAccess, which also sets the workstation
  // paths again because connecting can change the station names.
  RegLocal.WorkSt = NewView(kWorkstationsPath + StationNameLocal);
  RegLocal.Glob = NewView(kGlobalPath);
  RegCentrala.WorkSt = NewView(kWorkstationsPath + StationNameCentrala);
  RegCentrala.Glob = NewView(kGlobalPath);
  NotifyEventWatchDog(false);
  Disconnect();
}

void TDBMultiSession::DataModuleDestroy() {
  // The views go before the sessions they may be bound to are disconnected. Each step has its own
  // try, so one that fails does not keep the later ones from running.
  for (std::unique_ptr<TRegAccess>* view : {&RegLocal.WorkSt, &RegLocal.Glob, &RegCentrala.WorkSt, &RegCentrala.Glob}) {
    try {
      view->reset();
    } catch (...) {
    }
  }
  try {
    NotifyEventWatchDog(false);
  } catch (...) {
  }
  try {
    Disconnect();
  } catch (...) {
  }
}

// ----------------------------------------------------------------- connecting

bool TDBMultiSession::CheckSyncModeAndConnect() {
  // A default profile this start could not write would leave a session on
  // the preset login or a half-made set; the next start writes them again.
  if (TProfileList* list = ProfileList(); list != nullptr && list->DefaultsIncomplete()) {
    FConnectErrorMsg = "  Profile: nie zapisano profili domyślnych";
    list->WriteProfileLog("Brak połączenia:" + FConnectErrorMsg);
    return false;
  }
  // The sync executable learns its local profile name from the head office, so that session must
  // be up first. Connect then closes it and opens both from the start. If the head office cannot
  // be reached, no local connect is tried and the result is false.
  if (IsSyncExe()) {
    ConnectToCentrala();
    if (ConnectedToCentrala()) Connect(GetSyncProfile(OraSessionCentrala));
  } else {
    Connect("");
  }
  return ConnectedToDB();
}

void TDBMultiSession::Connect(const std::string& profil_Name) {
  FConnectErrorMsg.clear();
  FMultiRegAccessOK = true;
  // Closes the sessions left from an earlier call, so that both connects below start from the
  // settings of the current profiles.
  Disconnect();
  if (!LocalSessionIsAssignedFromMainOdac) ConnectToLocal(profil_Name);
  ConnectToCentrala();
  NotifyEventWatchDog(false);
  if (ConnectedToDB()) {
    CreateRegAccess(true, true);
    // CreateRegAccess clears the flag when a connected database has no key for its workstation;
    // AfterConnect is then skipped although both sessions stay open.
    if (FMultiRegAccessOK) AfterConnect();
  }
}

void TDBMultiSession::AppendConnectError(const std::string& prefix, const std::string& message,
                                         const TOraSession* session) {
  // Appends and does not clear, so the text can hold several failed attempts; ConnectToCentrala
  // empties it once a fallback profile connects.
  FConnectErrorMsg += prefix + message;
  // A run that cannot connect ends with 99 and nothing else says why. The
  // layer's messages never carry the password, nor does the connection named.
  if (TProfileList* list = ProfileList())
    list->WriteProfileLog("Brak połączenia:" + prefix + message + " [" + ConnectStringWithoutPassword(session) + "]");
  // The test covers the whole text, so once a login was rejected every later
  // failure of the same call names its connection too.
  if (AnsiUpperCase(FConnectErrorMsg).find("ORA-01017") != std::string::npos) {
    FConnectErrorMsg += " " + ConnectStringWithoutPassword(session);
  }
}

// Loads a profile's settings into the session without connecting it. An error text kept by the
// profile list is added to the message but does not stop the attempt.
void TDBMultiSession::SetupFromProfile(TOraSession* session, const std::string& profile, std::string& stationName) {
  TProfileList& list = Profiles();
  session->Options.Direct = list.GetpropertyNET(profile);
  session->SetConnectString(list.GetConnectionStr(profile, issNo));
  stationName = list.GetWorkstationName(profile);
  if (!list.ErrorMsg().empty()) FConnectErrorMsg += " sys.Reg " + list.ErrorMsg();
}

void TDBMultiSession::CopyDateLanguage(TOraSession* session) {
  // Without a connected main module the session keeps the "AMERICAN" set by ConfigureSession. The
  // slot is tested first because it is empty inside the plug-ins.
  if (dmMainODAC != nullptr && dmMainODAC->OraSession != nullptr && dmMainODAC->OraSession->Connected()) {
    session->Options.DateLanguage = dmMainODAC->OraSession->Options.DateLanguage;
  }
}

void TDBMultiSession::ConnectToLocal(const std::string& profil_Name) {
  FConnectErrorMsg.clear();
  // An empty name, as CheckSyncModeAndConnect passes outside the sync executable, selects
  // DefaultLocalProfile.
  const std::string name = profil_Name.empty() ? DefaultLocalProfile : profil_Name;
  try {
    TProfileList& list = Profiles();
    OraSessionLocal->Options.Direct = list.GetpropertyNET(name);
    OraSessionLocal->SetConnectString(list.GetConnectionStr(name, issNo));
    FLocalProfileName = name;
    if (!list.ErrorMsg().empty()) FConnectErrorMsg += " sys.Reg " + list.ErrorMsg();
    CopyDateLanguage(OraSessionLocal);
    StationNameLocal = list.GetWorkstationName(name);
    // From here on the session counts as the module's own, so Disconnect will close it.
    LocalSessionIsAssignedFromMainOdac = false;
    ApplyServerAddressSettings();
    OraSessionLocal->Connect();
    ReadDBVersion(OraSessionLocal, DBverLocal);
    NotifyEventWatchDog(false);
  } catch (const std::exception& e) {
    // The error ends here; a caller sees the failure through ConnectedToDB.
    AppendConnectError("  OraSessionCentrala.Local: ", e.what(), OraSessionLocal);
  }
}

void TDBMultiSession::ConnectToCentrala() {
  // Tells StacjaLive, called at the end of this method, that a connect is under way. Without the
  // flag it could ping, reconnect or disconnect the session just opened, and a reconnect would
  // enter this method again.
  FlagGuard connecting(FConnectingCentrala);
  FConnectErrorMsg.clear();
  const std::string name = CentralaProfileName;
  try {
    SetupFromProfile(OraSessionCentrala, name, StationNameCentrala);
    CopyDateLanguage(OraSessionCentrala);
    CentralaSessionIsAssignedFromMainOdac = false;
    ApplyServerAddressSettings();
    OraSessionCentrala->Connect();
    ReadDBVersion(OraSessionCentrala, DBverCentrala);
    NotifyEventWatchDog(false);
  } catch (const std::exception& e) {
    AppendConnectError("  OraSessionCentrala.Connect: ", e.what(), OraSessionCentrala);
  }

  if (!OraSessionCentrala->Connected()) {
    // With the name "Centrala" the fallbacks are "Centrala1", "Centrala2" and "Centrala3", tried
    // in that order until one connects. Each try overwrites StationNameCentrala, so after a
    // success it belongs to the profile in use.
    for (int digit = 1; digit <= 3; ++digit) {
      try {
        SetupFromProfile(OraSessionCentrala, name + std::to_string(digit), StationNameCentrala);
        // A fallback that does not exist (or names no station) is not tried.
        if (StationNameCentrala.empty()) continue;
        CopyDateLanguage(OraSessionCentrala);
        CentralaSessionIsAssignedFromMainOdac = false;
        OraSessionCentrala->Connect();
        ReadDBVersion(OraSessionCentrala, DBverCentrala);
        if (OraSessionCentrala->Connected()) {
          // The errors of the earlier attempts no longer matter once a fallback is connected.
          FConnectErrorMsg.clear();
          break;
        }
      } catch (const std::exception& e) {
        AppendConnectError(" OraSessionCentrala.Connect: ", e.what(), OraSessionCentrala);
      }
    }
  }

  // The heartbeat needs both sessions: the station number comes from the local settings and the
  // stamp goes to the head office. In the sync executable's first connect the local session is
  // normally still closed, so nothing is stamped then.
  if (OraSessionCentrala->Connected() && OraSessionLocal->Connected()) {
    try {
      if (RegLocal.Glob) {
        // Connect calls CreateRegAccess only after this method, so the view is bound here before
        // it is read. An error in the read or the stamp is dropped and leaves the connection as it
        // is.
        RegLocal.Glob->SetDBSession(OraSessionLocal);
        StacjaLive(RegLocal.Glob->ReadInteger("DoCentrali", "StacjaID", 0));
      }
    } catch (...) {
    }
  }
}

bool TDBMultiSession::ReadDBVersion(TOraSession* session, TTMultiSessionDBVersion& version) {
  const std::string connection = ConnectStringWithoutPassword(session);
  // An unchanged user and server means the version has been asked for already, so no query runs.
  // The password is not part of the comparison, so a new password alone causes no new read.
  if (connection == version.ConnectString) return false;
  version.ConnectString = connection;
  try {
    oqTablesVer->Close();
    // One query serves both databases, so it is closed and bound to the wanted session before each
    // read.
    oqTablesVer->Session = session;
    oqTablesVer->Open();
    version.MajVer = oqTablesVer->FieldByName("majversion")->AsInteger();
    version.MinVer = oqTablesVer->FieldByName("minversion")->AsInteger();
    oqTablesVer->Close();
    // True means the numbers were read in this call; false covers a known connection as well as a
    // failed read.
    return true;
  } catch (...) {
    try {
      oqTablesVer->Close();
    } catch (...) {
    }
    return false;
  }
}

void TDBMultiSession::CreateRegAccess(bool rLocal, bool rCentrala) {
  FMultiRegAccessOK = true;
  try {
    if (rLocal) {
      RegLocal.Glob->SetDBSession(OraSessionLocal);
      RegLocal.Glob->SetDefaultPath(kGlobalPath, false);
      RegLocal.WorkSt->SetDBSession(OraSessionLocal);
      RegLocal.WorkSt->SetDefaultPath(kWorkstationsPath + StationNameLocal, false);
      // A missing key counts as an error only on a connected session; without a connection the
      // check proves nothing. The head-office part below follows the same rule.
      if (OraSessionLocal->Connected() && !RegLocal.WorkSt->CheckDefaultPathOK()) {
        FConnectErrorMsg += "  RegLocal.WORKSTATIONS : Brak klucza " + StationNameLocal;
        FMultiRegAccessOK = false;
      }
    }
    if (rCentrala) {
      RegCentrala.Glob->SetDBSession(OraSessionCentrala);
      RegCentrala.Glob->SetDefaultPath(kGlobalPath, false);
      RegCentrala.WorkSt->SetDBSession(OraSessionCentrala);
      RegCentrala.WorkSt->SetDefaultPath(kWorkstationsPath + StationNameCentrala, false);
      if (OraSessionCentrala->Connected() && !RegCentrala.WorkSt->CheckDefaultPathOK()) {
        FConnectErrorMsg += "  RegCentrala.WORKSTATIONS : Brak klucza " + StationNameCentrala;
        FMultiRegAccessOK = false;
      }
    }
    NotifyEventWatchDog(false);
  } catch (const std::exception& e) {
    FConnectErrorMsg += std::string("  RegAccess: ") + e.what();
  }
}

void TDBMultiSession::Disconnect() {
  // A session marked as assigned from the main module is left open, since this module did not open
  // it.
  if (!LocalSessionIsAssignedFromMainOdac) OraSessionLocal->Disconnect();
  if (!CentralaSessionIsAssignedFromMainOdac) OraSessionCentrala->Disconnect();
}

void TDBMultiSession::DisconnectFromCentrala() {
  if (!CentralaSessionIsAssignedFromMainOdac) OraSessionCentrala->Disconnect();
}

bool TDBMultiSession::ConnectedToDB() {
  // True only when both sessions are connected; one alone is not enough.
  const bool connected = OraSessionLocal->Connected() && OraSessionCentrala->Connected();
  NotifyEventWatchDog(false);
  return connected;
}

void TDBMultiSession::PingCentrala() { OraSessionCentrala->Ping(); }

bool TDBMultiSession::ConnectedToCentrala() {
  if (OraSessionCentrala->Connected()) {
    const TDateTime now = Now();
    // The division drops the fraction, so a ping is sent from a gap of 2000 ms on: 1999 ms gives 1
    // and is skipped, 2000 ms gives 2 and pings. The absolute value makes a clock that was set
    // back by as much trigger a ping too.
    if (std::llabs(DateTimeToMs(now) - DateTimeToMs(LastPing)) / 1000 > 1) {
      LastPing = now;
      try {
        PingCentrala();
      } catch (const std::exception& e) {
        FConnectErrorMsg += std::string("  OraSessionCentrala.Connect: ") + e.what();
        // The time is taken again after a failed ping, which may have lasted long, so the next
        // call does not ping at once.
        LastPing = Now();
      }
    }
  }
  // Asked again, because a failed ping can have changed the state of the session.
  return OraSessionCentrala->Connected();
}

// ------------------------------------------------------------------ heartbeat

void TDBMultiSession::StampStacja(int32_t StacjaID) {
  // Session and AutoCommit are set at each stamp, so a rebinding in between cannot send it to
  // another database or leave it uncommitted.
  osStacjaOK->Session = OraSessionCentrala;
  osStacjaOK->AutoCommit = true;
  osStacjaOK->ParamByName("StacjaID")->SetDataType(TFieldType::ftInteger);
  osStacjaOK->ParamByName("StacjaID")->SetAsInteger(StacjaID);
  osStacjaOK->Execute();
}

void TDBMultiSession::StacjaLive(int32_t StacjaID) {
  NotifyEventWatchDog(false);
  // Covers the 0 that the settings return when no station number is stored.
  if (StacjaID <= 0) return;
  if (FConnectingCentrala) {
    // The head office has just been connected: pinging, reconnecting or
    // disconnecting it here would undo a good connect.
    if (OraSessionCentrala->Connected()) StampStacja(StacjaID);
    return;
  }
  const bool wasConnected = ConnectedToCentrala();
  if (!wasConnected) ConnectToCentrala();
  // The stamp's errors go to the caller; the head office is put back as found.
  struct Restore {
    // The destructor also runs when the stamp raises, so a session opened just for it is closed on
    // each way out. It swallows its own errors, because an exception leaving a destructor ends the
    // program.
    TDBMultiSession* self;
    bool wasConnected;
    ~Restore() {
      if (!wasConnected) {
        try {
          self->DisconnectFromCentrala();
        } catch (...) {
        }
      }
    }
  } restore{this, wasConnected};
  // Tested again because ConnectToCentrala reports a failed connect only as text; without a
  // connection the stamp is skipped silently.
  if (ConnectedToCentrala()) StampStacja(StacjaID);
}

void TDBMultiSession::NotifyEventWatchDog(bool doProcessMessages) {
  (void)doProcessMessages;
  // Cheap enough to call from nearly any step: until the timer runs out nothing happens, and after
  // a signal the next is at least 10 seconds away.
  if (TimerExpired(evTimerEventWatchDog)) {
    WatchDogNotify();
    StartTimerSecs(evTimerEventWatchDog, 10);
  }
}

// ----------------------------------------------------------- head-office clock

using tarv::ora::CloseOnExit;

TDateTime TDBMultiSession::PobierzCzasZCentrali() {
  CloseOnExit closer(qCentrala);
  // qCentrala is a shared query, so it is closed before its SQL is replaced; code that uses it
  // later must set its own SQL.
  qCentrala->Close();
  qCentrala->SQL = "SELECT SYSDATE as Data FROM DUAL";
  qCentrala->Open();
  if (qCentrala->IsEmpty()) throw Exception("Nie udało się pobranie daty z Centrali");
  return qCentrala->FieldByName("Data")->AsDateTime();
}

bool TDBMultiSession::ZapiszCzasZCentrali(const std::string& sekcja, const std::string& klucz, TDateTime WpiszDate) {
  NotifyEventWatchDog(false);
  // Needs both sessions, although the value is written only to the local settings.
  if (!ConnectedToDB() || !RegLocal.Glob) return false;
  return RegLocal.Glob->WriteDateTime(sekcja, klucz, WpiszDate);
}

bool TDBMultiSession::ZapiszCzasZCentrali(const std::string& sekcja, const std::string& klucz) {
  // The head-office time is read before the other overload tests the connection, so a failed read
  // raises here and does not come back as false.
  return ZapiszCzasZCentrali(sekcja, klucz, PobierzCzasZCentrali());
}

namespace {
TDateTime ReadSysdate(TOraQuery* q) {
  CloseOnExit closer(q);
  q->Open();
  return q->Fields()[0]->AsDateTime();
}
}  // namespace

TDateTime TDBMultiSession::GetLocalDateTime() { return ReadSysdate(oqLocalTime); }
TDateTime TDBMultiSession::GetCentralaDateTime() { return ReadSysdate(oqCentralaDateTime); }

// --------------------------------------------------------------- rebinding

void TDBMultiSession::SetDBSession(TComponent* aComponent, TOraSession* OraSession) {
  if (aComponent == nullptr || OraSession == nullptr) return;
  // Visits direct children only; components owned by a child keep their session. Those for which
  // SessionSlot gives nullptr are passed over.
  for (int i = 0; i < aComponent->ComponentCount(); ++i) {
    if (TOraSession** slot = tarv::ora::SessionSlot(aComponent->Components(i))) *slot = OraSession;
  }
}

void TDBMultiSession::ChangeDBSession(TComponent* aComponent, TOraSession* OldOraSession,
                                      TOraSession* NewOraSession) {
  if (aComponent == nullptr) return;
  for (int i = 0; i < aComponent->ComponentCount(); ++i) {
    TOraSession** slot = tarv::ora::SessionSlot(aComponent->Components(i));
    // Components bound to a third session stay as they are. With nullptr as the old session the
    // unbound ones are bound, and with nullptr as the new one the matches are unbound.
    if (slot != nullptr && *slot == OldOraSession) *slot = NewOraSession;
  }
}

// ------------------------------------------------------------------ settings

bool TDBMultiSession::SynchronizacjaJestWlaczonaWCentrali() {
  if (!RegCentrala.Glob) return true;
  // A missing value is written as true, so the switch can be found and turned off in the
  // head-office settings. Without the view the answer is true as well.
  if (!RegCentrala.Glob->ValueExists("DoCentrali", "Synchro_CentralaStacjaWlaczona")) {
    RegCentrala.Glob->WriteBool("DoCentrali", "Synchro_CentralaStacjaWlaczona", true);
  }
  return RegCentrala.Glob->ReadBool("DoCentrali", "Synchro_CentralaStacjaWlaczona", true);
}

int32_t TDBMultiSession::getStacjaID() {
  int32_t id = 0;
  // 0 means that no number is stored or the view does not exist; StacjaLive ignores that value.
  if (RegLocal.Glob) id = RegLocal.Glob->ReadInteger("DoCentrali", "StacjaID", 0);
  NotifyEventWatchDog(false);
  return id;
}

namespace {
std::string ReadOrWriteString(TRegAccess* view, const std::string& ident, const std::string& fallback) {
  if (view == nullptr) return fallback;
  // The fallback is stored on first use and the stored value wins from then on, so a later change
  // of the default or of the installation's setting does not replace it.
  if (!view->ValueExists(kRestPath, ident)) view->WriteString(kRestPath, ident, fallback);
  return view->ReadString(kRestPath, ident, fallback);
}
}  // namespace

std::string TDBMultiSession::getSynchRESTUrl() {
  return ReadOrWriteString(RegLocal.Glob.get(), "RESTUrl", kRestUrlDefault);
}

std::string TDBMultiSession::getSynchRESTLogin() {
  return ReadOrWriteString(RegLocal.Glob.get(), "RESTLogin", kRestLoginDefault);
}

std::string TDBMultiSession::getSynchRESTPassword() {
  // A password is no compiled-in default: it comes from the installation's settings.
  return ReadOrWriteString(RegLocal.Glob.get(), "RESTPassword", InstallSetting("SynchRESTPassword"));
}

bool TDBMultiSession::setSynchDataDLL(int32_t dllType, TDateTime synchDate) {
  const std::string path = SynchDllPath(dllType);
  // False for a type without a path, before anything is written, so an unknown type cannot put its
  // value under an empty key.
  if (path.empty() || !RegLocal.Glob) return false;
  return RegLocal.Glob->WriteDateTime(path, "SynchDllData", synchDate);
}

TDateTime TDBMultiSession::getSynchDataDLL(int32_t dllType) {
  const std::string path = SynchDllPath(dllType);
  // 0 stands for an unknown type, a missing view and a date never stored alike.
  if (path.empty() || !RegLocal.Glob) return 0;
  return RegLocal.Glob->ReadDateTime(path, "SynchDllData", 0);
}

bool TDBMultiSession::setSynchResultDLL(int32_t dllType, int32_t synchResult) {
  const std::string path = SynchDllPath(dllType);
  if (path.empty() || !RegLocal.Glob) return false;
  return RegLocal.Glob->WriteInteger(path, "SynchDllResult", synchResult);
}

int32_t TDBMultiSession::getSynchResultDLL(int32_t dllType) {
  const std::string path = SynchDllPath(dllType);
  // Here -1 stands for having no result, since 0 could be a stored one.
  if (path.empty() || !RegLocal.Glob) return -1;
  return RegLocal.Glob->ReadInteger(path, "SynchDllResult", -1);
}
