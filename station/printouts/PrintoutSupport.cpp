/*
 * Looks up what the printouts need from two host globals, dmMainODAC and AppGlobalRegAccess, and
 * opens a note in three dependent steps. Without the main module NewHostQuery still returns a
 * query, with a null session, whereas HostStationSession raises.
 */
#include "station/printouts/PrintoutSupport.h"

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"

TOraQuery* NewHostQuery(TComponent* owner, const char* name, const char* sql) {
  auto* q = new TOraQuery(owner);
  q->SetName(name);
  q->ReadOnly = true;
  q->SQL = sql;
  q->Session = dmMainODAC ? dmMainODAC->OraSession : nullptr;
  return q;
}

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

bool OpenNoteWithLines(TOraQuery* Header, TOraQuery* Lines, TOraQuery* Kontrah, int32_t DokID) {
  try {
    Header->Close();
    Header->ParamByName("ID")->SetAsInteger(DokID);
    Header->Open();
    // One header row is required because its KontrahID selects the counterparty below. After a
    // false result the queries opened so far stay open until the caller closes them, and those not
    // reached keep their earlier state.
    if (Header->RecordCount() != 1) return false;
    Lines->Close();
    Lines->ParamByName("NaglDokRozchID")->SetAsInteger(DokID);
    Lines->Open();
    if (Lines->IsEmpty()) return false;
    Lines->First();
    Kontrah->Close();
    Kontrah->ParamByName("ID")->SetAsInteger(Header->FieldByName("KontrahID")->AsInteger());
    Kontrah->Open();
    return !Kontrah->IsEmpty();
  } catch (...) {
    return false;
  }
}
