/*
 * Keeps each schema in one SQLite file, <data root>/<address>/<USER>.sqlite, and does the file,
 * login and DDL work on it. CreateSchema makes the file with its login and sequence tables; a
 * login takes ResolveSchemaFile, OpenSchemaFile and VerifyPassword in that order, as each needs
 * what the one before it found. RunDdlSteps carries out DDL steps and rebuilds a table where
 * SQLite's ALTER falls short. It then brings the TARV$VALUES_ triggers, which hold written rows to
 * the declared number and date types, in line with the tables. Failures are raised under Oracle
 * error numbers.
 */
#include "platform/ora/OraSchema.h"

#include <crypt.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <vector>

#include "platform/ora/OraError.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/WriteFault.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/ExePath.h"
#include "platform/win/PrivateFiles.h"

namespace fs = std::filesystem;

namespace tarv::ora {

namespace {

// Keeps a name to a single path component, so that joining it to the data root can neither climb
// out nor reach a nested folder: "../x" fails on its slash, ".." by name.
bool IsPlainFolderName(std::string_view a) {
  if (a.empty() || a == "." || a == "..") return false;
  for (char c : a)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// A statement that finalizes itself.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  // Compiles just the first statement of sql, since the tail is not asked for. When prepare fails
  // SQLite leaves s null, so throwing here, which skips the destructor, leaks nothing.
  Stmt(sqlite3* db, const char* sql) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) throw FromSqlite(db, rc);
  }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as UpperCase(user)
  // may be bound.
  void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
  std::string ColumnText(int i) {
    const unsigned char* p = sqlite3_column_text(s, i);
    // NULL and empty text both come back as an empty string. The length is asked after the text,
    // because fetching the text may convert the value and change its byte count.
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, i)) : std::string();
  }
};

void Exec(sqlite3* db, const char* sql) {
  // Unlike Stmt, sqlite3_exec runs a text of several statements to its end, but it takes no bound
  // values.
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw FromSqlite(db, sqlite3_extended_errcode(db));
}

void Run(sqlite3* db, Stmt& st) {
  int rc;
  // Rows are stepped over and dropped; a statement that returns rows finishes its work only when
  // stepped to SQLITE_DONE.
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw FromSqlite(db, sqlite3_extended_errcode(db));
}

struct CryptData {
  crypt_data data{};
  // The work area may hold traces of the password. explicit_bzero is used because a plain memset
  // just before the memory is freed may be optimized away.
  ~CryptData() { explicit_bzero(&data, sizeof data); }
};

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length instead of stopping at the first one, so the
  // time taken does not show how many leading characters match.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Settings for a fresh connection. Run it outside a transaction: SQLite ignores a foreign_keys
// change inside one and cannot switch to WAL there. The busy time-out (60 seconds) comes before
// the journal change, which may itself have to wait for a lock.
void Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 60000);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "PRAGMA foreign_keys=ON");
  // SQLite's LIKE ignores the case of ASCII letters by default; Oracle's does not.
  Exec(db, "PRAGMA case_sensitive_like=ON");
}

}  // namespace

// ------------------------------------------------------------------ paths

std::string DataRoot() {
  const char* env = std::getenv("TARV_DATA_DIR");
  // A variable that is set but empty counts as unset.
  if (env && *env) return env;
  // No separator is added here, so HostExeFolder has to end in one.
  return tarv::win::HostExeFolder() + "data";
}

// Builds the path without checking its parts; CreateSchema validates both before calling. User
// "scott" at address "SRV" gives <root>/SRV/SCOTT.sqlite.
std::string SchemaFile(const std::string& address, const std::string& user) {
  return (fs::path(DataRoot()) / address / (UpperCase(user) + ".sqlite")).string();
}

// Turns a direct server address into a usable folder name: "host:1521/orcl" becomes
// "host_1521_orcl", which has no slash left for IsPlainFolderName to refuse.
std::string DirectAddress(std::string_view server) {
  std::string a(server);
  for (char& c : a)
    if (c == ':' || c == '/') c = '_';
  return a;
}

