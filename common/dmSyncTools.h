#pragma once
// The sync host: a host executable named SYNC.EXE connects the head office
// first and takes the station's profile from it (see dmMultiSession.h), and
// logs the station connect string at start.
//
// Thread use: the host's thread; no lock of its own.
#include <string>

#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

// True when the host executable's file name (without its folder), upper-cased
// with the ASCII rule, is "SYNC.EXE".
bool IsSyncExe();

class TdmSync : public TDataModule {
 public:
  using TDataModule::TDataModule;

  // The profile name the head office keeps for the sync host (value
  // LastProfile under \GLOBAL\DoCentrali\Sync), trimmed. Empty when no
  // session is given, it is not connected, the host is not the sync host,
  // the value is missing or anything fails.
  std::string getProfileInSyncMode(TOraSession* oraSessionCentrala);
};

// getProfileInSyncMode through a temporary TdmSync; never raises.
std::string GetSyncProfile(TOraSession* oraSessionCentrala);
