/*
 * Reads and edits a tree of settings kept as rows of the table Rejestr, where PARENTKEYID links a
 * row to its parent (0 at the top) and KEYTYPE tells keys ('K') from values ('V'). A path is split
 * by DecodePath and resolved by PrepareSQLSelectEx, through the ID cache or a self-join, and the
 * row found stays open in sCurrentQuery. The operations read the ID and fields from that shared
 * row, run their statements by ID, and close the working queries on the way out. One operation
 * called inside another therefore ends the outer one's current row. A session has to be set before
 * lookups can succeed; most failures are logged through showError and turned into a return code or
 * false.
 */
#include "common/dmRejestry.h"

#include <cmath>
#include <mutex>

#include "common/DebugUt.h"
#include "common/StackTrace.h"
#include "common/dmMainODAC.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

constexpr const char* kRegLogName = "tarvReg.log";
constexpr uint32_t kBusyWaitMs = 100;
// Counts the tries in total, not the repeats after the first one.
constexpr int kBusyAttempts = 3;
// The columns every lookup returns, by the cached read and by the join alike.
constexpr const char* kRowColumns[] = {"ID",    "SECURITYLEVEL", "PARENTKEYID", "KEYTYPE", "NAME", "DATATYPE",
                                       "DATAI", "DATAF",         "DATAD",       "DATAS",   "DATAL"};

// "ID, SECURITYLEVEL, ..."; with an alias "R2.ID AS ID, R2.SECURITYLEVEL AS ...".
std::string RowColumnList(const std::string& alias = {}) {
  std::string list;
  for (const char* column : kRowColumns) {
    if (!list.empty()) list += ", ";
    // Aliasing each column back to its plain name lets callers use FieldByName("ID") or
    // FieldByName("NAME") whether the row came from the cached read or from the join.
    list += alias.empty() ? std::string(column) : alias + "." + column + " AS " + column;
  }
  return list;
}

struct HandlerSlot {
  std::mutex mu;
  TOnRegError handler;
};

HandlerSlot& TheHandler() {
  // A function-local static is built on first use, so the handler can be set from another file's
  // static initialisation.
  static HandlerSlot slot;
  return slot;
}

TOnRegError CurrentHandler() {
  HandlerSlot& slot = TheHandler();
  std::lock_guard lock(slot.mu);
  // The handler is copied while the lock is held and called after it is released, so a handler
  // that itself calls SetRegErrorHandler does not deadlock.
  return slot.handler;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The registry keeps its texts in the system's 8-bit code page: what that
// page cannot hold is stored (and searched) as '?', as by the station's
// other programs.
std::string AnsiText(const std::string& s) { return tarv::win::Cp1250ToUtf8(tarv::win::Utf8ToCp1250(s)); }

// "/" separators, a leading "/", no trailing one.
std::string SlashForm(const std::string& Path) {
  std::string s = Trim(Path);
  for (char& c : s)
    if (c == '\\') c = '/';
  // The leading separator matters for one-letter paths: DecodePath ignores text of a single
  // character, so "A" would give no segments but "/A" gives one. An empty path becomes "/" and
  // still decodes to nothing.
  if (s.empty() || s[0] != '/') s.insert(0, "/");
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Values cross as the variant the caller built; a mismatched kind is
// converted the way a variant would be (a double rounds half to even).
int32_t VarAsInt(const TRegValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  // Half to even means 2.5 gives 2 and 3.5 gives 4 in the default rounding mode. An empty variant
  // falls through to 0.
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int32_t>(std::nearbyint(*d));
  if (const auto* s = std::get_if<std::string>(&v)) return static_cast<int32_t>(StrToInt(Trim(*s)));
  return 0;
}

double VarAsDouble(const TRegValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* s = std::get_if<std::string>(&v)) {
    std::string text = Trim(*s);
    // std::stod expects a point in the default C locale, so the configured decimal separator is
    // replaced first.
    for (char& c : text)
      if (c == FormatSettings().DecimalSeparator) c = '.';
    size_t used = 0;
    const double d = text.empty() ? 0.0 : std::stod(text, &used);
    // stod stops quietly at the first character it cannot use: for "12abc" it returns 12 with used
    // = 2, while the text has 5 characters, so the mismatch is raised. Blank text counts as 0 and
    // passes, both sides being 0.
    if (used != text.size()) throw EConvertError("'" + *s + "' is not a valid floating point value");
    return d;
  }
  return 0;
}

std::string VarAsString(const TRegValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int32_t>(&v)) return IntToStr(*i);
  // Up to 15 decimals are written and trailing zeros are dropped.
  if (const auto* d = std::get_if<double>(&v)) return FormatFloat("0.###############", *d);
  return {};
}

// Closes a data set, ignoring what closing raises.
void QuietClose(TDataSet* ds) {
  if (!ds) return;
  // This runs from RunOnExit's destructor, where an escaping exception would end the program.
  try {
    ds->Close();
  } catch (...) {
  }
}

// Closes the module's working queries when an operation ends, however it ends.
class RunOnExit {
 public:
  // The closer is declared before the try block, so it runs after the catch handlers and after the
  // return value is built; a method may thus return a field of a query that is about to be closed.
  // The callable must not throw, because destructors are noexcept by default.
  explicit RunOnExit(std::function<void()> close) : close_(std::move(close)) {}
  ~RunOnExit() { close_(); }
  RunOnExit(const RunOnExit&) = delete;
  RunOnExit& operator=(const RunOnExit&) = delete;

 private:
  std::function<void()> close_;
};

}  // namespace

// Replaces the process-wide handler. An empty one leaves only the log file.
void SetRegErrorHandler(TOnRegError handler) {
  HandlerSlot& slot = TheHandler();
  std::lock_guard lock(slot.mu);
  slot.handler = std::move(handler);
}

// --------------------------------------------------------------- module

