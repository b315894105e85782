/*
 * Gives a SQLite connection Oracle-style functions, dictionary views, sequences and a clock that
 * can be set per database. InstallFunctions registers them, and from then on SQLite calls the Fn
 * functions through Guarded, which turns C++ exceptions into SQL errors. Most of them treat empty
 * text as NULL, both in arguments and in results. The clock and sequence functions reach their
 * ConnectionFunctions object through SQLite's user data pointer, so that object must live as long
 * as SQL can run on the connection. Clock overrides sit in one map for the whole process, under a
 * mutex, while CURRVAL values belong to the single connection.
 */
#include "platform/ora/OraFunctions.h"

#include "platform/vcl/Utf8.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ora/OraError.h"
#include "platform/ora/OraSession.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace tarv::ora {

// ------------------------------------------------------------ clock registry

namespace {

// A static inside a function is built on first use, and C++ makes that step thread-safe, so clocks
// can be set even while other files' statics are being initialized.
std::mutex& ClockMutex() {
  static std::mutex mu;
  return mu;
}
// Keys are results of ClockKey. Touch the map only while holding ClockMutex.
std::map<std::string, std::function<TDateTime()>>& Clocks() {
  static std::map<std::string, std::function<TDateTime()>> clocks;
  return clocks;
}

// Cuts a time in days to a whole second: 0.5 day and 0.7 s is 43200.7 s, cut to 43200, which is
// 0.5 again. Around day 45000 neighbouring doubles lie about 5e-7 s apart once multiplied out, so
// the added 1e-6 outweighs the rounding error.
TDateTime WholeSeconds(TDateTime t) {
  double secs = std::floor(t * 86400.0 + 1e-6);  // a reading just under a second boundary stays in it
  return secs / 86400.0;
}

}  // namespace

// Makes different spellings of one path (relative, with "..", through a link) meet in one key.
// weakly_canonical also accepts a file that does not exist yet; if the file system reports an
// error, the path is only tidied as text.
std::string ClockKey(const std::string& schemaFile) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(schemaFile, ec), ec);
  return ec ? std::filesystem::path(schemaFile).lexically_normal().string() : p.string();
}

TDateTime DatabaseNow(const std::string& clockKey) {
  std::function<TDateTime()> clock;
  {
    // The clock is copied out under the lock and called after its release. Called inside the
    // block, a clock that itself sets or reads a database clock would lock this non-recursive
    // mutex twice.
    std::lock_guard<std::mutex> lock(ClockMutex());
    auto it = Clocks().find(clockKey);
    if (it != Clocks().end()) clock = it->second;
  }
  return WholeSeconds(clock ? clock() : tarv::win::CurrentClock().Now());
}

// No value, or an empty function, removes the override and brings back the general clock. SysDate
// looks the key up on each call, so a change also reaches connections that are already open.
void SetDatabaseClock(const std::string& schemaFile, std::optional<std::function<TDateTime()>> clock) {
  std::string key = ClockKey(schemaFile);
  std::lock_guard<std::mutex> lock(ClockMutex());
  if (clock && *clock)
    Clocks()[key] = std::move(*clock);
  else
    Clocks().erase(key);
}

// ------------------------------------------------------------- text helpers

std::string TranslateChars(std::string_view s, std::string_view from, std::string_view to) {
  // Works on UTF-32, so that positions in from and to count characters and not bytes.
  std::u32string src = tarv::Utf8ToU32(s), f = tarv::Utf8ToU32(from), t = tarv::Utf8ToU32(to), out;
  for (char32_t c : src) {
    // The first occurrence in from decides when a character is listed twice. "abc" with from "ab"
    // and to "x" gives "xc": a becomes x, b has no partner and is dropped, c is not listed and
    // stays.
    size_t k = f.find(c);
    if (k == std::u32string::npos)
      out += c;
    else if (k < t.size())
      out += t[k];
  }
  return tarv::U32ToUtf8(out);
}

