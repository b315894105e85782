/*
 * Builds the errors this layer throws: OraMessage looks up a code's text and puts the detail into
 * it, and Raise and FromSqlite wrap the result in an EOraError. FromSqlite narrows a failure down
 * in steps: first the full extended result code, then its low byte, and for a plain SQLITE_ERROR
 * the wording of the message. An error raised inside an SQL function crosses SQLite as text only,
 * so its code is read back from the "ORA-NNNNN:" head. FromSqlite reads the connection's latest
 * error, so it has to be called before another call on that connection replaces it.
 */
#include "platform/ora/OraError.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace tarv::ora {

namespace {

struct Text {
  int code;
  const char* text;  // "%s" marks where the detail goes
};

// Searched from the top by code, so the order of rows is free but a code listed twice would use
// its first row. A text may hold one "%s" at most, because only the first is replaced.
constexpr Text kTexts[] = {
    {1, "unique constraint (%s) violated"},
    {18, "maximum number of sessions exceeded"},
    {54, "resource busy and acquire with NOWAIT specified or timeout expired"},
    {600, "internal error code, arguments: [%s]"},
    {900, "invalid SQL statement"},
    {904, "%s: invalid identifier"},
    {911, "invalid character"},
    {938, "not enough arguments for function"},
    {942, "table or view does not exist"},
    {955, "name is already used by an existing object"},
    {988, "missing or invalid password(s)"},
    {1006, "bind variable does not exist"},
    {1013, "user requested cancel of current operation"},
    {1017, "invalid username/password; logon denied"},
    {1027, "bind variables not allowed for data definition operations"},
    {1086, "savepoint '%s' never established in this session or is invalid"},
    {1115, "IO error reading block from file"},
    {1400, "cannot insert NULL into (%s)"},
    {1418, "specified index does not exist"},
    {1426, "numeric overflow"},
    {1438, "value larger than specified precision allowed for this column"},
    {1430, "column being added already exists in table"},
    {1476, "divisor is equal to zero"},
    {1489, "result of string concatenation is too long"},
    {1578, "ORACLE data block corrupted"},
    {1653, "unable to extend table"},
    {1722, "invalid number"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {1898, "too many precision specifiers"},
    {1920, "user name '%s' conflicts with another user or role name"},
    {2091, "transaction rolled back"},
    {2289, "sequence does not exist"},
    {2443, "Cannot drop constraint  - nonexistent constraint"},
    {2290, "check constraint (%s) violated"},
    {2291, "integrity constraint violated - parent key not found"},
    {2292, "integrity constraint violated - child record found"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {4002, "INCREMENT must be a non-zero integer"},
    {4006, "START WITH cannot be less than MINVALUE"},
    {4008, "START WITH cannot be more than MAXVALUE"},
    {4030, "out of process memory"},
    {4080, "trigger '%s' does not exist"},
    {6550, "PL/SQL cannot run on this database: %s"},
    {8002, "sequence %s.CURRVAL is not yet defined in this session"},
    {8004, "sequence %s.NEXTVAL exceeds MAXVALUE and cannot be instantiated"},
    {12154, "TNS:could not resolve the connect identifier specified"},
    {12514, "TNS:listener does not currently know of service requested in connect descriptor"},
    {12541, "TNS:no listener"},
    {16000, "database open for read-only access"},
    {20000, "%s"},
};

// Gives what follows the first occurrence of prefix, or an empty text when it does not occur:
// "UNIQUE constraint failed: T.A, T.B" with "failed: " gives "T.A, T.B".
std::string After(std::string_view msg, std::string_view prefix) {
  size_t p = msg.find(prefix);
  return p == std::string_view::npos ? std::string() : std::string(msg.substr(p + prefix.size()));
}

// "T.COL" -> "\"T\".\"COL\"", as the server names a column.
std::string QuotedPath(std::string_view path) {
  std::string r = "\"";
  for (char c : path) r += c == '.' ? std::string("\".\"") : std::string(1, c);
  return r + "\"";
}

// Takes exactly five digits between "ORA-" and the colon, so "ORA-00054: x" gives 54. The length
// test comes first because m[9] is read in the same condition. Use code only after a true result,
// since a bad digit leaves it half built.
bool StartsOra(std::string_view m, int& code) {
  if (m.size() < 10 || m.substr(0, 4) != "ORA-" || m[9] != ':') return false;
  code = 0;
  for (size_t i = 4; i < 9; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(m[i]))) return false;
    code = code * 10 + (m[i] - '0');
  }
  return true;
}

}  // namespace