TdmAccRejestr::TdmAccRejestr(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmAccRejestr");

  // Every component is created with the module as owner, which frees it, so the destructor has
  // nothing to delete.
  OraSQL = new TOraSQL(this);
  OraSQL->SetName("OraSQL");

  // Names are compared without regard to case and within one KEYTYPE, so a key and a value of the
  // same name can sit under one parent, but two keys "Mail" and "MAIL" cannot.
  sqCheckDup = new TOraQuery(this);
  sqCheckDup->SetName("sqCheckDup");
  sqCheckDup->ReadOnly = true;
  sqCheckDup->CommandTimeout = 10;
  sqCheckDup->SQL =
      "SELECT * FROM Rejestr WHERE ParentKeyID = :ParentKeyID AND UPPER(Name) = UPPER(:Name) AND KeyType = :KeyType";

  // Selects only the comment column, so an edit of the comment cannot touch the value. OLD_ID is
  // the key as it was before the edit, and NOWAIT makes a row locked elsewhere fail at once
  // instead of blocking.
  sqInfo = new TOraQuery(this);
  sqInfo->SetName("sqInfo");
  sqInfo->CommandTimeout = 10;
  sqInfo->SQL = "select ID,komentarz from Rejestr where ID = :ID";
  sqInfo->UpdatingTable = "Rejestr";
  sqInfo->KeyFields = "ID";
  sqInfo->SQLUpdate = "UPDATE Rejestr SET KOMENTARZ = :KOMENTARZ WHERE ID = :OLD_ID";
  sqInfo->SQLLock = "SELECT * FROM Rejestr WHERE ID = :ID FOR UPDATE NOWAIT";

  // The inner select matches a key of that name at whatever depth it stands.
  oqWorkstationKeys = new TOraQuery(this);
  oqWorkstationKeys->SetName("oqWorkstationKeys");
  oqWorkstationKeys->ReadOnly = true;
  oqWorkstationKeys->SQL =
      "SELECT W.Id, W.Name FROM Rejestr W WHERE W.ParentKeyId IN "
      "(SELECT Id FROM Rejestr WHERE UPPER(Name) = 'WORKSTATIONS' AND KeyType = 'K') ORDER BY W.Id";

  // The same parameters carry the row in and, through RETURNING, the stored row back. ID goes in
  // as 0 (see PrepareInsert) and NewKey reads the stored ID from it after Execute.
  oqInsert = new TOraSQL(this);
  oqInsert->SetName("oqInsert");
  oqInsert->CommandTimeout = 5;
  oqInsert->SQL =
      "INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAI, DATAF, DATAD, DATAS, "
      "DATAL, DATAB, KOMENTARZ) VALUES (:ID, :SECURITYLEVEL, :PARENTKEYID, :KEYTYPE, :NAME, :DATATYPE, :DATAI, "
      ":DATAF, :DATAD, :DATAS, :DATAL, :DATAB, :KOMENTARZ) RETURNING ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, "
      "DATATYPE, DATAI, DATAF, DATAD, DATAS, DATAL, KOMENTARZ INTO :ID, :SECURITYLEVEL, :PARENTKEYID, :KEYTYPE, "
      ":NAME, :DATATYPE, :DATAI, :DATAF, :DATAD, :DATAS, :DATAL, :KOMENTARZ";

  // Never opened: it holds the session and is the first current query.
  sQueryByPath = new TOraQuery(this);
  sQueryByPath->SetName("sQueryByPath");
  sQueryByPath->CommandTimeout = 10;
  sQueryByPath->SQL =
      "WITH RECURSIVE Tree (ID, Path) AS (SELECT ID, '/' || UPPER(NAME) FROM Rejestr WHERE PARENTKEYID = 0 "
      "UNION ALL SELECT R.ID, T.Path || '/' || UPPER(R.NAME) FROM Rejestr R JOIN Tree T ON R.PARENTKEYID = T.ID) "
      "SELECT R.* FROM Rejestr R JOIN Tree T ON T.ID = R.ID WHERE T.Path = UPPER(:Path)";

  oqEd = new TOraQuery(this);
  oqEd->SetName("oqEd");
  oqEd->CommandTimeout = 5;
  oqEd->SQL = "select keytype, name, datatype, datai, dataf, datad, datas, datal, komentarz from Rejestr where id = :id";

  // The table and key field are named because ModKey edits NAME in place on the row this query
  // found, even when that row came from a join.
  sQueryBySelect = new TOraQuery(this);
  sQueryBySelect->SetName("sQueryBySelect");
  sQueryBySelect->CommandTimeout = 10;
  sQueryBySelect->UpdatingTable = "Rejestr";
  sQueryBySelect->KeyFields = "ID";

  // One row per typed column: the member to fill, its component name and the column it writes.
  struct UpdateDef {
    TOraSQL** slot;
    const char* name;
    const char* column;
  };
  // For DATAI the text becomes "UPDATE Rejestr SET DATATYPE = :datatype, DATAI = :datai WHERE ID =
  // :id". WriteValue binds these lower-case names, so a column changed here has to be changed
  // there as well.
  for (const UpdateDef& u : {UpdateDef{&oqUpdate_Int, "oqUpdate_Int", "DATAI"},
                             UpdateDef{&oqUpdate_float, "oqUpdate_float", "DATAF"},
                             UpdateDef{&oqUpdate_data, "oqUpdate_data", "DATAD"},
                             UpdateDef{&oqUpdate_str, "oqUpdate_str", "DATAS"},
                             UpdateDef{&oqUpdate_bool, "oqUpdate_bool", "DATAL"}}) {
    *u.slot = new TOraSQL(this);
    (*u.slot)->SetName(u.name);
    (*u.slot)->SQL = std::string("UPDATE Rejestr SET DATATYPE = :datatype, ") + u.column + " = :" +
                     LowerCase(u.column) + " WHERE ID = :id";
  }

  sCurrentQuery = sQueryByPath;
  // Without the main module no session is bound, and lookups return 2 until SetDBSession is
  // called.
  if (dmMainODAC) SetDBSession(dmMainODAC->OraSession);
}

TdmAccRejestr::~TdmAccRejestr() = default;