// Example: MARTHA and MARHTA have 6 matches, and T and H stand in swapped order, so half is 2.
// Jaro is (1 + 1 + 5/6) / 3 = 0.944; the common prefix MAR lifts it by 3 * 0.1 * 0.056 to 0.961,
// which JaroWinklerSimilarity reports as 96.
double JaroWinkler(std::string_view a, std::string_view b) {
  std::u32string s1 = tarv::Utf8ToU32(a), s2 = tarv::Utf8ToU32(b);
  if (s1.empty() || s2.empty()) return 0.0;
  // Equal characters count as a match only this far apart: half the longer length, less one. The
  // sizes are unsigned, so the test for 0 keeps the subtraction from wrapping round.
  size_t window = std::max(s1.size(), s2.size()) / 2;
  window = window > 0 ? window - 1 : 0;
  std::vector<bool> m1(s1.size()), m2(s2.size());
  size_t matches = 0;
  for (size_t i = 0; i < s1.size(); ++i) {
    size_t lo = i > window ? i - window : 0, hi = std::min(s2.size(), i + window + 1);
    for (size_t j = lo; j < hi; ++j) {
      // A character of b serves one match only; without the m2 test, "AA" against "AB" would count
      // its A twice.
      if (!m2[j] && s1[i] == s2[j]) {
        m1[i] = m2[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  size_t half = 0;
  // Walks the matched characters of both texts in order and counts the places where they differ.
  // Both flag lists hold the same number of matches, so j finds a partner before it could run off
  // the end.
  for (size_t i = 0, j = 0; i < s1.size(); ++i) {
    if (!m1[i]) continue;
    while (!m2[j]) ++j;
    if (s1[i] != s2[j]) ++half;
    ++j;
  }
  double m = static_cast<double>(matches);
  double jaro = (m / s1.size() + m / s2.size() + (m - half / 2.0) / m) / 3.0;
  if (jaro <= 0.7) return jaro;  // Winkler's boost applies to close pairs only
  // At most four common leading characters count, each closing a tenth of the gap to 1, so the
  // result cannot pass 1.
  size_t prefix = 0;
  while (prefix < 4 && prefix < s1.size() && prefix < s2.size() && s1[prefix] == s2[prefix]) ++prefix;
  return jaro + prefix * 0.1 * (1.0 - jaro);
}

int JaroWinklerSimilarity(std::string_view a, std::string_view b) {
  // The server reports whole percents, cut (not rounded); the epsilon keeps
  // 0.84 from landing on 83.99999.
  return static_cast<int>(std::floor(JaroWinkler(a, b) * 100.0 + 1e-9));
}

// ---------------------------------------------------------- decimal rounding

namespace {

// Rounds (or cuts) the shortest decimal form of x at the given digit.
double DecimalAt(double x, int digits, bool round) {
  // Works on the shortest decimal text that reads back as x, not on the binary value. 1.005 is
  // stored slightly below 1.005, yet at 2 digits the text "1005" is cut after "100", the next
  // digit is 5, and the result is 1.01.
  if (!std::isfinite(x) || x == 0) return x;
  double ax = std::fabs(x);
  if (ax >= 1e17 && digits >= 0) return x;  // no fraction left in a double that large
  if (digits > 30) return x;
  // Room for the longest fixed forms: 309 integer digits for the largest doubles, a little over
  // 320 characters for the smallest.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed);
  if (ec != std::errc()) return x;
  // Already within the digits (the common case for stored amounts): as it is.
  const char* dot = std::find(buf, end, '.');
  if (digits >= 0 && (dot == end ? 0 : end - dot - 1) <= digits) return x;
  std::string s(buf, end);
  size_t point = s.find('.');
  std::string ip = point == std::string::npos ? s : s.substr(0, point);
  std::string fp = point == std::string::npos ? "" : s.substr(point + 1);
  // All digits in one string; the cut falls after position ip.size() + digits.
  std::string all = ip + fp;
  // With negative digits the cut falls left of the point: 1250 at -2 gives cut 2, so "12" is kept
  // and the 5 behind it decides the rounding.
  long cut = static_cast<long>(ip.size()) + digits;
  if (cut >= static_cast<long>(all.size())) return x;
  if (cut < 0) return 0.0;  // every written digit lies below the cut
  bool up = round && all[cut] >= '5';
  std::string kept = all.substr(0, cut);
  // Nines turn to 0 and pass the carry to the left. 9.99 at 1 digit keeps "99", which becomes "00"
  // and then "100"; ip grows with it to two digits, so the text is "10.0". With cut 0 nothing is
  // kept, and 60 at -2 becomes "1" and then 100.
  if (up) {
    long k = static_cast<long>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0)
      kept[k] = static_cast<char>(kept[k] + 1);
    else {
      kept.insert(kept.begin(), '1');  // a carry out of the first digit: one more integer digit
      ip.insert(ip.begin(), '0');
    }
  }
  // Rebuild: integer digits are the first ip.size() (+ carry) characters.
  long intDigits = static_cast<long>(ip.size());
  std::string text;
  // Digits cut off left of the point come back as zeros, so that "13" from 1250 at -2 reads 1300.
  if (static_cast<long>(kept.size()) <= intDigits) {
    text = kept.empty() ? "0" : kept;
    text.append(intDigits - kept.size(), '0');
  } else {
    text = kept.substr(0, intDigits) + "." + kept.substr(intDigits);
  }
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  // The sign was put aside at the start, so halves round away from zero: -2.5 gives -3, and
  // cutting moves toward zero.
  return x < 0 ? -v : v;
}

}  // namespace

double RoundDecimal(double x, int digits) { return DecimalAt(x, digits, true); }
double TruncDecimal(double x, int digits) { return DecimalAt(x, digits, false); }

// ----------------------------------------------------------- connection state

ConnectionFunctions::ConnectionFunctions(sqlite3* db, std::string schemaFile)
    : db_(db), clockKey_(ClockKey(schemaFile)) {}

// Finalizing a null pointer does nothing, so a connection that never used a sequence needs no
// test. sqlite3_close refuses while a statement is open, so this object has to go before the
// connection is closed.
ConnectionFunctions::~ConnectionFunctions() { sqlite3_finalize(next_); }

TDateTime ConnectionFunctions::SysDate() const { return DatabaseNow(clockKey_); }

// LAST_VALUE is the value handed out last: with 10 stored and a step of 5, this stores and returns
// 15. A sequence that is to begin at 1 with step 1 therefore needs 0 in its row. The step is an
// ordinary UPDATE on this connection, so it needs the write lock, and rolling back the transaction
// around it takes the number back.
int64_t ConnectionFunctions::NextVal(const std::string& name) {
  if (!next_) {
    int rc = sqlite3_prepare_v3(
        db_,
        // A step past the 64-bit range leaves the row alone (SQLite would
        // turn the sum into a REAL); NextVal tells that from a missing name.
        "UPDATE \"TARV$SEQUENCE\" SET LAST_VALUE = LAST_VALUE + INCREMENT_BY WHERE NAME = ?1"
        " AND NOT (INCREMENT_BY > 0 AND LAST_VALUE > 9223372036854775807 - INCREMENT_BY)"
        " AND NOT (INCREMENT_BY < 0 AND LAST_VALUE < (-9223372036854775807 - 1) - INCREMENT_BY)"
        " RETURNING LAST_VALUE",
        -1, SQLITE_PREPARE_PERSISTENT, &next_, nullptr);
    // next_ goes back to null so that a later call prepares again. A missing sequence table is
    // reported in the same way as a missing sequence.
    if (rc != SQLITE_OK) {
      next_ = nullptr;
      if (std::string(sqlite3_errmsg(db_)).starts_with("no such table")) Raise(2289);
      throw FromSqlite(db_, rc);
    }
  }
  sqlite3_bind_text(next_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(next_);
  std::optional<int64_t> value;
  // The value is read before the second step, which ends the row. That step must reach
  // SQLITE_DONE, because an error in finishing the statement shows up only there.
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_int64(next_, 0);
    rc = sqlite3_step(next_);
  }
  // The reset comes before any throw, so that the cached statement is not left running. SQLite
  // keeps the error of the failed step, and FromSqlite can still read it.
  sqlite3_reset(next_);
  if (rc != SQLITE_DONE) throw FromSqlite(db_, rc);
  // No row has two possible reasons: the name is unknown, or the range test in the UPDATE held the
  // step back. The second query tells them apart, as 2289 or 8004.
  if (!value) {
    sqlite3_stmt* exists = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM \"TARV$SEQUENCE\" WHERE NAME = ?1", -1, &exists, nullptr);
    sqlite3_bind_text(exists, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    bool known = sqlite3_step(exists) == SQLITE_ROW;
    sqlite3_finalize(exists);
    if (known) Raise(8004, name);
    Raise(2289);
  }
  // Stored only after success, so a failed step leaves CURRVAL at the value before it.
  currval_[name] = *value;
  return *value;
}

// Takes one normal step, and only if that value is not above floor jumps the rest in one UPDATE.
// With step 10, a value of 13 and floor 47, the jump is 10 * ((47 - 13) / 10 + 1) = 40, giving 53,
// the first of 23, 33, 43, 53 above 47. A value equal to floor moves one more step.
int64_t ConnectionFunctions::NextValAbove(const std::string& name, int64_t floor) {
  int64_t value = NextVal(name);
  if (value > floor) return value;
  // One jump over the values a loop of NextVal would pass.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_,
                              "UPDATE \"TARV$SEQUENCE\" SET LAST_VALUE = LAST_VALUE + INCREMENT_BY * ((?2 - LAST_VALUE)"
                              " / INCREMENT_BY + 1) WHERE NAME = ?1 AND INCREMENT_BY > 0 RETURNING LAST_VALUE",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) throw FromSqlite(db_, rc);
  sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, floor);
  rc = sqlite3_step(st);
  // A sequence with a negative step matches no row here, and the value already taken by NextVal
  // remains the result.
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_int64(st, 0);
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw FromSqlite(db_, rc);
  currval_[name] = value;
  return value;
}

// Reads this connection's memory and not the table, so values taken by other connections do not
// show, and before the first NEXTVAL here the call fails.
int64_t ConnectionFunctions::CurrVal(const std::string& name) const {
  auto it = currval_.find(name);
  if (it == currval_.end()) Raise(8002, name);
  return it->second;
}

// ------------------------------------------------------------ SQL functions

namespace {

// The one test for "NULL" used by the functions below: a real NULL or a text of length 0. A
// zero-length blob does not count.
bool IsNullish(sqlite3_value* v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// The text must be asked for before the length, because that call may convert the value and the
// length is that of the current form. The view points into SQLite's memory, so use it before the
// value is converted again and before the SQL function returns.
std::string_view TextOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v)) : std::string_view();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes; s is usually a temporary that is gone after the
// call.
void ResultText(sqlite3_context* ctx, const std::string& s) {
  if (s.empty())
    sqlite3_result_null(ctx);  // the empty string is NULL
  else
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Like ResultText: an empty string comes back as NULL.
void ResultValue(sqlite3_context* ctx, sqlite3_value* v) {
  if (IsNullish(v))
    sqlite3_result_null(ctx);
  else
    sqlite3_result_value(ctx, v);
}

void ResultError(sqlite3_context* ctx, const std::exception& e) { sqlite3_result_error(ctx, e.what(), -1); }
// SQLite copies the message at once, so the temporary string may die with this statement.
void ResultError(sqlite3_context* ctx, int code) { sqlite3_result_error(ctx, OraMessage(code).c_str(), -1); }

// Numeric class of a value: an integer, a real, or not a number at all.
int NumericType(sqlite3_value* v) {
  // Text that reads as a number gets that number's type: '12' is an integer, 'abc' stays text.
  // SQLite converts the value in place while answering, so its type may differ afterwards; Compare
  // uses copies for this reason.
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return t;
  if (t == SQLITE_TEXT) return sqlite3_value_numeric_type(v) == SQLITE_TEXT ? SQLITE_TEXT : sqlite3_value_numeric_type(v);
  return t;
}

using ValueCopy = std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)>;
// SQLite gives null when memory runs out; the exception reaches Guarded, which reports it as such.
ValueCopy Copy(sqlite3_value* v) {
  ValueCopy c(sqlite3_value_dup(v), sqlite3_value_free);
  if (!c) throw std::bad_alloc();
  return c;
}

// -1, 0, 1; NULL never gets here. Two texts compare as texts; a text
// meeting a number is read as a number, on a copy, so that the value
// GREATEST hands back keeps its type.
int Compare(sqlite3_value* original, sqlite3_value* other) {
  // '10' against '9' is smaller, as the texts compare byte by byte, but '10' against the number 9
  // is greater.
  if (sqlite3_value_type(original) == SQLITE_TEXT && sqlite3_value_type(other) == SQLITE_TEXT) {
    int c = TextOf(original).compare(TextOf(other));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  ValueCopy copyA = Copy(original), copyB = Copy(other);
  sqlite3_value* a = copyA.get();
  sqlite3_value* b = copyB.get();
  int ta = NumericType(a), tb = NumericType(b);
  bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
  if (na && nb) {
    // Whole numbers are compared as integers, because doubles would make neighbours above 2^53
    // equal.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // At least one side is no number here, so both are compared as text.
  std::string_view x = TextOf(a), y = TextOf(b);
  int c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void FnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ResultValue(ctx, IsNullish(argv[0]) ? argv[1] : argv[0]);
}

void FnNvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ResultValue(ctx, IsNullish(argv[0]) ? argv[2] : argv[1]);
}

// DECODE's comparison: NULL matches NULL.
bool DecodeMatches(sqlite3_value* expr, sqlite3_value* search) {
  bool exprNull = IsNullish(expr), searchNull = IsNullish(search);
  return exprNull || searchNull ? exprNull && searchNull : Compare(expr, search) == 0;
}

void FnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // DECODE is registered for any number of arguments, so SQLite does not check the count.
  if (argc < 3) return ResultError(ctx, 938);
  // Steps through pairs of search value and result; one argument left over is the default.
  // DECODE(x, 1, 'a', 'b') has 4 arguments: the pair at 1 and 2 is tested, then i is 3 and points
  // at 'b'. Without a leftover, no match gives NULL.
  int i = 1;
  for (; i + 1 < argc; i += 2)
    if (DecodeMatches(argv[0], argv[i])) return ResultValue(ctx, argv[i + 1]);
  if (i < argc)
    ResultValue(ctx, argv[i]);
  else
    sqlite3_result_null(ctx);
}

// The test of each branch of DECODE as the rewriter writes it (a CASE, so
// that only the result taken is evaluated).
void FnDecodeMatch(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int(ctx, DecodeMatches(argv[0], argv[1]) ? 1 : 0);
}

template <class Op>
void BitFn(sqlite3_context* ctx, sqlite3_value** argv, Op op) {
  if (IsNullish(argv[0]) || IsNullish(argv[1])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, op(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])));
}
void FnBitAnd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  BitFn(ctx, argv, [](int64_t a, int64_t b) { return a & b; });
}
void FnBitOr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  BitFn(ctx, argv, [](int64_t a, int64_t b) { return a | b; });
}

