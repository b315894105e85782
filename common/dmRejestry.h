#pragma once
// The registry table module: every SQL statement of the database registry,
// a tree of keys and typed values kept in table Rejestr (one row per key or
// value, linked to its parent by PARENTKEYID, 0 for a root key).
//
// Paths are backslash paths ("\GLOBAL\DoCentrali"); "/" works as well, names
// compare without regard to letter case, and decoding stops at the first
// empty segment, so a doubled separator ends the path. Names are stored
// trimmed with every "'", "/" and "\" turned into "x".
//
// Result codes of the operations:
//   0 done / found            4 the parent of a new value is not a key
//   1 the path has no segments 5 a row of that name and kind already exists
//   2 not found               6 not performed (a failed value delete, an
//   3 not a value / no value     insert that stored no row)
//                             7 database or other error
// No operation raises except GetWorkstationNames; every failure is appended
// to the undated log "tarvReg.log" and handed to the process-wide error
// handler when one is set.
//
// A lookup remembers the identifier of the row it found (TCacheRejestrID);
// deleting or renaming drops the entries of that path and everything below
// it, and a remembered identifier whose row has gone falls back to the full
// lookup.
//
// Thread use: none of its own. Each registry view owns one module and calls
// it under the view's lock.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/RegAccessCache.h"
#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

// A registry value as it travels between the table and the views. Its kind
// follows the type letter: "I" and "L" an integer, "F" and "D" a double
// (a date-time is a TDateTime), "S" a string; nothing when unread.
using TRegValue = std::variant<std::monostate, int32_t, double, std::string>;

// Receives every error report of every table module and view of the process.
using TOnRegError = std::function<void(const std::string& AMessage, const std::exception* E)>;
// Replaces the process-wide handler (empty at load); an empty function removes it.
void SetRegErrorHandler(TOnRegError handler);

// Security levels of the rows a view creates. Above 1000: read-only.
inline constexpr int32_t kSLevelUser = 100;
inline constexpr int32_t kSLevelSerwis = 500;
inline constexpr int32_t kSLevelAdmin = 1000;

class TdmAccRejestr : public TDataModule {
 public:
  // Binds to the host's main session when dmMainODAC is set.
  explicit TdmAccRejestr(TComponent* AOwner);
  ~TdmAccRejestr() override;

  // Components, all on the module's session.
  TOraSQL* OraSQL;                 // deletes and updates set by the code
  TOraQuery* sqCheckDup;           // a row of that name and kind under a parent
  TOraQuery* sqInfo;               // the comment of a row, updatable
  TOraQuery* oqWorkstationKeys;    // rows under any key named WORKSTATIONS
  TOraSQL* oqInsert;               // a new row; the identifier comes back
  TOraQuery* sQueryByPath;         // holds the session; first current query
  TOraQuery* oqEd;                 // one row by identifier
  TOraQuery* sQueryBySelect;       // the lookups built by the code
  TOraSQL* oqUpdate_Int;
  TOraSQL* oqUpdate_float;
  TOraSQL* oqUpdate_data;
  TOraSQL* oqUpdate_str;
  TOraSQL* oqUpdate_bool;

  // Kept equal to the owning view's root; no operation reads them.
  std::string DefaultPath;
  bool Global = false;
  // The query holding the row the last lookup found.
  TOraQuery* sCurrentQuery;

  int32_t CurrSLevel() const { return ACurrSLevel; }
  void SetCurrSLevel(int32_t level) { ACurrSLevel = level; }
  // The key last created or renamed, or the parent of the key last deleted.
  int32_t LastKeyID() const { return ALastKeyID; }
  TOraSession* GetDBSession() const { return FLocalOra; }

  // Binds every statement to Ora. nullptr is reported and leaves the
  // statements on the session they had.
  void SetDBSession(TOraSession* Ora);

  // Segments of a path (see the header comment); UpperText upper-cases them.
  static void DecodePath(const std::string& StrPath, std::vector<std::string>& DPath, bool UpperText);
  // "\seg1\seg2", each segment trimmed.
  static void CodePath(const std::vector<std::string>& DPath, std::string& StrPath);
  // A name as stored: "'", "/" and "\" become "x", then trimmed.
  static std::string CheckCorrectChars(const std::string& Name);
  // Splits at the last "/" or "\"; true when both parts are non-empty.
  static bool SeparatePathIdent(const std::string& PathIdent, std::string& Path, std::string& Ident);
  // "Użytkownik"/"u", "Serwis"/"s", "Administrator"/"a", read-only above 1000.
  static std::string GetSecurityLevelDesc(int32_t Level, bool Full);

