#include "station/printouts/PrintoutSupport.h"

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"

TOraSession* HostStationSession(const std::string& Printout) {
  if (dmMainODAC == nullptr || dmMainODAC->OraSession == nullptr) {
    throw Exception("Brak modułu głównego programu (dmMainODAC): wydruk " + Printout + " niedostępny");
  }
  return dmMainODAC->OraSession;
}

bool GlobalSettingBool(const std::string& Path, const std::string& Ident) {
  return AppGlobalRegAccess != nullptr && AppGlobalRegAccess->ReadBool(Path, Ident, false);
}

std::string GlobalSettingString(const std::string& Path, const std::string& Ident) {
  return AppGlobalRegAccess != nullptr ? AppGlobalRegAccess->ReadString(Path, Ident, "") : std::string();
}
