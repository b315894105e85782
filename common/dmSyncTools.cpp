/*
 * Reads the sync host's profile name from the registry table over the head office's session, and
 * answers with an empty string whenever a condition is not met or a step raises.
 */
#include "common/dmSyncTools.h"

#include <memory>

#include "common/RegAccess.h"
#include "platform/win/ExePath.h"

bool IsSyncExe() { return UpperCase(tarv::win::HostExeName()) == "SYNC.EXE"; }

std::string TdmSync::getProfileInSyncMode(TOraSession* oraSessionCentrala) {
  std::string result;
  try {
    if (oraSessionCentrala == nullptr || !oraSessionCentrala->Connected() || !IsSyncExe()) return result;
    std::unique_ptr<TRegAccess> reg = CreateGlobalRegAccess();
    if (!reg) return result;
    // Rebinding comes before the read, so that the lookup runs on the head office's registry.
    reg->SetDBSession(oraSessionCentrala);
    result = Trim(reg->ReadString("DoCentrali\\Sync", "LastProfile", "", false));
  } catch (...) {
    result.clear();
  }
  return result;
}

std::string GetSyncProfile(TOraSession* oraSessionCentrala) {
  try {
    ComponentPtr<TdmSync> dm = CreateOwnerless<TdmSync>();
    return dm->getProfileInSyncMode(oraSessionCentrala);
  } catch (...) {
    return {};
  }
}
