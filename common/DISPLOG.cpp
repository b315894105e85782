/*
 * Buffers log entries in memory and writes them to one file per day; the unit's two data logs are
 * made at load and destroyed at unload. Put stamps an entry, writes a header first when the date
 * has changed, and flushes when asked or when the tick timer has expired. The methods ending in
 * Locked expect the object's mutex SC to be held, as they touch the buffer or the files.
 */
#include "common/DISPLOG.h"

#include <filesystem>

#include "common/DebugUt.h"
#include "platform/win/PrivateFiles.h"
#include "platform/vcl/Utf8.h"
#include "platform/win/Clock.h"

namespace fs = std::filesystem;

namespace {

TDateTime PumpLogNow() { return tarv::win::CurrentClock().Now(); }

struct DisplogUnit {
  std::unique_ptr<TDDPumplog> first;
  std::unique_ptr<TDDPumplog> second;
  std::unique_ptr<std::mutex> lock;
};

DisplogUnit& Unit() {
  static DisplogUnit u;
  return u;
}

std::unique_ptr<TDDPumplog> MakeDataLog() {
  auto log = std::make_unique<TDDPumplog>();
  log->SetMaxFileCount(7);
  log->SetLogFileName("Data.LOG");
  return log;
}

}  // namespace

// DataCzas starts at yesterday, so the first Put that gets through writes a date header even on
// the day the object is made.
TDDPumplog::TDDPumplog()
    : FileDir(GetLogDirectory()), FileName("Pumplog.log"), DataCzas(DateOf(PumpLogNow()) - 1) {
  StartTimer(ev, 9);
}

TDDPumplog::~TDDPumplog() {
  try {
    std::lock_guard<std::mutex> lock(SC);
    if (!LogBuff.empty()) FlushLocked(PumpLogNow());
  } catch (...) {
  }
}

std::string TDDPumplog::DatedFileName(TDateTime day) const {
  std::string dir = FileDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // Only the part before the last dot comes from FileName, the extension from FileExt: folder "x"
  // and "Data.LOG" give "x/Data_", the date and ".LOG".
  size_t dot = FileName.find_last_of('.');
  std::string base = dot == std::string::npos ? FileName : FileName.substr(0, dot);
  return dir + base + "_" + FormatDateTime("yyyy-mm-dd", day) + FileExt;
}

void TDDPumplog::FlushLocked(TDateTime now) {
  std::string text = LogBuff + "\n";
  // A line that cannot be written is lost, not kept to grow the buffer.
  LogBuff.clear();
  AppendLogText(DatedFileName(now), text);
}

void TDDPumplog::RemoveOldFilesLocked(TDateTime now) {
  for (int i = 1; i <= 2; ++i) {
    // Two past days are tried: with a retention of 7, the files of 6 and 5 days back.
    double daysBack = static_cast<double>(FMaxFileCount) - i;
    // A retention of 1 or 2 days would name today's file (or tomorrow's).
    if (daysBack < 1) continue;
    std::string name = DatedFileName(now - daysBack);
    std::error_code ec;
    bool present = fs::exists(name, ec);
    if (ec) break;
    if (present && !fs::remove(name, ec)) break;
  }
}

void TDDPumplog::Put(const std::string& LogSting, bool SaveNow) {
  try {
    if (!IsLogEnabled()) return;
    std::lock_guard<std::mutex> lock(SC);
    TDateTime now = PumpLogNow();
    TDateTime today = DateOf(now);
    if (FHeaderFooterON && DateOf(DataCzas) != today) {
      RemoveOldFilesLocked(now);
      DataCzas = today;
      // Entries still buffered go out ahead of the header in the same write, which keeps their
      // order. The header does not wait for SaveNow or the timer.
      std::string text = LogBuff + "\n----- DATA: " + FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", now) + " -----\n\n\n";
      LogBuff.clear();
      AppendLogText(DatedFileName(now), text);
    }
    if (!LogSting.empty()) {
      // Entries buffered together still get a line each.
      if (!LogBuff.empty()) LogBuff += "\n";
      LogBuff += FormatDateTime("hh:nn:ss:zzz", now) + " " + LogSting;
    }
    // The timer is looked at only here, so a buffered entry waits for the next Put, a change of
    // name or the destructor. An empty LogSting with SaveNow set works as a plain flush.
    if (!LogBuff.empty() && (SaveNow || TimerExpired(ev))) {
      FlushLocked(now);
      StartTimer(ev, SaveGapEv());
    }
  } catch (...) {
  }
}

std::string TDDPumplog::GetHEX(const void* P, int32_t Len, bool WritHEX) const {
  if (Len <= 0) return {};
  if (Len > 0x4000) return " ...... ";
  if (P == nullptr) return {};
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(P);
  std::string out;
  for (int32_t i = 0; i < Len; ++i) {
    unsigned char b = bytes[i];
    if (WritHEX) {
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
    } else {
      // Codes from 128 up take two bytes in UTF-8, so the result can be longer than Len.
      tarv::AppendUtf8(out, b);  // the character of that code
    }
  }
  return out;
}

void TDDPumplog::SetLogFileName(const std::string& name) {
  std::string path = SlashPath(name);
  // Without a slash find_last_of returns npos, and npos + 1 is 0, so a bare name is kept whole.
  std::string namePart = path.substr(path.find_last_of('/') + 1);
  try {
    std::lock_guard<std::mutex> lock(SC);
    // Must come before the assignments below, because DatedFileName builds the old file's name
    // from FileName and FileExt.
    if (namePart != FileName && !LogBuff.empty()) FlushLocked(PumpLogNow());
    size_t dot = namePart.find_last_of('.');
    FileName = namePart;
    FileExt = dot == std::string::npos ? std::string() : namePart.substr(dot);
  } catch (...) {
  }
}

void TDDPumplog::SetLogDir(const std::string& dir) {
  std::string d = SlashPath(dir);
  if (d != FileDir && !d.empty()) {
    std::error_code ec;
    if (!fs::exists(d, ec)) tarv::win::CreatePrivateDirectories(d, ec);
  }
  FileDir = d;
}

// Assigning FileName directly leaves FileExt empty, so the dated name has no extension until
// SetLogFileName is called.
TTARVlog::TTARVlog() { FileName = "tarv.log"; }

std::unique_ptr<TTARVlog> TTARVlog::New(const std::string& aLogFileName) {
  auto log = std::make_unique<TTARVlog>();
  log->SetLogFileName(aLogFileName);
  return log;
}

void DisplogInitialization() {
  DisplogUnit& u = Unit();
  u.first = MakeDataLog();
  u.second = MakeDataLog();
  u.lock = std::make_unique<std::mutex>();
}

void DisplogFinalization() {
  DisplogUnit& u = Unit();
  try {
    u.first.reset();
  } catch (...) {
  }
  try {
    u.second.reset();
  } catch (...) {
  }
  u.lock.reset();
}
