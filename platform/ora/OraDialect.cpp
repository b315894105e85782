#include "platform/ora/OraDialect.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>

#include "platform/ora/OraError.h"
#include "platform/vcl/SysUtils.h"

namespace tarv::ora {

namespace {

// ------------------------------------------------------------------ tokens

enum class Tok { Space, Comment, Ident, Quoted, String, Number, Param, Punct };

struct Token {
  Tok type;
  std::string_view text;
  int line;  // 1-based line of the first character
};

bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// Never fails: an unterminated literal or comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  int line = 1;
  auto push = [&](Tok t, size_t start) {
    std::string_view text = s.substr(start, i - start);
    out.push_back({t, text, line});
    line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  while (i < s.size()) {
    size_t start = i;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      push(Tok::Space, start);
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      push(Tok::Comment, start);
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      push(Tok::Comment, start);
    } else if (c == '\'' || c == '"') {
      ++i;
      while (i < s.size()) {
        if (s[i] == static_cast<char>(c)) {
          if (i + 1 < s.size() && s[i + 1] == static_cast<char>(c)) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(c == '\'' ? Tok::String : Tok::Quoted, start);
    } else if (IsIdentStart(c)) {
      while (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
      push(Tok::Ident, start);
    } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      push(Tok::Number, start);
    } else if (c == ':' && i + 1 < s.size() && IsIdentChar(static_cast<unsigned char>(s[i + 1])) &&
               (i == 0 || s[i - 1] != ':')) {
      ++i;
      while (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
      push(Tok::Param, start);
    } else {
      ++i;
      if (i < s.size()) {
        std::string_view two = s.substr(start, 2);
        if (two == "||" || two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == ":=") ++i;
      }
      push(Tok::Punct, start);
    }
  }
  return out;
}

bool Is(const Token& t, std::string_view word) {
  if (t.type != Tok::Ident || t.text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(t.text[i])) != word[i]) return false;
  return true;
}
bool IsP(const Token& t, std::string_view punct) { return t.type == Tok::Punct && t.text == punct; }

// Deepest nesting of parentheses, CASE and subqueries the rewriter takes
// (its emitter recurses per level); deeper statements fail with 900.
constexpr int kMaxNesting = 100;

// The significant tokens (no blanks, no comments) of a statement, with their
// paren depth, so the rules below can look around without tripping on layout.
struct Sig {
  std::vector<Token> t;
  std::vector<int> depth;         // a "(" and its ")" share the depth outside them
  std::vector<bool> spaceBefore;  // blanks or a comment came before the token

  std::vector<size_t> match;      // per "(": its ")", SIZE_MAX when unbalanced

  explicit Sig(const std::vector<Token>& all) {
    int d = 0;
    bool space = false;
    std::vector<size_t> open;
    for (const Token& tok : all) {
      if (tok.type == Tok::Space || tok.type == Tok::Comment) {
        space = true;
        continue;
      }
      if (IsP(tok, ")")) {
        d = std::max(0, d - 1);
        if (!open.empty()) {
          match[open.back()] = t.size();
          open.pop_back();
        }
      }
      t.push_back(tok);
      depth.push_back(d);
      spaceBefore.push_back(space);
      match.push_back(SIZE_MAX);
      space = false;
      if (IsP(tok, "(")) {
        // The rewriter recurses per level; refuse what would exhaust the stack.
        if (++d > kMaxNesting) Raise(900, "nested deeper than " + std::to_string(kMaxNesting) + " levels");
        open.push_back(t.size() - 1);
      }
    }
  }
  size_t size() const { return t.size(); }
  bool is(size_t i, std::string_view w) const { return i < t.size() && Is(t[i], w); }
  bool isp(size_t i, std::string_view p) const { return i < t.size() && IsP(t[i], p); }
  // Index of the ")" matching the "(" at i; size() when unbalanced.
  size_t Close(size_t i) const { return i < t.size() && match[i] < t.size() ? match[i] : t.size(); }
  // The token at i; a statement that ends where a name or value must follow is not one.
  const Token& At(size_t i) const {
    if (i >= t.size()) Raise(900, "unexpected end of statement");
    return t[i];
  }
};

[[noreturn]] void Unsupported(std::string_view what) { Raise(900, what); }

std::string IdentName(const Token& t) {
  if (t.type == Tok::Quoted) {
    std::string r;
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
      r += t.text[i];
      if (t.text[i] == '"') ++i;
    }
    return r;
  }
  return UpperCase(t.text);
}

// ------------------------------------------------------- operator runs

// Words that are never an operand: a run of operands and operators stops
// at them.
bool IsKeyword(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "ALL",       "AND",    "ANY",     "AS",        "ASC",     "BETWEEN", "BY",        "CASE",   "CHECK",
      "COLLATE",   "CONNECT", "CONSTRAINT", "CROSS", "DEFAULT", "DELETE",  "DESC",      "DISTINCT", "ELSE",
      "END",       "ESCAPE", "EXCEPT",  "EXISTS",    "FOR",     "FROM",    "FULL",      "GLOB",   "GROUP",
      "HAVING",    "IN",     "INNER",   "INSERT",    "INTERSECT", "INTO",  "IS",        "JOIN",   "LEFT",
      "LIKE",      "LIMIT",  "MINUS",   "NATURAL",   "NOT",     "NULLS",   "OFFSET",    "ON",     "OR",
      "ORDER",     "OUTER",  "OVER",    "PARTITION", "PRIOR",   "REFERENCES", "REGEXP", "RETURN", "RETURNING",
      "RIGHT",     "SELECT", "SET",     "SOME",      "START",   "THEN",    "UNION",     "UNIQUE", "UPDATE",
      "USING",     "VALUES", "WHEN",    "WHERE",     "WITH",
  };
  if (t.type != Tok::Ident || t.text.size() > 10) return false;
  for (std::string_view w : kWords)
    if (Is(t, w)) return true;
  return false;
}

// Operands joined by + - * / || at one level, found once per statement.
struct Run {
  size_t end = 0;                                    // one past its last token
  std::vector<std::pair<size_t, size_t>> operands;   // [from, to), unary signs included
  std::vector<char> ops;                             // '+', '-', '*', '/', '|'
};

char BinaryOp(const Sig& s, size_t i) {
  if (i >= s.size() || s.t[i].type != Tok::Punct) return 0;
  std::string_view p = s.t[i].text;
  if (p == "||") return '|';
  if (p == "+" || p == "-" || p == "*" || p == "/") return p[0];
  return 0;
}

// Per CASE: its END (SIZE_MAX when there is none).
std::vector<size_t> CaseEnds(const Sig& s) {
  std::vector<size_t> caseEnd(s.size(), SIZE_MAX);
  std::vector<size_t> open;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.is(i, "CASE")) {
      open.push_back(i);
    } else if (s.is(i, "END") && !open.empty() && s.depth[open.back()] == s.depth[i]) {
      caseEnd[open.back()] = i;
      open.pop_back();
    }
  }
  return caseEnd;
}

// The arguments of the call whose "(" is at open, each [from, to).
std::vector<std::pair<size_t, size_t>> CallArgs(const Sig& s, size_t open) {
  std::vector<std::pair<size_t, size_t>> args;
  size_t close = s.Close(open);
  if (close >= s.size()) return args;
  size_t start = open + 1;
  for (size_t j = open + 1; j <= close; ++j)
    if (j == close || (s.depth[j] == s.depth[open] + 1 && s.isp(j, ","))) {
      args.emplace_back(start, j);
      start = j + 1;
    }
  return args;
}

// The results of the CASE at i, whose END is at end: each THEN's and the
// ELSE's tokens (empty when a nested CASE has no END).
std::vector<std::pair<size_t, size_t>> CaseResults(const Sig& s, const std::vector<size_t>& caseEnd, size_t i,
                                                   size_t end) {
  std::vector<std::pair<size_t, size_t>> out;
  const int d = s.depth[i];
  size_t from = SIZE_MAX;
  for (size_t j = i + 1; j <= end; ++j) {
    if (s.depth[j] != d) continue;  // inside parentheses
    if (s.is(j, "CASE") && j != end) {
      if (caseEnd[j] >= end) return {};
      j = caseEnd[j];
      continue;
    }
    if (s.is(j, "WHEN") || s.is(j, "ELSE") || j == end) {
      if (from != SIZE_MAX) out.emplace_back(from, j);
      from = SIZE_MAX;
    }
    if (s.is(j, "THEN") || s.is(j, "ELSE")) from = j + 1;
  }
  return out;
}

bool IsNullValue(const Sig& s, const std::vector<size_t>& caseEnd, size_t from, size_t to, int level = 0);

// Whether every result of DECODE(args) is as is() asks; a missing default
// is NULL and counts as one.
template <class Is>
bool EveryDecodeResult(const std::vector<std::pair<size_t, size_t>>& args, Is is) {
  if (args.size() < 3) return false;
  for (size_t k = 2; k < args.size(); k += 2)
    if (!is(args[k])) return false;
  return args.size() % 2 == 1 || is(args.back());
}

// Whether tokens [from, to) are operands joined by + - * / (no ||), one of
// them, or a signed one alone, a NULL: the whole is then NULL.
bool IsNullArithmetic(const Sig& s, const std::vector<size_t>& caseEnd, size_t from, size_t to, int level) {
  const int d = s.depth[from];
  bool anyNull = false, binary = false, signedAlone = false;
  size_t start = from;       // of the current operand, signs included
  size_t primary = SIZE_MAX; // its first token after the signs
  auto endOperand = [&](size_t end) {
    if (primary == SIZE_MAX || primary >= end) return false;
    anyNull = anyNull || IsNullValue(s, caseEnd, primary, end, level + 1);
    signedAlone = primary > start;
    return true;
  };
  for (size_t j = from; j < to; ++j) {
    if (s.depth[j] != d) continue;  // inside parentheses
    const Token& t = s.t[j];
    if (IsP(t, "+") || IsP(t, "-") || IsP(t, "*") || IsP(t, "/")) {
      if (primary == SIZE_MAX) {
        if (IsP(t, "*") || IsP(t, "/")) return false;
        continue;  // a sign
      }
      if (!endOperand(j)) return false;
      binary = true;
      start = j + 1;
      primary = SIZE_MAX;
      continue;
    }
    if (t.type == Tok::Punct && !IsP(t, "(") && !IsP(t, ")") && !IsP(t, ".")) return false;  // ||, =, ","...
    if (t.type == Tok::Ident && IsKeyword(t) && !Is(t, "CASE")) return false;
    if (primary == SIZE_MAX) primary = j;
    if (Is(t, "CASE")) {
      if (caseEnd[j] >= to) return false;
      j = caseEnd[j];
    }
  }
  if (!endOperand(to)) return false;
  return anyNull && (binary || signedAlone);
}

