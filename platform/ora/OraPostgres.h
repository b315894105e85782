#pragma once
// The server back end: a head office on PostgreSQL, reached through libpq.
//
// An address becomes a server address when SetServerAddress names it (the
// installation settings do, at start); every other address stays an
// embedded file. The connection parameters are a libpq connection string
// (a URI or "host=... port=... dbname=... sslmode=..."); the user and the
// password are the session's own and are passed beside it, never written
// into it, never logged.
//
// What the server needs of the layer lives in a schema of the layer's own,
// "tarv_layer", on a session's search path after the login's own schema and
// before the server's own catalog; nothing another login may create in is on
// that path (InstallServerLayer): DUAL, NVL, NVL2,
// TRUNC of dates, INSTR, LENGTHB, BITAND, KELT_BIT_AND/OR, TARV_SYSDATE
// over a clock tests can set (tarv.clock), TARV_GREATEST/LEAST with the NULL
// rule, date arithmetic in days (timestamp +/- number, timestamp - timestamp;
// ORA-01841 outside years 1 to 9999), Oracle's SUBSTR, MOD, ROUND, TRUNC,
// REPLACE, LPAD and RPAD as TARV_SUBSTR... (no empty text), TARV_DIV (a
// division left to run time), JARO_WINKLER and JARO_WINKLER_SIMILARITY with
// the embedded database's scores, the identity trigger function
// TARV_IDENTITY, and the assignment of a text to a number or date column
// (a cast of the database's own, so the administrator who installs the
// schema must be the server's superuser).
//
// A failing statement undoes only itself: inside a transaction every
// statement runs between a savepoint and its release, sent with it in one
// round trip (pipeline mode). Errors map from SQLSTATE (ServerErrorCode).
// The server's notices and warnings go to the layer's log (OraLog.h).
//
// Thread use: as for the other back ends, one thread at a time per
// connection; the address table may be used from any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ora/OraBackend.h"

namespace tarv::ora {

// Names address as a server reached with the libpq connection string;
// an empty string makes it an embedded address again.
void SetServerAddress(const std::string& address, const std::string& connection);
// The connection string of a server address, nullopt for an embedded one
// (compared case-insensitively, as the address folders are).
std::optional<std::string> ServerAddress(const std::string& address);

// Connects as user with password. A failed connection raises its cause,
// libpq's and the server's words after the code (never a password): 1017 a
// refused login, 12541 no server at the address (none running, refused, no
// answer within 10 s), 18 too many sessions, 12514 no such database, 12154 an
// address that cannot be read or resolved. 3113 when the layer's schema is
// missing from the database.
std::unique_ptr<Backend> OpenPostgresBackend(const std::string& connection, const std::string& user,
                                             const std::string& password);

// Creates or replaces the layer's schema in the database the connection
// string names (as a user who may create schemas), and closes the database,
// "public" and the layer's schema to every other login's CREATE. Raises
// EOraError.
void InstallServerLayer(const std::string& connection, const std::string& user, const std::string& password);

// Runs one statement of the server's own dialect outside any transaction
// (CREATE DATABASE, CREATE ROLE: set-up by tools and tests). Raises EOraError.
void RunServerCommand(const std::string& connection, const std::string& user, const std::string& password,
                      const std::string& sql);

// Creates user's schema on the server: a login role of that name (the
// password sent only as the server's hash of it), a schema it owns and the
// layer's schema, as the server administrator admin, who also closes the
// database to other logins as InstallServerLayer does. Raises 1920 when the
// user exists already, else EOraError as the server answers.
void CreateServerSchema(const std::string& connection, const std::string& admin, const std::string& adminPassword,
                        const std::string& user, const std::string& password);
// Changes user's password, logged in as user with the current one (1017
// when it is wrong); the new one is sent as the server's hash only.
void ChangeServerPassword(const std::string& connection, const std::string& user, const std::string& current,
                          const std::string& fresh);

// The ORA code for a SQLSTATE and the server's message (for a foreign key:
// 2291 when a parent is missing, 2292 when children remain).
int ServerErrorCode(std::string_view sqlstate, std::string_view message);

}  // namespace tarv::ora