// The cache exists only between DataModuleCreate and DataModuleDestroy. Its users test CRID for
// null and outside that span go to the database each time.
void TdmAccRejestr::DataModuleCreate() { CRID = std::make_unique<TCacheRejestrID>(); }

void TdmAccRejestr::DataModuleDestroy() {
  CRID.reset();
  for (TOraQuery* q : Queries()) QuietClose(q);
}

std::array<TOraQuery*, 6> TdmAccRejestr::Queries() const {
  // SetDBSession and DataModuleDestroy both walk this list; a query left out of it would not
  // follow a change of session.
  return {sqCheckDup, sqInfo, oqWorkstationKeys, sQueryByPath, oqEd, sQueryBySelect};
}

// The usual end of an operation. sCurrentQuery is whichever query the last lookup used, so any row
// a caller still needs has to be copied out before this runs.
void TdmAccRejestr::CloseAll() {
  QuietClose(oqEd);
  QuietClose(sCurrentQuery);
  QuietClose(sqCheckDup);
  QuietClose(sqInfo);
}

void TdmAccRejestr::SetDBSession(TOraSession* Ora) {
  FLocalOra = Ora;
  // Open result sets belong to the old session, so they are closed before the session changes. A
  // null session stops after this step, and the components keep the session they had.
  for (TOraQuery* q : Queries()) QuietClose(q);
  if (!Ora) {
    showError("TdmAccRejestr.SetDBSession - ora=NIL !!", nullptr);
    return;
  }
  for (TOraQuery* q : Queries()) q->Session = Ora;
  for (TOraSQL* s : {OraSQL, oqInsert, oqUpdate_Int, oqUpdate_float, oqUpdate_data, oqUpdate_str, oqUpdate_bool})
    s->Session = Ora;
  if (!sCurrentQuery) sCurrentQuery = sQueryByPath;
}

// ---------------------------------------------------------------- paths

void TdmAccRejestr::DecodePath(const std::string& StrPath, std::vector<std::string>& DPath, bool UpperText) {
  DPath.clear();
  std::string s = Trim(AnsiText(StrPath));
  // The length is measured in the 8-bit code page, so a single accented letter counts as one
  // character although it takes several bytes in UTF-8.
  if (tarv::win::Utf8ToCp1250(s).size() <= 1) return;
  // Up to two leading separators are dropped, so "\\A" and "\A" decode alike.
  if (IsSeparator(s[0])) {
    s.erase(0, 1);
    if (!s.empty() && IsSeparator(s[0])) s.erase(0, 1);
  }
  s = Trim(s);
  // A closing separator is guaranteed here, so the find in the loop below always succeeds and the
  // last segment needs no special case.
  if (s.empty() || !IsSeparator(s.back())) s += '\\';
  for (char& c : s)
    if (c == '/') c = '\\';
  size_t start = 0;
  while (start < s.size()) {
    const size_t end = s.find('\\', start);
    std::string segment = Trim(std::string_view(s).substr(start, end - start));
    // An empty segment ends the path instead of being skipped: "\A\\B" gives only A.
    if (segment.empty()) break;
    DPath.push_back(UpperText ? AnsiUpperCase(segment) : segment);
    start = end + 1;
  }
}

void TdmAccRejestr::CodePath(const std::vector<std::string>& DPath, std::string& StrPath) {
  // The reverse of DecodePath: A and B give "\A\B". This form is also the stem of the cache keys,
  // so lookup and ForgetPath must both build it here.
  StrPath.clear();
  for (const std::string& segment : DPath) StrPath += "\\" + Trim(segment);
}

// Replaces quotes and separators one for one, so "a/b" becomes "axb"; a separator left in a name
// would be taken for a path step later. Creating and reading a value both go through this, so the
// same input finds the same row. The loop works on bytes, which leaves multi-byte letters whole
// because ASCII bytes do not occur inside them.
std::string TdmAccRejestr::CheckCorrectChars(const std::string& Name) {
  std::string s = AnsiText(Name);
  for (char& c : s)
    if (c == '\'' || c == '/' || c == '\\') c = 'x';
  return Trim(s);
}

// Splits at the last separator: "\A\B" gives "\A" and "B". Both outputs are filled even when the
// result is false, as for "B" (no path), "\B" (empty path) or "A\" (no name).
bool TdmAccRejestr::SeparatePathIdent(const std::string& PathIdent, std::string& Path, std::string& Ident) {
  const size_t pos = PathIdent.find_last_of("/\\");
  if (pos == std::string::npos) {
    Path.clear();
    Ident = PathIdent;
  } else {
    Path = PathIdent.substr(0, pos);
    Ident = PathIdent.substr(pos + 1);
  }
  return !Path.empty() && !Ident.empty();
}

// Only exact levels have a name. Anything above kSLevelAdmin counts as read-only, and any other
// number gets the placeholder.
std::string TdmAccRejestr::GetSecurityLevelDesc(int32_t Level, bool Full) {
  if (Full) {
    switch (Level) {
      case kSLevelUser: return "Użytkownik";
      case kSLevelSerwis: return "Serwis";
      case kSLevelAdmin: return "Administrator";
      default: return Level > kSLevelAdmin ? "Tylko do odczytu" : "-";
    }
  }
  switch (Level) {
    case kSLevelUser: return "u";
    case kSLevelSerwis: return "s";
    case kSLevelAdmin: return "a";
    default: return Level > kSLevelAdmin ? " -  " : " .  ";
  }
}

// -------------------------------------------------------------- lookups

bool TdmAccRejestr::HasCurrentRow() const {
  return sCurrentQuery && sCurrentQuery->Active() && !sCurrentQuery->IsEmpty();
}

// Without a current row the result is empty, so a comparison with "K" or "V" fails and no separate
// test for a missing row is needed.
std::string TdmAccRejestr::CurrentKeyType() const {
  return HasCurrentRow() ? Trim(sCurrentQuery->FieldByName("KEYTYPE")->AsString()) : std::string();
}

// Needs a current row: call it after a lookup that returned 0 or after HasCurrentRow.
int32_t TdmAccRejestr::CurrentID() const { return sCurrentQuery->FieldByName("ID")->AsInteger(); }

