/*
 * Writes log lines to files as code page 1250 with CR LF ends, under a folder and an on/off switch
 * read once from the registry. WriteLogMode turns a name into a path and either appends to that
 * file directly or goes through one shared TDebugUtLog, which keeps a file per day and removes old
 * ones when it starts a new one. All writes end in AppendRaw, which keeps the last file open
 * between plain appends. Locks are taken outermost first: LockLog or LockAppend, then the mutex of
 * the settings or of the kept file.
 */
#include "common/DebugUt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ora/OraLog.h"
#include "platform/vcl/Utf8.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "platform/win/FileWrite.h"
#include "platform/win/PrivateFiles.h"
#include "platform/win/Registry.h"

namespace fs = std::filesystem;

namespace {

// The log settings, read once per process. They have a mutex of their own so that the
// readers outside LockLog (GetLogDirectory, MakeLogFilePath) never race.
struct LogSettings {
  std::mutex mu;
  // When not empty, replaces kDefaultLogDir as the default folder.
  std::string defaultDirOverride;
  bool LogEnabled = true;
  std::string LogDir = kDefaultLogDir;
  bool LogDirRead = false;
};

// Function-local statics, so a library unload frees them with the library.
LogSettings& TheLogSettings() {
  static LogSettings s;
  return s;
}

// Held for a whole WriteLogMode call, so no other thread can rename the shared log object between
// setting its file name and writing the line.
std::mutex& LockLog() {
  static std::mutex m;
  return m;
}

// Guarded by LockLog.
std::unique_ptr<TDebugUtLog>& LogInstance() {
  static std::unique_ptr<TDebugUtLog> p;
  return p;
}

std::string DefaultDirLocked(const LogSettings& s) {
  return s.defaultDirOverride.empty() ? std::string(kDefaultLogDir) : s.defaultDirOverride;
}

std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

TDateTime NowTime() { return tarv::win::CurrentClock().Now(); }

// The caller holds s.mu. With the key present its values are used, and a missing value falls back
// to its default; with no key, one is created holding both defaults.
void ReadSettingsLocked(LogSettings& s) {
  if (s.LogDirRead) return;
  s.LogEnabled = true;
  try {
    TRegistry reader(TRegistry::Access::Read);
    if (reader.OpenKeyReadOnly(kLogRegistryKey)) {
      if (reader.ValueExists("Log")) {
        // Stored before the switch is read, so a bad switch value does not cost the folder. The
        // trailing slash matters because MakeLogFilePath joins folder and name by plain
        // concatenation: "a\b" becomes "a/b/".
        s.LogDir = WithTrailingSlash(SlashPath(reader.ReadString("Log")));
      } else {
        s.LogDir = DefaultDirLocked(s);
      }
      // A value of another type throws here and leaves logging on.
      s.LogEnabled = reader.ValueExists("ZapisLogow") ? reader.ReadBool("ZapisLogow") : true;
    } else {
      TRegistry writer(TRegistry::Access::Write);
      if (writer.OpenKey(kLogRegistryKey, true)) {
        writer.WriteString("Log", DefaultDirLocked(s));
        writer.WriteBool("ZapisLogow", true);
      }
      s.LogDir = DefaultDirLocked(s);
    }
  } catch (...) {
  }
  if (!s.LogDir.empty()) {
    std::error_code ec;
    // With ec a failure does not throw here; a folder that could not be made shows only as failed
    // appends later.
    if (!fs::exists(s.LogDir, ec)) tarv::win::CreatePrivateDirectories(s.LogDir, ec);
  }
  // Set even when the registry access threw, so a failing registry is tried once and not again for
  // every line.
  s.LogDirRead = true;
}

// Back to the settings as they are before the first read.
void ForgetSettings() {
  LogSettings& s = TheLogSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  s.LogEnabled = true;
  s.LogDir = DefaultDirLocked(s);
  s.LogDirRead = false;
}

// Returns the enabled switch, reading the settings first if needed.
bool ReadSettings(std::string* dir) {
  LogSettings& s = TheLogSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  ReadSettingsLocked(s);
  if (dir) *dir = s.LogDir;
  return s.LogEnabled;
}

// The file the last line went to stays open: a job logs a few lines a row,
// and opening and closing the file for each cost more than the write. One
// deleted meanwhile is opened by name again, so a missing file still shows
// as missing (and is made anew with its header).
struct KeptFile {
  std::mutex mu;
  std::string path;
  // -1 when no file is open, and path is then empty; the two change together under mu.
  int fd = -1;

