#pragma once
// Turns the system's SQL (written for the server) into SQLite statements, and
// splits script files into statements. Pure text work: nothing here touches a
// database, so every rule can be tested on strings alone.
//
// What the translation does, always outside string literals, quoted names
// and comments:
//  - unquoted identifiers are folded to upper case, as the server folds them,
//    so column names read back the way the system spells its fields;
//  - ":name" parameters become "?N" (one slot per distinct name, names
//    compared case-insensitively);
//  - bare SYSDATE becomes TARV_SYSDATE() (the per-database clock),
//    UTL_MATCH.JARO_WINKLER_SIMILARITY becomes JARO_WINKLER_SIMILARITY,
//    seq.NEXTVAL / seq.CURRVAL become TARV_NEXTVAL('SEQ') / TARV_CURRVAL('SEQ');
//    an unaliased select-list item that was rewritten keeps its written text
//    as its column name;
//  - the server's value rules: a '' literal becomes NULL; "a || b || c"
//    becomes TARV_CONCAT(a, b, c) (NULL counts as empty text) and "a / b"
//    TARV_DIV(a, b) (decimal), with the server's precedence: || binds like
//    + and -, all from the left;
//  - an arithmetic operation with a NULL operand is NULL, its other operand
//    not evaluated, and so is a CASE or DECODE whose every result is NULL;
//    DECODE becomes a CASE (only the result taken is evaluated) testing
//    each search value with TARV_DECODE_MATCH (NULL matches NULL);
//  - TRIM, LTRIM and RTRIM give NULL where they would give an empty text;
//  - a trailing "FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]" is cut
//    off and reported as a lock mode;
//  - "RETURNING cols INTO :a, :b" is cut off and reported: for INSERT the
//    caller reads cols of the inserted row by rowid, for UPDATE and DELETE a
//    native RETURNING clause is kept;
//  - DDL is mapped to steps (see DdlStep).
//
// The layer's own DDL form for the "identifier from sequence" insert trigger:
//     CREATE [OR REPLACE] IDENTITY TRIGGER trigger ON table (column) FROM sequence [ABOVE MAX]
// creates an AFTER INSERT trigger that sets column to the sequence's next
// value when the inserted value is 0 or NULL; with ABOVE MAX it keeps taking
// values until one is above the column's highest value (the older triggers
// that skip identifiers inserted by hand). Two such triggers on one column
// give one value, as replacing a trigger under a new name must. And for triggers written in
// SQLite's own trigger language (change stamps, history rows, injected
// faults with RAISE(ABORT, 'text')):
//     CREATE [OR REPLACE] NATIVE TRIGGER name ... BEGIN ...; END;
// which runs as "CREATE TRIGGER name ..." after the usual rewriting. In a
// script it is a block ended by a line holding only "/", like PL/SQL. Its
// twin for the server back end, in PL/pgSQL, run as written:
//     CREATE [OR REPLACE] SERVER TRIGGER name ... FOR EACH ROW BEGIN ...; RETURN ...; END;
// (a trigger function and its trigger, both named name); each back end
// refuses the other's form with 6550, and SplitScript keeps one of a pair.
// Stored PL/SQL (CREATE TRIGGER, PROCEDURE, FUNCTION, PACKAGE, TYPE) and
// anonymous blocks cannot run here: they fail with 6550.
//
// Any text is safe to pass: what cannot be mapped raises EOraError (900 when
// nothing fits better), never reads past the tokens, and nesting deeper than
// 100 levels of parentheses (or of rewritten expressions) is refused with 900
// before it could exhaust the stack.
//
// Thread use: all functions are re-entrant.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarv::ora {

enum class StatementKind {
  Query,                // SELECT / WITH: returns rows
  Dml,                  // INSERT, UPDATE, DELETE and anything else SQLite runs as is
  Ddl,                  // runs as DdlSteps, commits pending work first
  Commit,
  Rollback,
  Savepoint,            // SAVEPOINT name
  RollbackToSavepoint,  // ROLLBACK TO [SAVEPOINT] name
  NoOp,                 // accepted and ignored: GRANT, REVOKE, COMMENT ON, ALTER SESSION
  PlSql,                // stored code or an anonymous block: cannot run here
};

enum class LockMode { None, Wait, NoWait };

// One step of a mapped DDL statement.
struct DdlStep {
  enum class Op {
    Exec,            // run sql
    CreateSequence,  // name, start, increment
    DropSequence,    // name
    AlterSequence,   // name, increment
    AddColumn,       // table, column definition (SQLite text)
    ModifyColumn,    // table, column; type, default and NULL-ness as given
    DropConstraint,  // table, constraint (a named clause of the table, else a unique index)
  };
  Op op = Op::Exec;
  std::string sql;
  std::string name;   // sequence or table
  std::string text;   // column definition for AddColumn
  int64_t start = 1;
  int64_t increment = 1;
  // ModifyColumn: what MODIFY gave; anything not given stays as it is.
  std::string column;
  std::string type;         // declared type; empty: unchanged
  bool setDefault = false;  // defaultSql replaces the default ("" drops it)
  std::string defaultSql;   // "DEFAULT expr" in SQLite text
  int notNull = -1;         // 1 NOT NULL, 0 NULL, -1 unchanged
};