// Resolves a path, plus a value name when given, to one row left open in sCurrentQuery. Returns 0
// when found, 1 when there is no such row, 2 without a connected session or after an exception,
// and 3 when the path has no segments. CheckLastKind demands a key when Name is empty and a value
// otherwise; without it a row of either kind matches.
int TdmAccRejestr::PrepareSQLSelectEx(const std::string& Path, const std::string& Name, bool CheckLastKind) {
  try {
    // Closing first means a failed lookup leaves no row of an earlier one behind. NewValue,
    // ReadValue, ModValue and DelValue depend on this, since they ignore the code and test the
    // current row.
    sQueryBySelect->Close();
    TOraSession* session = sCurrentQuery ? sCurrentQuery->Session : nullptr;
    if (!session) {
      showError(" Session = nil " + Path + " " + Name, nullptr);
      return 2;
    }
    if (!session->Connected()) {
      showError("BRAK POŁĄCZENIA Z BAZĄ session:" + session->Name() + " " + Path + " " + Name, nullptr);
      return 2;
    }
    sCurrentQuery = sQueryBySelect;

    std::vector<std::string> segments;
    DecodePath(Path, segments, true);
    if (segments.empty()) return 3;
    if (!Name.empty()) segments.push_back(AnsiUpperCase(Trim(Name)));
    const char lastKind = Name.empty() ? 'K' : 'V';

    // A lookup of value Host under "\Global\Mail" is cached as "\GLOBAL\MAIL\HOST|V". Lookups that
    // accept either kind get '*', so that a key found that way cannot answer a later question for
    // a value.
    std::string cacheKey;
    CodePath(segments, cacheKey);
    cacheKey += '|';
    cacheKey += CheckLastKind ? lastKind : '*';

    auto setSQL = [this](const std::string& sql) {
      // Text that has not changed is not assigned again; repeated lookups of the same depth and
      // kind differ only in their parameters.
      if (sQueryBySelect->SQL.Text() != sql) sQueryBySelect->SQL = sql;
    };

    // 0 stands for a path that is not cached.
    const int32_t cachedID = CRID ? CRID->GetID(cacheKey) : 0;
    if (cachedID > 0) {
      setSQL("SELECT " + RowColumnList() + " FROM Rejestr WHERE ID = :ID");
      sQueryBySelect->ParamByName("ID")->SetAsInteger(cachedID);
      sQueryBySelect->Open();
      // The cached row is not compared with the path again, so code that renames or deletes a row
      // has to call ForgetPath, or the old path would go on answering.
      if (!sQueryBySelect->IsEmpty()) return 0;
      // The row went away behind this module's back: look the path up again.
      sQueryBySelect->Close();
      CRID->DelID(cacheKey);
    }

    // Joins the table to itself once per segment. For A, B and value C it selects from R2, with
    // R0.PARENTKEYID = 0, R1.PARENTKEYID = R0.ID and R2.PARENTKEYID = R1.ID, and binds the
    // upper-case names as S0, S1 and S2.
    const size_t n = segments.size();
    const std::string last = "R" + std::to_string(n - 1);
    const std::string select = "SELECT " + RowColumnList(last);
    std::string from = " FROM ";
    std::string where = " WHERE ";
    for (size_t i = 0; i < n; ++i) {
      const std::string alias = "R" + std::to_string(i);
      const std::string param = ":S" + std::to_string(i);
      if (i > 0) {
        from += ", ";
        where += " AND ";
      }
      from += "Rejestr " + alias;
      where += i == 0 ? alias + ".PARENTKEYID = 0" : alias + ".PARENTKEYID = R" + std::to_string(i - 1) + ".ID";
      where += " AND UPPER(" + alias + ".NAME) = " + param;
      // Every step above the last must be a key, because only keys have children.
      if (i + 1 < n) {
        where += " AND " + alias + ".KEYTYPE = 'K'";
      } else if (CheckLastKind) {
        where += " AND " + alias + ".KEYTYPE = '" + lastKind + "'";
      }
    }
    setSQL(select + from + where);
    for (size_t i = 0; i < n; ++i) sQueryBySelect->ParamByName("S" + std::to_string(i))->SetAsString(segments[i]);
    sQueryBySelect->Open();
    if (sQueryBySelect->IsEmpty()) return 1;
    const int32_t id = CurrentID();
    if (id > 0 && CRID) CRID->AddID(cacheKey, id);
    return 0;
  } catch (const std::exception& e) {
    // An exception gives the same code as a missing session, and that is the code on which
    // MapLookup and PathExist try a second time.
    TStackTrace::LogException(this, "Rejestr", "PrepareSQLSelectEx " + Path + "\\" + Name, &e);
    showError(" PrepareSQLSelecty " + Path + " " + Name, &e);
    return 2;
  }
}

// Translates the lookup codes into those of the public methods: 0 found, 1 invalid path, 2 not
// found, 7 failure. The path is tried in its "/" form first; only a failure (code 2) leads to the
// second try with the path as given, while a plain "not found" is final.
int TdmAccRejestr::MapLookup(const std::string& Path, const std::string& Name) {
  switch (PrepareSQLSelectEx(SlashForm(Path), Name, true)) {
    case 0: return 0;
    case 1: return 2;
    case 3: return 1;
    default: break;
  }
  switch (PrepareSQLSelectEx(Path, Name, true)) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 7;
    default: return 1;
  }
}

int TdmAccRejestr::LookupKey(const std::string& Path) { return MapLookup(Path, std::string()); }

int TdmAccRejestr::LookupValue(const std::string& Path, const std::string& Ident) { return MapLookup(Path, Ident); }

void TdmAccRejestr::ForgetPath(const std::string& Path, const std::string& Ident) {
  if (!CRID) return;
  std::vector<std::string> segments;
  DecodePath(Path, segments, true);
  if (!Ident.empty()) segments.push_back(AnsiUpperCase(Trim(Ident)));
  if (segments.empty()) return;
  std::string prefix;
  CodePath(segments, prefix);
  // In a cache key a complete path is followed by '|' and a longer one by '\'. Forgetting "\A"
  // thus covers "\A|K" and "\A\B|V", while "\AB|K" has neither character in that place.
  CRID->DelWithPrefix(prefix, "|\\");
}