  // Keys.
  int NewKey(const std::string& Path, int32_t SecurityLEVEL, const std::string& Name);
  // Creates every missing key of Path (letter case as given): 0 when the
  // whole path exists afterwards, 1 without segments, else 2.
  int CheckAndCreatePath(const std::string& Path, int32_t SecurityLEVEL);
  int ModSLevel(const std::string& Path, int32_t NewSLevel);
  int ModKey(const std::string& Path, const std::string& NewName);
  // With Cascade everything below the key goes first.
  int DelKey(const std::string& Path, bool Cascade);

  // Values. DataType is one of "D", "F", "I", "L", "S".
  int NewValue(const std::string& Path, int32_t SecurityLEVEL, const std::string& Name, const std::string& DataType,
               const TRegValue& Value, const std::string& Komentarz);
  // DataType comes back as one letter ("S" for an empty stored type).
  int ReadValue(const std::string& Path, const std::string& Ident, TRegValue& Value, std::string& DataType);
  // Changes a value in place, type letter included; a value equal to the
  // stored column of the new type is not written. A busy row is retried
  // three times, 100 ms apart (the process clock's sleep).
  int ModValue(const std::string& Path, const std::string& Ident, const std::string& DataType, const TRegValue& Value);
  int DelValue(const std::string& Path, const std::string& Ident);

  bool ModKomentarz(const std::string& Path, const std::string& Ident, const std::string& Komentarz);
  std::string ReadKomentarz(const std::string& Path, const std::string& Ident);

  // Whether a key or value exists at Path.
  bool PathExist(const std::string& Path);
  // Appends the names of the values directly under the key at Path.
  bool ReadKeys(const std::string& Path, std::vector<std::string>* SL);
  // Names of all rows directly under any key named WORKSTATIONS. Raises on
  // a database error or without a session.
  std::vector<std::string> GetWorkstationNames();
  bool GetSecurityLevel(const std::string& Path, int32_t& Level);

  // Runs one statement of the module's own through OraSQL; an error is
  // reported, not raised.
  void ExecSQL(const std::string& sql, const std::vector<std::pair<std::string, OraValue>>& params = {});
  // The error report: a line in "tarvReg.log", then the process-wide handler.
  void showError(const std::string& S, const std::exception* E);

 protected:
  void DataModuleCreate() override;
  void DataModuleDestroy() override;

 private:
  // Lookup codes: 0 found, 1 no row, 2 no session or error, 3 no segments.
  // Without CheckLastKind the last segment may be a key or a value.
  int PrepareSQLSelectEx(const std::string& Path, const std::string& Name, bool CheckLastKind);
  // The key and value lookups on top of it, with their own code map.
  int LookupKey(const std::string& Path);
  int LookupValue(const std::string& Path, const std::string& Ident);
  int MapLookup(const std::string& Path, const std::string& Name);
  bool HasCurrentRow() const;
  std::string CurrentKeyType() const;
  int32_t CurrentID() const;
  bool SameStoredValue(const std::string& DataType, const TRegValue& Value) const;
  void WriteValue(int32_t ID, const std::string& DataType, const TRegValue& Value);
  void DeleteChildren(int32_t KeyID);
  void DeleteRow(int32_t ID);
  // Whether ParentID already holds a row of KeyType named Name.
  bool NameTaken(int32_t ParentID, const std::string& Name, const char* KeyType);
  // oqInsert's parameters for a new row, its data fields empty; KOMENTARZ is
  // the caller's.
  void PrepareInsert(int32_t ParentID, int32_t SecurityLEVEL, const char* KeyType, const std::string& Name,
                     const std::string& DataType);
  // Opens sqInfo on row ID when the row has a comment column.
  bool OpenKomentarz(int32_t ID);
  // A query of its own on the module's session, opened with :ID = ParentID.
  ComponentPtr<TOraQuery> OpenChildren(const std::string& sql, int32_t ParentID);
  // Drops the cache entries of Path and of everything below it.
  void ForgetPath(const std::string& Path, const std::string& Ident = {});
  void CloseAll();
  // Every query of the module, for the steps that treat them all alike.
  std::array<TOraQuery*, 6> Queries() const;

  int32_t ACurrSLevel = kSLevelAdmin;
  int32_t ALastKeyID = 0;
  TOraSession* FLocalOra = nullptr;
  std::unique_ptr<TCacheRejestrID> CRID;
};