// Whether tokens [from, to) are NULL whatever they meet: the literal, in
// parentheses, a CASE or DECODE whose every result is such a NULL (one
// without ELSE or default counts its missing one as NULL), NVL of two,
// REPLACE of one, a function that is NULL when any argument is (ROUND,
// SUBSTR, LPAD...) of one, and arithmetic with one. The layer writes these
// as NULL itself, evaluating nothing of them, so both back ends give NULL
// where the server would otherwise type it as text, find no function, or
// skip evaluating the other arguments while the file evaluates them.
bool IsNullValue(const Sig& s, const std::vector<size_t>& caseEnd, size_t from, size_t to, int level) {
  if (from >= to || to > s.size() || level > kMaxNesting) return false;
  if (to - from == 1) return s.is(from, "NULL");
  if (s.isp(from, "(") && s.Close(from) == to - 1) return IsNullValue(s, caseEnd, from + 1, to - 1, level + 1);
  if (s.is(from, "CASE") && caseEnd[from] == to - 1) {
    auto results = CaseResults(s, caseEnd, from, to - 1);
    for (auto [a, b] : results)
      if (!IsNullValue(s, caseEnd, a, b, level + 1)) return false;
    return !results.empty();
  }
  if (s.t[from].type != Tok::Ident || !s.isp(from + 1, "(") || s.Close(from + 1) != to - 1)
    return IsNullArithmetic(s, caseEnd, from, to, level);
  auto args = CallArgs(s, from + 1);
  auto isNull = [&](std::pair<size_t, size_t> a) { return IsNullValue(s, caseEnd, a.first, a.second, level + 1); };
  if (s.is(from, "DECODE")) return EveryDecodeResult(args, isNull);
  // NVL of two NULLs, REPLACE of one, and the functions that are NULL when
  // any argument is.
  if (s.is(from, "NVL")) return args.size() == 2 && isNull(args[0]) && isNull(args[1]);
  if (s.is(from, "REPLACE")) return !args.empty() && isNull(args[0]);
  static constexpr std::string_view kStrict[] = {"ROUND", "TRUNC",  "MOD",   "GREATEST", "LEAST", "SUBSTR",
                                                 "INSTR", "LENGTH", "LENGTHB", "UPPER", "LOWER",  "LPAD",
                                                 "RPAD",  "TRANSLATE", "TRIM", "LTRIM", "RTRIM"};
  for (std::string_view f : kStrict)
    if (s.is(from, f)) return std::any_of(args.begin(), args.end(), isNull);
  return false;
}

// Whether tokens [from, to) take their type from number literals and
// NULLs alone: such a literal or NULL, signed or in parentheses, a CASE or
// DECODE whose every result is one, NVL, GREATEST or LEAST of such, and a
// subquery of one from DUAL. The server types such a value as its whole
// literals, a 32-bit integer.
bool IsLiteralValue(const Sig& s, const std::vector<size_t>& caseEnd, size_t from, size_t to, int level = 0) {
  while (from < to && (s.isp(from, "-") || s.isp(from, "+"))) ++from;
  if (from >= to || to > s.size() || level > kMaxNesting) return false;
  if (IsNullValue(s, caseEnd, from, to, level)) return true;
  if (to - from == 1) return s.t[from].type == Tok::Number;
  auto literal = [&](std::pair<size_t, size_t> a) { return IsLiteralValue(s, caseEnd, a.first, a.second, level + 1); };
  if (s.isp(from, "(") && s.Close(from) == to - 1) {
    if (s.is(from + 1, "SELECT") && to - from > 5 && s.is(to - 3, "FROM") && s.is(to - 2, "DUAL"))
      return literal({from + 2, to - 3});
    return literal({from + 1, to - 1});
  }
  if (s.is(from, "CASE") && caseEnd[from] == to - 1) {
    auto results = CaseResults(s, caseEnd, from, to - 1);
    return !results.empty() && std::all_of(results.begin(), results.end(), literal);
  }
  if (s.t[from].type != Tok::Ident || !s.isp(from + 1, "(") || s.Close(from + 1) != to - 1) return false;
  auto args = CallArgs(s, from + 1);
  if (s.is(from, "DECODE")) return EveryDecodeResult(args, literal);
  if (s.is(from, "NVL") || s.is(from, "GREATEST") || s.is(from, "LEAST"))
    return !args.empty() && std::all_of(args.begin(), args.end(), literal);
  return false;
}

// Finds every run that is rewritten: one holding "||" or "/", one with a
// NULL operand, and on the server every run of operators (its literals are
// typed there). Regions (the statement, the inside of parentheses and of
// CASE ... END) are walked from a work list, so the search neither recurses
// nor looks at a token twice.
void PlanRuns(const Sig& s, const std::vector<size_t>& caseEnd, bool server, std::vector<Run>& runs,
              std::vector<int>& runAt) {
  size_t n = s.size();
  runAt.assign(n, -1);
  std::vector<std::pair<size_t, size_t>> regions{{0, n}};
  // End of the operand (a single primary) starting at i, or i when none does.
  auto primaryEnd = [&](size_t i, size_t to) -> size_t {
    const Token& t = s.t[i];
    switch (t.type) {
      case Tok::Number:
      case Tok::String:
      case Tok::Param: return i + 1;
      case Tok::Punct: return IsP(t, "(") && s.Close(i) < to ? s.Close(i) + 1 : i;
      case Tok::Ident:
        if (Is(t, "CASE")) return caseEnd[i] < to ? caseEnd[i] + 1 : i;
        if (IsKeyword(t)) return i;
        [[fallthrough]];
      case Tok::Quoted: {
        size_t j = i + 1;
        while (j + 1 < to && s.isp(j, ".") && (s.t[j + 1].type == Tok::Ident || s.t[j + 1].type == Tok::Quoted)) j += 2;
        if (j < to && s.isp(j, "(") && s.Close(j) < to) {
          j = s.Close(j) + 1;
          // An analytic call: f(...) OVER (...) is one operand.
          if (s.is(j, "OVER") && s.isp(j + 1, "(") && s.Close(j + 1) < to) j = s.Close(j + 1) + 1;
        }
        return j;
      }
      default: return i;
    }
  };
  // Operand at i (signs, then a primary): its end, or i when none.
  auto operandEnd = [&](size_t i, size_t to) -> size_t {
    size_t j = i;
    while (j < to && (s.isp(j, "-") || s.isp(j, "+"))) ++j;
    if (j >= to) return i;
    size_t e = primaryEnd(j, to);
    return e == j ? i : e;
  };
  auto addInner = [&](size_t from, size_t to) {
    for (size_t j = from; j < to;) {
      if (s.isp(j, "(") && s.Close(j) < to) {
        regions.emplace_back(j + 1, s.Close(j));
        j = s.Close(j) + 1;
      } else if (s.is(j, "CASE") && caseEnd[j] < to) {
        regions.emplace_back(j + 1, caseEnd[j]);
        j = caseEnd[j] + 1;
      } else {
        ++j;
      }
    }
  };
  while (!regions.empty()) {
    auto [from, to] = regions.back();
    regions.pop_back();
    for (size_t i = from; i < to;) {
      size_t e = operandEnd(i, to);
      if (e == i) {
        addInner(i, i + 1);
        ++i;
        continue;
      }
      Run r;
      r.operands.emplace_back(i, e);
      bool special = false;
      for (;;) {
        char op = BinaryOp(s, e);
        if (!op) break;
        size_t next = operandEnd(e + 1, to);
        if (next == e + 1) break;
        special = special || op == '|' || op == '/' || server;
        r.ops.push_back(op);
        r.operands.emplace_back(e + 1, next);
        e = next;
      }
      for (auto [a, b] : r.operands) {
        size_t p = a;
        while (p < b && (s.isp(p, "-") || s.isp(p, "+"))) ++p;
        // A signed NULL alone is a run too: the server cannot type it.
        special = special || ((!r.ops.empty() || p > a) && IsNullValue(s, caseEnd, p, b));
      }
      for (auto [a, b] : r.operands) addInner(a, b);
      if (special) {
        r.end = e;
        runAt[i] = static_cast<int>(runs.size());
        runs.push_back(std::move(r));
      }
      i = e;
    }
  }
}

// ------------------------------------------------------------- emitting

struct Emitter {
  const Sig& s;
  std::vector<std::string>* params;
  std::vector<int>* slots;
  std::unordered_map<std::string, size_t>* paramIndex;  // upper-case name -> index in params
  std::vector<int>* dateColumns = nullptr;  // filled for the outermost select list only
  int nextSlot = 1;
  int rewrites = 0;
  bool usesSequence = false;
  bool ddl = false;  // parameters are not allowed in DDL
  bool server = false;  // the server's dialect (SqlTarget::Server)

  int level = 0;                                        // Emit's recursion depth
  int lastSlot = 0;                                     // highest ?N written so far
  std::vector<Run> runs{};
  std::vector<int> runAt{};  // per token: the run starting there, -1 for none
  std::vector<size_t> caseEnd{};  // per CASE: its END

  // Index of the parameter, added when new (with slot 0 when not in sql).
  size_t ParamIndex(std::string_view name, bool inSql) {
    auto [it, added] = paramIndex->try_emplace(UpperCase(name), params->size());
    if (added) {
      params->emplace_back(name);
      slots->push_back(inSql ? nextSlot++ : 0);
    } else if (inSql && (*slots)[it->second] == 0) {
      (*slots)[it->second] = nextSlot++;
    }
    return it->second;
  }
  int SlotFor(std::string_view name) { return (*slots)[ParamIndex(name, true)]; }

  // Keeps the statement's own layout: one blank where it had any.
  void Sep(std::string& out, size_t i) {
    if (!out.empty() && s.spaceBefore[i] && out.back() != ' ') out += ' ';
  }

  // Emits tokens [from, to) rewritten; returns the text.
  std::string Emit(size_t from, size_t to) {
    if (++level > 2 * kMaxNesting) Raise(900, "nested deeper than " + std::to_string(kMaxNesting) + " levels");
    to = std::min(to, s.size());
    std::string out;
    for (size_t i = from; i < to; ++i) {
      const Token& t = s.t[i];
      if (i < runAt.size() && runAt[i] >= 0 && runs[runAt[i]].end <= to) {
        Sep(out, i);
        out += EmitRun(runs[runAt[i]]);
        i = runs[runAt[i]].end - 1;
        continue;
      }
      if (Is(t, "SELECT")) {
        Sep(out, i);
        out += "SELECT";
        i = EmitSelectList(i + 1, to, out) - 1;
        continue;
      }
      Sep(out, i);
      i = EmitOne(i, to, out);
    }
    --level;
    return out;
  }