// Finds the file of an existing schema. A wrong address gives 12154; a malformed user name and a
// missing file both give 1017, the code a wrong password gets too.
std::string ResolveSchemaFile(const std::string& address, const std::string& user) {
  if (!IsPlainFolderName(address)) Raise(12154);
  fs::path root(DataRoot());
  fs::path folder = root / address;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    bool found = false;
    // Reached when no folder has the exact spelling: the first one that matches without regard to
    // case is taken. If the root cannot be read, the iterator starts at its end and 12154 follows.
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      if (entry.is_directory(ec) && UpperCase(entry.path().filename().string()) == UpperCase(address)) {
        folder = entry.path();
        found = true;
        break;
      }
    }
    if (!found) Raise(12154);
  }
  if (!IsPlainIdentifier(user)) Raise(1017);
  fs::path file = folder / (UpperCase(user) + ".sqlite");
  if (!fs::is_regular_file(file, ec)) Raise(1017);
  return file.string();
}

// Returns an open, configured connection that the caller must close. Without SQLITE_OPEN_CREATE a
// missing file is an error instead of a new empty database.
sqlite3* OpenSchemaFile(const std::string& file) {
  ArmWriteFaultFromEnvironment();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // a null one does nothing.
    sqlite3_close_v2(db);
    Raise(1017);
  }
  try {
    Configure(db);
  } catch (...) {
    sqlite3_close_v2(db);
    Raise(1017);  // not a database of ours
  }
  return db;
}

// ------------------------------------------------------------------ logins

std::string HashPassword(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Tries yescrypt first and SHA-512 crypt when the library lacks it. With null random bytes the
  // library draws the salt from the system. Method, cost and salt become part of the resulting
  // string, so CheckPassword needs nothing but that string.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) &&
      !crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
    Raise(600, "no password hashing method");
  auto cd = std::make_unique<CryptData>();
  const char* h = crypt_rn(password.c_str(), salt, &cd->data, sizeof cd->data);
  if (!h || h[0] == '*') Raise(600, "password hashing failed");
  return h;
}

bool CheckPassword(const std::string& password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$') return false;
  auto cd = std::make_unique<CryptData>();
  // The stored hash serves as the setting: crypt reads method, cost and salt from its front and,
  // for the right password, yields the same string again.
  const char* h = crypt_rn(password.c_str(), hash.c_str(), &cd->data, sizeof cd->data);
  return h && h[0] != '*' && ConstantTimeEqual(h, hash);
}

namespace {

// Logins already verified in this process, by stored hash: a cheap salted
// digest of the password (per-process salt), so that a session that
// reconnects does not pay the slow hash again. Never holds the password.
struct LoginCache {
  std::mutex mu;
  std::string salt;
  std::map<std::string, std::string> digests;

  // The caller must hold mu, since the first call creates the shared salt. An empty result means
  // that no digest could be made and must not be treated as a match.
  std::string Digest(const std::string& password) {
    if (salt.empty()) {
      char buf[CRYPT_GENSALT_OUTPUT_SIZE];
      if (!crypt_gensalt_rn("$6$", 1000, nullptr, 0, buf, sizeof buf)) return {};
      salt = buf;
    }
    auto cd = std::make_unique<CryptData>();
    const char* h = crypt_rn(password.c_str(), salt.c_str(), &cd->data, sizeof cd->data);
    return h && h[0] != '*' ? std::string(h) : std::string();
  }
};

LoginCache& Logins() {
  static LoginCache cache;
  return cache;
}

}  // namespace

