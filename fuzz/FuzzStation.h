#pragma once
// A station database for the fuzz targets of the station's imports and
// exports: built once per process from schema/station.sql in a scratch
// folder, with the host's main session connected on it, the settings views
// the station program sets (GlobalReg, LocalReg, AppGlobalRegAccess), a fake
// clock at 2025-03-10 12:00, message boxes answered at once, and the
// folders SAPDir, SAPDirImport and SAPDirArch.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ora/OraSession.h"

namespace tarv::fuzz {

struct FuzzStation {
  std::filesystem::path dir;  // the scratch folder
  std::filesystem::path exportDir;
  std::filesystem::path importDir;
  std::filesystem::path archiveDir;
};

// The station, made on the first call.
FuzzStation& Station();
// Runs sql on the main session and commits.
void Exec(const std::string& sql);
// The first column of the first row as a whole number (0 for NULL).
int64_t Count(const std::string& sql);
// The bytes of a file; aborts when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);
// Empties a folder, keeping it.
void EmptyFolder(const std::filesystem::path& dir);

}  // namespace tarv::fuzz
