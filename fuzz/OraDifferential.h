#pragma once
// The differential check of the data layer's value rules: statements drawn
// from a small grammar run through TOraSession on the embedded file and on
// a PostgreSQL server; a difference in value or error code is a finding.
//
// A statement is SQL text the grammar accepts, one of
//     SELECT expr FROM T
//     UPDATE T SET column = expr
// over the one row of T: N NUMBER = 5, N1 NUMBER(1) = 1, N52 NUMBER(5,2) =
// 1.5, NN NUMBER (NULL), S VARCHAR2(4000) = 'abc', SN VARCHAR2(4000)
// (NULL), D1 DATE = 2025-03-10 12:00:00, DN DATE (NULL). Expressions are
// typed (numbers, texts, dates, conditions) and made of literals, NULL,
// columns, + - * / || and unary minus, MOD, ROUND, TRUNC, NVL, DECODE,
// CASE, SUBSTR, INSTR, LENGTH, UPPER, LOWER, LPAD, RPAD, REPLACE,
// TRANSLATE, TRIM, LTRIM, RTRIM, CONCAT, GREATEST, LEAST, scalar
// subqueries of DUAL, comparisons, IS [NOT] NULL, AND, OR and NOT.
//
// The grammar keeps out what the README lists as the embedded file's own
// results: a number stays exact in a double (whole numbers below 2^53,
// fractions of a power of two; a division by anything else, or a ROUND or
// TRUNC to decimals, may only be a result, not an operand), a date moves by
// whole days or halves and quarters of one, a text stays short, and a date
// out of range in a query (the server refuses it at once, the file only
// when it stores it) counts as the same outcome, as does a division by zero
// that one back end meets in an operand the other leaves out, whatever the
// other then gives.
//
// Thread use: one thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ora/OraSession.h"

namespace tarv::fuzz {

// A statement of the grammar: its text as the grammar writes it, and
// whether a date in it may move outside years 1 to 9999.
struct GrammarStatement {
  std::string sql;
  bool datesMayLeaveCalendar = false;
};
// The statement text is, or nullopt when the grammar refuses it.
std::optional<GrammarStatement> CanonicalStatement(std::string_view text);
// A statement drawn from seed: text changed in one place (a part replaced,
// wrapped or cut back to one of its own parts), or a new one when text is
// not a statement or no change took.
std::string MutateStatement(std::string_view text, uint32_t seed);

// What a statement gave: its error code (0 when none) and otherwise its
// value (a query's first column, an update's column read back).
struct Outcome {
  int code = 0;
  OraValue value;
};
// Whether the two back ends agree, by the rules above.
bool SameOutcome(const Outcome& file, const Outcome& server, bool datesMayLeaveCalendar);
std::string Describe(const Outcome& outcome);

// Table T on both back ends: a file in a scratch folder under TMPDIR and a
// fresh database on the test run's server (tests/support/PgTestServer.h:
// the run's, else one of this program's own). Every statement runs in a
// transaction that is rolled back, so T never changes. Throws when either
// back end cannot be had.
class BackEndPair {
 public:
  BackEndPair();
  ~BackEndPair();
  BackEndPair(const BackEndPair&) = delete;
  BackEndPair& operator=(const BackEndPair&) = delete;

  Outcome RunOnFile(const std::string& statement);
  Outcome RunOnServer(const std::string& statement);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv::fuzz