void FnTranslate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // An empty third argument counts as NULL too and makes the result NULL, although TranslateChars
  // by itself would delete the characters.
  if (IsNullish(argv[0]) || IsNullish(argv[1]) || IsNullish(argv[2])) return sqlite3_result_null(ctx);
  ResultText(ctx, TranslateChars(TextOf(argv[0]), TextOf(argv[1]), TextOf(argv[2])));
}

// The limit lies just under 2^63 (about 9.22e18); casting a larger double to int64_t would be
// undefined behaviour.
void ResultNumber(sqlite3_context* ctx, double v, bool integral) {
  if (integral && std::fabs(v) < 9.2e18)
    sqlite3_result_int64(ctx, static_cast<int64_t>(v));
  else
    sqlite3_result_double(ctx, v);
}

// The calendar the server knows: years 1 to 9999 as day numbers.
constexpr double kFirstDay = -693593, kDayAfterLast = 2958466;

// TRUNC(date, 'MM') and friends.
bool TruncDate(double d, std::string_view format, double& out) {
  const std::string fmt = UpperCase(format);
  double day = std::floor(d);
  if (fmt == "DD" || fmt == "DDD" || fmt == "J") {
    out = day;
    return true;
  }
  if (fmt == "HH" || fmt == "HH24" || fmt == "HH12") {
    // 45000.65625 is 15:45. Its fraction times 24 is 15.75, cut to 15, so the result is 45000.625,
    // which is 15:00.
    out = day + std::floor((d - day) * 24.0 + 1e-9) / 24.0;
    return true;
  }
  if (fmt == "MI") {
    out = day + std::floor((d - day) * 1440.0 + 1e-9) / 1440.0;
    return true;
  }
  int y = 0, m = 0, dd = 0;
  DecodeDate(d, y, m, dd);
  if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") {
    out = EncodeDate(y, m, 1);
    return true;
  }
  if (fmt == "YYYY" || fmt == "YYY" || fmt == "YY" || fmt == "Y" || fmt == "YEAR") {
    out = EncodeDate(y, 1, 1);
    return true;
  }
  // An unknown format leaves out untouched; the caller reports it as 1898.
  return false;
}

void RoundOrTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool round) {
  if (IsNullish(argv[0]) || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) return sqlite3_result_null(ctx);
  int digits = 0;
  if (argc > 1) {
    // For TRUNC the second argument has two meanings: text that does not read as a number is a
    // date format, anything else a count of digits. TRUNC(d, 'MM') goes this way, while TRUNC(x,
    // '2') cuts to two digits.
    if (!round && NumericType(argv[1]) == SQLITE_TEXT) {
      double out = 0;
      double d = sqlite3_value_double(argv[0]);
      if (!(d >= kFirstDay && d < kDayAfterLast)) return ResultError(ctx, 1841);
      if (!TruncDate(d, TextOf(argv[1]), out)) return ResultError(ctx, 1898);
      return sqlite3_result_double(ctx, out);
    }
    // Beyond a few hundred digits every double rounds to itself or to 0.
    digits = static_cast<int>(std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -400, 400));
  }
  int t = NumericType(argv[0]);
  if (t == SQLITE_TEXT || t == SQLITE_BLOB) return ResultError(ctx, 1722);
  // A whole number has nothing to round at these digits and is returned without passing through a
  // double, which keeps all 64 bits.
  if (t == SQLITE_INTEGER && digits >= 0) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  double x = sqlite3_value_double(argv[0]);
  double v = round ? RoundDecimal(x, digits) : TruncDecimal(x, digits);
  // With no digits behind the point the result is whole and goes back as an integer, so ROUND(2.5)
  // is the integer 3.
  ResultNumber(ctx, v, digits <= 0);
}
void FnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) { RoundOrTrunc(ctx, argc, argv, true); }
void FnTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) { RoundOrTrunc(ctx, argc, argv, false); }

