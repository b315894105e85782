#pragma once
// The program-wide writer of plain text logs. A module names a log file
// (without folder) and a message; the routine finds the log folder, writes one
// line and never throws: a log that cannot be written loses its line.
//
//  - dated logs: one file per day ("KeltoGen_.log" -> KeltoGen_2025-03-01.log),
//    a date header at the top of each day's file, old days removed at the
//    first write of a day; all go through the one shared TDebugUtLog;
//  - undated logs: one file that grows without limit;
//  - AppendLogLine: a plain append log, written even with logging switched off.
//
// The log folder and the on/off switch come from the machine registry key
// "\Software\Kelto\Log" (values `Log` and `ZapisLogow`), read once per process.
// Files are code page 1250 with CR LF line ends.
//
// Thread use: every routine may be called from any thread. Dated and undated
// writes are serialised on one lock, AppendLogLine on another, so each line is
// written whole.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/vcl/SysUtils.h"

// The data layer's own log (platform/ora/OraLog.h: a server's notices and
// warnings), dated, kept 21 days; the unit's load points the layer at it.
inline constexpr const char* kDataLayerLogName = "tarvOra_.log";

// Where logs go when the registry names no folder of its own.
inline constexpr const char* kDefaultLogDir = "/var/log/tarv/";
// The registry key of the log settings, under the machine hive.
inline constexpr const char* kLogRegistryKey = "\\Software\\Kelto\\Log";

// The writer behind every dated log. Each write points it at the log in hand
// (LogFileName) and its retention (MaxFileCount) before SaveDataLog.
class TDebugUtLog {
 public:
  // Reads the log settings if not yet read; starts pointed at the host
  // executable's own name and folder, retention 21 days.
  TDebugUtLog();
  TDebugUtLog(const TDebugUtLog&) = delete;
  TDebugUtLog& operator=(const TDebugUtLog&) = delete;

  // Splits a full path into folder (with a trailing '/', or empty) and name;
  // '\' counts as a separator.
  void SetLogFileName(const std::string& path);
  int32_t MaxFileCount() const { return FMaxFileCount; }
  void SetMaxFileCount(int32_t days) { FMaxFileCount = days; }
  const std::string& DefPath() const { return FDefPath; }
  const std::string& LogFileDir() const { return FileDir; }
  const std::string& LogFileNameOnly() const { return FileName; }

  // The file of the given day: folder + name without extension + "yyyy-mm-dd"
  // + extension.
  std::string DatedFileName(TDateTime day) const;

  // Appends one time-stamped line to today's file. The day's first write
  // creates the file with its date header and removes old days' files.
  // Never throws.
  void SaveDataLog(const std::string& LogSting);
  // Removes the files dated MaxFileCount (at least 21) to MaxFileCount + 30
  // days back; older files stay. Never throws.
  void DeleteFile();

 private:
  std::string FileDir;
  std::string FileName;
  int32_t FMaxFileCount = 21;
  std::string FDefPath;
  TDateTime tdDelete = 0;
};

// Writes Msg to a log: dated when MaxFileCount is not 0 (the retention in
// days), undated when it is 0. Mode 0 writes the text as it is; mode 1 keeps
// characters 32..127 and writes every other as "<XX>" (low 8 bits of its code,
// upper-case hex); mode 2 writes every character as two hex digits.
// Nothing is written while logging is switched off.
void WriteLogMode(const std::string& FileName, const std::string& Msg, int Mode, int32_t MaxFileCount);
// WriteLogMode with mode 0.
void WriteLog(const std::string& FileName, const std::string& Msg, int32_t MaxFileCount);
// Appends "yyyy-mm-dd  hh:nn - " + Msg to an undated file, whatever the switch.
void AppendLogLine(const std::string& Msg, const std::string& FileName);

// The `ZapisLogow` switch as last read (true until the settings are read).
bool IsLogEnabled();
// The log folder, with a trailing '/' (or empty: names stay relative to the
// current folder). Reads the registry on first use, creating the key with its
// defaults when it is missing and the registry can be written, and creates
// the folder when it is missing.
std::string GetLogDirectory();
// The full path of a log file: trailing blanks removed, '\' read as '/', a
// name with a drive letter ("d:\other\x.log") reduced to its file name, then
// put under the log folder. An empty name gives an empty path.
std::string MakeLogFilePath(const std::string& FileName);

// The number in decimal, right-aligned with blanks to width (never cut).
std::string PadNum(int32_t value, uint8_t width);
std::string PadNum(uint16_t value, uint8_t width);
std::string PadNum(uint8_t value, uint8_t width);
// The text without every trailing occurrence of ch.
std::string TrimRightChar(const std::string& text, char ch);
std::string TrimRightSpaces(const std::string& text);

// The lock AppendLogLine holds; the exception report log shares it.
std::mutex& LockAppend();

// Appends UTF-8 text to a file as code page 1250 with CR LF line ends, in one
// write. With create the file is made when missing. False when the file
// cannot be opened or written; never throws. An empty path writes nothing.
bool AppendLogText(const std::string& path, std::string_view utf8Text, bool create = true);
// A path as the system writes it, with '\' read as '/'.
std::string SlashPath(std::string_view path);

// Unit load and unload. Initialisation puts the unit state back to its
// initial values (settings unread, no shared writer) and points the data
// layer's log at kDataLayerLogName; finalisation frees the shared writer,
// clears the log folder and gives the data layer's log back to standard error.
void DebugUtInitialization();
void DebugUtFinalization();

// Test hooks: forget the settings read once per process, and replace the
// default folder (an empty text restores kDefaultLogDir) so a test never
// creates the real one.
void ResetLogSettingsForTest();
void SetDefaultLogDirForTest(const std::string& dir);
