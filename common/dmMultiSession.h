#pragma once
// The two-session data module every worker derives from: the station's own
// database (OraSessionLocal) and the head office's (OraSessionCentrala),
// opened from named connection profiles (ProfilSupport.h).
//
// Connect order. Normally the station first (profile DefaultLocalProfile, or
// the name given), then the head office (profile CentralaProfileName and,
// when that fails, the fallbacks named by it with the digits 1, 2 and 3). On
// the sync host (IsSyncExe) the head office comes first and names the
// station's profile; if it cannot be connected the station stays closed.
// Once both are open the station is stamped alive at the head office
// (StacjaLive) and four registry views are pointed at "\GLOBAL" and
// "\WORKSTATIONS\<station name>" of each database.
//
// Connect errors are never raised: they are collected in ConnectErrorMsg and
// the caller tests ConnectedToDB. A connect string in that text never carries
// its password.
//
// The watchdog is a polled deadline: NotifyEventWatchDog calls the watchdog
// hook when it has expired and re-arms it.
//
// Thread use: the host's thread; the module starts no thread and takes no
// lock of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "common/ApTimer.h"
#include "common/RegAccess.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

// Schema version of a database and the connection it was read under.
struct TTMultiSessionDBVersion {
  int32_t MajVer = 0;
  int32_t MinVer = 0;
  // "User ID=...;Data Source=..." of the session; the version is read again
  // only when it changes. Kept without the password, which it does not need.
  std::string ConnectString;

  // Forgets the numbers, keeps ConnectString.
  void Clear() {
    MajVer = 0;
    MinVer = 0;
  }
};

// Registry views on one database; created and freed by the module, callers
// only read through them.
struct TMultiRegAccess {
  std::unique_ptr<TRegAccess> WorkSt;  // rooted at "\WORKSTATIONS\<station name>"
  std::unique_ptr<TRegAccess> Glob;    // rooted at "\GLOBAL"
};

// The profile of the station session when none is named ("Default").
extern std::string DefaultLocalProfile;
// The head-office profile and the stem of its fallbacks ("Centrala").
extern std::string CentralaProfileName;

class TDBMultiSession : public TDataModule {
 public:
  explicit TDBMultiSession(TComponent* AOwner);
  ~TDBMultiSession() override;

  TOraSession* OraSessionLocal;
  TOraSession* OraSessionCentrala;
  TOraQuery* oqTablesVer;         // "select * from tablesver", on the session being read
  TOraSQL* sqlCentrala;           // head office, for subclasses
  TOraQuery* qCentrala;           // head office, SQL set by PobierzCzasZCentrali
  TOraSQL* osStacjaOK;            // head office: the heartbeat stamp
  TOraQuery* oqLocalTime;         // station: "select sysdate from dual"
  TOraQuery* oqCentralaDateTime;  // head office: "select sysdate from dual"

  TMultiRegAccess RegLocal;
  TMultiRegAccess RegCentrala;

  bool MultiRegAccessOK() const { return FMultiRegAccessOK; }
  const std::string& ConnectErrorMsg() const { return FConnectErrorMsg; }
  const std::string& LocalProfileName() const { return FLocalProfileName; }

  // Both sessions report connected; no round trip. Pings the watchdog.
  bool ConnectedToDB();
  // The head-office session reports connected; pings the server at most once
  // per 2 whole seconds, and a failed ping is added to ConnectErrorMsg.
  bool ConnectedToCentrala();

  // Connects in the order of the host (see above); ConnectedToDB afterwards.
  bool CheckSyncModeAndConnect();
  // Disconnects both, connects the station on profil_Name (empty: the
  // default profile), then the head office; sets up the registry views and
  // calls AfterConnect when both workstation branches exist.
  void Connect(const std::string& profil_Name);
  void ConnectToLocal(const std::string& profil_Name);
  void ConnectToCentrala();
  void CreateRegAccess(bool rLocal, bool rCentrala);
  void Disconnect();
  void DisconnectFromCentrala();