  void Forget() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    path.clear();
  }
};

KeptFile& TheKeptFile() {
  static KeptFile kept;
  return kept;
}

// Appends bytes as they are; 0 on success, else the errno of the failure.
int AppendRaw(const std::string& path, const std::string& bytes, int extraFlags) {
  if (path.empty()) return ENOENT;
  // A call with creation flags opens and closes the file for this one write and leaves the kept
  // file alone.
  if (extraFlags != 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | extraFlags, tarv::win::kPrivateFileMode);
    if (fd < 0) return errno;
    int err = tarv::win::WriteAll(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
  }
  KeptFile& kept = TheKeptFile();
  std::lock_guard<std::mutex> lock(kept.mu);
  if (kept.fd >= 0) {
    // A link count of 0 means the file was deleted while open: writes would succeed but go to a
    // file without a name. Once it is forgotten, the open below, which has no O_CREAT, returns
    // ENOENT, and SaveDataLog depends on that to start a new file.
    struct stat st {};
    if (kept.path != path || ::fstat(kept.fd, &st) != 0 || st.st_nlink == 0) kept.Forget();
  }
  if (kept.fd < 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    kept.fd = fd;
    kept.path = path;
  }
  int err = tarv::win::WriteAll(kept.fd, bytes);
  // After a failed write the next line starts from a fresh open.
  if (err != 0) kept.Forget();
  return err;
}

std::string Encode(std::string_view utf8Text) {
  return tarv::win::Utf8ToCp1250(tarv::win::ToCrLf(utf8Text));
}

// The UTF-16 code units of UTF-8 text, the grain the conversion modes work
// on. A byte that starts no valid sequence stands for itself.
std::vector<uint16_t> Utf16Units(std::string_view s) {
  std::vector<uint16_t> out;
  out.reserve(s.size());
  for (char32_t cp : tarv::Utf8ToU32(s)) {
    // Code points beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
    // gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

// Writes two digits for the low byte; the high byte does not appear, so 0x0105 gives "05".
void AppendHex(std::string& out, uint16_t unit) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(unit >> 4) & 0xF];
  out += kDigits[unit & 0xF];
}

// Mode 1 keeps codes 32 to 127 and puts the rest as hex in angle brackets, mode 2 writes
// everything as hex, and other modes return the text unchanged. The letter A and a tab give "4109"
// in mode 2.
std::string ConvertByMode(const std::string& msg, int mode) {
  if (mode != 1 && mode != 2) return msg;
  std::string out;
  for (uint16_t unit : Utf16Units(msg)) {
    if (mode == 1 && unit >= 32 && unit <= 127) {
      out += static_cast<char>(unit);
    } else if (mode == 1) {
      out += '<';
      AppendHex(out, unit);
      out += '>';
    } else {
      AppendHex(out, unit);
    }
  }
  return out;
}

std::string DatePart(TDateTime day) { return FormatDateTime("yyyy-mm-dd", day); }

}  // namespace

// ------------------------------------------------------------------ helpers

std::string SlashPath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool AppendLogText(const std::string& path, std::string_view utf8Text, bool create) {
  try {
    // A failed conversion, which throws, and a failed write both end as false, so callers need no
    // handler of their own.
    return AppendRaw(path, Encode(utf8Text), create ? O_CREAT : 0) == 0;
  } catch (...) {
    return false;
  }
}

std::mutex& LockAppend() {
  static std::mutex m;
  return m;
}

