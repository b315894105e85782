#pragma once
// The server's SQL functions and data-dictionary views, installed on every
// connection of the layer, and the per-database clock behind SYSDATE.
//
// Functions: NVL, NVL2, DECODE (NULL matches NULL), BITAND, KELT_BIT_AND,
// KELT_BIT_OR, TRANSLATE, TRUNC (numbers with optional digits; dates to the
// day or to 'MM', 'YYYY', 'HH24', 'MI'), ROUND (half away from zero on the
// decimal digits as written, so ROUND(2.675, 2) = 2.68), UPPER/LOWER for all
// of Unicode, LENGTHB (bytes in code page 1250), SUBSTR and INSTR with the
// server's positions, LPAD, RPAD, GREATEST, LEAST, MOD, CONCAT,
// JARO_WINKLER_SIMILARITY (0..100, whole percents cut, 0 for NULL) and
// JARO_WINKLER (0..1), REPLACE (a NULL replacement removes), and the layer's
// TARV_SYSDATE, TARV_NEXTVAL (with a second argument: the first value above
// it), TARV_CURRVAL, TARV_CONCAT (what || becomes: NULL is empty text,
// numbers written as the server writes them, an empty result NULL) and
// TARV_DIV (what / becomes: decimal, 1476 for a zero divisor) and
// TARV_DECODE_MATCH (the test of each branch DECODE becomes). The empty
// string counts as NULL wherever the server would see NULL (NVL, NVL2,
// DECODE, LENGTHB...).
//
// Every function reports failure through SQLite's error result with the
// server's message (positions and digits far outside the text or the 64-bit
// range are clamped, dates outside years 1..9999 give 1841, a sequence past
// the 64-bit range 8004); no C++ exception leaves a function.
//
// Views (temporary, per connection, so they always show the current schema):
// DUAL, USER_TAB_COLS and USER_TAB_COLUMNS (tables only), USER_TABLES,
// USER_VIEWS, USER_INDEXES, USER_IND_COLUMNS, USER_SEQUENCES, USER_TRIGGERS,
// USER_OBJECTS. Names are upper case; the layer's own tables (TARV$...) are
// hidden.
//
// Thread use: a ConnectionFunctions belongs to its connection's thread; the
// clock registry may be used from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/vcl/SysUtils.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarv::ora {

// What the functions of one connection need: its database's clock and the
// session's sequence state. Finalizes its statements when destroyed, which
// must happen before the connection closes.
class ConnectionFunctions {
 public:
  ConnectionFunctions(sqlite3* db, std::string schemaFile);
  ~ConnectionFunctions();
  ConnectionFunctions(const ConnectionFunctions&) = delete;
  ConnectionFunctions& operator=(const ConnectionFunctions&) = delete;

  // SYSDATE of this database, whole seconds.
  TDateTime SysDate() const;
  // Next value of the sequence (throws EOraError 2289 when there is none).
  int64_t NextVal(const std::string& name);
  // The first value NextVal would give that is above floor, the values
  // passed over taken (an ascending sequence; otherwise plain NextVal).
  int64_t NextValAbove(const std::string& name, int64_t floor);
  // The value NextVal last gave in this session (EOraError 8002 before that).
  int64_t CurrVal(const std::string& name) const;

 private:
  sqlite3* db_;
  std::string clockKey_;
  sqlite3_stmt* next_ = nullptr;
  std::unordered_map<std::string, int64_t> currval_;
};

// Registers the functions and creates the views on db. The context must
// outlive every statement of the connection.
void InstallFunctions(sqlite3* db, ConnectionFunctions* ctx);

// The key the clock registry uses for a schema file path.
std::string ClockKey(const std::string& schemaFile);
// The clock of a schema file: its test clock, else CurrentClock().Now().
TDateTime DatabaseNow(const std::string& clockKey);

// Pure helpers, exposed for tests.
int JaroWinklerSimilarity(std::string_view a, std::string_view b);  // 0..100
double JaroWinkler(std::string_view a, std::string_view b);          // 0..1
// Rounds |x| half away from zero at the given decimal digit (negative: left
// of the point), working on the shortest decimal form of x.
double RoundDecimal(double x, int digits);
double TruncDecimal(double x, int digits);
// TRANSLATE on code points; chars of from without a partner in to are dropped.
std::string TranslateChars(std::string_view s, std::string_view from, std::string_view to);

}  // namespace tarv::ora
