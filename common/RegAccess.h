#pragma once
// A registry view: the one object through which the system reads and writes
// settings kept in the database registry (table Rejestr, see dmRejestry.h).
//
// A view has a root key (DefaultPath, e.g. "\GLOBAL" or
// "\WORKSTATIONS\<station>"); callers address a value by a key path relative
// to it and a value name. Reads ask for a type and pass a default, which
// comes back whenever the value is missing, cannot be read as that type, or
// the view has no (connected) session; a stored value of another type is
// converted where the conversion table allows it. Writes change a value in
// place (type letter included) or create every missing key and then the
// value, and return false on any failure. Nothing raises out of a read or a
// write; failures go to "tarvReg.log" and to the process-wide handler
// (SetOnError / SetRegErrorHandler).
//
// Type letters written: "D" date-time, "F" float, "I" integer, "L" logical
// (0 or 1), "S" string.
//
// Thread use: each view has its own lock, held for the whole of every
// operation that runs statements, so one view used from two threads is
// serialised and two views run in parallel. The session a view is bound to
// must not be used by another thread at the same time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/dmRejestry.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class TRegAccess {
 public:
  // Binds to the host's main session when dmMainODAC is set; otherwise the
  // creator calls SetDBSession before the first read.
  TRegAccess();
  virtual ~TRegAccess();
  TRegAccess(const TRegAccess&) = delete;
  TRegAccess& operator=(const TRegAccess&) = delete;

  // Root key of the view, put in front of every relative path.
  std::string DefaultPath;
  // Result code of the last read or write: 0 success, else the table
  // module's code (1 after an exception in a write).
  int32_t RegError = 0;
  bool CreateIfNotFound = false;  // no operation consults it
  bool DefaultPathOK = true;

  const std::string& pDefaultPath() const { return DefaultPath; }
  TdmAccRejestr* Reg() const { return FReg.get(); }
  // Sets the process-wide error handler (shared by every view).
  void SetOnError(TOnRegError handler) { SetRegErrorHandler(std::move(handler)); }
  bool Global() const { return FGlobal; }
  void SetGlobal(bool value);

  void SetDBSession(TOraSession* oraSession);
  // The session the table module's statements use; nullptr when none.
  TOraSession* DBSession() const;

  // Stores Path as the root. Without ShowErrorMessage returns true at once;
  // with it, checks the path: a missing one clears DefaultPath, reports the
  // message to the registry log and returns false.
  bool SetDefaultPath(const std::string& Path, bool ShowErrorMessage);
  // True when DefaultPath is empty or exists.
  bool CheckDefaultPathOK();

  // The level given to the keys and values this view creates.
  void SetSecurityLevel(int32_t aSLevel) { SLevel = aSLevel; }
  void SetAdminLevel() { SLevel = kSLevelAdmin; }
  void SetSerwisLevel() { SLevel = kSLevelSerwis; }
  void SetUserLevel() { SLevel = kSLevelUser; }
  int32_t SecurityLevel() const { return SLevel; }

  // As CreateGlobalRegAccess / CreateLocalRegAccess (this view is not used).
  std::unique_ptr<TRegAccess> CreateOwnGlobalReg();
  std::unique_ptr<TRegAccess> CreateOwnLocalReg(const std::string& aStationName);

  // Typed reads; Default when the value cannot be read as the type. The Ex
  // forms give the same results. ReadBool is true exactly when the value,
  // as an integer, is 1. With UpCase the result (or the default) is
  // upper-cased.
  bool ReadBool(const std::string& Path, const std::string& Ident, bool Default);
  bool ReadBoolEx(const std::string& Path, const std::string& Ident, bool Default);
  int32_t ReadInteger(const std::string& Path, const std::string& Ident, int32_t Default);
  int32_t ReadIntegerEx(const std::string& Path, const std::string& Ident, int32_t Default);
  double ReadFloat(const std::string& Path, const std::string& Ident, double Default);
  double ReadFloatEx(const std::string& Path, const std::string& Ident, double Default);
  TDateTime ReadDateTime(const std::string& Path, const std::string& Ident, TDateTime Default);
  TDateTime ReadDateTimeEx(const std::string& Path, const std::string& Ident, TDateTime Default);
  std::string ReadString(const std::string& Path, const std::string& Ident, const std::string& Default,
                         bool UpCase = false);
  std::string ReadStringEx(const std::string& Path, const std::string& Ident, const std::string& Default,
                           bool UpCase = false);

  // Typed writes; true on success.
  bool WriteBool(const std::string& Path, const std::string& Ident, bool B);
  bool WriteInteger(const std::string& Path, const std::string& Ident, int32_t I);
  bool WriteFloat(const std::string& Path, const std::string& Ident, double F);
  bool WriteDateTime(const std::string& Path, const std::string& Ident, TDateTime DT);
  bool WriteString(const std::string& Path, const std::string& Ident, const std::string& S);

  // Whether a key or value exists at DefaultPath + Path + "\" + Ident.
  bool ValueExists(const std::string& Path, const std::string& Ident);
  // Whether a key or value exists at DefaultPath + Path.
  bool KeyExists(const std::string& Path);
  bool PathExists(const std::string& aPath);
  bool DelValue(const std::string& Path, const std::string& Ident);
  // Deletes the key with everything below it.
  bool DelKey(const std::string& Path);
  // Path is a full path here (DefaultPath is not used). CreateKey needs Path
  // to exist and creates NewKey under it at level 1000; ModKey renames the
  // key at Path.
  bool CreateKey(const std::string& Path, const std::string& NewKey);
  bool ModKey(const std::string& Path, const std::string& NewKey);
  // Names of the values directly under the key; nullopt when it is missing
  // or on any error.
  std::optional<std::vector<std::string>> ReadKeys(const std::string& Path);
  // Names of all rows directly under any key named WORKSTATIONS. Raises on
  // a database error.
  std::vector<std::string> GetWorkstationNames();
  // Changes nothing; false.
  bool ModKomentarz(const std::string& Path, const std::string& Ident, const std::string& Komentarz);

  // "\" in front of a non-empty relative path that starts with neither "/"
  // nor "\"; an empty path stays empty (the root itself).
  static std::string NormalizeRegPath(const std::string& Path);

 protected:
  // Held for the whole of every operation that runs statements.
  std::recursive_mutex sc_Rejestry;
  // The last value read, converted to the requested type.
  TRegValue V;

 private:
  bool ReadData(const std::string& Path, const std::string& Ident, char Type, TRegValue& Out);
  bool WriteData(const std::string& Path, const std::string& Ident, const TRegValue& Value, char Type);
  std::string JoinForDelete(const std::string& Path) const;

  int32_t SLevel = kSLevelAdmin;
  ComponentPtr<TdmAccRejestr> FReg;
  bool FGlobal = false;
};

// A new view rooted at "\GLOBAL"; nullptr when construction fails. The
// caller binds the session.
std::unique_ptr<TRegAccess> CreateGlobalRegAccess();
// A new view rooted at "\WORKSTATIONS\" + StationName; nullptr on failure.
std::unique_ptr<TRegAccess> CreateLocalRegAccess(const std::string& StationName);

// Converts a stored value to the requested type letter, as every read does;
// false when the pair does not convert (see the table in the source).
bool ConvertRegValue(const TRegValue& Stored, char StoredType, char RequestedType, TRegValue& Result);
// "1..."/"TAK"/"YES" -> 1, "0..."/"NIE"/"NO"/empty -> 0 (trimmed, any
// case); nullopt for anything else.
std::optional<int32_t> StrToRegBool(const std::string& Text);

namespace tarv::reg {
// Whether a debugger is attached to the process; a read's timing line goes
// to "RegAccessTimers.log" only then. nullptr restores the real check
// (the tracer recorded in /proc/self/status).
using DebuggerProbe = bool (*)();
void SetDebuggerProbe(DebuggerProbe probe);
}  // namespace tarv::reg
