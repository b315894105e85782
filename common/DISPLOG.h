#pragma once
// Log objects a module owns. Each keeps its own day-rotated file
// "<name>_yyyy-mm-dd<ext>" in its folder (the log folder by default), writes a
// date header at the first entry of each day, buffers entries until asked to
// write or until a short tick timer runs out, and removes old days' files.
// Nothing is written while logging is switched off (`ZapisLogow`).
// Files are code page 1250 with CR LF line ends.
//
// Thread use: Put may be called from any number of threads on one object.
// The property setters are meant for the owner right after creation.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/ApTimer.h"
#include "platform/vcl/SysUtils.h"

class TDDPumplog {
 public:
  // Folder: the log folder (reads the log settings if not yet read); name
  // "Pumplog.log", but only SetLogFileName takes an extension, so until then
  // the file has none; retention 40 days; flush every 9 ticks.
  TDDPumplog();
  // Writes what is still buffered.
  virtual ~TDDPumplog();
  TDDPumplog(const TDDPumplog&) = delete;
  TDDPumplog& operator=(const TDDPumplog&) = delete;

  // Adds an entry (an empty one adds nothing) and writes the buffer when
  // SaveNow is set or the flush timer has run out. Never throws.
  void Put(const std::string& LogSting, bool SaveNow);
  // A printable dump of Len bytes at P: two hex digits a byte with WritHEX,
  // else the characters of those codes. Empty for no bytes, " ...... " above
  // 16384 bytes.
  std::string GetHEX(const void* P, int32_t Len, bool WritHEX) const;

  // Takes the file name part of a path (and its extension). When the name
  // changes, buffered entries are first written to the old file.
  void SetLogFileName(const std::string& name);
  // Sets the folder, creating it when it is new, not empty and missing.
  void SetLogDir(const std::string& dir);
  int32_t MaxFileCount() const { return FMaxFileCount; }
  void SetMaxFileCount(int32_t days) { FMaxFileCount = days; }
  // Never below 1.
  int32_t SaveGapEv() const { return FSaveGapEv > 0 ? FSaveGapEv : 1; }
  void SetSaveGapEv(int32_t ticks) { FSaveGapEv = ticks; }
  bool HeaderFooterON() const { return FHeaderFooterON; }
  void SetHeaderFooterON(bool on) { FHeaderFooterON = on; }

  // Today's file as Put would write it.
  std::string DatedFileName(TDateTime day) const;

 protected:
  std::string FileDir;
  std::string FileName;
  std::string FileExt;

 private:
  // Writes LogBuff as one line to the file of the given day and empties it.
  void FlushLocked(TDateTime now);
  void RemoveOldFilesLocked(TDateTime now);

  std::mutex SC;
  TDateTime DataCzas;
  EventTimer ev;
  std::string LogBuff;
  int32_t FMaxFileCount = 40;
  int32_t FSaveGapEv = 9;
  bool FHeaderFooterON = true;
};

// The same log, named "tarv.log" by default.
class TTARVlog : public TDDPumplog {
 public:
  TTARVlog();
  // A log writing to aLogFileName; the caller owns it.
  static std::unique_ptr<TTARVlog> New(const std::string& aLogFileName);
};

// Unit load and unload: the two "Data.LOG" objects (retention 7) and the unit
// lock. Creating them reads the log settings, which creates the registry key
// and the log folder when they are missing.
void DisplogInitialization();
void DisplogFinalization();
