#pragma once
// Run status rows: one row per station and plug-in in the head-office table
// Synch, replaced by every run with when it ran, how it ended and its text.
//
// A worker creates the module (owned by itself), binds it to its head-office
// session with SetSession, calls DodajSynchRec once and frees it. Nothing
// here raises: a status row is a report, and a failed report must not stop
// the run that it reports on. A failure leaves the previous row in place and
// goes to the worker's log when LogFileName is set.
//
// Thread use: the host's thread; no lock of its own.
#include <cstdint>
#include <string>

#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class TSynch : public TDataModule {
 public:
  explicit TSynch(TComponent* AOwner);

  // Deletes the rows of a station and plug-in with exactly that run time; commits.
  TOraSQL* osDelSynch;
  // Inserts the new row; commits (all pending work of the session).
  TOraSQL* osInsSynch;
  // Deletes every row of a station and plug-in; does not commit by itself.
  TOraSQL* osDelSynchTypeStacja;

  // The worker's own log ("ImpExpKontrah.log", "Lumbrez.log"); empty: a
  // failure is not logged.
  std::string LogFileName;

  // Binds every data set and SQL command of the module that is not bound to
  // aOraSession yet.
  void SetSession(TOraSession* aOraSession);
  // The session of the first data set or SQL command; nullptr when none.
  TOraSession* GetSession() const;

  // Replaces the row of the station and plug-in. The delete and the insert
  // are one unit: when the insert fails the delete is undone, so a later
  // commit of the session keeps the old row. Never raises.
  void DodajSynchRec(int32_t aStacjaID, int32_t aDLLID, TDateTime aDataWyk, const std::string& aInfo,
                     int32_t aStatus);
  // Deletes the rows of the station and plug-in with exactly that run time.
  // Never raises; nothing is logged.
  void UsunSynchRec(int32_t aStacjaID, int32_t aDLLID, TDateTime aDataWyk);

 private:
  void LogFailure(const std::string& where, const std::exception& e);
};