// ----------------------------------------------------------------- keys

int TdmAccRejestr::NewKey(const std::string& Path, int32_t SecurityLEVEL, const std::string& Name) {
  // An empty Path creates a top-level key. Returns 5 when a sibling key has the name, the lookup's
  // code when the parent is not found, and 7 after an exception.
  RunOnExit closer([this] { CloseAll(); });
  // Remembers how far the work got, so that the log entry of a failure names the step.
  std::string step = "[CheckCorrectChars]";
  std::string name = Name;
  try {
    name = CheckCorrectChars(Name);
    int32_t parent = 0;
    if (!Path.empty()) {
      step = "[PrepareSQLSelect_KeyID]";
      const int code = LookupKey(Path);
      if (code != 0) return code;
      // Copied out now, because the ID is needed for both the duplicate check and the insert.
      parent = CurrentID();
    }
    step = "[sqCheckDup]";
    if (NameTaken(parent, name, "K")) {
      step = "[sqCheckDup - exit]";
      showError("nowy klucz 2 \\" + Path + "\\" + name + " EXIT; " + step, nullptr);
      return 5;
    }
    step = "[oqInsert]";
    // A key carries no data of its own; it gets the type "N" and the neutral values of
    // PrepareInsert.
    PrepareInsert(parent, SecurityLEVEL, "K", name, "N");
    oqInsert->ParamByName("KOMENTARZ")->Clear();
    oqInsert->Execute();
    step = "[oqInsert] Nowy klucz:" + name;
    ALastKeyID = oqInsert->ParamByName("ID")->AsInteger();
    step = "[oqInsert OK ] ID:" + IntToStr(ALastKeyID);
    return 0;
  } catch (const std::exception& e) {
    TStackTrace::LogException(this, "Rejestr", "NewKey", &e);
    showError("nowy klucz 2 \\" + Path + "\\" + name + "  Msg:" + step, &e);
    return 7;
  }
}

// Walks down the path and creates what is missing. With only A present, "\A\B\C" leads to
// NewKey("\A", ..., "B") and then NewKey("\A\B", ..., "C"). The results of NewKey are not looked
// at, since the final PathExist decides between 0 and 2; a path without segments gives 1.
int TdmAccRejestr::CheckAndCreatePath(const std::string& Path, int32_t SecurityLEVEL) {
  try {
    std::vector<std::string> segments;
    // Upper-casing is off here because these segments become the stored names.
    DecodePath(Path, segments, false);
    if (segments.empty()) return 1;
    std::string prefix;
    for (const std::string& segment : segments) {
      if (!PathExist(prefix + "\\" + segment)) NewKey(prefix, SecurityLEVEL, segment);
      prefix += "\\" + segment;
    }
    return PathExist(prefix) ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

int TdmAccRejestr::ModSLevel(const std::string& Path, int32_t NewSLevel) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    const int code = LookupKey(Path);
    if (code == 0) {
      ExecSQL("UPDATE Rejestr SET SECURITYLEVEL = :SECURITYLEVEL WHERE ID = :ID",
              {{"SECURITYLEVEL", OraValue::Int(NewSLevel)}, {"ID", OraValue::Int(CurrentID())}});
    }
    // The code is that of the lookup: ExecSQL logs its own errors and does not pass them on.
    return code;
  } catch (const std::exception& e) {
    showError(" mod. uprawnien " + Path, &e);
    return 7;
  }
}

int TdmAccRejestr::ModKey(const std::string& Path, const std::string& NewName) {
  RunOnExit closer([this] { CloseAll(); });
  std::string name = NewName;
  try {
    name = CheckCorrectChars(NewName);
    const int code = LookupKey(Path);
    if (code != 0) return code;
    // These fields are read before the name is changed, while the row is still as it was found.
    const int32_t id = CurrentID();
    const int32_t parent = sCurrentQuery->FieldByName("PARENTKEYID")->AsInteger();
    const std::string stored = sCurrentQuery->FieldByName("NAME")->AsString();
    if (NameTaken(parent, name, "K")) return 5;
    if (stored != name) {
      try {
        sCurrentQuery->Edit();
        sCurrentQuery->FieldByName("NAME")->SetAsString(name);
        sCurrentQuery->Post();
      } catch (const std::exception& e) {
        TStackTrace::LogException(this, "Rejestr", "ModKey 1 " + Path + "\\" + NewName, &e);
        showError(" edycja klucza 1 \\" + Path + "\\" + NewName, &e);
        QuietClose(sCurrentQuery);
        // After a failed edit the cached path is dropped as well, so the next lookup asks the
        // database what is really there.
        ForgetPath(Path);
        return 7;
      }
      // The key and everything below it answer under the new name only.
      ForgetPath(Path);
    }
    ALastKeyID = id;
    return 0;
  } catch (const std::exception& e) {
    showError(" edycja klucza 2 \\" + Path + "\\" + NewName, &e);
    TStackTrace::LogException(this, "Rejestr", "ModKey 2 " + Path + "\\" + NewName, &e);
    return 7;
  }
}

bool TdmAccRejestr::NameTaken(int32_t ParentID, const std::string& Name, const char* KeyType) {
  sqCheckDup->ParamByName("ParentKeyID")->SetAsInteger(ParentID);
  sqCheckDup->ParamByName("Name")->SetAsString(Name);
  sqCheckDup->ParamByName("KeyType")->SetAsString(KeyType);
  sqCheckDup->Open();
  const bool taken = !sqCheckDup->IsEmpty();
  // Closed at once so that the next call can bind new parameters and open it again.
  sqCheckDup->Close();
  return taken;
}