  static constexpr int kConcatArgs = 100;

  // An operand of a run: its text, whether it is a NULL (IsNullValue or an
  // operation with one), and whether that NULL's text carries a type.
  struct Operand {
    std::string text;
    bool null = false;
    bool typed = false;
  };
  // The operand's first token after its signs.
  size_t Primary(std::pair<size_t, size_t> range) const {
    size_t p = range.first;
    while (p < range.second && (s.isp(p, "-") || s.isp(p, "+"))) ++p;
    return p;
  }
  Operand EmitOperand(std::pair<size_t, size_t> range, bool typeLiterals) {
    auto [from, to] = range;
    const size_t p = Primary(range);
    if (IsNullValue(s, caseEnd, p, to)) return {"NULL", true};
    if (!typeLiterals) return {Emit(from, to)};
    // The server takes a whole literal as a 32-bit integer, the system's
    // SQL as a decimal of any size.
    std::string text;
    for (size_t k = from; k < p; ++k) text += std::string(s.t[k].text) + " ";
    const Token& t = s.t[p];
    if (p + 1 == to && t.type == Tok::Number && t.text.find_first_of(".eE") == std::string_view::npos)
      return {text + "CAST(" + std::string(t.text) + " AS NUMERIC)"};
    if (p + 1 == to) return {text + Emit(p, to)};
    return {text + "CAST(" + Emit(p, to) + " AS NUMERIC)"};
  }

  // Whether an operand reads a column, a parameter or a subquery whatever
  // its CASEs and DECODEs take: otherwise the server may work it out while
  // planning, and a division of two such it works out then, in a branch of
  // a CASE not taken too. Those get the layer's TARV_DIV, left to run time.
  bool Unfoldable(std::pair<size_t, size_t> range) const {
    for (size_t k = range.first; k < range.second; ++k) {
      const Token& t = s.t[k];
      if (Is(t, "CASE") && caseEnd[k] < range.second) {
        k = caseEnd[k];
      } else if (Is(t, "DECODE") && s.isp(k + 1, "(") && s.Close(k + 1) < range.second) {
        k = s.Close(k + 1);
      } else if (t.type == Tok::Param || t.type == Tok::Quoted || Is(t, "SELECT")) {
        return true;
      } else if (t.type == Tok::Ident && !s.isp(k + 1, "(") && !IsKeyword(t) && !Is(t, "NULL")) {
        return true;
      }
    }
    return false;
  }

  // a op b where either is a NULL: NULL, with neither evaluated. The server
  // gets it typed as the operation would type it (a CASE whose only branch
  // it drops unseen), so that a date stays a date; beside the bare literal
  // the other side gives the type.
  Operand NullOperation(const Operand& a, char op, const Operand& b) {
    if (!server) return {"NULL", true, true};
    const Operand number{"CAST(NULL AS NUMERIC)", true, true};
    const bool bareA = a.null && !a.typed, bareB = b.null && !b.typed;
    if (op == '*' || op == '/' || (bareA && bareB)) return number;
    const std::string typed = bareA ? b.text : bareB ? a.text : a.text + (op == '+' ? " + " : " - ") + b.text;
    return {"(CASE WHEN FALSE THEN " + typed + " END)", true, true};
  }

  // The operands of a run the server must take as decimals: it types whole
  // literals, and what takes its type from them alone (IsLiteralValue), as
  // 32-bit integers, and an operation of two such overflows where the
  // system's SQL does not ("2147483647 + 7 + n"). Beside anything else they
  // keep the server's type, so that "n + 1" stays what a recursive query's
  // "SELECT 1" is.
  std::vector<bool> LiteralsToType(const Run& r) const {
    std::vector<bool> typed(r.operands.size(), false);
    if (!server) return typed;
    auto literal = [&](size_t o) { return IsLiteralValue(s, caseEnd, r.operands[o].first, r.operands[o].second); };
    // In the server's order ("*" and "/" first, then "+", "-" and "||",
    // each from the left), two literal values meeting are typed, and so is
    // what they make together. term() walks one product and tells whether
    // it is literals alone; the sum's are so while it starts the run.
    size_t o = 0;
    auto term = [&] {
      const size_t from = o;
      bool allLiteral = literal(o);
      for (; o < r.ops.size() && (r.ops[o] == '*' || r.ops[o] == '/'); ++o) {
        if (allLiteral && literal(o + 1))
          std::fill(typed.begin() + from, typed.begin() + o + 2, true);
        else
          allLiteral = false;
      }
      return allLiteral;
    };
    bool accLiteral = term();
    while (o < r.ops.size()) {
      const char op = r.ops[o++];
      const bool literalTerm = term();
      if (accLiteral && literalTerm && op != '|')
        std::fill(typed.begin(), typed.begin() + o + 1, true);
      else
        accLiteral = false;
    }
    return typed;
  }

  // A run in the server's precedence: "||" binds like "+" and "-", all
  // three from the left, and "/" divides as decimals. An arithmetic
  // operation with a NULL is NULL.
  std::string EmitRun(const Run& r) {
    const std::vector<bool> typed = LiteralsToType(r);
    size_t o = 0;  // operand index; ops[o] stands between operand o and o + 1
    auto term = [&] {
      Operand t = EmitOperand(r.operands[o], typed[o]);
      for (; o < r.ops.size() && (r.ops[o] == '*' || r.ops[o] == '/'); ++o) {
        Operand f = EmitOperand(r.operands[o + 1], typed[o + 1]);
        if (t.null || f.null)
          t = NullOperation(t, r.ops[o], f);
        else if (r.ops[o] != '/')
          t.text = t.text + " * " + f.text;
        else if (server && !Unfoldable(r.operands[o]) && !Unfoldable(r.operands[o + 1]))
          t.text = "TARV_DIV(" + t.text + ", " + f.text + ")";
        else if (server)
          t.text = "(CAST(" + t.text + " AS NUMERIC) / " + f.text + ")";
        else
          t.text = "TARV_DIV(" + t.text + ", " + f.text + ")";
      }
      return t;
    };
    Operand acc = term();
    if (r.ops.empty() && acc.null) acc = NullOperation(acc, '-', acc);  // a signed NULL alone
    // A run whose only change is its typed literals keeps the name the server gives its column.
    bool rewritten = acc.null;
    bool concat = false;
    int args = 0;
    while (o < r.ops.size()) {
      char op = r.ops[o++];
      Operand t = term();
      rewritten = rewritten || op == '|' || t.null;
      if (op == '|') {
        if (concat && ++args == kConcatArgs) {  // SQLite caps a call's arguments
          acc.text += ConcatEnd();
          concat = false;
        }
        if (!concat) acc.text = (server ? "NULLIF(CONCAT(" : "TARV_CONCAT(") + acc.text;
        if (!concat) args = 1;
        concat = true;
        acc.text += ", " + t.text;
        acc.null = acc.typed = false;
      } else {
        if (concat) acc.text += ConcatEnd();
        concat = false;
        if (acc.null || t.null)
          acc = NullOperation(acc, op, t);
        else
          acc.text += (op == '+' ? " + " : " - ") + t.text;
      }
    }
    if (concat) acc.text += ConcatEnd();
    rewritten = rewritten || acc.null || std::find(r.ops.begin(), r.ops.end(), '/') != r.ops.end();
    if (rewritten) ++rewrites;
    return acc.text;
  }

  int subqueries = 0;

  // Whether "(" at i stands in a FROM list: the nearest FROM, SELECT or
  // WHERE before it at its depth is a FROM.
  bool InFromClause(size_t i) const {
    for (size_t j = i; j-- > 0;) {
      if (s.depth[j] < s.depth[i]) return false;  // the parentheses around it: not a FROM list
      if (s.depth[j] != s.depth[i]) continue;
      if (s.is(j, "FROM") || s.is(j, "JOIN")) return true;
      if (s.is(j, "SELECT") || s.is(j, "WHERE") || s.is(j, "SET") || s.is(j, "VALUES") || s.isp(j, "(")) return false;
    }
    return false;
  }

  // CONCAT skips NULLs on the server; an empty result is NULL there too.
  std::string ConcatEnd() const { return server ? "), '')" : ")"; }

  // DECODE(x, s1, r1, ..., [d]) as CASE: NULL matches NULL, and only the
  // result taken is evaluated (the server's DECODE short-circuits). One
  // whose every result is NULL is NULL.
  size_t EmitDecode(size_t i, std::string& out) {
    size_t open = i + 1, close = s.Close(open);
    if (close >= s.size()) Raise(900, "DECODE without its closing parenthesis");
    std::vector<std::pair<size_t, size_t>> args = CallArgs(s, open);
    if (args.size() < 3) Raise(938);
    ++rewrites;
    if (IsNullValue(s, caseEnd, i, close + 1)) {
      out += "NULL";
      return close;
    }
    std::string x = Emit(args[0].first, args[0].second);
    out += "CASE";
    size_t k = 1;
    for (; k + 1 < args.size(); k += 2) {
      std::string search = Emit(args[k].first, args[k].second);
      out += server ? " WHEN (" + x + ") IS NOT DISTINCT FROM (" + search + ")"
                    : " WHEN TARV_DECODE_MATCH(" + x + ", " + search + ")";
      out += " THEN " + Emit(args[k + 1].first, args[k + 1].second);
    }
    if (k < args.size()) out += " ELSE " + Emit(args[k].first, args[k].second);
    out += " END";
    return close;
  }

  // The server's functions of the layer's own that replace its own of the
  // same name: Oracle's positions, lengths, rounding, MOD by 0, and no
  // empty text (tarv_layer in OraPostgres.cpp).
  static const char* ServerFunction(const Token& t) {
    static constexpr std::pair<std::string_view, const char*> kOwn[] = {
        {"SUBSTR", "TARV_SUBSTR"}, {"MOD", "TARV_MOD"},   {"ROUND", "TARV_ROUND"}, {"TRUNC", "TARV_TRUNC"},
        {"REPLACE", "TARV_REPLACE"}, {"LPAD", "TARV_LPAD"}, {"RPAD", "TARV_RPAD"},
    };
    for (const auto& [name, own] : kOwn)
      if (Is(t, name)) return own;
    return nullptr;
  }

  // Text functions of the engine's own that may return an empty text,
  // where the server's rules have NULL.
  bool MayGiveEmptyText(const Token& t) const {
    return Is(t, "TRIM") || Is(t, "LTRIM") || Is(t, "RTRIM") || (server && (Is(t, "TRANSLATE") || Is(t, "CONCAT")));
  }

  // The call of own at i in place of the server's function.
  size_t EmitOwnCall(size_t i, const char* own, std::string& out) {
    size_t close = s.Close(i + 1);
    if (close >= s.size()) Raise(900, "a call without its closing parenthesis");
    out += own + Emit(i + 1, close + 1);
    ++rewrites;
    return close;
  }