// Tries the cached digest first and the slow stored hash second; a password that passes the slow
// check is entered in the cache for the next login.
void VerifyPassword(sqlite3* db, const std::string& user, const std::string& password) {
  std::string hash;
  try {
    Stmt st(db, "SELECT HASH FROM \"TARV$LOGIN\" WHERE USERNAME = ?1");
    st.Text(1, UpperCase(user));
    if (sqlite3_step(st.s) == SQLITE_ROW) hash = st.ColumnText(0);
  } catch (const EOraError&) {
    Raise(1017);
  }
  if (hash.empty()) Raise(1017);
  LoginCache& cache = Logins();
  {
    std::lock_guard<std::mutex> lock(cache.mu);
    // The key is the stored hash, so a changed password, which brings a new hash, finds no old
    // entry.
    auto it = cache.digests.find(hash);
    if (it != cache.digests.end()) {
      std::string digest = cache.Digest(password);
      // A digest that differs does not refuse the login by itself; the check against the stored
      // hash below decides.
      if (!digest.empty() && ConstantTimeEqual(digest, it->second)) return;
    }
  }
  if (!CheckPassword(password, hash)) Raise(1017);
  // The slow check above runs without the lock, so other logins need not wait for it. Digest needs
  // the lock again.
  std::lock_guard<std::mutex> lock(cache.mu);
  std::string digest = cache.Digest(password);
  if (!digest.empty()) cache.digests[hash] = digest;
}