void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0])) return sqlite3_result_null(ctx);
  // Takes the place of SQLite's own UPPER on this connection, which changes ASCII letters only.
  ResultText(ctx, AnsiUpperCase(TextOf(argv[0])));
}
void FnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0])) return sqlite3_result_null(ctx);
  ResultText(ctx, AnsiLowerCase(TextOf(argv[0])));
}

void FnLengthB(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0])) return sqlite3_result_null(ctx);
  // Counts bytes in code page 1250, where a character takes one byte, and not in the UTF-8 that
  // SQLite holds: an "é" counts as 1 and not 2.
  sqlite3_result_int64(ctx, static_cast<int64_t>(tarv::win::Utf8ToCp1250(TextOf(argv[0])).size()));
}

// A position or length given as any number: whole, and far enough inside
// the 64-bit range that adding a text's length cannot overflow.
int64_t ClampedWhole(double v) {
  constexpr double kLimit = 1e18;
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

void FnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNullish(argv[i])) return sqlite3_result_null(ctx);
  std::u32string s = tarv::Utf8ToU32(TextOf(argv[0]));
  int64_t n = static_cast<int64_t>(s.size());
  // Positions count characters from 1, and 0 means 1. Negative ones count from the end: for
  // 'ABCDE' and -2 the position is 5 - 2 + 1 = 4, two characters remain, and a requested length of
  // 5 is cut to 2, giving 'DE'. A start outside the text gives NULL.
  int64_t pos = ClampedWhole(sqlite3_value_double(argv[1]));
  if (pos == 0) pos = 1;
  if (pos < 0) pos = n + pos + 1;
  if (pos < 1 || pos > n) return sqlite3_result_null(ctx);
  int64_t len = n - pos + 1;
  if (argc > 2) {
    int64_t l = ClampedWhole(sqlite3_value_double(argv[2]));
    if (l < 1) return sqlite3_result_null(ctx);
    len = std::min(len, l);
  }
  ResultText(ctx, tarv::U32ToUtf8(std::u32string_view(s).substr(pos - 1, len)));
}

void FnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNullish(argv[i])) return sqlite3_result_null(ctx);
  std::u32string s = tarv::Utf8ToU32(TextOf(argv[0])), sub = tarv::Utf8ToU32(TextOf(argv[1]));
  int64_t pos = argc > 2 ? ClampedWhole(sqlite3_value_double(argv[2])) : 1;
  int64_t occ = argc > 3 ? ClampedWhole(sqlite3_value_double(argv[3])) : 1;
  if (pos == 0 || occ < 1) return sqlite3_result_int64(ctx, 0);
  int64_t n = static_cast<int64_t>(s.size()), m = static_cast<int64_t>(sub.size());
  // The search moves on by one character after a hit, so overlapping hits count: 'AA' is in 'AAA'
  // at 1 and at 2. The result is a position from 1 in both directions.
  if (pos > 0) {
    for (int64_t i = pos - 1; i + m <= n; ++i)
      if (s.compare(i, m, sub) == 0 && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
  } else {
    // A negative position counts from the end and searches backwards. The start is held back so
    // that the whole search text fits: 'AB' in 'ABAB' from -1 starts at index 2 and gives 3. If
    // the search text is longer than s, the start is negative and the loop does not run.
    for (int64_t i = std::min(n + pos, n - m); i >= 0; --i)
      if (s.compare(i, m, sub) == 0 && --occ == 0) return sqlite3_result_int64(ctx, i + 1);
  }
  sqlite3_result_int64(ctx, 0);
}

void Pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
  for (int i = 0; i < argc; ++i)
    if (IsNullish(argv[i])) return sqlite3_result_null(ctx);
  std::u32string s = tarv::Utf8ToU32(TextOf(argv[0]));
  double w = std::trunc(sqlite3_value_double(argv[1]));
  if (w < 1) return sqlite3_result_null(ctx);
  // The cap bounds the memory one call can take. It is applied before the cast, since a double too
  // large for size_t may not be converted.
  size_t width = static_cast<size_t>(std::min(w, 1e6));
  std::u32string pad = argc > 2 ? tarv::Utf8ToU32(TextOf(argv[2])) : U" ";
  if (pad.empty()) return sqlite3_result_null(ctx);  // a zero-length blob: nothing to pad with
  // A text that is too long loses its end in both directions, also for LPAD.
  if (s.size() >= width) return ResultText(ctx, tarv::U32ToUtf8(std::u32string_view(s).substr(0, width)));
  // The padding starts with the first character of pad and may stop in the middle of it: LPAD('7',
  // 6, 'ab') gives 'ababa7'.
  std::u32string fill;
  while (fill.size() < width - s.size()) fill += pad[fill.size() % pad.size()];
  ResultText(ctx, tarv::U32ToUtf8(left ? fill + s : s + fill));
}
void FnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, true); }
void FnRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, false); }

// sign turns one comparison into both functions: 1 keeps the greatest value, -1 the least. The
// strict test keeps the first of equal values. The loop starts at 0, although that compares best
// with itself, so that the first argument gets the NULL test as well.
void Extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, int sign) {
  if (argc == 0) return sqlite3_result_null(ctx);
  sqlite3_value* best = argv[0];
  for (int i = 0; i < argc; ++i) {
    if (IsNullish(argv[i])) return sqlite3_result_null(ctx);
    if (Compare(argv[i], best) * sign > 0) best = argv[i];
  }
  sqlite3_result_value(ctx, best);
}
void FnGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Extreme(ctx, argc, argv, 1); }
void FnLeast(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Extreme(ctx, argc, argv, -1); }

void FnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0]) || IsNullish(argv[1])) return sqlite3_result_null(ctx);
  if (NumericType(argv[0]) == SQLITE_INTEGER && NumericType(argv[1]) == SQLITE_INTEGER) {
    int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    // A divisor of 0 gives back the dividend instead of an error. -1 is handled apart because the
    // smallest 64-bit integer % -1 overflows in C++. The sign follows the dividend: MOD(-7, 3) is
    // -1.
    return sqlite3_result_int64(ctx, b == 0 ? a : (b == -1 ? 0 : a % b));
  }
  double a = sqlite3_value_double(argv[0]), b = sqlite3_value_double(argv[1]);
  sqlite3_result_double(ctx, b == 0 ? a : std::fmod(a, b));
}

// A number as the server writes it in text: no exponent, no zero before
// the point (".5"), 15 significant digits for decimals.
std::string NumberText(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return std::to_string(sqlite3_value_int64(v));
  double x = sqlite3_value_double(v);
  if (!std::isfinite(x)) return x > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  std::string r = buf;
  // Very large and very small values come out of %.15g with an exponent. The rounded text is read
  // back and written in full, so 1e20 becomes 1 and twenty zeros while the rounding to 15 digits
  // is kept.
  if (r.find('e') != std::string::npos) {
    double rounded = std::strtod(buf, nullptr);
    char fixed[400];
    auto res = std::to_chars(fixed, fixed + sizeof fixed, rounded, std::chars_format::fixed);
    if (res.ec == std::errc()) r.assign(fixed, res.ptr);
  }
  if (r.starts_with("0.")) r.erase(0, 1);
  else if (r.starts_with("-0.")) r.erase(1, 1);
  return r;
}

// || and CONCAT: NULL counts as empty text, and an empty result is NULL.
void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string r;
  for (int i = 0; i < argc; ++i) {
    // Only true numbers are rewritten; a text that looks like one, such as '1.50', is joined as it
    // stands. NULL adds nothing, since TextOf gives an empty view for it.
    int t = sqlite3_value_type(argv[i]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
      r += NumberText(argv[i]);
    else
      r += TextOf(argv[i]);
  }
  // Passing -1 reads the connection's limit without changing it. Testing here gives the error for
  // overlong text its own code, and keeps the length within the int that ResultText casts to.
  if (r.size() > static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1)))
    return ResultError(ctx, 1489);
  ResultText(ctx, r);
}

// The server divides as decimals: 7/2 is 3.5, a whole quotient stays whole.
void FnDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0]) || IsNullish(argv[1])) return sqlite3_result_null(ctx);
  int ta = NumericType(argv[0]), tb = NumericType(argv[1]);
  if ((ta != SQLITE_INTEGER && ta != SQLITE_FLOAT) || (tb != SQLITE_INTEGER && tb != SQLITE_FLOAT))
    return ResultError(ctx, 1722);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    if (b == 0) return ResultError(ctx, 1476);
    // 6 / 3 is returned as the integer 2, while 7 / 2 leaves a remainder and is divided as doubles
    // below. The smallest integer by -1 is tested first, because both % and / would overflow on
    // it.
    if (!(a == INT64_MIN && b == -1) && a % b == 0) return sqlite3_result_int64(ctx, a / b);
  }
  double b = sqlite3_value_double(argv[1]);
  // Catches a zero divisor when either side is a real number or a text such as '0.0'.
  if (b == 0) return ResultError(ctx, 1476);
  double q = sqlite3_value_double(argv[0]) / b;
  // Two ordinary numbers can still overflow, as 1e300 / 1e-300 does.
  if (!std::isfinite(q)) return ResultError(ctx, 1426);
  sqlite3_result_double(ctx, q);
}

// REPLACE as the server has it: a NULL (or '') replacement removes the
// search text, a NULL search text changes nothing.
void FnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (IsNullish(argv[0])) return sqlite3_result_null(ctx);
  if (IsNullish(argv[1])) return ResultValue(ctx, argv[0]);
  std::string_view with = argc > 2 && !IsNullish(argv[2]) ? TextOf(argv[2]) : std::string_view();
  std::string_view s = TextOf(argv[0]), what = TextOf(argv[1]);
  // Built from the source in one pass, so inserted text is not searched again: REPLACE('aaa',
  // 'aa', 'a') gives 'aa' and not 'a'.
  std::string r;
  for (size_t pos = 0;;) {
    size_t hit = s.find(what, pos);
    if (hit == std::string_view::npos) {
      r += s.substr(pos);
      break;
    }
    r += s.substr(pos, hit - pos);
    r += with;
    pos = hit + what.size();
  }
  if (r.size() > static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1)))
    return ResultError(ctx, 1489);
  ResultText(ctx, r);
}

void FnJaroWinklerSimilarity(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // NULL on either side scores 0 and not NULL, the same as an empty text in JaroWinkler.
  if (IsNullish(argv[0]) || IsNullish(argv[1])) return sqlite3_result_int64(ctx, 0);
  sqlite3_result_int64(ctx, JaroWinklerSimilarity(TextOf(argv[0]), TextOf(argv[1])));
}
void FnJaroWinkler(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullish(argv[0]) || IsNullish(argv[1])) return sqlite3_result_double(ctx, 0);
  sqlite3_result_double(ctx, JaroWinkler(TextOf(argv[0]), TextOf(argv[1])));
}

// Valid only in functions listed in kOwnFunctions; those in kFunctions are registered with a null
// pointer.
ConnectionFunctions* Ctx(sqlite3_context* ctx) { return static_cast<ConnectionFunctions*>(sqlite3_user_data(ctx)); }

void FnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  try {
    sqlite3_result_double(ctx, Ctx(ctx)->SysDate());
  } catch (const std::exception& e) {
    ResultError(ctx, e);
  }
}