// Pads with spaces on the left and never cuts: 7 at width 2 becomes " 7", while 123 at width 2
// stays "123".
std::string PadNum(int32_t value, uint8_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string PadNum(uint16_t value, uint8_t width) { return PadNum(static_cast<int32_t>(value), width); }

std::string PadNum(uint8_t value, uint8_t width) { return PadNum(static_cast<int32_t>(value), width); }

std::string TrimRightChar(const std::string& text, char ch) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ch) --end;
  return text.substr(0, end);
}

std::string TrimRightSpaces(const std::string& text) { return TrimRightChar(text, ' '); }

// ----------------------------------------------------------------- settings

bool IsLogEnabled() {
  // Does not start the first read: until another call has read the settings this answers with the
  // default, on. A TDDPumplog has them read in its constructor, through GetLogDirectory.
  LogSettings& s = TheLogSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.LogEnabled;
}

std::string GetLogDirectory() {
  std::string dir;
  ReadSettings(&dir);
  return dir;
}

// Returns an empty path for a blank name, which the callers take as nothing to write. "X:\a\b.log"
// becomes "b.log" in the log folder, while "a/b.log" keeps its subfolder there.
std::string MakeLogFilePath(const std::string& FileName) {
  std::string name = TrimRight(FileName);
  if (name.empty()) return {};
  try {
    name = SlashPath(name);
    // A drive letter means a path of the original machine: keep the name only.
    if (name.size() > 1 && name[1] == ':') name = name.substr(name.find_last_of("/:") + 1);
    return GetLogDirectory() + name;
  } catch (...) {
    return name;
  }
}

// --------------------------------------------------------------- TDebugUtLog

TDebugUtLog::TDebugUtLog()
    : FileDir(tarv::win::HostExeFolder()),
      FileName(tarv::win::HostExeName()),
      FDefPath(GetLogDirectory()) {}

void TDebugUtLog::SetLogFileName(const std::string& path) {
  std::string p = SlashPath(path);
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) {
    FileDir.clear();
    FileName = p;
  } else {
    // The slash stays with the folder, because DatedFileName joins the parts without adding one.
    FileDir = p.substr(0, slash + 1);
    FileName = p.substr(slash + 1);
  }
}

// The date follows the base name with no separator: "x/job.log" gives "x/job", the date and
// ".log".
std::string TDebugUtLog::DatedFileName(TDateTime day) const {
  try {
    size_t dot = FileName.find_last_of('.');
    std::string base = dot == std::string::npos ? FileName : FileName.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : FileName.substr(dot);
    return FileDir + base + DatePart(day) + ext;
  } catch (...) {
    return "_Log" + DatePart(day) + ".log";
  }
}

// Tries a plain append first and treats only a missing file as the start of a new day. The
// clean-up therefore runs when a file is about to be created, not for every line.
void TDebugUtLog::SaveDataLog(const std::string& LogSting) {
  try {
    TDateTime now = NowTime();
    TDateParts t = DecodeDateTime(now);
    std::string path = DatedFileName(now);
    // Fields are padded with spaces, not zeros: 9 hours, 5 minutes, 3 seconds and 7 ms give " 9:
    // 5: 3.  7".
    std::string line = PadNum(t.hour, 2) + ":" + PadNum(t.minute, 2) + ":" + PadNum(t.second, 2) + "." +
                       PadNum(t.ms, 3) + " " + LogSting + "\n";
    std::string bytes = Encode(line);
    int err = AppendRaw(path, bytes, 0);
    // Only a missing file is the day's first write. Any other failure loses
    // the line: recreating the file would throw away what the day logged.
    if (err != ENOENT) return;
    DeleteFile();
    std::string header = FormatDateTime("dd-mm-yyyy", now) + "\n" + std::string(50, '-') + "\n";
    // O_EXCL makes this fail if the file has appeared since the first append, so a second header
    // is never added. Header and line go out in one call.
    err = AppendRaw(path, Encode(header + line), O_CREAT | O_EXCL);
    // Another process made the file in between: its header stands.
    if (err == EEXIST) AppendRaw(path, bytes, 0);
  } catch (...) {
  }
}