  // The server's names of the types and sequence options the system declares.
  static const char* ServerType(const Token& t) {
    if (Is(t, "NOCACHE") || Is(t, "NOORDER")) return "";
    if (Is(t, "NOCYCLE")) return "NO CYCLE";
    if (Is(t, "NOMAXVALUE")) return "NO MAXVALUE";
    if (Is(t, "NOMINVALUE")) return "NO MINVALUE";
    if (Is(t, "NUMBER") || Is(t, "DECIMAL")) return "NUMERIC";
    if (Is(t, "VARCHAR2") || Is(t, "NVARCHAR2")) return "VARCHAR";
    if (Is(t, "DATE")) return "TIMESTAMP(0)";
    if (Is(t, "CLOB") || Is(t, "LONG")) return "TEXT";
    if (Is(t, "BLOB") || Is(t, "RAW")) return "BYTEA";
    return nullptr;
  }

  // Emits the token at i (and any tokens it swallows); returns the last index used.
  size_t EmitOne(size_t i, size_t to, std::string& out) {
    const Token& t = s.t[i];
    // The server wants a name for every subquery in FROM.
    if (server && IsP(t, "(") && i > 0 && (s.is(i - 1, "FROM") || s.is(i - 1, "JOIN") || s.isp(i - 1, ",")) &&
        s.is(i + 1, "SELECT") && InFromClause(i)) {
      size_t close = s.Close(i);
      if (close < to) {
        out += "(" + Emit(i + 1, close) + ")";
        if (close + 1 >= to || (s.t[close + 1].type != Tok::Ident && s.t[close + 1].type != Tok::Quoted) ||
            IsKeyword(s.t[close + 1]))
          out += " TARV_SUBQUERY" + std::to_string(++subqueries);
        return close;
      }
    }
    switch (t.type) {
      case Tok::Ident: {
        bool afterDot = i > 0 && s.isp(i - 1, ".");
        // "a IS :p" compares with NULL matching NULL; the server spells it out.
        if (server && Is(t, "IS") && i + 1 < to && s.t[i + 1].type == Tok::Param) {
          out += "IS NOT DISTINCT FROM";
          ++rewrites;
          return i;
        }
        if (!afterDot && Is(t, "DECODE") && s.isp(i + 1, "(")) return EmitDecode(i, out);
        if (!afterDot && Is(t, "CASE") && caseEnd[i] < to && IsNullValue(s, caseEnd, i, caseEnd[i] + 1)) {
          out += "NULL";
          ++rewrites;
          return caseEnd[i];
        }
        if (!afterDot && s.isp(i + 1, "(") && s.Close(i + 1) < to && IsNullValue(s, caseEnd, i, s.Close(i + 1) + 1)) {
          out += "NULL";
          ++rewrites;
          return s.Close(i + 1);
        }
        if (!afterDot && MayGiveEmptyText(t) && s.isp(i + 1, "(") && s.Close(i + 1) < to) {
          size_t close = s.Close(i + 1);
          out += "NULLIF(" + UpperCase(t.text) + Emit(i + 1, close + 1) + ", '')";
          ++rewrites;
          return close;
        }
        if (server && !afterDot) {
          if (s.isp(i + 1, "("))
            if (const char* own = ServerFunction(t)) return EmitOwnCall(i, own, out);
          if ((Is(t, "GREATEST") || Is(t, "LEAST")) && s.isp(i + 1, "(")) {
            out += Is(t, "GREATEST") ? "TARV_GREATEST" : "TARV_LEAST";
            ++rewrites;
            return i;
          }
          if (ddl)
            if (const char* type = ServerType(t)) {
              out += type;
              return i;
            }
        }
        if (Is(t, "SYSDATE") && !afterDot && !(i + 1 < to && s.isp(i + 1, "("))) {
          out += "TARV_SYSDATE()";
          ++rewrites;
          return i;
        }
        if (Is(t, "UTL_MATCH") && i + 2 < to && s.isp(i + 1, ".")) {
          if (s.is(i + 2, "JARO_WINKLER_SIMILARITY") || s.is(i + 2, "JARO_WINKLER")) {
            out += UpperCase(s.t[i + 2].text);
            ++rewrites;
            return i + 2;
          }
        }
        if (!afterDot && i + 2 < to && s.isp(i + 1, ".") && (s.is(i + 2, "NEXTVAL") || s.is(i + 2, "CURRVAL"))) {
          EmitSequence(t, s.is(i + 2, "NEXTVAL"), out);
          return i + 2;
        }
        out += UpperCase(t.text);
        return i;
      }
      case Tok::Quoted:
        if (i + 2 < to && s.isp(i + 1, ".") && (s.is(i + 2, "NEXTVAL") || s.is(i + 2, "CURRVAL"))) {
          EmitSequence(t, s.is(i + 2, "NEXTVAL"), out);
          return i + 2;
        }
        out += t.text;
        return i;
      case Tok::Param: {
        if (ddl) Raise(1027);
        int slot = SlotFor(t.text.substr(1));
        if (server) {  // the server numbers every parameter
          out += '$' + std::to_string(slot);
          ++rewrites;
          return i;
        }
        out += '?';
        // A bare "?" takes the next number, as SQLite counts; a numbered one
        // costs SQLite a walk of all earlier names, so only repeats get one.
        if (slot != lastSlot + 1) out += std::to_string(slot);
        lastSlot = std::max(lastSlot, slot);
        ++rewrites;
        return i;
      }
      case Tok::String:
        // The server reads '' as NULL; RAISE(ABORT, '') in a native trigger
        // needs its literal,
        if (t.text == "''" && !(i >= 2 && s.isp(i - 1, ",") && s.is(i - 2, "ABORT")) &&
            !(i >= 1 && !s.spaceBefore[i] && s.is(i - 1, "X"))) {  // nor SQLite's empty blob X''
          out += "NULL";
          ++rewrites;
          return i;
        }
        out += t.text;
        return i;
      default:
        out += t.text;
        return i;
    }
  }

  void EmitSequence(const Token& name, bool next, std::string& out) {
    std::string seq = IdentName(name);
    if (!IsPlainIdentifier(seq)) Raise(2289);
    if (server)
      out += next ? "NEXTVAL('" : "CURRVAL('";
    else
      out += next ? "TARV_NEXTVAL('" : "TARV_CURRVAL('";
    out += seq;
    out += "')";
    if (next) usesSequence = true;
    ++rewrites;
  }

  // The select list starting at i (after SELECT): items up to FROM at the
  // same depth. Rewritten items without an alias get their written text as
  // alias, so the column keeps the name the server would give it.
  size_t EmitSelectList(size_t i, size_t to, std::string& out) {
    int d = i < s.size() ? s.depth[i] : 0;
    while (i < to && (s.is(i, "DISTINCT") || s.is(i, "ALL") || s.is(i, "UNIQUE"))) {
      out += ' ';
      out += s.is(i, "UNIQUE") ? "DISTINCT" : UpperCase(s.t[i].text);
      ++i;
    }
    size_t end = i;
    while (end < to && s.depth[end] >= d &&
           !(s.depth[end] == d && (Is(s.t[end], "FROM") || Is(s.t[end], "UNION") || Is(s.t[end], "INTO"))))
      ++end;
    std::vector<int>* dates = dateColumns;
    dateColumns = nullptr;  // later lists (subqueries, unions) do not name the columns
    bool counting = d == 0 && dates;
    int column = 0;
    size_t itemStart = i;
    for (size_t j = i; j <= end; ++j) {
      if (j == end || (s.depth[j] == d && IsP(s.t[j], ","))) {
        for (size_t k = itemStart; k < j; ++k) counting = counting && !IsP(s.t[k], "*");
        if (counting && IsSysdateItem(itemStart, j)) dates->push_back(column);
        ++column;
        int before = rewrites;
        std::string item = Emit(itemStart, j);
        out += ' ';
        out += item;
        if (rewrites != before && !HasAlias(itemStart, j)) {
          out += " AS ";
          out += QuoteIdent(WrittenName(itemStart, j));
        }
        if (j < end) out += ',';
        itemStart = j + 1;
      }
    }
    return end;
  }

  bool IsSysdateItem(size_t from, size_t to) const {
    if (from >= to) return false;
    if (s.is(from, "SYSDATE")) return to - from == 1 || s.isp(from + 1, "+") || s.isp(from + 1, "-") ||
                                      (to - from == 2 && s.t[from + 1].type == Tok::Ident) ||
                                      (to - from == 3 && s.is(from + 1, "AS"));
    return (s.is(from, "TRUNC") || s.is(from, "ROUND")) && s.isp(from + 1, "(") && s.is(from + 2, "SYSDATE");
  }

  bool HasAlias(size_t from, size_t to) const {
    if (to - from < 2) return false;
    const Token& last = s.t[to - 1];
    const Token& prev = s.t[to - 2];
    if (last.type != Tok::Ident && last.type != Tok::Quoted) return false;
    if (Is(prev, "AS")) return true;
    if (Is(last, "END") || Is(last, "NEXTVAL") || Is(last, "CURRVAL") || Is(last, "SYSDATE")) return false;
    return prev.type == Tok::Ident || prev.type == Tok::Quoted || prev.type == Tok::Number ||
           prev.type == Tok::String || prev.type == Tok::Param || IsP(prev, ")");
  }

  std::string WrittenName(size_t from, size_t to) const {
    if (to - from == 3 && (Is(s.t[to - 1], "NEXTVAL") || Is(s.t[to - 1], "CURRVAL")))
      return UpperCase(s.t[to - 1].text);
    std::string name;
    for (size_t j = from; j < to; ++j) {
      const Token& t = s.t[j];
      name += t.type == Tok::String || t.type == Tok::Quoted ? std::string(t.text) : UpperCase(t.text);
    }
    return name;
  }
};

// ------------------------------------------------------------------ DDL

// Physical storage clauses the server accepts and SQLite has no use for.
// Returns the index after the clause starting at i, or i when none starts there.
size_t SkipPhysical(const Sig& s, size_t i, size_t to) {
  if (s.is(i, "TABLESPACE")) return std::min(to, i + 2);
  if (s.is(i, "STORAGE") && s.isp(i + 1, "(")) return std::min(to, s.Close(i + 1) + 1);
  if (s.is(i, "PCTFREE") || s.is(i, "PCTUSED") || s.is(i, "INITRANS") || s.is(i, "MAXTRANS"))
    return std::min(to, i + 2);
  if (s.is(i, "LOGGING") || s.is(i, "NOLOGGING") || s.is(i, "NOCOMPRESS") || s.is(i, "MONITORING") ||
      s.is(i, "NOMONITORING") || s.is(i, "NOPARALLEL") || s.is(i, "ENABLE") || s.is(i, "ONLINE"))
    return i + 1;
  if (s.is(i, "COMPUTE") && s.is(i + 1, "STATISTICS")) return i + 2;
  if (s.is(i, "USING") && s.is(i + 1, "INDEX")) {
    size_t j = i + 2;
    if (s.isp(j, "(")) return std::min(to, s.Close(j) + 1);
    for (size_t k; j < to && (k = SkipPhysical(s, j, to)) != j;) j = k;
    return j;
  }
  return i;
}