void FnNextVal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  try {
    std::string name(TextOf(argv[0]));
    // A NULL second argument counts as not given. The highest value of a column in an empty table
    // is NULL, for instance, and then one plain step is taken.
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL)
      return sqlite3_result_int64(ctx, Ctx(ctx)->NextValAbove(name, sqlite3_value_int64(argv[1])));
    sqlite3_result_int64(ctx, Ctx(ctx)->NextVal(name));
  } catch (const std::exception& e) {
    ResultError(ctx, e);
  }
}

void FnCurrVal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  try {
    sqlite3_result_int64(ctx, Ctx(ctx)->CurrVal(std::string(TextOf(argv[0]))));
  } catch (const std::exception& e) {
    ResultError(ctx, e);
  }
}

// Parts of a declared type such as "NUMBER(10,2)" or "VARCHAR2(40)" for the
// dictionary views: 'TYPE', 'LENGTH', 'PRECISION', 'SCALE'.
void FnTypePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // For "NUMBER(10,2)" the base is NUMBER and nums holds 10 and 2, so TYPE is NUMBER, LENGTH 22,
  // PRECISION 10 and SCALE 2. Without a bracket the whole text is the base and nums stays empty.
  std::string decl(TextOf(argv[0]));
  std::string part(TextOf(argv[1]));
  std::string base = decl.substr(0, decl.find('('));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = UpperCase(base);
  std::vector<int64_t> nums;
  size_t open = decl.find('(');
  if (open != std::string::npos) {
    const char* p = decl.c_str() + open + 1;
    const char* end = decl.c_str() + decl.size();
    while (p < end) {
      while (p < end && !std::isdigit(static_cast<unsigned char>(*p)) && *p != ')') ++p;
      if (p >= end || *p == ')') break;
      // If the digits do not fit 64 bits, from_chars leaves v at 0 but still moves past them, so
      // the scan goes on.
      int64_t v = 0;
      auto r = std::from_chars(p, end, v);
      nums.push_back(v);
      p = r.ptr;
    }
  }
  bool number = base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL" || base == "INTEGER" || base == "INT";
  if (part == "TYPE") return ResultText(ctx, base);
  if (part == "LENGTH") {
    // The length of a number or a date does not depend on what was declared; for other types it is
    // the first number in the brackets.
    if (number) return sqlite3_result_int64(ctx, 22);
    if (base == "DATE") return sqlite3_result_int64(ctx, 7);
    if (!nums.empty()) return sqlite3_result_int64(ctx, nums[0]);
    return sqlite3_result_null(ctx);
  }
  if (part == "PRECISION") {
    if (number && !nums.empty()) return sqlite3_result_int64(ctx, nums[0]);
    return sqlite3_result_null(ctx);
  }
  if (part == "SCALE") {
    if (number && nums.size() > 1) return sqlite3_result_int64(ctx, nums[1]);
    // NUMBER(10) has scale 0, while a bare NUMBER has neither precision nor scale, and both come
    // back as NULL.
    if (number && !nums.empty()) return sqlite3_result_int64(ctx, 0);
    return sqlite3_result_null(ctx);
  }
  sqlite3_result_null(ctx);
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// No C++ exception may unwind through SQLite's C frames (it would leave the
// connection's mutex held): every function reports failure as SQLite's
// error result.
template <Fn F>
void Guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The template makes one plain function per F, which is what SQLite's C interface can call.
  // bad_alloc must be caught before std::exception, its base, or lack of memory would be reported
  // as 600. An EOraError keeps its own text and with it its code.
  try {
    F(ctx, argc, argv);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const EOraError& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, OraMessage(600, e.what()).c_str(), -1);
  } catch (...) {
    sqlite3_result_error(ctx, OraMessage(600, "unknown failure").c_str(), -1);
  }
}

// args is the exact number of arguments, or -1 for any number. SQLite tells functions of one name
// apart by this number, so each allowed count needs its own row.
struct FnDef {
  const char* name;
  int args;
  Fn fn;
};

// Deterministic: the result depends on the arguments alone.
constexpr FnDef kFunctions[] = {
    {"NVL", 2, Guarded<FnNvl>},
    {"NVL2", 3, Guarded<FnNvl2>},
    {"DECODE", -1, Guarded<FnDecode>},
    {"TARV_DECODE_MATCH", 2, Guarded<FnDecodeMatch>},
    {"BITAND", 2, Guarded<FnBitAnd>},
    {"KELT_BIT_AND", 2, Guarded<FnBitAnd>},
    {"KELT_BIT_OR", 2, Guarded<FnBitOr>},
    {"TRANSLATE", 3, Guarded<FnTranslate>},
    {"ROUND", 1, Guarded<FnRound>},
    {"ROUND", 2, Guarded<FnRound>},
    {"TRUNC", 1, Guarded<FnTrunc>},
    {"TRUNC", 2, Guarded<FnTrunc>},
    {"UPPER", 1, Guarded<FnUpper>},
    {"LOWER", 1, Guarded<FnLower>},
    {"LENGTHB", 1, Guarded<FnLengthB>},
    {"SUBSTR", 2, Guarded<FnSubstr>},
    {"SUBSTR", 3, Guarded<FnSubstr>},
    {"INSTR", 2, Guarded<FnInstr>},
    {"INSTR", 3, Guarded<FnInstr>},
    {"INSTR", 4, Guarded<FnInstr>},
    {"LPAD", 2, Guarded<FnLpad>},
    {"LPAD", 3, Guarded<FnLpad>},
    {"RPAD", 2, Guarded<FnRpad>},
    {"RPAD", 3, Guarded<FnRpad>},
    {"GREATEST", -1, Guarded<FnGreatest>},
    {"LEAST", -1, Guarded<FnLeast>},
    {"MOD", 2, Guarded<FnMod>},
    {"CONCAT", 2, Guarded<FnConcat>},
    {"TARV_CONCAT", -1, Guarded<FnConcat>},
    {"TARV_DIV", 2, Guarded<FnDiv>},
    {"REPLACE", 2, Guarded<FnReplace>},
    {"REPLACE", 3, Guarded<FnReplace>},
    {"JARO_WINKLER_SIMILARITY", 2, Guarded<FnJaroWinklerSimilarity>},
    {"JARO_WINKLER", 2, Guarded<FnJaroWinkler>},
    {"TARV_TYPE_PART", 2, Guarded<FnTypePart>},
};

