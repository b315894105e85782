#pragma once
// Schema files, logins and the DDL steps that SQLite cannot run as written.
//
// A schema file is <data root>/<address>/<USER>.sqlite, created only by
// CreateSchema (tarvdb create). Besides the user's tables it holds the
// layer's own tables, hidden from the dictionary views:
//   "TARV$LOGIN"    (USERNAME, HASH): the owner's salted password hash
//                   (libcrypt yescrypt, "$6$" when yescrypt is missing);
//   "TARV$SEQUENCE" (NAME, LAST_VALUE, INCREMENT_BY): one row per sequence.
// Files run in WAL mode with full syncs, foreign keys on and case-sensitive
// LIKE, as the server compares text.
//
// Thread use: all functions are re-entrant; each sqlite3* belongs to its caller.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ora/OraDialect.h"

struct sqlite3;

namespace tarv::ora {

// "server:port/service" -> "server_port_service" (the direct form's folder).
std::string DirectAddress(std::string_view server);
// The schema file for a login. Raises 12154 when the address folder is
// missing or the address is not a plain folder name, 1017 when the user name
// is not a plain identifier or the file is missing. The address folder is
// matched case-insensitively when no exact match exists.
std::string ResolveSchemaFile(const std::string& address, const std::string& user);
// Opens an existing schema file and sets the connection up (WAL, syncs,
// foreign keys, LIKE). Raises 1017 when it is not a schema file.
sqlite3* OpenSchemaFile(const std::string& file);
// Raises 1017 unless password matches the hash stored for user.
void VerifyPassword(sqlite3* db, const std::string& user, const std::string& password);

// Salted hash of a password, and the check against one (constant time).
std::string HashPassword(const std::string& password);
bool CheckPassword(const std::string& password, const std::string& hash);

// Runs one mapped DDL step inside the caller's write transaction. Raises
// EOraError (955 for an existing sequence, 2289 for a missing one).
void RunDdlStep(sqlite3* db, const DdlStep& step);
// Runs the steps of one DDL statement inside the caller's write transaction
// and then brings the layer's value triggers in step with the tables: per
// table, AFTER INSERT and AFTER UPDATE triggers ("TARV$VALUES_I_<table>",
// "TARV$VALUES_U_<table>") round a value written to a NUMBER(p,s) column
// to s decimals (NUMBER(p) and INTEGER: whole) and refuse a text written
// to a DATE column (1858, or 1861 when it starts with a digit), whether the
// value was bound, a literal or computed. The rounding is an UPDATE of the
// new row, so the table's own UPDATE triggers see it too.
void RunDdlSteps(sqlite3* db, const std::vector<DdlStep>& steps);

// Whether a step needs foreign keys off (they can only be switched outside a
// transaction): adding a column that SQLite cannot add in place rebuilds the
// table.
bool NeedsForeignKeysOff(const DdlStep& step);

}  // namespace tarv::ora