bool EndsDefault(const Sig& s, size_t j, int d) {
  if (s.depth[j] < d) return true;
  if (s.depth[j] != d) return false;
  if (IsP(s.t[j], ",")) return true;
  for (std::string_view w : {"NOT", "NULL", "CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "REFERENCES"})
    if (s.is(j, w)) return true;
  return SkipPhysical(s, j, s.size()) != j;
}

// Emits a column list or column definition region [from, to): physical
// clauses dropped, a DEFAULT that is not a plain literal wrapped in
// parentheses (SQLite takes only literals or "(expr)" there).
std::string EmitDefinitions(Emitter& e, size_t from, size_t to) {
  const Sig& s = e.s;
  std::string out;
  for (size_t i = from; i < to; ++i) {
    size_t skip = SkipPhysical(s, i, to);
    if (skip != i) {
      i = skip - 1;
      continue;
    }
    if (s.is(i, "DEFAULT") && s.is(i + 1, "NULL")) {
      out += " DEFAULT NULL";
      ++i;
      continue;
    }
    if (s.is(i, "DEFAULT")) {
      out += " DEFAULT";
      size_t j = i + 1;
      int d = s.depth[i];
      while (j < to && !EndsDefault(s, j, d)) ++j;
      bool literal = j - i - 1 == 1 && (s.t[i + 1].type == Tok::Number || s.t[i + 1].type == Tok::String ||
                                         s.is(i + 1, "NULL"));
      literal = literal || (j - i - 1 == 2 && (s.isp(i + 1, "-") || s.isp(i + 1, "+")) &&
                            s.t[i + 2].type == Tok::Number);
      literal = literal || (j - i - 1 >= 1 && s.isp(i + 1, "(") && s.Close(i + 1) == j - 1);
      std::string expr = e.Emit(i + 1, j);
      out += literal ? " " + expr : " (" + expr + ")";
      i = j - 1;
      continue;
    }
    e.Sep(out, i);
    i = e.EmitOne(i, to, out);
  }
  return out;
}

int64_t ReadInt(const Sig& s, size_t& i) {
  bool neg = false;
  if (s.isp(i, "-")) {
    neg = true;
    ++i;
  } else if (s.isp(i, "+")) {
    ++i;
  }
  if (i >= s.size() || s.t[i].type != Tok::Number) Unsupported("a number was expected");
  int64_t v = 0;
  auto text = s.t[i].text;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) {
    // "maximum of 28 nines": larger than any identifier we will ever hand out.
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      v = INT64_MAX;
    else
      Unsupported("an integer was expected");
  }
  ++i;
  return neg ? -v : v;
}

void SequenceOptions(const Sig& s, size_t i, DdlStep& step, bool create) {
  bool startGiven = false;
  while (i < s.size()) {
    if (s.is(i, "START") && s.is(i + 1, "WITH")) {
      i += 2;
      step.start = ReadInt(s, i);
      startGiven = true;
    } else if (s.is(i, "INCREMENT") && s.is(i + 1, "BY")) {
      i += 2;
      step.increment = ReadInt(s, i);
      if (step.increment == 0) Raise(4002);
    } else if (s.is(i, "MINVALUE") || s.is(i, "MAXVALUE") || s.is(i, "CACHE")) {
      ++i;
      ReadInt(s, i);
    } else if (s.is(i, "NOMINVALUE") || s.is(i, "NOMAXVALUE") || s.is(i, "NOCACHE") || s.is(i, "NOCYCLE") ||
               s.is(i, "CYCLE") || s.is(i, "ORDER") || s.is(i, "NOORDER")) {
      ++i;
    } else {
      Unsupported("unknown sequence option " + std::string(s.t[i].text));
    }
  }
  if (create && !startGiven) step.start = step.increment > 0 ? 1 : -1;
}

// Splits "a x, b y" at top-level commas inside the parens at [open, close].
std::vector<std::pair<size_t, size_t>> ListItems(const Sig& s, size_t open, size_t close) {
  std::vector<std::pair<size_t, size_t>> items;
  size_t start = open + 1;
  for (size_t j = open + 1; j <= close; ++j) {
    if (j == close || (s.depth[j] == s.depth[open] + 1 && IsP(s.t[j], ","))) {
      if (j > start) items.emplace_back(start, j);
      start = j + 1;
    }
  }
  return items;
}

std::string TableRef(const Sig& s, size_t& i) {
  if (i >= s.size() || (s.t[i].type != Tok::Ident && s.t[i].type != Tok::Quoted)) Unsupported("a name was expected");
  std::string name = s.t[i].type == Tok::Quoted ? std::string(s.t[i].text) : UpperCase(s.t[i].text);
  ++i;
  if (s.isp(i, ".") && i + 1 < s.size()) {  // owner.table: one owner per file
    name = s.t[i + 1].type == Tok::Quoted ? std::string(s.t[i + 1].text) : UpperCase(s.t[i + 1].text);
    i += 2;
  }
  return name;
}

bool IsColumnClause(const Sig& s, size_t j) {
  for (std::string_view w : {"DEFAULT", "NOT", "NULL", "CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "REFERENCES",
                             "COLLATE", "ENABLE", "DISABLE"})
    if (s.is(j, w)) return true;
  return false;
}

// One "column [type] [DEFAULT expr] [NOT NULL | NULL]" of MODIFY.
DdlStep ModifyStep(Emitter& e, const std::string& table, size_t from, size_t to) {
  const Sig& s = e.s;
  DdlStep st;
  st.op = DdlStep::Op::ModifyColumn;
  st.name = table;
  st.column = IdentName(s.t[from]);
  size_t i = from + 1;
  int d = s.depth[from];
  size_t typeEnd = i;
  while (typeEnd < to && !(s.depth[typeEnd] == d && IsColumnClause(s, typeEnd)) &&
         SkipPhysical(s, typeEnd, to) == typeEnd)
    ++typeEnd;
  if (typeEnd > i) st.type = e.Emit(i, typeEnd);
  for (i = typeEnd; i < to;) {
    if (s.is(i, "DEFAULT") && s.is(i + 1, "NULL")) {
      st.setDefault = true;  // no default any more
      i += 2;
    } else if (s.is(i, "DEFAULT")) {
      size_t j = i + 1;
      while (j < to && !EndsDefault(s, j, d)) ++j;
      std::string clause = EmitDefinitions(e, i, j);
      st.setDefault = true;
      st.defaultSql = clause.substr(clause.find_first_not_of(' '));
      i = j;
    } else if (s.depth[i] == d && s.is(i, "NOT") && s.is(i + 1, "NULL")) {
      st.notNull = 1;
      i += 2;
    } else if (s.depth[i] == d && s.is(i, "NULL")) {
      st.notNull = 0;
      ++i;
    } else {
      ++i;  // inline constraints and storage clauses: nothing SQLite keeps
    }
  }
  return st;
}

void TranslateAlterTable(Emitter& e, size_t i, TranslatedSql& r) {
  const Sig& s = e.s;
  std::string table = TableRef(s, i);
  auto exec = [&](std::string sql) {
    DdlStep st;
    st.sql = std::move(sql);
    r.ddl.push_back(std::move(st));
  };
  if (s.is(i, "MODIFY")) {
    ++i;
    std::vector<std::pair<size_t, size_t>> items;
    if (s.isp(i, "(")) {
      items = ListItems(s, i, s.Close(i));
    } else if (i < s.size()) {
      items.emplace_back(i, s.size());
    }
    if (items.empty()) Unsupported("ALTER TABLE MODIFY without a column");
    for (auto [from, to] : items) r.ddl.push_back(ModifyStep(e, table, from, to));
    return;
  }
  if (s.is(i, "ADD")) {
    ++i;
    if (s.is(i, "CONSTRAINT") || s.is(i, "PRIMARY") || s.is(i, "UNIQUE") || s.is(i, "FOREIGN") || s.is(i, "CHECK")) {
      std::string name;
      if (s.is(i, "CONSTRAINT")) {
        name = IdentName(s.At(i + 1));
        i += 2;
      }
      bool unique = s.is(i, "UNIQUE") || (s.is(i, "PRIMARY") && s.is(i + 1, "KEY"));
      if (!unique) {  // SQLite cannot add foreign keys or checks to a table
        r.kind = StatementKind::NoOp;
        return;
      }
      i += s.is(i, "PRIMARY") ? 2 : 1;
      if (!s.isp(i, "(")) Unsupported("a column list was expected");
      size_t close = s.Close(i);
      if (close >= s.size()) Unsupported("unbalanced parentheses");
      if (name.empty()) name = "PK_" + IdentName(s.t[2]);
      exec("CREATE UNIQUE INDEX " + QuoteIdent(name) + " ON " + table + " " + e.Emit(i, close + 1));
      return;
    }
    std::vector<std::pair<size_t, size_t>> items;
    if (s.isp(i, "(")) {
      items = ListItems(s, i, s.Close(i));
    } else {
      size_t end = s.size();
      items.emplace_back(i, end);
    }
    for (auto [from, to] : items) {
      if (s.is(from, "COLUMN")) ++from;
      DdlStep st;
      st.op = DdlStep::Op::AddColumn;
      st.name = table;
      st.text = EmitDefinitions(e, from, to);
      r.ddl.push_back(std::move(st));
    }
    return;
  }
  if (s.is(i, "DROP")) {
    ++i;
    if (s.is(i, "CONSTRAINT") && i + 1 < s.size()) {
      DdlStep st;
      st.op = DdlStep::Op::DropConstraint;
      st.name = table;
      st.column = IdentName(s.t[i + 1]);
      r.ddl.push_back(std::move(st));
      return;
    }
    if (s.is(i, "PRIMARY") || s.is(i, "UNIQUE")) {
      r.kind = StatementKind::NoOp;  // unnamed constraints are part of the table in SQLite
      return;
    }
    if (s.is(i, "COLUMN")) {
      exec("ALTER TABLE " + table + " DROP COLUMN " + IdentName(s.At(i + 1)));
      return;
    }
    if (s.isp(i, "(")) {
      for (auto [from, to] : ListItems(s, i, s.Close(i)))
        exec("ALTER TABLE " + table + " DROP COLUMN " + e.Emit(from, to));
      return;
    }
    Unsupported("ALTER TABLE DROP");
  }
  if (s.is(i, "RENAME")) {
    exec("ALTER TABLE " + table + " " + e.Emit(i, s.size()));
    return;
  }
  Unsupported("ALTER TABLE");
}

// The server runs the system's DDL itself once the types carry its names;
// what it lacks is the layer's identity trigger and SQLite's trigger
// language.
void TranslateServerDdl(Emitter& e, TranslatedSql& r) {
  const Sig& s = e.s;
  r.kind = StatementKind::Ddl;
  DdlStep step;
  size_t i = 1;
  if (s.is(i, "OR") && s.is(i + 1, "REPLACE")) i += 2;
  if (s.is(0, "CREATE") && s.is(i, "IDENTITY") && s.is(i + 1, "TRIGGER")) {
    // CREATE IDENTITY TRIGGER name ON table (column) FROM sequence [ABOVE MAX]
    i += 2;
    std::string name = IdentName(s.At(i));
    if (!s.is(i + 1, "ON")) Unsupported("expected ON");
    i += 2;
    std::string table = TableRef(s, i);
    if (!s.isp(i, "(")) Unsupported("expected (column)");
    std::string column = IdentName(s.At(i + 1));
    if (!s.isp(i + 2, ")") || !s.is(i + 3, "FROM")) Unsupported("expected (column) FROM sequence");
    std::string seq = IdentName(s.At(i + 4));
    bool aboveMax = s.is(i + 5, "ABOVE");
    for (const std::string* n : {&name, &column, &seq})
      if (!IsPlainIdentifier(*n)) Raise(900, "not a plain name");
    step.sql = "CREATE OR REPLACE TRIGGER " + name + " BEFORE INSERT ON " + table +
               " FOR EACH ROW EXECUTE FUNCTION TARV_IDENTITY('" + column + "', '" + seq + "', '" +
               (aboveMax ? "ABOVE MAX" : "") + "')";
    r.ddl.push_back(std::move(step));
    return;
  }
  if (s.is(0, "CREATE") && s.is(i, "NATIVE")) {
    r.kind = StatementKind::PlSql;
    r.plsqlWhat = "TRIGGER";
    return;
  }
  if (s.is(0, "CREATE") && s.is(i, "SERVER") && s.is(i + 1, "TRIGGER")) {
    // CREATE [OR REPLACE] SERVER TRIGGER name <when and on what> BEGIN <PL/pgSQL> END
    const bool orReplace = i > 1;
    i += 2;
    std::string name = IdentName(s.At(i));
    if (!IsPlainIdentifier(name)) Raise(900, "not a plain name");
    size_t begin = i + 1;
    while (begin < s.size() && !(s.depth[begin] == 0 && s.is(begin, "BEGIN"))) ++begin;
    if (begin >= s.size() || begin == i + 1) Unsupported("expected SERVER TRIGGER name ... BEGIN ... END");
    // The header and the body go to the server as written.
    auto raw = [&](size_t from, size_t to) {
      const char* a = s.t[from].text.data();
      const char* b = s.t[to - 1].text.data() + s.t[to - 1].text.size();
      return std::string(a, static_cast<size_t>(b - a));
    };
    step.sql = std::string(orReplace ? "CREATE OR REPLACE" : "CREATE") + " FUNCTION " + name +
               "() RETURNS trigger LANGUAGE plpgsql AS $tarv$ " + raw(begin, s.size()) + "; $tarv$";
    r.ddl.push_back(step);
    step.sql = std::string(orReplace ? "CREATE OR REPLACE" : "CREATE") + " TRIGGER " + name + " " +
               raw(i + 1, begin) + " EXECUTE FUNCTION " + name + "()";
    r.ddl.push_back(std::move(step));
    return;
  }
  if (s.is(0, "DROP") && s.is(1, "TRIGGER") && s.size() == 3) {
    // The server names a trigger with its table: found by name in the
    // user's schema, with the function of a SERVER TRIGGER.
    const std::string name = LowerCase(IdentName(s.At(2)));
    if (!IsPlainIdentifier(name)) Raise(900, "not a plain name");
    step.sql = "DO $tarv$ DECLARE t record; found boolean := false; BEGIN "
               "FOR t IN SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
               "WHERE g.tgname = '" + name + "' AND c.relnamespace = current_schema()::regnamespace LOOP "
               "EXECUTE format('DROP TRIGGER %I ON %I', '" + name + "', t.relname); found := true; END LOOP; "
               "IF NOT found THEN RAISE EXCEPTION 'ORA-04080: trigger ''" + UpperCase(name) +
               "'' does not exist'; END IF; "
               "EXECUTE 'DROP FUNCTION IF EXISTS " + name + "()'; END $tarv$";
    r.ddl.push_back(std::move(step));
    return;
  }
  if (s.is(0, "TRUNCATE")) {
    i = s.is(1, "TABLE") ? 2 : 1;
    step.sql = "DELETE FROM " + TableRef(s, i);
  } else if (s.is(0, "ALTER") && s.is(1, "TABLE") && s.depth.size() > 4) {
    // ADD (a ..., b ...) is the server's ADD COLUMN a ..., ADD COLUMN b ...
    size_t add = 2;
    while (add < s.size() && !(s.depth[add] == 0 && s.is(add, "ADD"))) ++add;
    if (add + 1 < s.size() && s.isp(add + 1, "(") && s.Close(add + 1) < s.size()) {
      step.sql = e.Emit(0, add);
      const char* sep = " ADD COLUMN ";
      for (auto [from, to] : ListItems(s, add + 1, s.Close(add + 1))) {
        step.sql += sep + e.Emit(from, to);
        sep = ", ADD COLUMN ";
      }
    } else {
      step.sql = e.Emit(0, s.size());
    }
  } else {
    step.sql = e.Emit(0, s.size());
  }
  r.ddl.push_back(std::move(step));
}

void TranslateDdl(Emitter& e, TranslatedSql& r) {
  const Sig& s = e.s;
  r.kind = StatementKind::Ddl;
  auto exec = [&](std::string sql) {
    DdlStep st;
    st.sql = std::move(sql);
    r.ddl.push_back(std::move(st));
  };
  size_t i = 0;
  if (s.is(0, "TRUNCATE")) {
    i = s.is(1, "TABLE") ? 2 : 1;
    exec("DELETE FROM " + TableRef(s, i));
    return;
  }
  if (s.is(0, "RENAME")) {
    if (s.size() != 4 || !s.is(2, "TO")) Unsupported("expected RENAME old TO new");
    exec("ALTER TABLE " + e.Emit(1, 2) + " RENAME TO " + e.Emit(3, 4));
    return;
  }
  if (s.is(0, "DROP")) {
    if (s.is(1, "SEQUENCE")) {
      DdlStep st;
      st.op = DdlStep::Op::DropSequence;
      i = 2;
      st.name = IdentName(s.At(i));
      r.ddl.push_back(std::move(st));
      return;
    }
    if (s.is(1, "PROCEDURE") || s.is(1, "FUNCTION") || s.is(1, "PACKAGE") || s.is(1, "TYPE")) {
      r.kind = StatementKind::PlSql;
      r.plsqlWhat = UpperCase(s.t[1].text);
      return;
    }
    if (s.is(1, "SYNONYM") || s.is(1, "PUBLIC")) {
      r.kind = StatementKind::NoOp;
      return;
    }
    size_t end = s.size();
    if (s.is(1, "TABLE")) {  // CASCADE CONSTRAINTS, PURGE
      while (end > 3 && (s.is(end - 1, "PURGE") || s.is(end - 1, "CONSTRAINTS") || s.is(end - 1, "CASCADE"))) --end;
    }
    exec(e.Emit(0, end));
    return;
  }
  if (s.is(0, "ALTER")) {
    if (s.is(1, "TABLE")) return TranslateAlterTable(e, 2, r);
    if (s.is(1, "SEQUENCE")) {
      DdlStep st;
      st.op = DdlStep::Op::AlterSequence;
      st.name = IdentName(s.At(2));
      st.increment = 0;
      SequenceOptions(s, 3, st, false);
      r.ddl.push_back(std::move(st));
      return;
    }
    // Sessions, indexes, triggers, views: recompiles, rebuilds and settings.
    r.kind = StatementKind::NoOp;
    return;
  }
  // CREATE
  i = 1;
  bool orReplace = false;
  if (s.is(i, "OR") && s.is(i + 1, "REPLACE")) {
    orReplace = true;
    i += 2;
  }
  while (s.is(i, "FORCE") || s.is(i, "NOFORCE") || s.is(i, "EDITIONABLE") || s.is(i, "NONEDITIONABLE")) ++i;
  if (s.is(i, "SERVER") && s.is(i + 1, "TRIGGER")) {
    r.kind = StatementKind::PlSql;
    r.plsqlWhat = "SERVER TRIGGER";
    return;
  }
  for (std::string_view w : {"TRIGGER", "PROCEDURE", "FUNCTION", "PACKAGE", "TYPE", "LIBRARY", "JAVA"}) {
    if (s.is(i, w)) {
      r.kind = StatementKind::PlSql;
      r.plsqlWhat = std::string(w);
      return;
    }
  }
  if (s.is(i, "SYNONYM") || (s.is(i, "PUBLIC") && s.is(i + 1, "SYNONYM"))) {
    r.kind = StatementKind::NoOp;
    return;
  }
  if (s.is(i, "SEQUENCE")) {
    DdlStep st;
    st.op = DdlStep::Op::CreateSequence;
    st.name = IdentName(s.At(i + 1));
    if (!IsPlainIdentifier(st.name)) Unsupported("sequence name");
    SequenceOptions(s, i + 2, st, true);
    r.ddl.push_back(std::move(st));
    return;
  }
  if (s.is(i, "NATIVE") && s.is(i + 1, "TRIGGER") && i + 2 < s.size()) {
    std::string name = e.Emit(i + 2, i + 3);
    if (orReplace) exec("DROP TRIGGER IF EXISTS " + name);
    exec("CREATE TRIGGER " + e.Emit(i + 2, s.size()));
    return;
  }
  if (s.is(i, "IDENTITY") && s.is(i + 1, "TRIGGER")) {
    // trigger ON table (column) FROM sequence [ABOVE MAX]
    size_t j = i + 2;
    if (j + 6 >= s.size() + 1 || !s.is(j + 1, "ON") || !s.isp(j + 3, "(") || !s.isp(j + 5, ")") ||
        !s.is(j + 6, "FROM") || j + 7 >= s.size())
      Unsupported("expected CREATE IDENTITY TRIGGER name ON table (column) FROM sequence");
    bool aboveMax = s.is(j + 8, "ABOVE") && s.is(j + 9, "MAX");
    if (j + (aboveMax ? 10 : 8) != s.size())
      Unsupported("expected CREATE IDENTITY TRIGGER name ON table (column) FROM sequence [ABOVE MAX]");
    std::string trig = IdentName(s.t[j]), table = IdentName(s.t[j + 2]), col = IdentName(s.t[j + 4]),
                seq = IdentName(s.t[j + 7]);
    if (!IsPlainIdentifier(seq)) Unsupported("sequence name");
    if (orReplace) exec("DROP TRIGGER IF EXISTS " + QuoteIdent(trig));
    std::string c = "NEW." + QuoteIdent(col), qt = QuoteIdent(table), qc = QuoteIdent(col);
    std::string next = aboveMax ? "TARV_NEXTVAL('" + seq + "', (SELECT MAX(" + qc + ") FROM " + qt + "))"
                                : "TARV_NEXTVAL('" + seq + "')";
    // The row's own value is checked again, so a second trigger of this
    // kind on the column finds it set and takes nothing.
    exec("CREATE TRIGGER " + QuoteIdent(trig) + " AFTER INSERT ON " + qt + " FOR EACH ROW WHEN " + c + " IS NULL OR " +
         c + " = 0 BEGIN UPDATE " + qt + " SET " + qc + " = " + next + " WHERE rowid = NEW.rowid AND (" + qc +
         " IS NULL OR " + qc + " = 0); END");
    return;
  }
  if (s.is(i, "VIEW")) {
    size_t nameAt = i + 1;
    size_t as = nameAt;
    while (as < s.size() && !(s.depth[as] == 0 && s.is(as, "AS"))) ++as;
    if (as >= s.size()) Unsupported("CREATE VIEW without AS");
    size_t end = s.size();
    if (end >= 3 && s.is(end - 3, "WITH") && s.is(end - 2, "READ") && s.is(end - 1, "ONLY")) end -= 3;
    if (end >= 3 && s.is(end - 3, "WITH") && s.is(end - 2, "CHECK") && s.is(end - 1, "OPTION")) end -= 3;
    std::string name = e.Emit(nameAt, nameAt + 1);
    if (orReplace) exec("DROP VIEW IF EXISTS " + name);
    exec("CREATE VIEW " + e.Emit(nameAt, as) + " AS " + e.Emit(as + 1, end));
    return;
  }
  if (s.is(i, "GLOBAL") && s.is(i + 1, "TEMPORARY")) Unsupported("global temporary tables");
  if (s.is(i, "TABLE")) {
    size_t open = i + 1;
    std::string head = "CREATE TABLE " + TableRef(s, open);
    if (s.is(open, "AS")) {
      exec(head + " AS " + e.Emit(open + 1, s.size()));
      return;
    }
    if (!s.isp(open, "(")) Unsupported("CREATE TABLE without columns");
    size_t close = s.Close(open);
    if (close >= s.size()) Unsupported("unbalanced parentheses");
    exec(head + " (" + EmitDefinitions(e, open + 1, close) + ")");
    return;
  }
  if (s.is(i, "UNIQUE") || s.is(i, "BITMAP") || s.is(i, "INDEX")) {
    bool unique = s.is(i, "UNIQUE");
    if (!s.is(i, "INDEX")) ++i;
    size_t open = i;
    while (open < s.size() && !s.isp(open, "(")) ++open;
    if (open >= s.size()) Unsupported("CREATE INDEX without columns");
    size_t close = s.Close(open);
    if (close >= s.size()) Unsupported("unbalanced parentheses");
    std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + e.Emit(i, open) + " " + e.Emit(open, close + 1);
    exec(sql);
    return;
  }
  Unsupported("CREATE " + std::string(i < s.size() ? s.t[i].text : ""));
}

}  // namespace

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || c == '#';
  });
}