// The layer's own: they read the connection's state (clock, sequences).
constexpr FnDef kOwnFunctions[] = {
    {"TARV_SYSDATE", 0, Guarded<FnSysdate>},
    {"TARV_NEXTVAL", 1, Guarded<FnNextVal>},
    {"TARV_NEXTVAL", 2, Guarded<FnNextVal>},
    {"TARV_CURRVAL", 1, Guarded<FnCurrVal>},
};

// TEMP views belong to one connection and are not written to the database file. Names starting
// with sqlite_ or TARV$ are filtered out, so a new internal table needs the TARV$ prefix to stay
// hidden. SQLite numbers columns from 0, hence the + 1 in COLUMN_ID, and LAST_NUMBER is the value
// the next NEXTVAL would give.
constexpr const char* kViews[] = {
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY",
    "CREATE TEMP VIEW USER_TAB_COLS AS SELECT UPPER(m.name) AS TABLE_NAME, UPPER(p.name) AS COLUMN_NAME,"
    " TARV_TYPE_PART(p.type, 'TYPE') AS DATA_TYPE, TARV_TYPE_PART(p.type, 'LENGTH') AS DATA_LENGTH,"
    " TARV_TYPE_PART(p.type, 'PRECISION') AS DATA_PRECISION, TARV_TYPE_PART(p.type, 'SCALE') AS DATA_SCALE,"
    " CASE WHEN p.\"notnull\" OR p.pk THEN 'N' ELSE 'Y' END AS NULLABLE, p.cid + 1 AS COLUMN_ID,"
    " p.dflt_value AS DATA_DEFAULT"
    " FROM main.sqlite_schema m, pragma_table_info(m.name) p"
    " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> 'TARV$'",
    "CREATE TEMP VIEW USER_TAB_COLUMNS AS SELECT * FROM USER_TAB_COLS",
    "CREATE TEMP VIEW USER_TABLES AS SELECT UPPER(name) AS TABLE_NAME FROM main.sqlite_schema"
    " WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 5) <> 'TARV$'",
    "CREATE TEMP VIEW USER_VIEWS AS SELECT UPPER(name) AS VIEW_NAME, sql AS TEXT FROM main.sqlite_schema"
    " WHERE type = 'view'",
    "CREATE TEMP VIEW USER_INDEXES AS SELECT UPPER(il.name) AS INDEX_NAME, UPPER(m.name) AS TABLE_NAME,"
    " CASE WHEN il.\"unique\" THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS UNIQUENESS, 'NORMAL' AS INDEX_TYPE"
    " FROM main.sqlite_schema m, pragma_index_list(m.name) il"
    " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> 'TARV$'",
    "CREATE TEMP VIEW USER_IND_COLUMNS AS SELECT UPPER(il.name) AS INDEX_NAME, UPPER(m.name) AS TABLE_NAME,"
    " UPPER(ii.name) AS COLUMN_NAME, ii.seqno + 1 AS COLUMN_POSITION"
    " FROM main.sqlite_schema m, pragma_index_list(m.name) il, pragma_index_info(il.name) ii"
    " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> 'TARV$'",
    "CREATE TEMP VIEW USER_SEQUENCES AS SELECT NAME AS SEQUENCE_NAME, INCREMENT_BY,"
    " LAST_VALUE + INCREMENT_BY AS LAST_NUMBER FROM main.\"TARV$SEQUENCE\"",
    "CREATE TEMP VIEW USER_TRIGGERS AS SELECT UPPER(name) AS TRIGGER_NAME, UPPER(tbl_name) AS TABLE_NAME,"
    " 'ENABLED' AS STATUS FROM main.sqlite_schema WHERE type = 'trigger' AND substr(name, 1, 5) <> 'TARV$'",
    "CREATE TEMP VIEW USER_OBJECTS AS SELECT UPPER(name) AS OBJECT_NAME, UPPER(type) AS OBJECT_TYPE,"
    " 'VALID' AS STATUS FROM main.sqlite_schema"
    " WHERE substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 5) <> 'TARV$' AND substr(tbl_name, 1, 5) <> 'TARV$'"
    " UNION ALL SELECT NAME, 'SEQUENCE', 'VALID' FROM main.\"TARV$SEQUENCE\"",
};

}  // namespace

// Call once per connection: a second call would fail at the first view, which already exists. A
// failure throws and leaves what was registered before it in place.
void InstallFunctions(sqlite3* db, ConnectionFunctions* ctx) {
  for (const FnDef& f : kFunctions) {
    // The deterministic flag allows SQLite to reuse a result for equal arguments, so a function
    // that reads anything besides its arguments must not be added to this list.
    int rc = sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr,
                                        nullptr, nullptr);
    if (rc != SQLITE_OK) throw FromSqlite(db, rc);
  }
  for (const FnDef& f : kOwnFunctions) {
    // Registered without the deterministic flag, because TARV_NEXTVAL has to run again for each
    // row even though its argument stays the same.
    int rc = sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8, ctx, f.fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw FromSqlite(db, rc);
  }
  // SQLite looks up a view's tables when the view is read, not when it is created, so the sequence
  // table need not exist yet.
  for (const char* sql : kViews) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw FromSqlite(db, rc);
  }
}

}  // namespace tarv::ora