  // Calls the watchdog hook when the watchdog deadline has passed and
  // re-arms it for 10 seconds. There is no message loop to service, so
  // doProcessMessages changes nothing.
  void NotifyEventWatchDog(bool doProcessMessages);

  // The head office's SYSDATE. Raises database errors, and an Exception when
  // the query yields no row.
  TDateTime PobierzCzasZCentrali();
  // Writes the date under sekcja\klucz of the station's "\GLOBAL" view; false
  // when not connected or the write fails. Without a date, the head office's
  // clock is written (its errors reach the caller).
  bool ZapiszCzasZCentrali(const std::string& sekcja, const std::string& klucz, TDateTime WpiszDate);
  bool ZapiszCzasZCentrali(const std::string& sekcja, const std::string& klucz);
  // SYSDATE of each database; database errors reach the caller.
  TDateTime GetLocalDateTime();
  TDateTime GetCentralaDateTime();

  // Binds every query, SQL command and smart query owned by aComponent to
  // OraSession (nothing when it is nullptr).
  static void SetDBSession(TComponent* aComponent, TOraSession* OraSession);
  // The same, only for the components bound to OldOraSession now.
  static void ChangeDBSession(TComponent* aComponent, TOraSession* OldOraSession, TOraSession* NewOraSession);

  // Settings (through the registry views).
  bool SynchronizacjaJestWlaczonaWCentrali();
  int32_t getStacjaID();
  std::string getSynchRESTUrl();
  std::string getSynchRESTLogin();
  std::string getSynchRESTPassword();
  // Types 5 and 17 only; any other type writes nothing (false) and reads the
  // default (0 and -1).
  bool setSynchDataDLL(int32_t dllType, TDateTime synchDate);
  TDateTime getSynchDataDLL(int32_t dllType);
  bool setSynchResultDLL(int32_t dllType, int32_t synchResult);
  int32_t getSynchResultDLL(int32_t dllType);

  // Called by Connect once both sessions and both workstation branches are ready.
  virtual void AfterConnect() {}
  // The station heartbeat: stamps StacjaKom of the station's Stacja row with
  // the head office's SYSDATE, for a station identifier above 0. Called on
  // its own it connects the head office for the stamp when needed (and
  // disconnects it again) and raises database errors. Called while the head
  // office is being connected it only stamps.
  virtual void StacjaLive(int32_t StacjaID);

 protected:
  void DataModuleCreate() override;
  void DataModuleDestroy() override;

  // The head-office ping of ConnectedToCentrala; a seam for tests.
  virtual void PingCentrala();

  EventTimer evTimerEventWatchDog;
  std::string StationNameLocal;
  std::string StationNameCentrala;
  bool LocalSessionIsAssignedFromMainOdac = false;
  bool CentralaSessionIsAssignedFromMainOdac = false;
  TTMultiSessionDBVersion DBverLocal;
  TTMultiSessionDBVersion DBverCentrala;

 private:
  // Reads the schema version when the session's connection changed; true
  // when a version was read.
  bool ReadDBVersion(TOraSession* session, TTMultiSessionDBVersion& version);
  // Appends prefix and message; once the text holds a rejected login, the
  // failing session's connect string (without its password) follows.
  void AppendConnectError(const std::string& prefix, const std::string& message, const TOraSession* session);
  // Sets the session up from a profile; appends the profile list's error text.
  void SetupFromProfile(TOraSession* session, const std::string& profile, std::string& stationName);
  void CopyDateLanguage(TOraSession* session);
  void StampStacja(int32_t StacjaID);
  std::unique_ptr<TRegAccess> NewView(const std::string& path);

  std::string FLocalProfileName;
  std::string FConnectErrorMsg;
  bool FMultiRegAccessOK = false;
  TDateTime LastPing = 0;
  // Set while ConnectToCentrala runs: the heartbeat then must not reconnect
  // or disconnect the session being connected.
  bool FConnectingCentrala = false;
};
