/*
 * Runs the layer's statements on a PostgreSQL server through libpq and gives that server the
 * Oracle behaviour the SQL expects. OpenPostgresBackend connects, sets the search path and hands
 * the connection to a PgBackend, which owns it; this succeeds only once the layer's schema has
 * been installed. A statement goes through Prepare, Describe and Step, and its requests pass
 * through Guarded, whose savepoint keeps one failure from aborting the caller's transaction.
 * Server errors are turned into Oracle numbers by ErrorOf and ServerErrorCode, failed connections
 * by ConnectFailure.
 */
#include "platform/ora/OraPostgres.h"

#include <libpq-fe.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ora/CommitHook.h"
#include "platform/ora/OraError.h"
#include "platform/ora/OraLog.h"

namespace tarv::ora {

namespace {

// Guards g_addresses: SetServerAddress and ServerAddress both take it, and the latter returns a
// copy, so no reference into the map leaves the lock.
std::mutex g_addressMutex;
std::map<std::string, std::string> g_addresses;  // upper-case address -> connection string

// Type identifiers of the server's built-in types.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184,
              kNumeric = 1700;

// The layer's schema: what the system's SQL calls by name and the server
// lacks or spells differently.
constexpr const char* kLayerSql = R"SQL(
CREATE SCHEMA IF NOT EXISTS tarv_layer;
CREATE TABLE IF NOT EXISTS tarv_layer.clock (at timestamp(0));
CREATE OR REPLACE VIEW tarv_layer.dual AS SELECT 'X'::varchar(1) AS dummy;
GRANT USAGE ON SCHEMA tarv_layer TO PUBLIC;
GRANT SELECT ON tarv_layer.dual TO PUBLIC;
GRANT SELECT ON tarv_layer.clock TO PUBLIC;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_sysdate() RETURNS timestamp(0) LANGUAGE sql STABLE AS
  $$ SELECT COALESCE((SELECT at FROM tarv_layer.clock LIMIT 1), date_trunc('second', localtimestamp)::timestamp(0)) $$;
-- Oracle's NVL evaluates both arguments (COALESCE would skip the second).
CREATE OR REPLACE FUNCTION tarv_layer.nvl(a anycompatible, b anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN a IS NULL THEN b WHEN b IS NULL THEN a ELSE a END $$;
CREATE OR REPLACE FUNCTION tarv_layer.nvl2(a anycompatible, b anycompatible, c anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN a IS NOT NULL THEN b ELSE c END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_greatest(VARIADIC a anycompatiblearray) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN array_position(a, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x) FROM unnest(a) x) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_least(VARIADIC a anycompatiblearray) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN array_position(a, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x) FROM unnest(a) x) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.trunc(d timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', d) $$;
CREATE OR REPLACE FUNCTION tarv_layer.instr(s text, t text) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN s IS NULL OR t IS NULL THEN NULL ELSE strpos(s, t) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.lengthb(s text) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$ SELECT octet_length(convert_to(s, 'WIN1250')) $$;
CREATE OR REPLACE FUNCTION tarv_layer.bitand(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT (a::bigint & b::bigint)::numeric $$;
CREATE OR REPLACE FUNCTION tarv_layer.kelt_bit_and(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT (a::bigint & b::bigint)::numeric $$;
CREATE OR REPLACE FUNCTION tarv_layer.kelt_bit_or(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT (a::bigint | b::bigint)::numeric $$;
-- A date outside years 1 to 9999 is refused, as Oracle refuses it (and
-- the embedded file when it stores one).
CREATE OR REPLACE FUNCTION tarv_layer.date_plus_days(d timestamp, n numeric) RETURNS timestamp(0)
  LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF d IS NULL OR n IS NULL THEN RETURN NULL; END IF;
  -- In seconds from 1970 first: the server's own calendar ends before some of these.
  IF pg_catalog.date_part('epoch', d) OPERATOR(pg_catalog.+) (n OPERATOR(pg_catalog.*) 86400)
     NOT BETWEEN -62135596800 AND 253402300799 THEN
    RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
  END IF;
  RETURN (d OPERATOR(pg_catalog.+) (n OPERATOR(pg_catalog.*) interval '1 day'))::timestamp(0);
END $$;
CREATE OR REPLACE FUNCTION tarv_layer.date_minus_days(d timestamp, n numeric) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT tarv_layer.date_plus_days(d, OPERATOR(pg_catalog.-) n) $$;
-- A division of constants that the server does not work out while
-- planning: a CASE's branch not taken never divides by zero.
CREATE OR REPLACE FUNCTION tarv_layer.tarv_div(a numeric, b numeric) RETURNS numeric
  LANGUAGE plpgsql VOLATILE AS $$ BEGIN RETURN a OPERATOR(pg_catalog./) b; END $$;
-- Oracle's SUBSTR, MOD, ROUND, TRUNC, REPLACE, LPAD and RPAD, which the
-- rewriter calls by these names: positions counted as Oracle counts them
-- (0 is 1, a negative one from the end), MOD by 0 the dividend, numbers of
-- any size, and NULL where the server's own would give an empty text. A
-- position, length or digit count is cut to a whole number within lim
-- either way (NULL stays NULL).
CREATE OR REPLACE FUNCTION tarv_layer.whole(n numeric, lim numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN n > lim THEN lim WHEN n < OPERATOR(pg_catalog.-) lim THEN OPERATOR(pg_catalog.-) lim
                 ELSE pg_catalog.trunc(n) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.substr_from(s text, p numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN pg_catalog.trunc(p) = 0 THEN 1
              WHEN p < 0 THEN pg_catalog.char_length(s) + pg_catalog.trunc(p) + 1
              ELSE pg_catalog.trunc(p) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_substr(s text, p numeric) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN tarv_layer.substr_from(s, p) > 2147483647 THEN NULL
              WHEN tarv_layer.substr_from(s, p) >= 1
              THEN NULLIF(pg_catalog.substr(s, tarv_layer.substr_from(s, p)::integer), '') END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_substr(s text, p numeric, n numeric) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN tarv_layer.substr_from(s, p) > 2147483647 THEN NULL
              WHEN tarv_layer.substr_from(s, p) >= 1 AND n >= 1
              THEN NULLIF(pg_catalog.substr(s, tarv_layer.substr_from(s, p)::integer,
                          tarv_layer.whole(n, 2147483647)::integer), '') END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_mod(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN b = 0 THEN a ELSE pg_catalog.mod(a, b) END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_round(a numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.round(a) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_round(a numeric, d numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT pg_catalog.round(a, tarv_layer.whole(d, 400)::integer) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_trunc(a numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.trunc(a) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_trunc(a numeric, d numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT pg_catalog.trunc(a, tarv_layer.whole(d, 400)::integer) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_trunc(d timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.date_trunc('day', d) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_replace(s text, f text, r text) RETURNS text
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN f IS NULL THEN s ELSE NULLIF(pg_catalog.replace(s, f, COALESCE(r, '')), '') END $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_replace(s text, f text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT tarv_layer.tarv_replace(s, f, NULL::text) $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_lpad(s text, w numeric, p text) RETURNS text
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT NULLIF(pg_catalog.lpad(s, tarv_layer.whole(w, 1000000)::integer, p), '') $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_lpad(s text, w numeric) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT tarv_layer.tarv_lpad(s, w, ' ') $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_rpad(s text, w numeric, p text) RETURNS text
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT NULLIF(pg_catalog.rpad(s, tarv_layer.whole(w, 1000000)::integer, p), '') $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_rpad(s text, w numeric) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT tarv_layer.tarv_rpad(s, w, ' ') $$;
-- A text assigned to a number or date column is converted, as Oracle
-- converts it (a NULL the server types as text among them).
DO $$ DECLARE
  c record;
BEGIN
  FOR c IN SELECT s, t FROM (VALUES ('text', 'numeric'), ('varchar', 'numeric'), ('text', 'timestamp'),
                                    ('varchar', 'timestamp')) AS x (s, t) LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast WHERE castsource = c.s::pg_catalog.regtype
                   AND casttarget = c.t::pg_catalog.regtype) THEN
      EXECUTE pg_catalog.format('CREATE CAST (%s AS %s) WITH INOUT AS ASSIGNMENT', c.s, c.t);
    END IF;
  END LOOP;
END $$;
CREATE OR REPLACE FUNCTION tarv_layer.date_diff_days(a timestamp, b timestamp) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT (extract(epoch FROM a OPERATOR(pg_catalog.-) b) / 86400)::numeric $$;
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'tarv_layer' AND o.oprname = '+') THEN
    CREATE OPERATOR tarv_layer.+ (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = tarv_layer.date_plus_days);
    CREATE OPERATOR tarv_layer.- (LEFTARG = timestamp, RIGHTARG = numeric, FUNCTION = tarv_layer.date_minus_days);
    CREATE OPERATOR tarv_layer.- (LEFTARG = timestamp, RIGHTARG = timestamp, FUNCTION = tarv_layer.date_diff_days);
  END IF;
END $$;
-- The embedded database's Jaro-Winkler step by step (JaroWinkler in
-- OraFunctions.cpp), in the same floating-point order, so that both back
-- ends give every pair the same score; one call per row, no table read.
CREATE OR REPLACE FUNCTION tarv_layer.jaro_winkler(a text, b text) RETURNS double precision
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  s1 text[] := string_to_array(a, NULL);
  s2 text[] := string_to_array(b, NULL);
  n1 integer := coalesce(cardinality(s1), 0);
  n2 integer := coalesce(cardinality(s2), 0);
  m1 boolean[];
  m2 boolean[];
  win integer;
  lo integer;
  hi integer;
  matches integer := 0;
  half integer := 0;
  j integer := 1;
  pre integer := 0;
  m double precision;
  jaro double precision;
BEGIN
  IF n1 = 0 OR n2 = 0 THEN RETURN 0; END IF;
  win := greatest(n1, n2) / 2;
  win := CASE WHEN win > 0 THEN win - 1 ELSE 0 END;
  m1 := array_fill(false, ARRAY[n1]);
  m2 := array_fill(false, ARRAY[n2]);
  FOR i IN 1..n1 LOOP
    lo := greatest(i - win, 1);
    hi := least(n2, i + win);
    FOR k IN lo..hi LOOP
      IF NOT m2[k] AND s1[i] = s2[k] THEN
        m1[i] := true;
        m2[k] := true;
        matches := matches + 1;
        EXIT;
      END IF;
    END LOOP;
  END LOOP;
  IF matches = 0 THEN RETURN 0; END IF;
  FOR i IN 1..n1 LOOP
    CONTINUE WHEN NOT m1[i];
    WHILE NOT m2[j] LOOP j := j + 1; END LOOP;
    IF s1[i] <> s2[j] THEN half := half + 1; END IF;
    j := j + 1;
  END LOOP;
  m := matches;
  jaro := (m / n1::double precision + m / n2::double precision + (m - half::double precision / 2.0::double precision) / m)
          / 3.0::double precision;
  IF jaro <= 0.7::double precision THEN RETURN jaro; END IF;
  WHILE pre < 4 AND pre < n1 AND pre < n2 AND s1[pre + 1] = s2[pre + 1] LOOP pre := pre + 1; END LOOP;
  RETURN jaro + pre::double precision * 0.1::double precision * (1.0::double precision - jaro);
END $$;
CREATE OR REPLACE FUNCTION tarv_layer.jaro_winkler_similarity(a text, b text) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
  $$ SELECT floor(tarv_layer.jaro_winkler(a, b) * 100.0::double precision + 1e-9::double precision)::integer $$;
CREATE OR REPLACE FUNCTION tarv_layer.tarv_identity() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  col text := lower(TG_ARGV[0]);
  cur text := to_jsonb(NEW) ->> lower(TG_ARGV[0]);
  val bigint;
  top bigint;
BEGIN
  IF cur IS NULL OR cur::numeric = 0 THEN
    val := nextval(TG_ARGV[1]);
    IF TG_ARGV[2] = 'ABOVE MAX' THEN
      EXECUTE format('SELECT max(%I) FROM %I.%I', col, TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO top;
      WHILE top IS NOT NULL AND val <= top LOOP val := nextval(TG_ARGV[1]); END LOOP;
    END IF;
    NEW := jsonb_populate_record(NEW, jsonb_build_object(col, val));
  END IF;
  RETURN NEW;
END $$;
)SQL";

// What keeps other logins from putting their own code where a session
// would run it: nobody but the administrator creates in the database, in
// "public" (open to every login up to PostgreSQL 14) or in the layer's
// schema. Run as the administrator after the layer's own SQL.
constexpr const char* kLockDownSql = R"SQL(
REVOKE ALL ON SCHEMA tarv_layer FROM PUBLIC;
GRANT USAGE ON SCHEMA tarv_layer TO PUBLIC;
DO $$ BEGIN
  EXECUTE format('REVOKE CREATE ON DATABASE %I FROM PUBLIC', current_database());
  IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'public') THEN
    REVOKE CREATE ON SCHEMA public FROM PUBLIC;
  END IF;
END $$;
)SQL";

// The server's text for a bound value of the parameter's type.
std::string DateText(double days) {
  // Rounding comes before the split into fields, because a day fraction is rarely exact in binary
  // and 11:59:59.9999 would otherwise be cut to 11:59:59. Example: 45292.25 days gives "2024-01-01
  // 06:00:00".
  TDateParts p = DecodeDateTime(RoundToSecond(days));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

std::string NumberText(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// "YYYY-MM-DD[ HH:MM:SS[.fff]]" as TDateTime.
double ParseDate(const char* s) {
  // Fields that sscanf does not reach keep their 0, so a plain date reads as midnight. A zone
  // suffix after the seconds, as in "12:00:00+02", ends the scan and is not applied: the value is
  // the wall-clock time the server wrote. Example: "2024-01-01 06:00:00" adds 21600 / 86400 = 0.25
  // to the day number.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  std::sscanf(s, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  TDateTime out = 0;
  if (!TryEncodeDate(y, mo, d, out)) return 0;
  return RoundToSecond(out + (h * 3600 + mi * 60 + sec) / 86400.0);
}

// Maps a server type and its modifier to a field type; types not listed give ftUnknown, though
// Value still returns their text.
TFieldType TypeOf(Oid type, int mod) {
  switch (type) {
    case kInt2:
    case kInt4: return TFieldType::ftInteger;
    case kInt8: return TFieldType::ftLargeint;
    case kFloat4:
    case kFloat8: return TFieldType::ftFloat;
    case kNumeric: {
      // The modifier of a numeric is (precision << 16 | scale) + 4, and -1 when none was declared.
      // Example: numeric(10,0) has 655364; less 4 that is 655360, so precision 10 and scale 0,
      // which gives ftLargeint. Without a declared precision a value may have decimals, hence
      // ftFloat.
      if (mod < 4) return TFieldType::ftFloat;
      int precision = ((mod - 4) >> 16) & 0xFFFF, scale = (mod - 4) & 0xFFFF;
      if (scale > 0) return TFieldType::ftFloat;
      // Nine digits always fit 32 bits and eighteen always fit 64; a wider whole number falls back
      // to ftFloat.
      return precision <= 9 ? TFieldType::ftInteger : precision <= 18 ? TFieldType::ftLargeint : TFieldType::ftFloat;
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz: return TFieldType::ftDateTime;
    case kText:
    case kVarchar:
    case kBpchar: return TFieldType::ftString;
    case kBytea: return TFieldType::ftBlob;
    case kBool: return TFieldType::ftBoolean;
    default: return TFieldType::ftUnknown;
  }
}

// Builds the Oracle-style error for a failed result, or, when res is null, for the connection's
// own last message. It has to run before the connection is used again or finished, because
// PQerrorMessage changes with the next call.
EOraError ErrorOf(const PGresult* res, PGconn* conn) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary ? primary : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // Without a SQLSTATE the server itself reported nothing; if the connection is also down, the
  // failure is a lost connection, whatever libpq's text says.
  if (!state && PQstatus(conn) == CONNECTION_BAD) return EOraError(3113, OraMessage(3113));
  const int code = ServerErrorCode(state ? state : "", message);
  // A trigger's own refusal reads as the embedded back end writes it.
  if (code == 20000 && !message.starts_with("ORA-")) return EOraError(code, OraMessage(code, message));
  // Codes 20000 to 20999 are application errors, whose text is passed on as the trigger or
  // function wrote it.
  if (code >= 20000 && code < 21000) return EOraError(code, message);
  // The object the server names in quotes goes where the code's text puts its name.
  std::string detail;
  // Codes 600 and 900 keep the SQLSTATE and the whole message, as the number alone says little.
  // Otherwise the first quoted name is used: 42P01 with 'relation "orders" does not exist' becomes
  // 942 with ORDERS. A message without quotes is used whole.
  if (code == 600 || code == 900) {
    detail = std::string(state ? state : "") + ": " + message;
  } else if (size_t q = message.find('"'); q != std::string::npos) {
    size_t end = message.find('"', q + 1);
    if (end != std::string::npos) detail = UpperCase(message.substr(q + 1, end - q - 1));
  } else {
    detail = message;
  }
  return EOraError(code, OraMessage(code, detail));
}

// Sole owner of a PGresult. Moving leaves the source null, and PQclear accepts null, so an empty
// or moved-from ResultPtr can be destroyed. Declaring the moves also removes copying, which would
// clear the same result twice.
struct ResultPtr {
  PGresult* r = nullptr;
  ResultPtr() = default;
  explicit ResultPtr(PGresult* x) : r(x) {}
  ResultPtr(ResultPtr&& o) noexcept : r(o.r) { o.r = nullptr; }
  ResultPtr& operator=(ResultPtr&& o) noexcept {
    if (this != &o) {
      PQclear(r);
      r = o.r;
      o.r = nullptr;
    }
    return *this;
  }
  ~ResultPtr() { PQclear(r); }
};

class PgBackend;

// One statement prepared on the server under a name of its own. The first Step executes it and
// receives the complete result into client memory; that Step and later ones only move row_ through
// it. It refers to its PgBackend, also in the destructor, so the backend must outlive it.
class PgStatement final : public BackendStatement {
 public:
  PgStatement(PgBackend& db, std::string name, std::string sql);
  ~PgStatement() override;

  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  std::string ColumnName(int i) const override { return names_.at(i); }
  TFieldType DeclaredType(int i) const override { return TypeOf(types_.at(i), mods_.at(i)); }
  // Before the first row the declared type is returned; on a row, a NULL cell reports ftUnknown
  // instead of its column's type.
  TFieldType ValueType(int i) const override {
    TFieldType t = DeclaredType(i);
    return row_ >= 0 && PQgetisnull(result_.r, row_, i) ? TFieldType::ftUnknown : t;
  }
  bool ReadOnly() const override { return readOnly_; }
  int ParamCount() const override { return static_cast<int>(paramTypes_.size()); }
  // Slots count from 1, while binds_ counts from 0. A slot outside 1..ParamCount is ignored.
  void Bind(int slot, const OraValue& value, bool) override {
    if (slot >= 1 && slot <= ParamCount()) binds_[slot - 1] = value;
  }
  void ClearBindings() override {
    for (auto& b : binds_) b = OraValue::Null();
  }
  bool Step() override;
  OraValue Value(int i) const override;
  // Drops the result but keeps the binds, so the next Step executes again with the same values
  // unless new ones are bound.
  void Reset() override {
    result_ = ResultPtr();
    row_ = -1;
    ran_ = false;
  }
  // Reading the flag clears it, so each re-preparation is reported once.
  bool SchemaChanged() override {
    bool changed = changed_;
    changed_ = false;
    return changed;
  }
  std::string_view ExecutedSql() const override { return sql_; }
  int64_t Changes() const { return changes_; }

  void Describe();  // reads parameter and column types of the prepared statement
  void MarkPrepared() { prepared_ = true; }

 private:
  PgBackend& db_;
  std::string name_, sql_;
  bool readOnly_;
  // paramTypes_ and binds_ run in parallel, one entry per parameter, as do names_, types_ and
  // mods_, one per result column. Describe refills them together; Step and DeclaredType index
  // across them and rely on equal sizes.
  std::vector<Oid> paramTypes_;
  std::vector<OraValue> binds_;
  std::vector<std::string> names_;
  std::vector<Oid> types_;
  std::vector<int> mods_;
  ResultPtr result_;
  // -1 means before the first row. When the rows run out it stays on the last one.
  int row_ = -1;
  bool ran_ = false;
  bool changed_ = false;
  // Set once the server holds the name; until then the destructor has nothing to deallocate.
  bool prepared_ = false;
  int64_t changes_ = 0;
};

// Owns one connection and runs requests on it one at a time. Statements, DDL and describes go
// through Guarded; transaction commands and the caller's savepoints go through Plain, because they
// must act on the transaction itself and not inside a savepoint.
class PgBackend final : public Backend {
 public:
  explicit PgBackend(PGconn* conn) : conn_(conn) {}
  ~PgBackend() override { PQfinish(conn_); }

  TranslatedSql Translate(std::string_view sql) const override {
    return tarv::ora::Translate(sql, SqlTarget::Server);
  }

  std::unique_ptr<BackendStatement> Prepare(const std::string& sql) override {
    // The counter only grows, so a name is never used twice on this connection, even while older
    // statements are still alive.
    std::string name = "tarv_s" + std::to_string(++statements_);
    auto st = std::make_unique<PgStatement>(*this, name, sql);
    // A parameter the server cannot type from its place (":P IS NULL",
    // "SELECT :P") is text, as it would be on the embedded back end.
    std::vector<Oid> types;
    // Each failing pass fixes the type of one more parameter. Example: "$1 IS NULL" fails with
    // 42P18 naming $1, so types becomes {text} and the second pass succeeds. If $3 is named first,
    // types becomes {0, 0, text}, where 0 leaves the choice to the server.
    for (;;) {
      try {
        Guarded([&] {
          return PQsendPrepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data());
        });
        st->MarkPrepared();
        break;
      } catch (const EOraError&) {
        size_t at = lastMessage_.find('$');
        // 42P18 is the state for a parameter of undetermined type. Any other failure, or a message
        // that names no parameter, goes to the caller.
        if (lastState_ != "42P18" || at == std::string::npos) throw;
        const size_t n = std::strtoul(lastMessage_.c_str() + at + 1, nullptr, 10);
        // Ends the loop: a parameter that already has a type and is named again would fail the
        // same way for ever. 65535 is the most parameters the protocol can carry.
        if (n == 0 || n > 65535 || (n <= types.size() && types[n - 1] != 0)) throw;
        if (types.size() < n) types.resize(n, 0);
        types[n - 1] = kText;
      }
    }
    st->Describe();
    return st;
  }

  void Exec(const std::string& sql) override {
    // Pipeline mode does not accept PQsendQuery, so even SQL without parameters is sent with
    // PQsendQueryParams. That form takes a single command, so sql must not hold several separated
    // by semicolons.
    Guarded([&] { return PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0); });
  }

  // The lock time-out is in milliseconds, and SET LOCAL ends it with this transaction. A lock not
  // obtained in time fails with 55P03, which ServerErrorCode turns into 54.
  void Begin(int waitMs, int) override {
    Plain("BEGIN");
    // 0 would mean no limit to the server.
    Plain("SET LOCAL lock_timeout = " + std::to_string(std::max(waitMs, 1)));
  }
  // The hook is called on both sides of the COMMIT; if the COMMIT throws, the After call is not
  // made.
  void Commit() override {
    OnCommit(CommitPoint::Before);
    Plain("COMMIT");
    OnCommit(CommitPoint::After);
  }
  void Rollback() override { Plain("ROLLBACK"); }
  // Anything but idle counts as open, a transaction in the failed state included, since that one
  // still needs a ROLLBACK.
  bool TransactionOpen() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  // The caller's savepoints go outside the per-statement guard, whose
  // release would take them along.
  void Savepoint(const std::string& name) override { Plain("SAVEPOINT \"" + name + "\""); }
  void ReleaseSavepoint(const std::string& name) override { Plain("RELEASE SAVEPOINT \"" + name + "\""); }
  // Returns false when no savepoint of that name exists and leaves the transaction usable; other
  // failures throw. It needs an open transaction, because SAVEPOINT is refused outside one.
  bool RollbackToSavepoint(const std::string& name) override {
    // An unknown name would abort the transaction: a mark of our own to come back to.
    Plain("SAVEPOINT tarv$probe");
    const std::string sql = "ROLLBACK TO SAVEPOINT \"" + name + "\"";
    ResultPtr r(PQexec(conn_, sql.c_str()));
    // On success nothing has to be tidied up: rolling back to the older savepoint also destroys
    // the probe, which was set after it.
    if (PQresultStatus(r.r) == PGRES_COMMAND_OK) return true;
    EOraError e = ErrorOf(r.r, conn_);
    // With the connection gone there is no transaction left to repair, and the commands below
    // would only replace the first error by another.
    if (PQstatus(conn_) != CONNECTION_OK) throw e;
    // The failed command has put the transaction into the aborted state, where little but a
    // rollback is accepted. Going back to the probe lifts that state, and the release then removes
    // the probe itself.
    Plain("ROLLBACK TO SAVEPOINT tarv$probe");
    Plain("RELEASE SAVEPOINT tarv$probe");
    // 1086 is what ServerErrorCode makes of 3B001, the state for a savepoint that does not exist.
    if (e.ErrorCode() == 1086) return false;
    throw e;
  }
  std::string TableColumnsSql() const override {
    // The name is lowered because the server folds unquoted names to lower case, and the column
    // names are raised again to the form the layer uses. PK is the column's place in the primary
    // key, counted from 1, and 0 for a column outside it: a key (A, B) gives 1 and 2.
    return "SELECT UPPER(C.COLUMN_NAME) AS NAME, COALESCE(K.ORDINAL_POSITION, 0) AS PK "
           "FROM INFORMATION_SCHEMA.COLUMNS C "
           "LEFT JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS T ON T.TABLE_SCHEMA = C.TABLE_SCHEMA "
           "AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_TYPE = 'PRIMARY KEY' "
           "LEFT JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE K ON K.CONSTRAINT_NAME = T.CONSTRAINT_NAME "
           "AND K.TABLE_SCHEMA = C.TABLE_SCHEMA AND K.TABLE_NAME = C.TABLE_NAME AND K.COLUMN_NAME = C.COLUMN_NAME "
           "WHERE C.TABLE_NAME = LOWER(:TABLE_NAME) "
           "AND C.TABLE_SCHEMA NOT IN ('pg_catalog', 'information_schema', 'tarv_layer') "
           "ORDER BY C.ORDINAL_POSITION";
  }
  int64_t Changes() const override { return changes_; }
  int64_t LastInsertKey() const override { return 0; }
  void RunDdl(const std::vector<DdlStep>& steps) override {
    // One Exec for each step, as a request carries a single command. The steps are undone together
    // only if the caller has a transaction open; outside one, each takes effect by itself.
    for (const auto& step : steps) Exec(step.sql);
  }
  bool NeedsForeignKeysOff(const std::vector<DdlStep>&) const override { return false; }
  void SetForeignKeys(bool) override {}
  void SetInterrupt(std::function<bool()> interrupted) override { interrupted_ = std::move(interrupted); }
  std::string DatabaseName() const override {
    // Either name may come back as null, and appending a null pointer to a string is undefined.
    const char* host = PQhost(conn_);
    const char* db = PQdb(conn_);
    return std::string("postgresql:") + (host ? host : "") + "/" + (db ? db : "");
  }

  // Sends one request (send() queues it) between a savepoint and its
  // release when a transaction is open, in one round trip, and returns its
  // result. A failure rolls back to the savepoint and raises.
  ResultPtr Guarded(const std::function<int()>& send) {
    if (PQstatus(conn_) != CONNECTION_OK) Raise(3113);
    // Read once, before anything is sent: whether a savepoint goes out, whether a failure is
    // rolled back and which result is the caller's must all follow from the same answer.
    const bool inTx = TransactionOpen();
    // Entering fails while the connection is still busy with an earlier request or has results
    // left to read.
    if (!PQenterPipelineMode(conn_)) throw ErrorOf(nullptr, conn_);
    bool sent = true;
    if (inTx) sent = PQsendQueryParams(conn_, "SAVEPOINT tarv$statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    sent = sent && send();
    if (inTx && sent)
      sent = PQsendQueryParams(conn_, "RELEASE SAVEPOINT tarv$statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    // The sync ends the batch. After an error the server skips whatever is queued up to this point
    // and then takes requests again, so the reading loop below has a definite end.
    sent = sent && PQpipelineSync(conn_);
    std::vector<ResultPtr> results;  // the last result of each request
    ResultPtr failure;
    bool ended = false;
    if (sent) {
      // In a transaction a good UPDATE yields three results, for the savepoint, the UPDATE and the
      // release, and then the sync. If the UPDATE fails, results holds the savepoint's alone,
      // failure the error, and the release comes back as PIPELINE_ABORTED.
      while (!ended) {
        Wait();
        PGresult* r = PQgetResult(conn_);
        if (!r) continue;  // end of one request's results
        ResultPtr res(r);
        switch (PQresultStatus(r)) {
          case PGRES_PIPELINE_SYNC: ended = true; break;
          case PGRES_FATAL_ERROR:
            // The first error is the cause and the one to report, so a later one does not replace
            // it.
            if (!failure.r) failure = std::move(res);
            break;
          case PGRES_PIPELINE_ABORTED: break;
          default: results.push_back(std::move(res)); break;
        }
        if (PQstatus(conn_) == CONNECTION_BAD) break;
      }
    }
    // Pipeline mode can be left only when all results up to the sync have been read. It must be
    // left before the rollback below, because PQexec is refused in this mode.
    PQexitPipelineMode(conn_);
    if (!sent || PQstatus(conn_) == CONNECTION_BAD) {
      EOraError e = failure.r ? ErrorOf(failure.r, conn_) : EOraError(3113, OraMessage(3113));
      // A lost connection is reported as 3113 even if the server sent an error of its own first,
      // so callers see one code for it.
      if (PQstatus(conn_) == CONNECTION_BAD) throw EOraError(3113, OraMessage(3113));
      throw e;
    }
    // Empty after a success, so LastState describes this request and not an earlier failure.
    lastState_.clear();
    if (failure.r) {
      const char* state = PQresultErrorField(failure.r, PG_DIAG_SQLSTATE);
      lastState_ = state ? state : "";
      const char* primary = PQresultErrorField(failure.r, PG_DIAG_MESSAGE_PRIMARY);
      lastMessage_ = primary ? primary : "";
      // Built before the rollback, whose PQexec replaces the connection's error message.
      EOraError e = ErrorOf(failure.r, conn_);
      if (inTx) {
        // ROLLBACK TO undoes the request but leaves the savepoint standing; without the release,
        // each failure would leave one more in the transaction. PQexec takes both commands in one
        // string.
        ResultPtr undo(PQexec(conn_, "ROLLBACK TO SAVEPOINT tarv$statement; RELEASE SAVEPOINT tarv$statement"));
      }
      throw e;
    }
    // The request's own result sits between the savepoint's and the release's.
    size_t at = inTx ? 1 : 0;
    if (at >= results.size()) return ResultPtr();
    ResultPtr main = std::move(results[at]);
    const char* tuples = PQcmdTuples(main.r);
    // PQcmdTuples gives the count as text: "3" after an UPDATE of three rows, and an empty text
    // for commands that count no rows, which is read as 0. For a SELECT it is the number of rows
    // returned.
    changes_ = tuples && *tuples ? std::atoll(tuples) : 0;
    return main;
  }

  PGconn* Conn() const { return conn_; }
  const std::string& LastState() const { return lastState_; }

 private:
  // Outside the pipeline: BEGIN, COMMIT, ROLLBACK.
  void Plain(const std::string& sql) {
    // A connection already known to be down is reported as 3113 without trying the command.
    if (PQstatus(conn_) != CONNECTION_OK) Raise(3113);
    // PGRES_COMMAND_OK is the only result accepted, so this is for commands that return no rows.
    ResultPtr r(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw ErrorOf(r.r, conn_);
  }

  // Waits for the server's answer, cancelling the statement once the
  // session's time-out says so (the server then answers 57014).
  void Wait() {
    // The wait runs in slices of at most 20 ms, so the interrupt test is repeated even while the
    // server is silent. The cancel request goes out once, and the loop then keeps waiting: the
    // answer still has to be read to bring the connection back into step, and it arrives as an
    // ordinary error that maps to 1013.
    bool cancelled = false;
    while (PQisBusy(conn_)) {
      pollfd p{PQsocket(conn_), POLLIN, 0};
      if (p.fd < 0) return;
      ::poll(&p, 1, 20);
      // A failed read ends the wait; the PQgetResult that follows in Guarded then delivers the
      // connection's error as a result.
      if (!PQconsumeInput(conn_)) return;
      if (!cancelled && interrupted_ && interrupted_()) {
        if (PGcancel* c = PQgetCancel(conn_)) {
          char err[256];
          PQcancel(c, err, sizeof err);
          PQfreeCancel(c);
        }
        cancelled = true;
      }
    }
  }

  PGconn* conn_;
  uint64_t statements_ = 0;
  int64_t changes_ = 0;
  std::string lastState_;  // SQLSTATE and message of the last failed request
  std::string lastMessage_;
  // May be empty, in which case a statement is waited for without limit on this side.
  std::function<bool()> interrupted_;
};

bool StartsWithWord(std::string_view sql, std::string_view word) {
  // Leading blanks and opening parentheses are skipped, so "(SELECT ..." is recognised too. The
  // comparison ignores case.
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '(' || sql[i] == '\n' || sql[i] == '\t')) ++i;
  return sql.size() - i >= word.size() && strncasecmp(sql.data() + i, word.data(), word.size()) == 0;
}

// The last initialiser reads the member sql_ and not the parameter, which has been moved from by
// then. This works because sql_ is declared before readOnly_, and members are initialised in the
// order of their declaration.
PgStatement::PgStatement(PgBackend& db, std::string name, std::string sql)
    : db_(db), name_(std::move(name)), sql_(std::move(sql)),
      readOnly_(StartsWithWord(sql_, "SELECT") || StartsWithWord(sql_, "WITH")) {}

PgStatement::~PgStatement() {
  // Only what the server prepared; a failing DEALLOCATE would end an open
  // transaction, so it runs guarded like any statement.
  if (!prepared_ || PQstatus(db_.Conn()) != CONNECTION_OK) return;
  const std::string sql = "DEALLOCATE " + name_;
  // A destructor must not throw, so a failing DEALLOCATE is dropped. A closed connection needs
  // none, because prepared statements end with their session.
  try {
    db_.Guarded([&] { return PQsendQueryParams(db_.Conn(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0); });
  } catch (const EOraError&) {
  }
}

void PgStatement::Describe() {
  ResultPtr d = db_.Guarded([&] { return PQsendDescribePrepared(db_.Conn(), name_.c_str()); });
  if (!d.r) return;
  paramTypes_.clear();
  // These are the types the server settled on, the inferred ones included; Step uses them to
  // decide whether a bound number is a date.
  for (int i = 0; i < PQnparams(d.r); ++i) paramTypes_.push_back(PQparamtype(d.r, i));
  binds_.assign(paramTypes_.size(), OraValue::Null());
  names_.clear();
  types_.clear();
  mods_.clear();
  for (int i = 0; i < PQnfields(d.r); ++i) {
    // The server folds unquoted names to lower case; raising them gives column names the form they
    // have in Oracle.
    names_.push_back(UpperCase(PQfname(d.r, i)));
    types_.push_back(PQftype(d.r, i));
    mods_.push_back(PQfmod(d.r, i));
  }
}

// The first call sends the binds and executes; afterwards the calls walk the stored result.
// Returns true while standing on a row. Once execution is done, new binds have no effect until
// Reset.
bool PgStatement::Step() {
  if (!ran_) {
    // Set before sending, so a Step after a failed one returns false and does not execute the
    // statement a second time; Reset makes it runnable again.
    ran_ = true;
    // values points into texts. The vector gets its full size here and does not grow afterwards,
    // so the pointers taken from its strings stay valid while the request is sent.
    std::vector<std::string> texts(binds_.size());
    std::vector<const char*> values(binds_.size(), nullptr);
    std::vector<int> lengths(binds_.size(), 0), formats(binds_.size(), 0);
    for (size_t i = 0; i < binds_.size(); ++i) {
      const auto& v = binds_[i].v;
      const bool date = paramTypes_[i] == kTimestamp || paramTypes_[i] == kDate || paramTypes_[i] == kTimestampTz;
      switch (v.index()) {
        // A value left as a null pointer is sent as SQL NULL.
        case 0: continue;
        // Dates travel through the layer as day counts, so a number bound to a date parameter is
        // written as a timestamp: 45292 becomes "2024-01-01 00:00:00". For other parameters it is
        // written as the number itself.
        case 1: texts[i] = date ? DateText(static_cast<double>(std::get<1>(v))) : std::to_string(std::get<1>(v)); break;
        case 2: texts[i] = date ? DateText(std::get<2>(v)) : NumberText(std::get<2>(v)); break;
        case 3:
          // The empty string is NULL in Oracle, while PostgreSQL tells the two apart, so it is
          // sent as NULL.
          if (std::get<3>(v).empty()) continue;
          texts[i] = std::get<3>(v);
          break;
        case 4: {
          const auto& b = std::get<4>(v);
          values[i] = reinterpret_cast<const char*>(b.data());
          lengths[i] = static_cast<int>(b.size());
          // Format 1 is binary: the bytes go unescaped and may contain zeros, which is why the
          // length is given. Text values end at their terminator, and the server ignores their
          // length.
          formats[i] = 1;
          continue;
        }
      }
      values[i] = texts[i].c_str();
    }
    auto send = [&] {
      // The closing 0 asks for results in text form, which Value depends on when it parses the
      // cells.
      return PQsendQueryPrepared(db_.Conn(), name_.c_str(), static_cast<int>(values.size()), values.data(),
                                 lengths.data(), formats.data(), 0);
    };
    try {
      result_ = db_.Guarded(send);
    } catch (const EOraError&) {
      // 0A000 is the state PostgreSQL gives when a cached plan would return other column types
      // than before, as after an ALTER TABLE. Every other state goes to the caller.
      if (db_.LastState() != "0A000") throw;
      // A table changed under a cached statement: prepare it again, once.
      std::string drop = "DEALLOCATE " + name_;
      db_.Guarded([&] { return PQsendQueryParams(db_.Conn(), drop.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0); });
      db_.Guarded([&] { return PQsendPrepare(db_.Conn(), name_.c_str(), sql_.c_str(), 0, nullptr); });
      Describe();
      changed_ = true;
      result_ = db_.Guarded(send);
    }
    // Copied now, because the backend's counter is overwritten by the next request on the
    // connection.
    changes_ = db_.Changes();
    row_ = -1;
  }
  // A statement without a result set, such as a plain INSERT, has no rows to walk, so its first
  // Step already returns false.
  if (!result_.r || PQresultStatus(result_.r) != PGRES_TUPLES_OK) return false;
  if (row_ + 1 >= PQntuples(result_.r)) return false;
  ++row_;
  return true;
}

// Converts the cell's text according to the type in the result. Off a row and for a NULL cell it
// returns NULL. Booleans become 1 or 0, and dates become day counts as Real.
OraValue PgStatement::Value(int i) const {
  if (!result_.r || row_ < 0 || PQgetisnull(result_.r, row_, i)) return OraValue::Null();
  const char* text = PQgetvalue(result_.r, row_, i);
  switch (PQftype(result_.r, i)) {
    case kInt2:
    case kInt4:
    case kInt8: return OraValue::Int(std::atoll(text));
    case kBool: return OraValue::Int(text[0] == 't' ? 1 : 0);
    case kFloat4:
    case kFloat8: return OraValue::Real(std::strtod(text, nullptr));
    case kNumeric: {
      // A whole value reads as an integer, as on the embedded back end.
      std::string_view s(text);
      // Up to 18 characters without point or exponent always fit 64 bits, so the digits are read
      // exactly and not through a double. Example: "42" gives Int 42 here, "42.00" takes the way
      // below and also gives Int 42, and "42.50" gives Real 42.5.
      if (s.find_first_of(".eE") == std::string_view::npos && s.size() < 19) return OraValue::Int(std::atoll(text));
      double x = std::strtod(text, nullptr);
      // 9.0e15 lies just under 2 to the power 53, up to which a double holds every whole number
      // exactly; beyond it the integer could differ from the server's value.
      if (x == std::floor(x) && std::fabs(x) < 9.0e15) return OraValue::Int(static_cast<int64_t>(x));
      return OraValue::Real(x);
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz: return OraValue::Real(ParseDate(text));
    case kBytea: {
      size_t n = 0;
      // The text form is escaped, for instance \x4142 for two bytes. libpq allocates the decoded
      // buffer, so it is copied and then released with PQfreemem.
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      std::vector<uint8_t> bytes(raw, raw + n);
      PQfreemem(raw);
      return OraValue::Bytes(std::move(bytes));
    }
    default: return OraValue::Text(text);
  }
}

// One line of libpq's text: lines joined with a blank, the tabs it indents
// hints with and the line ends dropped.
std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    // Example: "first\nHINT:\tsecond" becomes "first HINT: second". A blank is added only if the
    // line does not already end in one, so a run of line ends and tabs gives a single blank.
    if (c == '\n' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Several libpq getters may return null, from which a std::string must not be built.
const char* Or(const char* text) { return text ? text : ""; }

// The server's notices and warnings (a name cut to the server's length) and
// what it says when it ends the connection between two statements: to the
// layer's log, never to the host's output.
void OnNotice(void* arg, const char* message) {
  // libpq calls this from C code, through which no exception may pass, so all of them stop here.
  // arg is the connection itself, as ConnectTo registered it.
  try {
    auto* conn = static_cast<PGconn*>(arg);
    LayerLog(std::string(Or(PQuser(conn))) + "@postgresql:" + Or(PQhost(conn)) + "/" + Or(PQdb(conn)) + ": " +
             OneLine(Or(message)));
  } catch (...) {
    // a line that cannot be built is lost, as a log line that cannot be written
  }
}

// libpq quotes a connection string it cannot read, and a URI may carry a
// password ("user:password@host"): a quoted text that looks like one is
// left out, and a message that still holds the session's password is left
// out whole.
std::string WithoutSecrets(std::string text, const std::string& password) {
  const auto holds = [&](std::string_view t) {
    return t.find('@') != std::string_view::npos || LowerCase(std::string(t)).find("password") != std::string::npos ||
           (!password.empty() && t.find(password) != std::string_view::npos);
  };
  // Goes from one quoted text to the next and stops at a quote without a partner. The quotes
  // themselves stay, so the reader still sees that something stood there.
  for (size_t open = text.find('"'); open != std::string::npos;) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    size_t next = close + 1;
    if (holds(std::string_view(text).substr(open + 1, close - open - 1))) {
      text.replace(open + 1, close - open - 1, "...");
      // The opening quote, three dots and the closing quote take five characters, so the search
      // goes on right after the replaced text.
      next = open + 5;
    }
    open = text.find('"', next);
  }
  // Catches the password outside quotes, where no bounds show how much to cut; the empty return
  // leaves the error with its code's text alone.
  if (!password.empty() && text.find(password) != std::string::npos) return {};
  return text;
}

// A failed connection named by its cause, libpq's and the server's words
// after the code. The connection asked for the verbose form, whose server
// messages carry their SQLSTATE (whatever language the server writes in)
// after the severity and a source line after the text: the state is taken
// out, the source line dropped.
EOraError ConnectFailure(PGconn* conn, const std::string& password) {
  const std::string text = Or(PQerrorMessage(conn));
  std::string state, detail;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The source line of the verbose form names a place in the server's own code and is of no use
    // to the user.
    if (line.starts_with("LOCATION:")) continue;
    // The severity is followed by a colon and two blanks, then the state. Example: "FATAL:  28P01:
    // password authentication failed" gives state 28P01, and erasing seven characters leaves
    // "FATAL:  password authentication failed". Other places with the same punctuation are passed
    // over unless five digits or capitals and ": " follow. If several lines carry a state, the
    // last one counts.
    for (size_t p = line.find(":  "); p != std::string::npos; p = line.find(":  ", p + 1)) {
      const size_t code = p + 3;
      if (line.size() < code + 7 || line.compare(code + 5, 2, ": ") != 0) continue;
      const auto stateChar = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
      if (!std::all_of(line.begin() + code, line.begin() + code + 5, stateChar)) continue;
      state = line.substr(code, 5);
      line.erase(code, 7);
      break;
    }
    if (!detail.empty()) detail += '\n';
    detail += line;
  }
  detail = OneLine(detail);
  int code = 12154;  // the address cannot be read or resolved
  // Class 28 covers refused logins. libpq also gives up without any state when the server asks for
  // a password and none was supplied, and that is a refused login too.
  if (state.starts_with("28") || (state.empty() && PQconnectionNeedsPassword(conn)))
    code = 1017;
  else if (state == "53300")
    code = 18;  // too many sessions: for the server, the database or the login
  else if (state == "3D000")
    code = 12514;
  else if (!state.empty())
    code = ServerErrorCode(state, detail);
  else if (text.find("connection to server") != std::string::npos)
    code = 12541;  // an address was tried and no server answered there
  return EOraError(code, OraMessage(code, WithoutSecrets(detail, password)));
}

// Covers the whole attempt, however many addresses the connection string leads to.
constexpr int kConnectSeconds = 10;

PGconn* ConnectTo(const std::string& connection, const std::string& user, const std::string& password) {
  // With the last argument of PQconnectStartParams set to 1, dbname may be a whole connection
  // string or URI. The keys listed after it take precedence over the same settings inside that
  // string, so the order of this array matters.
  const char* keys[] = {"dbname", "user", "password", "client_encoding", nullptr};
  // Roles are created in lower case by CreateServerSchema, and libpq passes the name on as given,
  // without folding it.
  std::string lowered = LowerCase(user);
  const char* values[] = {connection.c_str(), lowered.c_str(), password.c_str(), "UTF8", nullptr};
  PGconn* conn = PQconnectStartParams(keys, values, 1);
  // A null connection means that libpq could not allocate one; other failures show in PQstatus.
  if (!conn) Raise(4030);
  // The connection is passed as the argument too, so that OnNotice can name the user, host and
  // database.
  PQsetNoticeProcessor(conn, OnNotice, conn);
  PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
  // libpq's own wait (PQconnectdbParams) starts with the default verbosity;
  // this one waits as it would, for the socket, at most the time-out in all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
  // libpq requires the first wait to be for writing, before PQconnectPoll has been called at all.
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  bool late = false;
  while (PQstatus(conn) != CONNECTION_BAD && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The socket is asked for anew in each round, because PQconnectPoll may close it and open
    // another when it goes on to the next address.
    pollfd p{PQsocket(conn), static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (p.fd < 0) break;
    // With no time left the round counts as a time-out without polling; a negative time would make
    // poll wait without end.
    const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    // A signal only interrupts the wait; the next round works out the remaining time again, so
    // signals cannot stretch the limit.
    if (ready < 0 && errno == EINTR) continue;
    late = ready == 0;
    if (ready <= 0) break;
    step = PQconnectPoll(conn);
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    // The error is built before PQfinish, since ConnectFailure reads its text from the connection.
    // A failed connection still has to be finished, or its memory is lost.
    EOraError e = late ? EOraError(12541, OraMessage(12541, "no answer in " + std::to_string(kConnectSeconds) + " s"))
                       : ConnectFailure(conn, password);
    PQfinish(conn);
    throw e;
  }
  // The verbose form serves the parsing in ConnectFailure; from here on messages have their usual
  // shape. The caller now owns the connection.
  PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
  return conn;
}

}  // namespace

void SetServerAddress(const std::string& address, const std::string& connection) {
  // Addresses are compared without regard to case, because both functions raise them to upper
  // case. An empty connection string removes the entry.
  std::lock_guard lock(g_addressMutex);
  if (connection.empty())
    g_addresses.erase(UpperCase(address));
  else
    g_addresses[UpperCase(address)] = connection;
}

std::optional<std::string> ServerAddress(const std::string& address) {
  std::lock_guard lock(g_addressMutex);
  auto it = g_addresses.find(UpperCase(address));
  if (it == g_addresses.end()) return std::nullopt;
  return it->second;
}

// Takes the number from an "ORA-nnnnn:" prefix when the layer's own SQL raised one, otherwise maps
// the SQLSTATE. Example: "ORA-01841: ..." gives characters 4 to 8, "01841", read as 1841. The
// prefix goes first because such errors arrive with P0001, which would turn them all into 20000.
int ServerErrorCode(std::string_view state, std::string_view message) {
  if (message.starts_with("ORA-") && message.size() > 9 && message[9] == ':')
    return std::atoi(std::string(message.substr(4, 5)).c_str());
  if (state == "P0001") return 20000;
  if (state == "23505") return 1;
  if (state == "23502") return 1400;
  // One state covers both sides of a foreign key, so the message decides: "update or delete on
  // table" means a parent row still has children (2292), otherwise the parent is missing (2291).
  if (state == "23503") return message.starts_with("update or delete") ? 2292 : 2291;
  if (state == "23514") return 2290;
  if (state == "55P03") return 54;
  if (state == "57014") return 1013;
  if (state == "42P01") return 942;
  if (state == "42703" || state == "42883") return 904;
  if (state == "22012") return 1476;
  if (state == "22001") return 12899;
  if (state == "22003") return 1438;
  if (state == "22P02") return 1722;
  if (state == "28P01" || state == "28000") return 1017;
  if (state == "3B001") return 1086;
  if (state == "42P07") return 955;
  if (state == "42601") return 900;
  if (state == "40P01") return 60;
  // Class 08 holds the connection failures, and the three 57P states come with a server that is
  // shutting down, has crashed or is not ready; callers see them all as a lost connection.
  if (state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03") return 3113;
  // Unmapped states end here, and ErrorOf then puts the SQLSTATE into the text, so the cause can
  // still be found.
  return 600;
}

std::unique_ptr<Backend> OpenPostgresBackend(const std::string& connection, const std::string& user,
                                             const std::string& password) {
  PGconn* conn = ConnectTo(connection, user, password);
  // Takes over the connection before the setup below, so that a Raise there closes it.
  auto backend = std::make_unique<PgBackend>(conn);
  // The session's own schema (its tables), the layer, then the server's
  // catalog, named so that it does not come first: where a catalog function
  // or operator has the layer's very signature (timestamp - timestamp), the
  // layer's runs. Nothing another login may create in ("public") is on it:
  // a function there of a closer signature would win wherever it stood.
  ResultPtr r(PQexec(conn,
                     "SET search_path = \"$user\", tarv_layer, pg_catalog; SET DateStyle = ISO; "
                     "SELECT 1 FROM pg_namespace WHERE nspname = 'tarv_layer'"));
  // PQexec returns the last command's result, or the error of the first that failed, so one test
  // covers both SETs and the SELECT; one row proves that the layer is installed. The ISO date
  // style set here is the form ParseDate reads.
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK || PQntuples(r.r) != 1) Raise(3113, "the layer's schema is missing");
  return backend;
}

void InstallServerLayer(const std::string& connection, const std::string& user, const std::string& password) {
  // Both scripts go out as one string, which the server runs as a single transaction, so a failure
  // leaves nothing half installed. Their commands can be repeated, so running this on a database
  // that already has the layer renews it.
  RunServerCommand(connection, user, password, std::string(kLayerSql) + kLockDownSql);
}

void RunServerCommand(const std::string& connection, const std::string& user, const std::string& password,
                      const std::string& sql) {
  PGconn* conn = ConnectTo(connection, user, password);
  ResultPtr r(PQexec(conn, sql.c_str()));
  // For several commands this is the last one's result, or the first error, after which the rest
  // is not run. The last command must not return rows, since that status would be treated as a
  // failure.
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
    // The message is read before the connection is finished; the result itself does not depend on
    // the connection and may be cleared after it.
    EOraError e = ErrorOf(r.r, conn);
    PQfinish(conn);
    throw e;
  }
  PQfinish(conn);
}

namespace {

std::string QuotedName(PGconn* conn, const std::string& name) {
  // The returned text includes the double quotes, with inner ones doubled: a"b becomes "a""b".
  // Quoted this way, the name is taken literally and not folded.
  char* q = PQescapeIdentifier(conn, name.c_str(), name.size());
  if (!q) Raise(600, PQerrorMessage(conn));
  std::string out(q);
  PQfreemem(q);
  return out;
}

// The password as the server stores it, quoted for a statement.
std::string HashedPassword(PGconn* conn, const std::string& role, const std::string& password) {
  // Hashing here keeps the clear password out of the statement, and so out of whatever the server
  // logs of it.
  char* hash = PQencryptPasswordConn(conn, password.c_str(), role.c_str(), "scram-sha-256");
  if (!hash) Raise(600, PQerrorMessage(conn));
  char* q = PQescapeLiteral(conn, hash, std::strlen(hash));
  // Released before the check, so that the Raise below does not leak the hash.
  PQfreemem(hash);
  if (!q) Raise(600, PQerrorMessage(conn));
  std::string out(q);
  PQfreemem(q);
  return out;
}

void RunOn(PGconn* conn, const std::string& sql) {
  ResultPtr r(PQexec(conn, sql.c_str()));
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw ErrorOf(r.r, conn);
}

// Closes the connection on every way out, so the functions below may throw at any step.
struct Connection {
  PGconn* c;
  ~Connection() { PQfinish(c); }
};

}  // namespace

void CreateServerSchema(const std::string& connection, const std::string& admin, const std::string& adminPassword,
                        const std::string& user, const std::string& password) {
  Connection conn{ConnectTo(connection, admin, adminPassword)};
  const std::string role = LowerCase(user);
  {
    // The role name travels as a parameter, so it needs no quoting here, unlike in the CREATE
    // statements, where a name cannot be one.
    const char* values[] = {role.c_str()};
    ResultPtr r(PQexecParams(conn.c, "SELECT 1 FROM pg_roles WHERE rolname = $1", 1, nullptr, values, nullptr,
                             nullptr, 0));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK) throw ErrorOf(r.r, conn.c);
    // An existing role is refused before anything is changed.
    if (PQntuples(r.r) > 0) Raise(1920, UpperCase(user));
  }
  const std::string name = QuotedName(conn.c, role);
  // The layer, the role and its schema come about together or not at all: after an error the
  // server skips the rest of the string, COMMIT included, and closing the connection discards the
  // open transaction. The schema has the role's name because the search path set by
  // OpenPostgresBackend looks for the tables in "$user".
  RunOn(conn.c, std::string("BEGIN; ") + kLayerSql + kLockDownSql + "CREATE ROLE " + name + " LOGIN PASSWORD " +
                    HashedPassword(conn.c, role, password) + "; CREATE SCHEMA " + name + " AUTHORIZATION " + name +
                    "; COMMIT");
}

void ChangeServerPassword(const std::string& connection, const std::string& user, const std::string& current,
                          const std::string& fresh) {
  // Logs in as the user with the current password, so a wrong one already fails here, and a role
  // may change its own password without administrator rights.
  Connection conn{ConnectTo(connection, user, current)};
  const std::string role = LowerCase(user);
  RunOn(conn.c, "ALTER ROLE " + QuotedName(conn.c, role) + " PASSWORD " + HashedPassword(conn.c, role, fresh));
}

}  // namespace tarv::ora
