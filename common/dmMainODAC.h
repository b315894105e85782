#pragma once
// The host program's main data module: its station session and the
// dictionary queries the host keeps beside it.
//
// Inside the plug-ins nobody creates one: the slot dmMainODAC stays nullptr
// from load to unload, and every user tests it first, so each module gets
// its session explicitly. Tests (and a host) may fill the slot; the unit's
// finalisation frees whatever it holds.
//
// Thread use: neither the module nor the slot takes a lock; the host sets the
// slot before any worker runs.
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

class TdmMainODAC : public TDataModule {
 public:
  explicit TdmMainODAC(TComponent* AOwner);

  // Station user "tarv" on the local listener (direct form, port 1521,
  // service "xe"), login prompt off. It carries no password: the plug-ins
  // never connect it, and a host sets its own before connecting.
  TOraSession* OraSession;
  TOraQuery* squUserObjects;
  TOraQuery* squTablesVer;
  TOraQuery* squTableList;

  void Commit();
  void Rollback();
  // Ends an open transaction (commit; see the source for why never a
  // roll-back here) and starts a new one.
  void RestartTransaction();
  // Disconnects Session, switches its login prompt off and copies the
  // connection settings of OraSession into it (password included).
  void CopyConnectionTo(TOraSession* Session);
  TOraSession* GetSession() { return OraSession; }
};

// The host's instance; nullptr inside the plug-ins.
extern TdmMainODAC* dmMainODAC;

// CopyConnectionTo of dmMainODAC; does nothing while the slot is empty.
void CopyMainSessionSettings(TOraSession* Session);

// Unit load (empties the slot) and unload (frees what the slot holds).
void DmMainODACInitialization();
void DmMainODACFinalization();
