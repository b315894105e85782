/*
 * Serves typed reads and writes of registry values below a root path, on top of a table module
 * (FReg) that runs the statements. A typed read goes to ReadData, which joins root and path,
 * fetches the value with its stored type letter and has ConvertRegValue turn it into the requested
 * type; on failure the typed method returns the caller's default. A typed write goes to WriteData,
 * which first changes the value and, if that fails, creates the path and the value. RegError and V
 * are shared by the operations of one view and change under its lock. A view needs a session
 * before its first statement.
 */
#include "common/RegAccess.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "common/DebugUt.h"
#include "common/StackTrace.h"
#include "common/dmMainODAC.h"
#include "platform/win/Clock.h"

namespace {

constexpr const char* kTimersLog = "RegAccessTimers.log";
constexpr int32_t kTimersLogDays = 5;

// The kernel writes 0 after "TracerPid:" when no process traces this one. The offset 10 is the
// length of that prefix, and atoi skips the tab behind it. If the file cannot be opened, the loop
// never runs and the answer is false.
bool TracerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

// Atomic because SetDebuggerProbe may run while other threads are inside a read; views do not
// share a lock that could cover it.
std::atomic<tarv::reg::DebuggerProbe> g_debuggerProbe{nullptr};

// Loads the pointer once, so a probe reset between the test and the call cannot lead to a call
// through null.
bool DebuggerAttached() {
  const tarv::reg::DebuggerProbe probe = g_debuggerProbe.load();
  return probe ? probe() : TracerAttached();
}

int32_t AsInt(const TRegValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int32_t>(std::nearbyint(*d));
  return 0;
}

double AsDouble(const TRegValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  return 0;
}

// Does not format numbers: a value that holds no text gives an empty string, so numbers must pass
// through ConvertRegValue first.
std::string AsString(const TRegValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text as the fixed-point type with four decimals reads it: blanks around,
// a sign, digits with the library's decimal separator, an exponent.
std::optional<double> ParseCurrency(const std::string& text) {
  const std::string s = Trim(text);
  const char sep = FormatSettings().DecimalSeparator;
  size_t i = 0;
  // Collects the accepted characters with "." as the separator, the form strtod reads in the C
  // locale. With "," as the library's separator, " 12,5e1 " becomes "12.5e1" and gives 125.
  std::string plain;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
  // Counts digits on both sides of the separator, so ",5" and "5," both pass while a lone "," or
  // an empty text fails.
  size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) plain += s[i];
  if (i < s.size() && s[i] == sep) {
    plain += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) plain += s[i];
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain += s[i++];
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    size_t expDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++expDigits) plain += s[i];
    if (expDigits == 0) return std::nullopt;
  }
  // Whatever is left over makes the whole text invalid, such as a unit, an inner blank or a second
  // separator; no leading part is used.
  if (i != s.size()) return std::nullopt;
  const double value = std::strtod(plain.c_str(), nullptr);
  // The fixed-point type holds about +-9.2e14.
  if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0) return std::nullopt;
  // The trip through Currency brings the number to the four decimals of the fixed-point type, so
  // text with more digits does not keep them.
  return Currency::FromDouble(value).ToDouble();
}