// Sets every parameter except KOMENTARZ, which each caller sets itself. The command is reused and
// RETURNING writes the last row back into its parameters, so one left unset would carry data of
// the previous row into the new one.
void TdmAccRejestr::PrepareInsert(int32_t ParentID, int32_t SecurityLEVEL, const char* KeyType,
                                  const std::string& Name, const std::string& DataType) {
  oqInsert->ParamByName("ID")->SetAsInteger(0);
  oqInsert->ParamByName("PARENTKEYID")->SetAsInteger(ParentID);
  oqInsert->ParamByName("SECURITYLEVEL")->SetAsInteger(SecurityLEVEL);
  oqInsert->ParamByName("KEYTYPE")->SetAsString(KeyType);
  oqInsert->ParamByName("NAME")->SetAsString(Trim(Name));
  oqInsert->ParamByName("DATATYPE")->SetAsString(DataType);
  oqInsert->ParamByName("DATAI")->SetAsInteger(0);
  oqInsert->ParamByName("DATAF")->SetAsFloat(0);
  oqInsert->ParamByName("DATAD")->SetAsDateTime(0);
  oqInsert->ParamByName("DATAS")->SetAsString("");
  oqInsert->ParamByName("DATAL")->SetAsInteger(0);
  oqInsert->ParamByName("DATAB")->Clear();
}

ComponentPtr<TOraQuery> TdmAccRejestr::OpenChildren(const std::string& sql, int32_t ParentID) {
  // Each call gets a query of its own without an owner, freed by the returned pointer, so a caller
  // can walk the children independently of the module's shared queries.
  ComponentPtr<TOraQuery> q(Create<TOraQuery>(nullptr));
  q->Session = sQueryBySelect->Session;
  q->SQL = sql;
  q->ParamByName("ID")->SetAsInteger(ParentID);
  q->Open();
  return q;
}

// Deletes this one row only; children and cache entries are the caller's business, and database
// errors reach it.
void TdmAccRejestr::DeleteRow(int32_t ID) {
  OraSQL->SQL = "DELETE FROM Rejestr WHERE ID = :ID";
  OraSQL->ParamByName("ID")->SetAsInteger(ID);
  OraSQL->Execute();
}

void TdmAccRejestr::DeleteChildren(int32_t KeyID) {
  struct Child {
    int32_t id;
    bool isKey;
  };
  // The children are collected and the query is closed before anything is deleted, so no result
  // set stays open during the recursion.
  std::vector<Child> children;
  {
    ComponentPtr<TOraQuery> q = OpenChildren("SELECT ID, KEYTYPE FROM Rejestr WHERE PARENTKEYID = :ID", KeyID);
    for (; !q->Eof(); q->Next())
      children.push_back({q->FieldByName("ID")->AsInteger(), Trim(q->FieldByName("KEYTYPE")->AsString()) == "K"});
    q->Close();
  }
  // Goes depth first, so a key is deleted only after the rows below it. The row of KeyID itself is
  // left to the caller.
  for (const Child& c : children) {
    if (c.isKey) DeleteChildren(c.id);
    DeleteRow(c.id);
  }
}

int TdmAccRejestr::DelKey(const std::string& Path, bool Cascade) {
  RunOnExit closer([this] { CloseAll(); });
  int32_t id = 0;
  try {
    const int code = LookupKey(Path);
    if (code != 0) return code;
    id = CurrentID();
    // After a deletion the last key is the parent of the deleted one, or 0 for a top-level key.
    ALastKeyID = sCurrentQuery->FieldByName("PARENTKEYID")->AsInteger();
    sCurrentQuery->Close();
  } catch (const std::exception& e) {
    showError("kasowanie klucza 2 \\" + Path, &e);
    return 7;
  }
  // Forgets the key and everything below it before the first delete, so a deletion that fails
  // halfway leaves no cached IDs of rows already gone.
  ForgetPath(Path);
  try {
    if (Cascade) DeleteChildren(id);
    DeleteRow(id);
    return 0;
  } catch (const std::exception& e) {
    showError("kasowanie klucza 1 \\" + Path, &e);
    return 7;
  }
}

// --------------------------------------------------------------- values

int TdmAccRejestr::NewValue(const std::string& Path, int32_t SecurityLEVEL, const std::string& Name,
                            const std::string& DataType, const TRegValue& Value, const std::string& Komentarz) {
  RunOnExit closer([this] { CloseAll(); });
  std::string name = Name;
  try {
    name = CheckCorrectChars(Name);
    // The code is not needed: whatever went wrong, no row is current afterwards and the next test
    // returns 2.
    LookupKey(Path);
    if (!HasCurrentRow()) return 2;
    if (CurrentKeyType() != "K") return 4;
    const int32_t keyID = CurrentID();
    // Only values are checked, so a subkey of the same name is no obstacle.
    if (NameTaken(keyID, name, "V")) return 5;

    PrepareInsert(keyID, SecurityLEVEL, "V", name, DataType);
    oqInsert->ParamByName("KOMENTARZ")->SetAsString(AnsiText(Komentarz));
    // Fills just the column of the given type; the others keep the zeros and empty text of
    // PrepareInsert.
    if (DataType == "D") {
      oqInsert->ParamByName("DATAD")->SetAsDateTime(VarAsDouble(Value));
    } else if (DataType == "F") {
      oqInsert->ParamByName("DATAF")->SetAsFloat(VarAsDouble(Value));
    } else if (DataType == "I") {
      oqInsert->ParamByName("DATAI")->SetAsInteger(VarAsInt(Value));
    } else if (DataType == "L") {
      // Any number other than 0 is stored as 1, so 5 becomes 1.
      oqInsert->ParamByName("DATAL")->SetAsInteger(VarAsInt(Value) != 0 ? 1 : 0);
    } else if (DataType == "S") {
      oqInsert->ParamByName("DATAS")->SetAsString(AnsiText(VarAsString(Value)));
    }
    oqInsert->Execute();
    if (oqInsert->RowsAffected() == 0) {
      showError("NewValue błąd zapisu " + Path + "\\" + name, nullptr);
      return 6;
    }
    return 0;
  } catch (const std::exception& e) {
    TStackTrace::LogException(this, "Rejestr", "Nowa zmienna " + Path + "\\" + name, &e);
    showError("nowa zmienna 1 \\" + Path + "\\" + name, &e);
    return 7;
  }
}

