#pragma once
// What the document printouts share: the station session of the host's main
// module, and the host's global settings.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSession.h"

// The station session of dmMainODAC; raises an error naming the module and
// the printout when the host has none.
TOraSession* HostStationSession(const std::string& Printout);
// A read-only query named name, on the station session of dmMainODAC (none
// when the host has no main module).
TOraQuery* NewHostQuery(TComponent* owner, const char* name, const char* sql);
// A value of the host's global settings view (AppGlobalRegAccess); the
// default when there is no view.
bool GlobalSettingBool(const std::string& Path, const std::string& Ident);
std::string GlobalSettingString(const std::string& Path, const std::string& Ident);
// Opens a delivery note: its header (parameter ID), its lines (parameter
// NaglDokRozchID, the first one current) and its counterparty (parameter ID,
// the header's KontrahID); false when any of them is missing or on any error.
bool OpenNoteWithLines(TOraQuery* Header, TOraQuery* Lines, TOraQuery* Kontrah, int32_t DokID);