bool IsPlainDottedName(std::string_view name) {
  for (size_t start = 0;;) {
    size_t dot = name.find('.', start);
    if (!IsPlainIdentifier(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string QuoteIdent(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

std::string SqlName(std::string_view name) { return IsPlainIdentifier(name) ? std::string(name) : QuoteIdent(name); }

TranslatedSql Translate(std::string_view sql, SqlTarget target) {
  std::vector<Token> all = Tokenize(sql);
  Sig s(all);
  TranslatedSql r;
  Emitter e{s, &r.params, &r.paramSlots, &r.paramIndex};
  e.server = target == SqlTarget::Server;

  size_t n = s.size();
  while (n > 0 && s.isp(n - 1, ";")) --n;
  if (n == 0) Raise(900);
  s.t.resize(n);
  s.depth.resize(n);
  e.caseEnd = CaseEnds(s);
  PlanRuns(s, e.caseEnd, e.server, e.runs, e.runAt);

  size_t first = 0;
  while (first < n && s.isp(first, "(")) ++first;
  if (first == n) Raise(900);

  if (s.is(first, "SELECT") || s.is(first, "WITH")) {
    r.kind = StatementKind::Query;
    e.dateColumns = &r.dateColumns;
    size_t end = n;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (s.depth[i] == 0 && s.is(i, "FOR") && s.is(i + 1, "UPDATE")) {
        end = i;
        r.lock = LockMode::Wait;
        for (size_t j = i + 2; j < n; ++j)
          if (s.is(j, "NOWAIT")) r.lock = LockMode::NoWait;
        break;
      }
    }
    // The server locks rows itself.
    if (e.server && end < n) {
      r.sql = e.Emit(0, end) + " FOR UPDATE";
      if (r.lock == LockMode::NoWait) r.sql += " NOWAIT";
      r.usesSequence = e.usesSequence;
      return r;
    }
    r.sql = e.Emit(0, end);
    r.usesSequence = e.usesSequence;
    return r;
  }
  if (s.is(0, "INSERT") || s.is(0, "UPDATE") || s.is(0, "DELETE") || s.is(0, "MERGE")) {
    r.kind = StatementKind::Dml;
    size_t ret = n, into = n;
    for (size_t i = 0; i < n; ++i) {
      if (s.depth[i] == 0 && (s.is(i, "RETURNING") || s.is(i, "RETURN"))) {
        ret = i;
        for (size_t j = i + 1; j < n; ++j)
          if (s.depth[j] == 0 && s.is(j, "INTO")) {
            into = j;
            break;
          }
        if (into == n) Unsupported("RETURNING without INTO");
        break;
      }
    }
    r.sql = e.Emit(0, ret);
    if (ret < n) {
      std::string cols = e.Emit(ret + 1, into);
      for (size_t j = into + 1; j < n; ++j) {
        if (s.t[j].type == Tok::Param) {
          std::string name(s.t[j].text.substr(1));
          r.outParams.push_back(name);
          e.ParamIndex(name, false);
        } else if (!s.isp(j, ",")) {
          Unsupported("RETURNING ... INTO takes parameters only");
        }
      }
      if (s.is(0, "INSERT") && !e.server) {
        size_t t = 1;
        if (s.is(t, "INTO")) ++t;
        r.returningTable = TableRef(s, t);
        r.returningColumns = cols;
      } else {
        r.sql += " RETURNING " + cols;
        r.nativeReturning = true;
      }
    }
    r.usesSequence = e.usesSequence;
    return r;
  }
  if (s.is(0, "COMMIT")) {
    r.kind = StatementKind::Commit;
    return r;
  }
  if (s.is(0, "ROLLBACK")) {
    size_t i = 1;
    if (s.is(i, "WORK")) ++i;
    if (s.is(i, "TO")) {
      ++i;
      if (s.is(i, "SAVEPOINT")) ++i;
      if (i >= n) Unsupported("ROLLBACK TO without a savepoint");
      r.kind = StatementKind::RollbackToSavepoint;
      r.savepoint = IdentName(s.t[i]);
    } else {
      r.kind = StatementKind::Rollback;
    }
    return r;
  }
  if (s.is(0, "SAVEPOINT")) {
    if (n < 2) Unsupported("SAVEPOINT without a name");
    r.kind = StatementKind::Savepoint;
    r.savepoint = IdentName(s.t[1]);
    return r;
  }
  // The engines' own ways to end or open a transaction would do it under
  // the session, which would go on as if its transaction were open; the
  // database the system's SQL is written for knows none of them.
  if (s.is(0, "ABORT") || s.is(0, "END") || ((s.is(0, "START") || s.is(0, "PREPARE")) && s.is(1, "TRANSACTION")))
    Unsupported(UpperCase(s.t[0].text));
  if (s.is(0, "LOCK") && s.is(1, "TABLE")) {
    // The whole file is the lock unit here: take the write lock.
    r.kind = StatementKind::Dml;
    r.sql = "SELECT 0 WHERE 0";
    r.lock = LockMode::Wait;
    for (size_t j = 2; j < n; ++j)
      if (s.is(j, "NOWAIT")) r.lock = LockMode::NoWait;
    return r;
  }
  if (s.is(0, "BEGIN") || s.is(0, "DECLARE") || s.is(0, "CALL") || s.is(0, "EXEC") || s.is(0, "EXECUTE")) {
    r.kind = StatementKind::PlSql;
    r.plsqlWhat = "block";
    return r;
  }
  if (s.is(0, "GRANT") || s.is(0, "REVOKE") || s.is(0, "COMMENT") || s.is(0, "ANALYZE") || s.is(0, "AUDIT") ||
      s.is(0, "NOAUDIT") || (s.is(0, "SET") && (s.is(1, "TRANSACTION") || s.is(1, "ROLE")))) {
    r.kind = StatementKind::NoOp;
    return r;
  }
  if (s.is(0, "CREATE") || s.is(0, "ALTER") || s.is(0, "DROP") || s.is(0, "TRUNCATE") || s.is(0, "RENAME")) {
    e.ddl = true;
    if (e.server) {
      TranslateServerDdl(e, r);
      return r;
    }
    TranslateDdl(e, r);
    return r;
  }
  // Anything else (PRAGMA, EXPLAIN...) goes to SQLite as written.
  r.kind = StatementKind::Dml;
  r.sql = e.Emit(0, n);
  return r;
}

int FindParam(const TranslatedSql& t, const std::string& name) {
  // Few names: comparing beats hashing an upper-case copy.
  if (t.params.size() <= 8) {
    for (size_t i = 0; i < t.params.size(); ++i)
      if (t.params[i].size() == name.size() &&
          std::equal(name.begin(), name.end(), t.params[i].begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
          }))
        return static_cast<int>(i);
    return -1;
  }
  auto it = t.paramIndex.find(UpperCase(name));
  return it == t.paramIndex.end() ? -1 : static_cast<int>(it->second);
}

std::string InsertColumnDefinition(std::string_view createTable, std::string_view columnDef) {
  std::vector<Token> all = Tokenize(createTable);
  Sig s(all);
  size_t open = 0;
  while (open < s.size() && !s.isp(open, "(")) ++open;
  if (open >= s.size()) Unsupported("not a CREATE TABLE");
  size_t close = s.Close(open);
  if (close >= s.size()) Unsupported("unbalanced parentheses");
  size_t insertAt = close;  // token before which the new column goes
  for (auto [from, to] : ListItems(s, open, close)) {
    (void)to;
    if (s.is(from, "CONSTRAINT") || s.is(from, "PRIMARY") || s.is(from, "UNIQUE") || s.is(from, "CHECK") ||
        s.is(from, "FOREIGN")) {
      insertAt = from;
      break;
    }
  }
  size_t pos = static_cast<size_t>(s.t[insertAt].text.data() - createTable.data());
  std::string out(createTable.substr(0, pos));
  if (insertAt == close) {
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    out += ", " + std::string(columnDef);
  } else {
    out += std::string(columnDef) + ", ";
  }
  out += createTable.substr(pos);
  return out;
}

namespace {

// The items of the column list of a CREATE TABLE text.
struct CreateTableItems {
  std::vector<Token> all;
  Sig s;
  size_t open = 0, close = 0;
  std::vector<std::pair<size_t, size_t>> items;

  explicit CreateTableItems(std::string_view createTable) : all(Tokenize(createTable)), s(all) {
    while (open < s.size() && !s.isp(open, "(")) ++open;
    if (open >= s.size()) Unsupported("not a CREATE TABLE");
    close = s.Close(open);
    if (close >= s.size()) Unsupported("unbalanced parentheses");
    items = ListItems(s, open, close);
  }
  size_t Pos(std::string_view text, size_t token) const {
    return static_cast<size_t>(s.t[token].text.data() - text.data());
  }
  size_t End(std::string_view text, size_t token) const { return Pos(text, token) + s.t[token].text.size(); }
  // Source text of tokens [from, to).
  std::string Text(std::string_view text, size_t from, size_t to) const {
    if (from >= to) return {};
    return std::string(text.substr(Pos(text, from), End(text, to - 1) - Pos(text, from)));
  }
};

bool IsTableConstraint(const Sig& s, size_t from) {
  return s.is(from, "CONSTRAINT") || s.is(from, "PRIMARY") || s.is(from, "UNIQUE") || s.is(from, "CHECK") ||
         s.is(from, "FOREIGN");
}

// The tokens after a column constraint's first keyword, up to the next clause.
size_t ConstraintEnd(const Sig& s, size_t j, size_t to) {
  int d = s.depth[j];
  j += s.is(j, "NOT") || s.is(j, "PRIMARY") ? 2 : 1;
  while (j < to && !(s.depth[j] == d && IsColumnClause(s, j))) ++j;
  return std::min(j, to);
}

}  // namespace

std::string ModifyColumnDefinition(std::string_view createTable, const DdlStep& step) {
  CreateTableItems c(createTable);
  const Sig& s = c.s;
  for (auto [from, to] : c.items) {
    if (IsTableConstraint(s, from) || UpperCase(IdentName(s.t[from])) != UpperCase(step.column)) continue;
    int d = s.depth[from];
    size_t typeEnd = from + 1;
    while (typeEnd < to && !(s.depth[typeEnd] == d && IsColumnClause(s, typeEnd))) ++typeEnd;
    std::string def = c.Text(createTable, from, from + 1) + " " +
                      (step.type.empty() ? c.Text(createTable, from + 1, typeEnd) : step.type);
    std::string defaultSql, rest;
    bool notNull = false;
    for (size_t i = typeEnd; i < to;) {
      if (s.is(i, "DEFAULT")) {
        size_t j = i + 1;
        while (j < to && !EndsDefault(s, j, d)) ++j;
        defaultSql = c.Text(createTable, i, j);
        i = j;
      } else if (s.is(i, "NOT") && s.is(i + 1, "NULL")) {
        notNull = true;
        i += 2;
      } else if (s.is(i, "NULL")) {
        i += 1;
      } else {
        size_t j = s.is(i, "CONSTRAINT") ? std::min(to, i + 2) : i;
        if (j < to && s.is(j, "NOT") && s.is(j + 1, "NULL")) {  // a named NOT NULL is the NULL-ness too
          notNull = true;
          i = j + 2;
          continue;
        }
        j = j < to ? ConstraintEnd(s, j, to) : to;
        rest += " " + c.Text(createTable, i, j);
        i = j;
      }
    }
    if (step.setDefault) defaultSql = step.defaultSql;
    if (step.notNull >= 0) notNull = step.notNull == 1;
    if (!defaultSql.empty()) def += " " + defaultSql;
    if (notNull) def += " NOT NULL";
    def += rest;
    return std::string(createTable.substr(0, c.Pos(createTable, from))) + def +
           std::string(createTable.substr(c.End(createTable, to - 1)));
  }
  return {};
}

std::string DropConstraintDefinition(std::string_view createTable, std::string_view constraint) {
  CreateTableItems c(createTable);
  const Sig& s = c.s;
  for (size_t k = 0; k < c.items.size(); ++k) {
    auto [from, to] = c.items[k];
    for (size_t i = from; i + 1 < to; ++i) {
      if (!s.is(i, "CONSTRAINT") || s.depth[i] != s.depth[from] ||
          UpperCase(IdentName(s.t[i + 1])) != UpperCase(constraint))
        continue;
      size_t cutFrom, cutTo;
      if (i == from) {  // the whole item, with the comma before it (or after it, for the first)
        cutFrom = k > 0 ? c.End(createTable, c.items[k - 1].second - 1) : c.Pos(createTable, from);
        cutTo = k > 0 || k + 1 == c.items.size() ? c.End(createTable, to - 1) : c.Pos(createTable, c.items[k + 1].first);
      } else {
        size_t j = i + 2 < to ? ConstraintEnd(s, i + 2, to) : to;
        cutFrom = c.End(createTable, i - 1);
        cutTo = c.End(createTable, j - 1);
      }
      return std::string(createTable.substr(0, cutFrom)) + std::string(createTable.substr(cutTo));
    }
  }
  return {};
}

// ------------------------------------------------------------------ scripts

namespace {

bool StartsPlSql(const std::vector<const Token*>& sig) {
  auto is = [&](size_t i, std::string_view w) { return i < sig.size() && Is(*sig[i], w); };
  if (is(0, "BEGIN") || is(0, "DECLARE")) return true;
  if (!is(0, "CREATE")) return false;
  size_t i = 1;
  if (is(i, "OR") && is(i + 1, "REPLACE")) i += 2;
  while (is(i, "EDITIONABLE") || is(i, "NONEDITIONABLE")) ++i;
  if ((is(i, "NATIVE") || is(i, "SERVER")) && is(i + 1, "TRIGGER")) return true;
  for (std::string_view w : {"TRIGGER", "PROCEDURE", "FUNCTION", "PACKAGE", "TYPE"})
    if (is(i, w)) return true;
  return false;
}

// True when the token is a "/" standing alone on its line.
bool IsSlashLine(const std::vector<Token>& all, size_t k, std::string_view script) {
  const Token& t = all[k];
  if (!IsP(t, "/")) return false;
  size_t pos = static_cast<size_t>(t.text.data() - script.data());
  size_t b = pos;
  while (b > 0 && script[b - 1] != '\n') {
    if (!std::isspace(static_cast<unsigned char>(script[b - 1]))) return false;
    --b;
  }
  size_t e = pos + 1;
  while (e < script.size() && script[e] != '\n') {
    if (!std::isspace(static_cast<unsigned char>(script[e]))) return false;
    ++e;
  }
  return true;
}

}  // namespace

std::vector<ScriptStatement> SplitScript(std::string_view script) {
  std::vector<Token> all = Tokenize(script);
  std::vector<ScriptStatement> out;
  std::vector<const Token*> sig;  // significant tokens of the current statement
  bool plsql = false;

  auto flush = [&](size_t endPos) {
    if (!sig.empty()) {
      size_t from = static_cast<size_t>(sig.front()->text.data() - script.data());
      std::string text(script.substr(from, endPos - from));
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
      out.push_back({std::move(text), sig.front()->line, plsql});
    }
    sig.clear();
    plsql = false;
  };

  for (size_t k = 0; k < all.size(); ++k) {
    const Token& t = all[k];
    size_t pos = static_cast<size_t>(t.text.data() - script.data());
    if (t.type == Tok::Space || t.type == Tok::Comment) continue;
    if (IsSlashLine(all, k, script)) {
      flush(pos);
      continue;
    }
    sig.push_back(&t);
    if (sig.size() <= 6) plsql = StartsPlSql(sig);
    if (!plsql && IsP(t, ";")) {
      sig.pop_back();
      if (sig.empty()) continue;
      flush(pos);
    }
  }
  flush(script.size());
  return out;
}

namespace {

// "NATIVE" or "SERVER" and the trigger's name when the statement creates a
// trigger of either form, else empty.
std::pair<std::string, std::string> TriggerForm(const std::string& sql) {
  std::vector<Token> all = Tokenize(sql);
  std::vector<const Token*> sig;
  for (const Token& t : all)
    if (t.type != Tok::Space && t.type != Tok::Comment && sig.size() < 6) sig.push_back(&t);
  size_t i = 1;
  auto is = [&](size_t k, std::string_view w) { return k < sig.size() && Is(*sig[k], w); };
  if (!is(0, "CREATE")) return {};
  if (is(i, "OR") && is(i + 1, "REPLACE")) i += 2;
  if (!(is(i, "NATIVE") || is(i, "SERVER")) || !is(i + 1, "TRIGGER") || i + 2 >= sig.size()) return {};
  return {UpperCase(sig[i]->text), UpperCase(IdentName(*sig[i + 2]))};
}

}  // namespace

std::vector<ScriptStatement> SplitScript(std::string_view script, SqlTarget target) {
  std::vector<ScriptStatement> all = SplitScript(script);
  std::vector<ScriptStatement> out;
  const std::string other = target == SqlTarget::Server ? "NATIVE" : "SERVER";
  for (size_t k = 0; k < all.size(); ++k) {
    if (k + 1 < all.size()) {
      auto a = TriggerForm(all[k].sql), b = TriggerForm(all[k + 1].sql);
      if (!a.first.empty() && !b.first.empty() && a.first != b.first && a.second == b.second) {
        out.push_back(std::move(a.first == other ? all[k + 1] : all[k]));
        ++k;
        continue;
      }
    }
    out.push_back(std::move(all[k]));
  }
  return out;
}

}  // namespace tarv::ora