// A 32-bit integer as the class library's StrToInt reads it: leading blanks,
// a sign, decimal digits and nothing after them.
std::optional<int32_t> ParseInt32(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Catches empty text, blanks alone and a lone sign, which would otherwise pass the loop below as
  // 0.
  if (i == s.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    // The limit is tested after each digit, so value stays far inside 64 bits however long the
    // text is. It allows one more than the largest int32_t, 2147483648, because "-2147483648" is
    // valid; the check after the sign is applied refuses the positive one.
    value = value * 10 + (s[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A fixed-point value rounded to a whole number, halves to even; nullopt
// outside 32 bits.
std::optional<int32_t> RoundCurrency(Currency c) {
  // Raw counts ten-thousandths. Division truncates toward zero and the remainder takes the sign of
  // the value, so at most one of the two corrections below applies. 2.5 is raw 25000: whole 2,
  // frac 5000, 2 is even and stays. -3.5 gives whole -3, frac -5000, and odd -3 moves to -4.
  int64_t whole = c.Raw() / 10000;
  const int64_t frac = c.Raw() % 10000;
  const int64_t half = 5000;
  if (frac > half || (frac == half && whole % 2 != 0)) ++whole;
  if (frac < -half || (frac == -half && whole % 2 != 0)) --whole;
  // Tested after rounding, since rounding can leave the range: 2147483647.5 has an odd whole part
  // and becomes 2147483648, which is refused.
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(whole);
}

}  // namespace

namespace tarv::reg {
void SetDebuggerProbe(DebuggerProbe probe) { g_debuggerProbe.store(probe); }
}  // namespace tarv::reg

// For digits just the first character counts, so "10" is 1 and "0,5" is 0, while the words must
// match in full. Blank text is a valid 0, so a read of it gives false and not the caller's
// default.
std::optional<int32_t> StrToRegBool(const std::string& Text) {
  const std::string s = AnsiUpperCase(Trim(Text));
  if (s.empty()) return 0;
  if (s[0] == '1') return 1;
  if (s[0] == '0') return 0;
  if (s == "TAK" || s == "YES") return 1;
  if (s == "NIE" || s == "NO") return 0;
  return std::nullopt;
}

// Stored -> requested (every other pair fails):
//   D -> S  the date part in the short date format
//   F -> I  rounded, halves to even, unless the fraction (four decimals) is positive
//   F -> S  rounded to four decimals, pattern ".0,0000"
//   I -> F, L -> F  the number;  I -> L  0 or 1 only;  L -> I  the number
//   I -> S, L -> S  decimal text
//   S -> F  fixed-point text;  S -> I  digits only (no letters, "." or ","),
//           empty text is 0;  S -> L  StrToRegBool
bool ConvertRegValue(const TRegValue& Stored, char StoredType, char RequestedType, TRegValue& Result) {
  // Equal letters copy the value with no check or rounding. A logical stored as 5 therefore passes
  // as 5, and ReadBool then returns false, not its default.
  if (StoredType == RequestedType) {
    Result = Stored;
    return true;
  }
  // An exception from formatting or parsing counts as a failed conversion, so the caller falls
  // back to its default.
  try {
    switch (StoredType) {
      case 'D':
        if (RequestedType == 'S') {
          Result = FormatDateTime("ddddd", AsDouble(Stored));
          return true;
        }
        return false;
      case 'F': {
        const Currency c = Currency::FromDouble(AsDouble(Stored));
        if (RequestedType == 'I') {
          // The remainder is positive just for positive values, so 2.5 is refused while -2.5 goes
          // on and rounds to -2.
          if (c.Raw() % 10000 > 0) return false;
          const std::optional<int32_t> i = RoundCurrency(c);
          if (!i) return false;
          Result = *i;
          return true;
        }
        if (RequestedType == 'S') {
          Result = FormatFloat(".0,0000", c.ToDouble());
          return true;
        }
        return false;
      }
      case 'I':
      case 'L': {
        const int32_t i = AsInt(Stored);
        switch (RequestedType) {
          case 'F': Result = static_cast<double>(i); return true;
          case 'S': Result = IntToStr(i); return true;
          case 'I': Result = i; return true;  // L -> I
          case 'L':
            if (i != 0 && i != 1) return false;
            Result = i;
            return true;
          default: return false;
        }
      }
      case 'S': {
        const std::string text = AsString(Stored);
        if (RequestedType == 'F') {
          const std::optional<double> d = ParseCurrency(text);
          if (!d) return false;
          Result = *d;
          return true;
        }
        if (RequestedType == 'I') {
          const std::string upper = AnsiUpperCase(text);
          for (char ch : upper)
            if ((ch >= 'A' && ch <= 'Z') || ch == '.' || ch == ',') return false;
          // Matches text of length zero. Blanks alone go on to ParseInt32 and fail, so the read
          // returns its default; as a float, even empty text fails.
          if (text.empty()) {
            Result = 0;
            return true;
          }
          const std::optional<int32_t> i = ParseInt32(text);
          if (!i) return false;
          Result = *i;
          return true;
        }
        if (RequestedType == 'L') {
          const std::optional<int32_t> b = StrToRegBool(text);
          if (!b) return false;
          Result = *b;
          return true;
        }
        return false;
      }
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

// ------------------------------------------------------------------- view

TRegAccess::TRegAccess() : FReg(Create<TdmAccRejestr>(nullptr)) {
  if (dmMainODAC) SetDBSession(dmMainODAC->OraSession);
}

// Destructors are noexcept by default, so an exception leaving this one would end the process.
// Releasing FReg inside the try lets it be swallowed.
TRegAccess::~TRegAccess() {
  try {
    FReg.reset();
  } catch (...) {
  }
}

void TRegAccess::SetGlobal(bool value) {
  FGlobal = value;
  if (FReg) FReg->Global = value;
}

// Takes the lock so that the session is not swapped while another thread is in the middle of an
// operation on this view.
void TRegAccess::SetDBSession(TOraSession* oraSession) {
  std::lock_guard lock(sc_Rejestry);
  if (FReg) FReg->SetDBSession(oraSession);
}

TOraSession* TRegAccess::DBSession() const { return FReg ? FReg->sQueryByPath->Session : nullptr; }

bool TRegAccess::SetDefaultPath(const std::string& Path, bool ShowErrorMessage) {
  std::lock_guard lock(sc_Rejestry);
  DefaultPath = Path;
  FReg->DefaultPath = Path;
  // Without the check no path lookup is made and DefaultPathOK keeps its former value, which lets
  // a root be set before a session is bound.
  if (!ShowErrorMessage) return true;
  if (FReg->PathExist(Path)) {
    DefaultPathOK = true;
    return true;
  }
  // Nobody in this system asks for the message; it goes to the registry log.
  FReg->showError(" Nie znaleziono ścieżki [" + Path + "]\r\n Skontaktuj się z administratorem systemu, \r\n" +
                      " lub sprawdz konfiguracje stanowiska w programie TarvProfile !",
                  nullptr);
  // From here the view has an empty root, and later paths are resolved from the top of the
  // registry, so callers must heed the false result.
  DefaultPath.clear();
  DefaultPathOK = false;
  return false;
}

bool TRegAccess::CheckDefaultPathOK() {
  std::lock_guard lock(sc_Rejestry);
  return DefaultPath.empty() || FReg->PathExist(DefaultPath);
}

std::unique_ptr<TRegAccess> TRegAccess::CreateOwnGlobalReg() { return CreateGlobalRegAccess(); }

std::unique_ptr<TRegAccess> TRegAccess::CreateOwnLocalReg(const std::string& aStationName) {
  return CreateLocalRegAccess(aStationName);
}

// Makes the result fit directly behind a root: "Printer" becomes "\Printer", and with root
// "\GLOBAL" the full path is "\GLOBAL\Printer".
std::string TRegAccess::NormalizeRegPath(const std::string& Path) {
  if (Path.empty() || Path[0] == '/' || Path[0] == '\\') return Path;
  return "\\" + Path;
}

// Returns the full path, root included. An empty Path gives the root itself, so DelKey with an
// empty path addresses the whole root key.
std::string TRegAccess::JoinForDelete(const std::string& Path) const {
  if (Path.empty() || Path[0] == '\\') return DefaultPath + Path;
  return DefaultPath + "\\" + Path;
}

// The converted value comes back through Out, not only through V: another
// thread may read with the same view as soon as the lock is released.
bool TRegAccess::ReadData(const std::string& Path, const std::string& Ident, char Type, TRegValue& Out) {
  // Taken before the lock, so the logged time includes waiting for other threads that use this
  // view.
  const uint64_t started = tarv::win::CurrentClock().TickCountMs();
  std::string path = Path;
  bool ok = false;
  {
    // The inner block ends the lock before the timing line is written, so the log write does not
    // hold up other readers.
    std::lock_guard lock(sc_Rejestry);
    try {
      path = NormalizeRegPath(Path);
      if (FReg) {
        TRegValue value;
        std::string stored;
        RegError = FReg->ReadValue(DefaultPath + path, Ident, value, stored);
        // A value without a type letter is treated as text. A failed conversion leaves RegError at
        // 0, so the return value, not RegError, tells whether Out was filled.
        if (RegError == 0) ok = ConvertRegValue(value, stored.empty() ? 'S' : stored[0], Type, V);
        if (ok) Out = V;
      }
    } catch (const std::exception& e) {
      TStackTrace::LogException(this, "TRegAccess", "ReadData", &e);
      if (FReg) FReg->showError("TRegAccess.ReadData " + path + " " + Ident, &e);
      ok = false;
    }
  }
  // Asked after each read, so attaching a debugger to a running process starts the timing lines
  // with the next read that finishes.
  if (DebuggerAttached()) {
    const uint64_t elapsed = tarv::win::CurrentClock().TickCountMs() - started;
    WriteLogMode(kTimersLog, " | " + std::to_string(elapsed) + "ms - " + path + " " + Ident, 0, kTimersLogDays);
  }
  return ok;
}

bool TRegAccess::WriteData(const std::string& Path, const std::string& Ident, const TRegValue& Value, char Type) {
  std::lock_guard lock(sc_Rejestry);
  std::string path = Path;
  try {
    path = NormalizeRegPath(Path);
    const std::string full = DefaultPath + path;
    const std::string type(1, Type);
    // Tries the change first; any non-zero code leads to creating the path and then the value. If
    // the path cannot be created, RegError keeps the code of the failed change. SLevel is passed
    // just on creation, so changing an existing value hands over no level.
    RegError = FReg->ModValue(full, Ident, type, Value);
    if (RegError != 0 && FReg->CheckAndCreatePath(full, SLevel) == 0)
      RegError = FReg->NewValue(full, SLevel, Ident, type, Value, std::string());
  } catch (const std::exception& e) {
    TStackTrace::LogException(this, "TRegAccess", "WriteData", &e);
    RegError = 1;
    if (FReg) FReg->showError("TRegAccess.WriteData " + path + " / " + Ident, &e);
  }
  // RegError is read while the lock is still held, so the result belongs to this write and not to
  // another thread's.
  return RegError == 0;
}

// A stored integer other than 0 or 1, or a stored float, does not convert to "L" and gives
// Default; text such as "TAK" does convert.
bool TRegAccess::ReadBool(const std::string& Path, const std::string& Ident, bool Default) {
  TRegValue v;
  return ReadData(Path, Ident, 'L', v) ? AsInt(v) == 1 : Default;
}

bool TRegAccess::ReadBoolEx(const std::string& Path, const std::string& Ident, bool Default) {
  return ReadBool(Path, Ident, Default);
}

int32_t TRegAccess::ReadInteger(const std::string& Path, const std::string& Ident, int32_t Default) {
  TRegValue v;
  return ReadData(Path, Ident, 'I', v) ? AsInt(v) : Default;
}

int32_t TRegAccess::ReadIntegerEx(const std::string& Path, const std::string& Ident, int32_t Default) {
  return ReadInteger(Path, Ident, Default);
}

// A value stored as float comes back unrounded, while one stored as text passes through
// ParseCurrency and has four decimals.
double TRegAccess::ReadFloat(const std::string& Path, const std::string& Ident, double Default) {
  TRegValue v;
  return ReadData(Path, Ident, 'F', v) ? AsDouble(v) : Default;
}

double TRegAccess::ReadFloatEx(const std::string& Path, const std::string& Ident, double Default) {
  return ReadFloat(Path, Ident, Default);
}

// No other stored type converts to "D", so a date kept as text or as a number gives Default.
TDateTime TRegAccess::ReadDateTime(const std::string& Path, const std::string& Ident, TDateTime Default) {
  TRegValue v;
  return ReadData(Path, Ident, 'D', v) ? AsDouble(v) : Default;
}

TDateTime TRegAccess::ReadDateTimeEx(const std::string& Path, const std::string& Ident, TDateTime Default) {
  return ReadDateTime(Path, Ident, Default);
}

// Each of the five type letters converts to text, so a stored logical reads as "1" or "0", and a
// stored date-time loses its time of day.
std::string TRegAccess::ReadString(const std::string& Path, const std::string& Ident, const std::string& Default,
                                   bool UpCase) {
  TRegValue v;
  std::string result = ReadData(Path, Ident, 'S', v) ? AsString(v) : Default;
  return UpCase ? AnsiUpperCase(result) : result;
}

std::string TRegAccess::ReadStringEx(const std::string& Path, const std::string& Ident, const std::string& Default,
                                     bool UpCase) {
  return ReadString(Path, Ident, Default, UpCase);
}

bool TRegAccess::WriteBool(const std::string& Path, const std::string& Ident, bool B) {
  // Passed as int32_t because that is the alternative AsInt looks for when the value is read back.
  return WriteData(Path, Ident, int32_t{B ? 1 : 0}, 'L');
}

bool TRegAccess::WriteInteger(const std::string& Path, const std::string& Ident, int32_t I) {
  return WriteData(Path, Ident, I, 'I');
}

bool TRegAccess::WriteFloat(const std::string& Path, const std::string& Ident, double F) {
  return WriteData(Path, Ident, F, 'F');
}

bool TRegAccess::WriteDateTime(const std::string& Path, const std::string& Ident, TDateTime DT) {
  return WriteData(Path, Ident, DT, 'D');
}

bool TRegAccess::WriteString(const std::string& Path, const std::string& Ident, const std::string& S) {
  return WriteData(Path, Ident, S, 'S');
}

// Addresses the value as the last step of a path, as PathExist expects. There is no handler here,
// unlike in ReadData, so an exception from the table module reaches the caller.
bool TRegAccess::ValueExists(const std::string& Path, const std::string& Ident) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->PathExist(DefaultPath + NormalizeRegPath(Path) + "\\" + Ident);
}

bool TRegAccess::KeyExists(const std::string& Path) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->PathExist(DefaultPath + NormalizeRegPath(Path));
}

bool TRegAccess::PathExists(const std::string& aPath) { return KeyExists(aPath); }

bool TRegAccess::DelValue(const std::string& Path, const std::string& Ident) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->DelValue(JoinForDelete(Path), Ident) == 0;
}

bool TRegAccess::DelKey(const std::string& Path) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->DelKey(JoinForDelete(Path), true) == 0;
}

// Uses the admin level whatever SLevel holds, so the Set...Level methods do not affect keys made
// here. NewKey is not attempted when Path is missing.
bool TRegAccess::CreateKey(const std::string& Path, const std::string& NewKey) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->PathExist(Path) && FReg->NewKey(Path, kSLevelAdmin, NewKey) == 0;
}

bool TRegAccess::ModKey(const std::string& Path, const std::string& NewKey) {
  std::lock_guard lock(sc_Rejestry);
  return FReg->ModKey(Path, NewKey) == 0;
}

// An empty list and nullopt mean different things: the key was read but has no names, or it could
// not be read.
std::optional<std::vector<std::string>> TRegAccess::ReadKeys(const std::string& Path) {
  std::lock_guard lock(sc_Rejestry);
  try {
    std::vector<std::string> names;
    if (!FReg->ReadKeys(DefaultPath + NormalizeRegPath(Path), &names)) return std::nullopt;
    return names;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> TRegAccess::GetWorkstationNames() {
  std::lock_guard lock(sc_Rejestry);
  return FReg->GetWorkstationNames();
}

bool TRegAccess::ModKomentarz(const std::string&, const std::string&, const std::string&) { return false; }

// ----------------------------------------------------------------- makers

namespace {

// A view on root, unchecked; nullptr when construction fails.
std::unique_ptr<TRegAccess> NewView(const std::string& root) {
  try {
    auto view = std::make_unique<TRegAccess>();
    // The root is not checked because the view may have no session yet; the constructor binds one
    // just when dmMainODAC is set.
    view->SetDefaultPath(root, false);
    return view;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<TRegAccess> CreateGlobalRegAccess() { return NewView("\\GLOBAL"); }

// "ST1" gives the root "\WORKSTATIONS\ST1". A station unknown to the registry still yields a view:
// its reads return their defaults, and its first write tries to create the path.
std::unique_ptr<TRegAccess> CreateLocalRegAccess(const std::string& StationName) {
  return NewView("\\WORKSTATIONS\\" + StationName);
}