void TDebugUtLog::DeleteFile() {
  try {
    TDateTime now = NowTime();
    tdDelete = now;
    // A retention below 21 days is raised to 21, and the object keeps the raised value.
    if (FMaxFileCount < 21) FMaxFileCount = 21;
    // Covers 31 days beyond the retention: with 21, the files of 21 to 51 days back. Files passed
    // over while nothing was logged are still found up to that age.
    for (int i = 0; i <= 30; ++i) {
      // A handler for each name lets the loop go on after one that throws.
      try {
        std::string name = DatedFileName(now - (static_cast<double>(FMaxFileCount) + i));
        std::error_code ec;
        if (fs::exists(name, ec)) fs::remove(name, ec);
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

// ------------------------------------------------------------------ writing

void WriteLogMode(const std::string& FileName, const std::string& Msg, int Mode, int32_t MaxFileCount) {
  try {
    std::lock_guard<std::mutex> lock(LockLog());
    if (!ReadSettings(nullptr)) return;
    std::string path = MakeLogFilePath(FileName);
    if (path.empty()) return;
    std::string text = ConvertByMode(Msg, Mode);
    // Zero means one undated file that is never cleaned up; other values select dated files with
    // that retention.
    if (MaxFileCount != 0) {
      auto& log = LogInstance();
      if (!log) log = std::make_unique<TDebugUtLog>();
      // Only a dot fourth from the end counts as an extension: "job.txt" stays as it is, but
      // "job.c" becomes "job.c.log".
      bool hasThreeLetterExt = path.size() >= 4 && path[path.size() - 4] == '.';
      log->SetLogFileName(hasThreeLetterExt ? path : path + ".log");
      log->SetMaxFileCount(MaxFileCount);
      log->SaveDataLog(text);
    } else {
      AppendLogText(path, FormatDateTime("ddddd\",\"hh:nn:ss:zzz", NowTime()) + text + "\n");
    }
  } catch (...) {
  }
}

void WriteLog(const std::string& FileName, const std::string& Msg, int32_t MaxFileCount) {
  WriteLogMode(FileName, Msg, 0, MaxFileCount);
}

void AppendLogLine(const std::string& Msg, const std::string& FileName) {
  try {
    // The logging switch is not consulted on this path, so these lines are written even while it
    // is off.
    std::lock_guard<std::mutex> lock(LockAppend());
    std::string path = MakeLogFilePath(FileName);
    if (path.empty()) return;
    AppendLogText(path, FormatDateTime("yyyy-mm-dd  hh:nn - ", NowTime()) + Msg + "\n");
  } catch (...) {
  }
}

// -------------------------------------------------------------- load/unload

namespace {
void WriteDataLayerLog(const std::string& line) { WriteLog(kDataLayerLogName, line, 21); }
}  // namespace

// Only forgets the settings; the registry is not read until a log call needs it. The data layer's
// hook is set last, once the old state is gone.
void DebugUtInitialization() {
  {
    std::lock_guard<std::mutex> lock(LockLog());
    LogInstance().reset();
  }
  ForgetSettings();
  tarv::ora::SetLayerLog(WriteDataLayerLog);
}

void DebugUtFinalization() {
  // Unhooked first, so that a line from the data layer cannot create the log object again or
  // reopen the kept file during the steps below.
  tarv::ora::SetLayerLog(nullptr);
  try {
    std::lock_guard<std::mutex> lock(LockLog());
    LogInstance().reset();
  } catch (...) {
  }
  {
    KeptFile& kept = TheKeptFile();
    std::lock_guard<std::mutex> lock(kept.mu);
    kept.Forget();
  }
  try {
    LogSettings& s = TheLogSettings();
    std::lock_guard<std::mutex> lock(s.mu);
    // LogDirRead is not touched here; ForgetSettings at the next load is what makes the registry
    // be read again.
    s.LogDir.clear();
  } catch (...) {
  }
}

void ResetLogSettingsForTest() { ForgetSettings(); }

void SetDefaultLogDirForTest(const std::string& dir) {
  LogSettings& s = TheLogSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  s.defaultDirOverride = dir;
  // A folder already read stays in force until ResetLogSettingsForTest. A "Log" value in the
  // registry still wins over the override.
  if (!s.LogDirRead) s.LogDir = DefaultDirLocked(s);
}