std::string OraMessage(int code, std::string_view detail) {
  // Five digits is a minimum width; even an int of 11 characters fits the buffer.
  char head[32];
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  std::string body;
  for (const Text& t : kTexts) {
    if (t.code != code) continue;
    body = t.text;
    size_t p = body.find("%s");
    if (p != std::string::npos)
      body.replace(p, 2, detail);
    else if (!detail.empty())
      body += " (" + std::string(detail) + ")";
    return head + body;
  }
  // A code without a row in kTexts is not an error: the detail alone becomes the text.
  return head + std::string(detail);
}

// A code not listed counts as the statement's own fault, so a new code for a passing state of the
// database has to be added here as well as to the mapping.
bool IsDatabaseFailure(int code) {
  switch (code) {
    case 54:     // busy
    case 1013:   // cancelled
    case 1115:   // I/O error
    case 1578:   // damaged
    case 1653:   // full
    case 2091:   // rolled back
    case 3113:   // connection lost
    case 3114:   // not connected
    case 4030:   // no memory
    case 16000:  // read-only
      return true;
    default:
      return false;
  }
}

void Raise(int code, std::string_view detail) { throw EOraError(code, OraMessage(code, detail)); }

EOraError FromSqlite(sqlite3* db, int rc, bool forDelete) {
  // Without a connection only SQLite's general text for rc is at hand, with no table or column
  // names for the detail.
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (msg.empty()) msg = sqlite3_errstr(rc);
  auto make = [](int code, std::string_view detail = {}) { return EOraError(code, OraMessage(code, detail)); };
  // These cases compare the whole code and so need extended result codes switched on. With plain
  // codes each constraint failure arrives as SQLITE_CONSTRAINT and ends as code 1 in the second
  // switch.
  switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return make(1, After(msg, "failed: "));
    case SQLITE_CONSTRAINT_NOTNULL:
      return make(1400, QuotedPath(After(msg, "failed: ")));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      // SQLite's text for this failure does not tell which side of the key was broken, so the
      // caller has to say whether it was deleting.
      return make(forDelete ? 2292 : 2291);
    case SQLITE_CONSTRAINT_CHECK:
      return make(2290, After(msg, "failed: "));
    case SQLITE_CONSTRAINT_TRIGGER: {
      int code = 0;
      // A trigger's text that already has an "ORA-" head is passed on unchanged; going through
      // make would put a second head before it.
      if (StartsOra(msg, code)) return EOraError(code, msg);
      return make(20000, msg);
    }
    default:
      break;
  }
  // The low byte is the primary code, so extended forms such as SQLITE_BUSY_SNAPSHOT or the many
  // kinds of I/O error share one case.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return make(54);
    case SQLITE_INTERRUPT:
      return make(1013);
    case SQLITE_NOMEM:
      return make(4030);
    case SQLITE_READONLY:
      return make(16000);
    case SQLITE_IOERR:
      return make(1115);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return make(1578);
    case SQLITE_FULL:
      return make(1653);
    case SQLITE_TOOBIG:
      return make(1489);
    case SQLITE_MISMATCH:
      return make(1722);
    case SQLITE_RANGE:
      return make(1006);
    case SQLITE_CANTOPEN:
      return make(12154);
    case SQLITE_CONSTRAINT:
      return make(1, After(msg, "failed: "));
    // SQLite has one code for all of these, so its English wording decides. "no such column: A.B"
    // becomes 904 with "A.B" in double quotes as the detail.
    case SQLITE_ERROR: {
      int code = 0;
      if (StartsOra(msg, code)) return EOraError(code, msg);  // raised by one of our functions
      if (msg.starts_with("no such table") || msg.starts_with("no such view")) return make(942);
      if (msg.starts_with("no such column")) return make(904, "\"" + After(msg, "column: ") + "\"");
      if (msg.starts_with("no such function")) return make(904, "\"" + After(msg, "function: ") + "\"");
      if (msg.starts_with("no such index")) return make(1418);
      if (msg.starts_with("no such savepoint")) return make(1086, After(msg, "savepoint: "));
      if (msg.starts_with("no such trigger")) return make(4080, After(msg, "trigger: "));
      if (msg.starts_with("duplicate column name")) return make(1430);
      if (msg.find("already exists") != std::string::npos) return make(955);
      return make(900, msg);
    }
    default:
      // The text for 600 supplies the outer brackets, so the detail closes the first pair and
      // opens a second: rc 21 reads "[sqlite 21], [message]".
      return make(600, "sqlite " + std::to_string(rc) + "], [" + msg);
  }
}

}  // namespace tarv::ora