struct TranslatedSql {
  StatementKind kind = StatementKind::Dml;
  std::string sql;                   // the SQLite statement (Query, Dml)
  std::vector<DdlStep> ddl;          // Ddl
  std::vector<std::string> params;   // distinct names, as first written, without ':'
  std::vector<int> paramSlots;       // per name: its ?N in sql, 0 when not in sql
  std::unordered_map<std::string, size_t> paramIndex;  // upper-case name -> index in params
  std::vector<std::string> outParams;  // after RETURNING ... INTO
  LockMode lock = LockMode::None;
  bool usesSequence = false;         // NEXTVAL: writes even inside a SELECT
  // RETURNING of an INSERT: the target table and the column list to read by rowid.
  std::string returningTable;
  std::string returningColumns;
  bool nativeReturning = false;      // UPDATE/DELETE: sql ends with RETURNING cols
  // Columns of the outermost select list that are SYSDATE-based (SYSDATE,
  // SYSDATE +/- n, TRUNC(SYSDATE...)): dates, though SQLite sees a number.
  std::vector<int> dateColumns;
  std::string savepoint;             // Savepoint, RollbackToSavepoint
  std::string plsqlWhat;             // PlSql: what was attempted ("TRIGGER", "block"...)
};

// Where a translated statement runs. Server: the PostgreSQL back end, which
// gets "$N" parameters, "||" as NULLIF(CONCAT(...), ''), "/" over NUMERIC
// (as the layer's TARV_DIV where the server could divide while planning),
// whole literals of arithmetic as NUMERIC (not 32-bit integers), a NULL
// operand typed as the operation types it, DECODE as CASE (NULL matches
// NULL), GREATEST/LEAST as the layer's TARV_GREATEST/TARV_LEAST (NULL when
// any argument is), SUBSTR, MOD, ROUND, TRUNC, REPLACE, LPAD and RPAD as
// the layer's TARV_ ones (Oracle's rules), TRANSLATE's empty text as NULL,
// NEXTVAL('SEQ'),
// FOR UPDATE kept in the text, INSERT ... RETURNING kept native, and DDL as
// one step the server runs (types named as the server names them, the
// identity trigger through the layer's TARV_IDENTITY trigger function).
enum class SqlTarget { Embedded, Server };

// Translates one statement. A trailing ";" is ignored (except in PL/SQL,
// which is rejected anyway). Throws EOraError for statements it cannot map
// (900 for an empty or unreadable statement).
TranslatedSql Translate(std::string_view sql, SqlTarget target = SqlTarget::Embedded);

// Index of a parameter name (any case) in t.params, or -1.
int FindParam(const TranslatedSql& t, const std::string& name);

// A statement of a script and the 1-based line where it starts.
struct ScriptStatement {
  std::string sql;
  int line = 1;
  bool plsql = false;  // ended by a line holding only "/"
};

// Splits a script into statements. A statement ends at ";" outside literals
// and comments; CREATE TRIGGER/PROCEDURE/FUNCTION/PACKAGE/TYPE, BEGIN and
// DECLARE start a PL/SQL block that ends at a line holding only "/". A "/"
// line after an ordinary statement ends it too. Pieces holding only blanks
// and comments are dropped; the terminating ";" or "/" is not part of sql.
std::vector<ScriptStatement> SplitScript(std::string_view script);
// The same for one engine: of a trigger written twice, in SQLite's trigger
// language (NATIVE TRIGGER) and just after it under the same name in the
// server's (SERVER TRIGGER), only target's form is kept.
std::vector<ScriptStatement> SplitScript(std::string_view script, SqlTarget target);

// The CREATE TABLE text with a column definition added after the last
// column (before any table constraint); used to rebuild a table when SQLite
// cannot add a column in place.
std::string InsertColumnDefinition(std::string_view createTable, std::string_view columnDef);

// The CREATE TABLE text with one column changed as a ModifyColumn step says,
// or with the named constraint clause removed (column or table level).
// Empty when the column or constraint is not there.
std::string ModifyColumnDefinition(std::string_view createTable, const DdlStep& step);
std::string DropConstraintDefinition(std::string_view createTable, std::string_view constraint);

// True for a name the layer may put into SQL text itself (savepoints,
// sequences): letters, digits, '_', '$', '#', not starting with a digit.
bool IsPlainIdentifier(std::string_view name);
// Plain identifiers joined by dots (owner.table), as the developer names tables.
bool IsPlainDottedName(std::string_view name);
// The name in double quotes, inner quotes doubled.
std::string QuoteIdent(std::string_view name);
// A name put into generated SQL: a plain identifier as it is, anything else quoted.
std::string SqlName(std::string_view name);

}  // namespace tarv::ora