void CreateSchema(const std::string& address, const std::string& user, const std::string& password) {
  if (!IsPlainFolderName(address)) Raise(12154);
  if (!IsPlainIdentifier(user)) Raise(1017);
  if (password.empty()) Raise(988);
  std::error_code ec;
  if (!tarv::win::CreatePrivateDirectories((fs::path(DataRoot()) / address).string(), ec))
    Raise(12154, "cannot create the address folder");
  std::string file = SchemaFile(address, user);
  // Made here so that it, and the journal files SQLite gives its mode, are
  // the owner's alone: it holds a password hash.
  if (!tarv::win::CreatePrivateFile(file, ec)) Raise(12154, "cannot create the schema file");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Takes over the handle before rc is looked at, so that a failed open is closed as well.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
  if (rc != SQLITE_OK) throw FromSqlite(db, rc);
  Configure(db);
  // Takes the write lock at the start, and lets the two tables and the login row appear together
  // or not at all. IF NOT EXISTS and OR REPLACE let this run where the tables already exist:
  // sequences stay and the user's hash is replaced.
  Exec(db, "BEGIN IMMEDIATE");
  try {
    Exec(db, "CREATE TABLE IF NOT EXISTS \"TARV$LOGIN\" (USERNAME TEXT PRIMARY KEY, HASH TEXT NOT NULL)");
    Exec(db,
         "CREATE TABLE IF NOT EXISTS \"TARV$SEQUENCE\" (NAME TEXT PRIMARY KEY, LAST_VALUE INTEGER NOT NULL,"
         " INCREMENT_BY INTEGER NOT NULL)");
    Stmt st(db, "INSERT OR REPLACE INTO \"TARV$LOGIN\" (USERNAME, HASH) VALUES (?1, ?2)");
    st.Text(1, UpperCase(user));
    st.Text(2, HashPassword(password));
    Run(db, st);
    Exec(db, "COMMIT");
  } catch (...) {
    // Called directly instead of through Exec, so that a failing rollback cannot throw in place of
    // the first error.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void ChangePassword(const std::string& address, const std::string& user, const std::string& password) {
  if (password.empty()) Raise(988);
  std::string file = ResolveSchemaFile(address, user);
  sqlite3* db = OpenSchemaFile(file);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
  Stmt st(db, "UPDATE \"TARV$LOGIN\" SET HASH = ?2 WHERE USERNAME = ?1");
  st.Text(1, UpperCase(user));
  st.Text(2, HashPassword(password));
  Run(db, st);
  // An UPDATE that matches no row is no error to SQLite, so a missing login shows only in the
  // count.
  if (sqlite3_changes(db) != 1) Raise(1017);
}

// ------------------------------------------------------------------ DDL

bool NeedsForeignKeysOff(const DdlStep& step) {
  // These are the steps that can end in RebuildTable. With foreign keys on, its DROP TABLE would
  // first delete the rows, which can fail on or cascade into child tables. The setting has to be
  // changed before a transaction begins, as SQLite ignores it inside one.
  return step.op == DdlStep::Op::AddColumn || step.op == DdlStep::Op::ModifyColumn ||
         step.op == DdlStep::Op::DropConstraint;
}

namespace {

struct StoredTable {
  std::string createSql;
  std::string name;
};

// The CREATE text and stored name of a table (942 when there is none).
StoredTable FindTable(sqlite3* db, const std::string& table) {
  // Matches without regard to case and returns the name as stored, because RebuildTable compares
  // tbl_name exactly.
  Stmt st(db, "SELECT sql, name FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  std::string bare = table;
  if (bare.size() >= 2 && bare.front() == '"') bare = bare.substr(1, bare.size() - 2);
  st.Text(1, bare);
  if (sqlite3_step(st.s) != SQLITE_ROW) Raise(942);
  return {st.ColumnText(0), st.ColumnText(1)};
}

// Gives a table a new CREATE text that SQLite cannot reach by ALTER (a
// column added with a default that is an expression, a changed column, a
// dropped constraint): rebuilds it with its rows, indexes and triggers.
// Columns the old table had keep their values; a new column takes its
// default, as on the server.
void RebuildTable(sqlite3* db, const std::string& name, const std::string& newCreate) {
  std::vector<std::string> dependents;
  {
    // Read before the drop, which removes indexes and triggers along with the table. Entries
    // without SQL are the automatic indexes of UNIQUE and PRIMARY KEY; the new CREATE text makes
    // those itself.
    Stmt st(db,
            "SELECT sql FROM main.sqlite_schema WHERE tbl_name = ?1 AND type IN ('index', 'trigger')"
            " AND sql IS NOT NULL");
    st.Text(1, name);
    while (sqlite3_step(st.s) == SQLITE_ROW) dependents.push_back(st.ColumnText(0));
  }
  std::string columns;
  {
    // The column list comes from the old table. The copy back names just these columns, which is
    // why an added one gets its default.
    Stmt st(db, "SELECT name FROM pragma_table_info(?1)");
    st.Text(1, name);
    while (sqlite3_step(st.s) == SQLITE_ROW) columns += (columns.empty() ? "" : ", ") + QuoteIdent(st.ColumnText(0));
  }
  std::string quoted = QuoteIdent(name);
  auto exec = [&](const std::string& sql) { Exec(db, sql.c_str()); };
  // Clears a copy left over on this connection. No transaction is started here, so undoing a
  // failure halfway depends on one held by the caller.
  exec("DROP TABLE IF EXISTS temp.\"TARV$REBUILD\"");
  exec("CREATE TEMP TABLE \"TARV$REBUILD\" AS SELECT * FROM main." + quoted);
  exec("DROP TABLE main." + quoted);
  exec(newCreate);
  exec("INSERT INTO main." + quoted + " (" + columns + ") SELECT " + columns + " FROM temp.\"TARV$REBUILD\"");
  exec("DROP TABLE temp.\"TARV$REBUILD\"");
  // Triggers return after the rows are copied back, so they do not fire for them; indexes are then
  // built over the full table.
  for (const std::string& sql : dependents) exec(sql);
}

void RebuildWithColumn(sqlite3* db, const std::string& table, const std::string& columnDef) {
  StoredTable t = FindTable(db, table);
  RebuildTable(db, t.name, InsertColumnDefinition(t.createSql, columnDef));
}

bool IndexExists(sqlite3* db, const std::string& name) {
  Stmt st(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE");
  st.Text(1, name);
  return sqlite3_step(st.s) == SQLITE_ROW;
}

}  // namespace

void RunDdlStep(sqlite3* db, const DdlStep& step) {
  switch (step.op) {
    case DdlStep::Op::Exec: {
      Stmt st(db, step.sql.c_str());
      Run(db, st);
      return;
    }
    case DdlStep::Op::CreateSequence: {
      Stmt st(db, "INSERT INTO \"TARV$SEQUENCE\" (NAME, LAST_VALUE, INCREMENT_BY) VALUES (?1, ?2, ?3)");
      st.Text(1, step.name);
      int64_t before = 0;  // LAST_VALUE holds the value before the first
      // Start 1 with increment 1 stores 0; start 100 with increment -5 stores 105. A start too
      // close to the 64-bit limit for this step back is refused, with a code chosen by the
      // direction of the sequence.
      if (__builtin_sub_overflow(step.start, step.increment, &before)) Raise(step.increment > 0 ? 4006 : 4008);
      st.Int(2, before);
      st.Int(3, step.increment);
      try {
        Run(db, st);
      } catch (const EOraError& e) {
        // Code 1 is the unique violation on NAME: a sequence of this name exists, which DDL
        // reports as 955.
        if (e.ErrorCode() == 1) Raise(955);
        throw;
      }
      return;
    }
    case DdlStep::Op::DropSequence:
    case DdlStep::Op::AlterSequence: {
      bool drop = step.op == DdlStep::Op::DropSequence;
      if (!drop && step.increment == 0) return;  // nothing we keep was changed
      Stmt st(db, drop ? "DELETE FROM \"TARV$SEQUENCE\" WHERE NAME = ?1"
                       : "UPDATE \"TARV$SEQUENCE\" SET INCREMENT_BY = ?2 WHERE NAME = ?1");
      st.Text(1, step.name);
      if (!drop) st.Int(2, step.increment);
      Run(db, st);
      // No row changed means there is no sequence of that name.
      if (sqlite3_changes(db) == 0) Raise(2289);
      return;
    }
    case DdlStep::Op::ModifyColumn: {
      StoredTable t = FindTable(db, step.name);
      std::string changed = ModifyColumnDefinition(t.createSql, step);
      // An empty result means the column was not found in the CREATE text.
      if (changed.empty()) Raise(904, QuoteIdent(step.column));
      return RebuildTable(db, t.name, changed);
    }
    case DdlStep::Op::DropConstraint: {
      StoredTable t = FindTable(db, step.name);
      // For this step, step.column carries the name of the constraint, not of a column.
      std::string changed = DropConstraintDefinition(t.createSql, step.column);
      if (!changed.empty()) return RebuildTable(db, t.name, changed);
      // A unique or primary key added later lives on as a unique index of that name.
      if (!IndexExists(db, step.column)) Raise(2443);
      std::string sql = "DROP INDEX " + QuoteIdent(step.column);
      Exec(db, sql.c_str());
      return;
    }
    case DdlStep::Op::AddColumn: {
      // Name and definition go into the statement as they are, so they must arrive as valid SQL.
      std::string sql = "ALTER TABLE " + step.name + " ADD COLUMN " + step.text;
      int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) return;
      // Copied at once, because the next call on the connection may overwrite the message.
      // SQLite's "Cannot add ..." messages mark definitions that ALTER refuses, such as a default
      // that is not constant; a rebuild can still take those.
      std::string msg = sqlite3_errmsg(db);
      if (msg.starts_with("Cannot add")) return RebuildWithColumn(db, step.name, step.text);
      throw FromSqlite(db, sqlite3_extended_errcode(db));
    }
  }
}

// ------------------------------------------------------------ value rules

namespace {

// Twelve characters long; the substr test in ExistingValueTriggers relies on that length.
constexpr const char* kValuesPrefix = "TARV$VALUES_";

// What a declared type keeps of a number: its decimals (NUMBER(p,s) s,
// NUMBER(p) and INTEGER 0, -1 for a type that keeps what it gets: NUMBER,
// FLOAT, text...) and its integer digits (p - s; -1 when unlimited).
struct NumberShape {
  int scale = -1;
  int digits = -1;
};

// NUMBER(10,2) gives scale 2 and 8 integer digits, NUMBER(5) gives 0 and 5, INTEGER gives 0 and no
// limit. Plain NUMBER and a negative scale give no rule.
NumberShape ShapeOf(std::string decl) {
  decl = UpperCase(decl);
  size_t open = decl.find('(');
  std::string base = decl.substr(0, open);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "INTEGER" || base == "INT" || base == "SMALLINT") return {0, -1};
  if (base != "NUMBER" && base != "NUMERIC" && base != "DECIMAL") return {};
  if (open == std::string::npos) return {};
  // atoi stops at the comma or bracket. The "*" of NUMBER(*,2) reads as 0, which is outside 1 to
  // 38 and so leaves the integer digits unlimited.
  const int precision = std::atoi(decl.c_str() + open + 1);
  size_t comma = decl.find(',', open);
  const int scale = comma == std::string::npos ? 0 : std::atoi(decl.c_str() + comma + 1);
  if (scale < 0 || scale > 100) return {};
  return {scale, precision >= 1 && precision <= 38 ? precision - scale : -1};
}

struct NumberColumn {
  std::string name;
  NumberShape shape;
};

struct TableRules {
  std::vector<NumberColumn> numbers;
  std::vector<std::string> dates;
};

// The two triggers of a table (insert, update) or none when no column needs one.
std::vector<std::pair<std::string, std::string>> ValueTriggers(const std::string& table, const TableRules& r) {
  if (r.numbers.empty() && r.dates.empty()) return {};
  std::string when, body, columns, set;
  // Joins one more test to the WHEN clause, so the body runs only for a row that breaks a rule or
  // needs rounding.
  auto orWhen = [&](const std::string& test) { when += (when.empty() ? "(" : " OR (") + test + ")"; };
  for (const auto& d : r.dates) {
    std::string c = "NEW." + QuoteIdent(d);
    std::string text = "typeof(" + c + ") = 'text' AND " + c + " <> ''";
    // Day numbers of years 1 to 9999, as the server's calendar has them.
    std::string range = "typeof(" + c + ") IN ('integer', 'real') AND (" + c + " < -693593 OR " + c + " >= 2958466)";
    orWhen(text);
    orWhen(range);
    // RAISE(ABORT) ends the statement at the first SELECT that yields a row, so order picks the
    // message: '2024-01-31' starts with a digit and gives 1861, 'abc' falls through to 1858. An
    // empty string passes.
    body += " SELECT RAISE(ABORT, '" + OraMessage(1861) + "') WHERE " + text + " AND " + c + " GLOB '[0-9]*';";
    body += " SELECT RAISE(ABORT, '" + OraMessage(1858) + "') WHERE " + text + ";";
    body += " SELECT RAISE(ABORT, '" + OraMessage(1841) + "') WHERE " + range + ";";
    columns += (columns.empty() ? "" : ", ") + QuoteIdent(d);
  }
  for (const auto& [col, shape] : r.numbers) {
    std::string c = "NEW." + QuoteIdent(col), q = QuoteIdent(col), digits = std::to_string(shape.scale);
    orWhen("typeof(" + c + ") = 'real' AND " + c + " <> ROUND(" + c + ", " + digits + ")");
    if (shape.digits >= 0) {
      // Too many integer digits once rounded to the scale: refused, as the
      // server refuses it, before anything is rounded.
      const std::string rounded = "ROUND(" + c + ", " + digits + ")", limit = "1e" + std::to_string(shape.digits);
      // For NUMBER(5,2) the limit is 1e3: 999.994 rounds to 999.99 and passes, while 999.996
      // rounds to 1000 and is refused with 1438.
      const std::string over = "typeof(" + c + ") IN ('integer', 'real') AND (" + rounded + " >= " + limit + " OR " +
                               rounded + " <= -" + limit + ")";
      orWhen(over);
      body += " SELECT RAISE(ABORT, '" + OraMessage(1438) + "') WHERE " + over + ";";
    }
    // With scale 2, 12.347 becomes 12.35. ROUND returns a real, so the CASE leaves integers, text
    // and NULL as they are.
    set += (set.empty() ? "" : ", ") + q + " = CASE WHEN typeof(" + q + ") = 'real' THEN ROUND(" + q + ", " + digits +
           ") ELSE " + q + " END";
    columns += (columns.empty() ? "" : ", ") + q;
  }
  // The refusals come earlier in the body, so a refused row does not get here. On insert this
  // UPDATE fires the update trigger in turn, whose WHEN then sees the rounded values.
  if (!set.empty()) body += " UPDATE " + QuoteIdent(table) + " SET " + set + " WHERE rowid = NEW.rowid;";
  std::string tail = " ON " + QuoteIdent(table) + " FOR EACH ROW WHEN " + when + " BEGIN" + body + " END";
  std::string ins = std::string(kValuesPrefix) + "I_" + table, upd = std::string(kValuesPrefix) + "U_" + table;
  return {{ins, "CREATE TRIGGER " + QuoteIdent(ins) + " AFTER INSERT" + tail},
          {upd, "CREATE TRIGGER " + QuoteIdent(upd) + " AFTER UPDATE OF " + columns + tail}};
}

std::map<std::string, std::string> ExistingValueTriggers(sqlite3* db) {
  std::map<std::string, std::string> out;
  Stmt st(db, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'trigger' AND substr(name, 1, 12) = ?1");
  st.Text(1, kValuesPrefix);
  while (sqlite3_step(st.s) == SQLITE_ROW) out[st.ColumnText(0)] = st.ColumnText(1);
  return out;
}

void SyncValueTriggers(sqlite3* db) {
  std::map<std::string, TableRules> tables;
  {
    // Tables without a rowid are left out because the rounding UPDATE finds its row by rowid. The
    // fixed column order keeps the generated text stable between runs.
    Stmt st(db,
            "SELECT m.name, p.name, p.type FROM main.sqlite_schema m, pragma_table_info(m.name) p"
            " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> 'TARV$'"
            " AND instr(upper(m.sql), 'WITHOUT ROWID') = 0 ORDER BY m.name, p.cid");
    while (sqlite3_step(st.s) == SQLITE_ROW) {
      TableRules& r = tables[st.ColumnText(0)];
      std::string col = st.ColumnText(1), type = UpperCase(st.ColumnText(2));
      // A prefix test, so DATETIME counts as a date as well.
      if (type.starts_with("DATE"))
        r.dates.push_back(col);
      else if (NumberShape shape = ShapeOf(type); shape.scale >= 0)
        r.numbers.push_back({col, shape});
    }
  }
  std::map<std::string, std::string> want;
  for (const auto& [table, rules] : tables)
    for (auto& [name, sql] : ValueTriggers(table, rules)) want[name] = std::move(sql);
  std::map<std::string, std::string> have = ExistingValueTriggers(db);
  // Drops come before creates, because a trigger whose text changed keeps its name. Triggers with
  // the same text are left alone.
  for (const auto& [name, sql] : have) {
    auto it = want.find(name);
    if (it == want.end() || it->second != sql) Exec(db, ("DROP TRIGGER " + QuoteIdent(name)).c_str());
  }
  for (const auto& [name, sql] : want) {
    auto it = have.find(name);
    if (it == have.end() || it->second != sql) Exec(db, sql.c_str());
  }
}

}  // namespace

void RunDdlSteps(sqlite3* db, const std::vector<DdlStep>& steps) {
  // A trigger naming a column keeps SQLite from dropping or changing it:
  // ours go before any step that may alter a table and come back after it.
  // A step that names the table it alters takes only that table's; any
  // other alteration takes them all.
  bool all = false;
  std::set<std::string> tables;
  for (const DdlStep& st : steps) {
    switch (st.op) {
      case DdlStep::Op::CreateSequence:
      case DdlStep::Op::DropSequence:
      case DdlStep::Op::AlterSequence: break;
      case DdlStep::Op::Exec:
        // The test is case-sensitive and includes the space; a statement that starts in another
        // way counts as an alteration and takes out the triggers of all tables.
        if (!st.sql.starts_with("CREATE ") && !st.sql.starts_with("DROP ") && !st.sql.starts_with("DELETE ")) all = true;
        break;
      default: tables.insert(UpperCase(st.name));
    }
  }
  if (all || !tables.empty()) {
    for (const auto& [name, sql] : ExistingValueTriggers(db)) {
      // TARV$VALUES_I_<table> or TARV$VALUES_U_<table>
      const std::string table = UpperCase(name.substr(std::string(kValuesPrefix).size() + 2));
      if (all || tables.count(table) != 0) Exec(db, ("DROP TRIGGER " + QuoteIdent(name)).c_str());
    }
  }
  // If a step throws, the sync below is not reached, and getting the dropped triggers back rests
  // on the caller's rollback.
  for (const auto& step : steps) RunDdlStep(db, step);
  SyncValueTriggers(db);
}

}  // namespace tarv::ora
