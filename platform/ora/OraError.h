#pragma once
// The server's error codes and texts, and the map from SQLite's errors to them.
//
// Map (SQLite result -> code):
//   CONSTRAINT_UNIQUE, CONSTRAINT_PRIMARYKEY -> 1     NOTNULL -> 1400
//   CONSTRAINT_FOREIGNKEY -> 2291 (2292 for a DELETE)  CHECK -> 2290
//   CONSTRAINT_TRIGGER (RAISE(ABORT, 'text')) -> 20000 with the text, or the
//     code of a text that itself starts "ORA-NNNNN: "
//   BUSY, LOCKED -> 54         INTERRUPT -> 1013        NOMEM -> 4030
//   READONLY -> 16000          IOERR -> 1115            CORRUPT, NOTADB -> 1578
//   FULL -> 1653               TOOBIG -> 1489           MISMATCH -> 1722
//   RANGE -> 1006              CANTOPEN -> 12154
//   ERROR by its text: "no such table" -> 942, "no such column" and
//     "no such function" -> 904, "already exists" -> 955 (1430 for a column),
//     "no such index" -> 1418, "no such savepoint" -> 1086,
//     "no such trigger" -> 4080, "no such view" -> 942, anything else
//     (syntax) -> 900 with SQLite's text appended
//   anything else -> 600 with SQLite's code and text.
// The session's own: 2091 for the statements of a transaction SQLite
// rolled back after a write error.
// Messages never carry bound values: SQLite's texts name tables and
// columns only.
#include <string>
#include <string_view>

#include "platform/ora/OraSession.h"

namespace tarv::ora {

// "ORA-NNNNN: <the server's text>", with detail placed where the server puts
// its object name (or appended in parentheses for codes without one).
std::string OraMessage(int code, std::string_view detail = {});
[[noreturn]] void Raise(int code, std::string_view detail = {});

// Whether an error tells of the database's state rather than of the
// statement: a busy table, a cancel, an I/O error, a damaged file, a full
// disk, a transaction rolled back under it, a lost connection, no memory, a
// read-only database. The same statement may succeed once that has passed.
bool IsDatabaseFailure(int code);

// The error for a failed SQLite call on db with result rc (extended codes on).
// forDelete picks the child-record form of a foreign-key failure.
EOraError FromSqlite(sqlite3* db, int rc, bool forDelete = false);

}  // namespace tarv::ora