int TdmAccRejestr::ReadValue(const std::string& Path, const std::string& Ident, TRegValue& Value,
                             std::string& DataType) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    // The name is cleaned as it was when the value was created, so a value created as "a/b" is
    // found under "axb".
    LookupValue(Path, CheckCorrectChars(Ident));
    // A missing value ends here too, because the key type is then empty; callers get 3 for it, not
    // 2.
    if (CurrentKeyType() != "V") return 3;
    const std::string stored = Trim(sCurrentQuery->FieldByName("DATATYPE")->AsString());
    // A row without a type is read as text, and only the first letter of the type counts.
    DataType = stored.empty() ? "S" : stored.substr(0, 1);
    switch (DataType[0]) {
      case 'D': Value = sCurrentQuery->FieldByName("DATAD")->AsDateTime(); break;
      case 'F': Value = sCurrentQuery->FieldByName("DATAF")->AsFloat(); break;
      case 'I': Value = sCurrentQuery->FieldByName("DATAI")->AsInteger(); break;
      case 'L': Value = sCurrentQuery->FieldByName("DATAL")->AsInteger(); break;
      case 'S': Value = sCurrentQuery->FieldByName("DATAS")->AsString(); break;
      // An unknown letter gives an empty value, still with code 0; DataType shows the caller which
      // letter it was.
      default: Value = std::monostate{}; break;
    }
    return 0;
  } catch (const std::exception& e) {
    TStackTrace::LogException(this, "Rejestr", " ReadValue " + Path + "\\" + Ident, &e);
    showError("Read Value  [" + Path + " " + Ident + "] -", &e);
    return 7;
  }
}

// Compares the column of the given type after the same conversion WriteValue uses: 2.5 offered as
// "I" is compared as 2, and text as the code page would store it. An unknown type raises, which
// ModValue turns into 7.
bool TdmAccRejestr::SameStoredValue(const std::string& DataType, const TRegValue& Value) const {
  auto field = [this](const char* name) { return sCurrentQuery->FieldByName(name); };
  if (DataType == "D") return field("DATAD")->AsDateTime() == VarAsDouble(Value);
  if (DataType == "F") return field("DATAF")->AsFloat() == VarAsDouble(Value);
  if (DataType == "I") return field("DATAI")->AsInteger() == VarAsInt(Value);
  if (DataType == "L") return field("DATAL")->AsInteger() == VarAsInt(Value);
  if (DataType == "S") return field("DATAS")->AsString() == AnsiText(VarAsString(Value));
  throw Exception("Unknown registry value type '" + DataType + "'");
}

// Picks the command prepared for the type in the constructor; each writes the type and its one
// column and leaves the other data columns alone.
void TdmAccRejestr::WriteValue(int32_t ID, const std::string& DataType, const TRegValue& Value) {
  TOraSQL* command = nullptr;
  if (DataType == "D") {
    command = oqUpdate_data;
    command->ParamByName("datad")->SetAsDateTime(VarAsDouble(Value));
  } else if (DataType == "F") {
    command = oqUpdate_float;
    command->ParamByName("dataf")->SetAsFloat(VarAsDouble(Value));
  } else if (DataType == "I") {
    command = oqUpdate_Int;
    command->ParamByName("datai")->SetAsInteger(VarAsInt(Value));
  } else if (DataType == "L") {
    command = oqUpdate_bool;
    command->ParamByName("datal")->SetAsInteger(VarAsInt(Value));
  } else if (DataType == "S") {
    command = oqUpdate_str;
    command->ParamByName("datas")->SetAsString(AnsiText(VarAsString(Value)));
  } else {
    throw Exception("Unknown registry value type '" + DataType + "'");
  }
  command->ParamByName("id")->SetAsInteger(ID);
  command->ParamByName("datatype")->SetAsString(DataType);
  command->Execute();
}

int TdmAccRejestr::ModValue(const std::string& Path, const std::string& Ident, const std::string& DataType,
                            const TRegValue& Value) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    LookupValue(Path, CheckCorrectChars(Ident));
    if (!HasCurrentRow()) return 2;
    if (CurrentKeyType() != "V") return 3;
    const int32_t id = CurrentID();
    // Only a busy row (54) or a cancelled statement (1013) is tried again; other errors return 7
    // at once. The lookup row stays open all the while, so each try compares with the value read
    // at the start.
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
      try {
        // An unchanged value is not written, which spares the update and its row lock.
        if (!SameStoredValue(DataType, Value)) WriteValue(id, DataType, Value);
        return 0;
      } catch (const EOraError& e) {
        if (e.ErrorCode() != 54 && e.ErrorCode() != 1013) {
          showError("edycja zmiennej 1 [" + Path + " " + Ident + "]", &e);
          return 7;
        }
        showError("54 = Resource busy [" + Path + " " + Ident + "]", &e);
        tarv::win::CurrentClock().SleepMs(kBusyWaitMs);
      } catch (const std::exception& e) {
        TStackTrace::LogException(this, "Rejestr", " ModValue " + Path + "\\" + Ident, &e);
        showError("edycja zmiennej 2 [" + Path + " " + Ident + "]", &e);
        return 7;
      }
    }
    // Reached when every try was busy, after three waits of 100 ms, about 300 ms in all.
    return 7;
  } catch (const std::exception& e) {
    showError("edycja zmiennej 3 [" + Path + " " + Ident + "] - ", &e);
    return 7;
  }
}

int TdmAccRejestr::DelValue(const std::string& Path, const std::string& Ident) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    const std::string name = CheckCorrectChars(Ident);
    // The code is ignored here as well; the two tests below tell a missing row (2) from a row that
    // is not a value (3).
    PrepareSQLSelectEx(Path, name, true);
    if (!HasCurrentRow()) return 2;
    if (CurrentKeyType() != "V") return 3;
    const int32_t id = CurrentID();
    sCurrentQuery->Close();
    // Done before the delete, so the cache holds no ID of a deleted row. If the delete fails with
    // 6, the next lookup simply searches again.
    ForgetPath(Path, name);
    try {
      DeleteRow(id);
    } catch (const std::exception& e) {
      showError("usuwanie zmiennej [" + Path + " " + Ident + "] -", &e);
      return 6;
    }
    return 0;
  } catch (const std::exception& e) {
    showError("kasowanie zmiennej [" + Path + " " + Ident + "] - ", &e);
    return 7;
  }
}

// ------------------------------------------------------------- comments

bool TdmAccRejestr::OpenKomentarz(int32_t ID) {
  // Checks through oqEd that the row exists, then leaves sqInfo open on it for the caller to read
  // or edit. Both queries are closed by the caller's RunOnExit.
  oqEd->ParamByName("id")->SetAsInteger(ID);
  oqEd->Open();
  if (oqEd->IsEmpty() || !oqEd->FindField("KOMENTARZ")) return false;
  sqInfo->ParamByName("ID")->SetAsInteger(ID);
  sqInfo->Open();
  return true;
}

std::string TdmAccRejestr::ReadKomentarz(const std::string& Path, const std::string& Ident) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    // An empty Ident makes this a key lookup, so comments of keys are read the same way as those
    // of values.
    if (LookupValue(Path, Ident) != 0 || !OpenKomentarz(CurrentID())) return {};
    return sqInfo->IsEmpty() ? std::string() : sqInfo->FieldByName("KOMENTARZ")->AsString();
  } catch (const std::exception& e) {
    showError(" ed. Komentarza 2 \\" + Path, &e);
    return {};
  }
}

bool TdmAccRejestr::ModKomentarz(const std::string& Path, const std::string& Ident, const std::string& Komentarz) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    if (LookupValue(Path, Ident) != 0) return false;
    if (OpenKomentarz(CurrentID())) {
      const std::string text = AnsiText(Komentarz);
      // The new text is compared in the form the code page can hold, and an equal one is not
      // written.
      if (!sqInfo->IsEmpty() && sqInfo->FieldByName("KOMENTARZ")->AsString() != text) {
        try {
          sqInfo->Edit();
          sqInfo->FieldByName("KOMENTARZ")->SetAsString(text);
          sqInfo->Post();
        } catch (const std::exception& e) {
          showError(" mod Komentarz 1 \\" + Path, &e);
          return false;
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    showError(" mod Komentarz 2 \\" + Path, &e);
    return false;
  }
}

// ---------------------------------------------------------------- other

bool TdmAccRejestr::PathExist(const std::string& Path) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    // The kind of the last step is not checked, so a value at that path counts as existing too.
    const int code = PrepareSQLSelectEx(SlashForm(Path), std::string(), false);
    if (code == 0) return true;
    if (code == 2) return PrepareSQLSelectEx(Path, std::string(), false) == 0;
    return false;
  } catch (const std::exception& e) {
    showError(" Path Exist " + Path, &e);
    return false;
  }
}

// Appends the names of the values directly under the path, in ID order, without clearing SL first.
// Subkeys are not listed.
bool TdmAccRejestr::ReadKeys(const std::string& Path, std::vector<std::string>* SL) {
  if (!SL || !sCurrentQuery || !sCurrentQuery->Session) return false;
  RunOnExit closer([this] { CloseAll(); });
  try {
    if (PrepareSQLSelectEx(Path, std::string(), false) != 0) return false;
    const int32_t id = CurrentID();
    // The ID is all that is needed from the lookup; the children come from a separate query.
    sCurrentQuery->Close();
    ComponentPtr<TOraQuery> q =
        OpenChildren("SELECT NAME FROM Rejestr WHERE PARENTKEYID = :ID AND KEYTYPE = 'V' ORDER BY ID", id);
    for (; !q->Eof(); q->Next()) SL->push_back(q->FieldByName("NAME")->AsString());
    return true;
  } catch (const std::exception& e) {
    showError(" ReadKeys " + Path, &e);
    return false;
  }
}

std::vector<std::string> TdmAccRejestr::GetWorkstationNames() {
  std::vector<std::string> names;
  // There is no catch here: database errors reach the caller.
  oqWorkstationKeys->Open();
  for (; !oqWorkstationKeys->Eof(); oqWorkstationKeys->Next())
    names.push_back(oqWorkstationKeys->FieldByName("Name")->AsString());
  oqWorkstationKeys->Close();
  return names;
}

bool TdmAccRejestr::GetSecurityLevel(const std::string& Path, int32_t& Level) {
  RunOnExit closer([this] { CloseAll(); });
  try {
    std::string keyPath;
    std::string ident;
    // The result is not needed, since both parts are filled anyway. "\A\B" asks for value B under
    // A, while "\A\B\" leaves the name empty and so asks for key B. Level is written only when the
    // row is found.
    SeparatePathIdent(Path, keyPath, ident);
    if (PrepareSQLSelectEx(keyPath, ident, true) != 0) return false;
    Level = sCurrentQuery->FieldByName("SECURITYLEVEL")->AsInteger();
    return true;
  } catch (...) {
    return false;
  }
}

// Runs one statement on the shared OraSQL, which DeleteRow uses as well, so each use sets its own
// text. Errors are logged and not passed on.
void TdmAccRejestr::ExecSQL(const std::string& sql, const std::vector<std::pair<std::string, OraValue>>& params) {
  try {
    OraSQL->SQL = sql;
    for (const auto& [name, value] : params) OraSQL->ParamByName(name)->SetValue(value);
    OraSQL->Execute();
  } catch (const std::exception& e) {
    showError("exec sql ", &e);
  }
}

// Called mostly from catch blocks, so it lets nothing escape that could replace the error being
// reported. The log line joins S and the exception's text, while the handler gets them separately;
// E is null for plain messages and is valid only during the call.
void TdmAccRejestr::showError(const std::string& S, const std::exception* E) {
  try {
    WriteLogMode(kRegLogName, E ? S + " " + E->what() : S, 0, 0);
    if (TOnRegError handler = CurrentHandler()) handler(S, E);
  } catch (...) {
  }
}
