/*
 * Runs one small SQL statement over a one-row table T on two back ends, a file and a PostgreSQL
 * server, and judges whether they agree. Text goes through Lex, Parser and Check into a typed
 * tree, and Write turns the tree back into text. Check admits only expressions whose numbers and
 * texts stay within bounds where both back ends can be expected to give the same answer. Draw
 * makes random trees and Change edits existing ones; what they make is written, parsed and checked
 * again before it is returned. BackEndPair runs the resulting text on each session and rolls back,
 * and SameOutcome compares the two results.
 */
#include "fuzz/OraDifferential.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "platform/ora/OraPostgres.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/PgTestServer.h"

namespace tarv::fuzz {
namespace {

// ------------------------------------------------------------ the grammar

enum class Type { Number, Text, Date, Condition };

// One node type serves expressions and conditions alike. Check writes type on each visit, also on
// attempts that fail, so the types can be relied on only after a whole check has succeeded.
struct Node {
  enum class Kind { Literal, Null, Column, Negate, Binary, Call, Case, Subquery, Compare, IsNull, Not, Logic };
  Kind kind = Kind::Null;
  // The literal as written, the column, the function, the operator ("+",
  // "=", "AND"...), or for IsNull "IS NULL" / "IS NOT NULL".
  std::string text;
  // Binary, Compare, Logic: both sides; Case: WHEN and THEN in turn, then
  // the ELSE when the count is odd; Call: the arguments.
  std::vector<Node> kids;
  Type type = Type::Number;  // as the last check that took it typed it
};

struct Statement {
  std::string column;  // UPDATE T SET column = expr; empty: SELECT expr FROM T
  Node expr;
};

struct ColumnDef {
  const char* name;
  Type type;
  double value;  // numbers: the row's value (0 for NULL)
  int bits;      // numbers: binary fraction digits of the value
  size_t length; // texts: the row's length
};
constexpr ColumnDef kColumns[] = {
    {"N", Type::Number, 5, 0, 0},    {"N1", Type::Number, 1, 0, 0},   {"N52", Type::Number, 1.5, 1, 0},
    {"NN", Type::Number, 0, 0, 0},   {"S", Type::Text, 0, 0, 3},      {"SN", Type::Text, 0, 0, 0},
    {"D1", Type::Date, 0, 0, 0},     {"DN", Type::Date, 0, 0, 0},
};
const ColumnDef* FindColumn(std::string_view name) {
  for (const ColumnDef& c : kColumns)
    if (name == c.name) return &c;
  return nullptr;
}

// The names the parser takes as calls. The number and types of arguments are settled in CheckCall,
// which refuses a name it has no rule for.
const char* const kFunctions[] = {"MOD",   "ROUND", "TRUNC",   "NVL",       "DECODE", "SUBSTR", "INSTR",
                                  "LENGTH", "UPPER", "LOWER",  "LPAD",      "RPAD",   "REPLACE", "TRANSLATE",
                                  "TRIM",  "LTRIM", "RTRIM",   "CONCAT",    "GREATEST", "LEAST"};
bool IsFunction(std::string_view name) {
  return std::any_of(std::begin(kFunctions), std::end(kFunctions), [&](const char* f) { return name == f; });
}

// ------------------------------------------------------------ text

// Upper-case words, numbers, 'texts' (quotes kept) and operators.
std::optional<std::vector<std::string>> Lex(std::string_view s) {
  if (s.size() > 4000) return std::nullopt;
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      // Upper case lets the parser compare keywords, functions and columns exactly; quoted texts
      // go through their own branch and keep their case.
      std::string w(s.substr(i, j - i));
      for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.push_back(std::move(w));
      i = j;
    } else if (std::isdigit(c)) {
      size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      // A dot counts only between digits. In "5." the 5 becomes a token and the dot then reaches
      // the last branch, which refuses the whole text; ".5" fails there as well.
      if (j + 1 < s.size() && s[j] == '.' && std::isdigit(static_cast<unsigned char>(s[j + 1]))) {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      }
      if (j - i > 20) return std::nullopt;
      out.emplace_back(s.substr(i, j - i));
      i = j;
    } else if (c == '\'') {
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= s.size()) return std::nullopt;
        // A doubled quote is part of the text, so 'a''b' is one token and keeps both quotes as
        // written. A text that is not closed refuses the input.
        if (s[j] == '\'') {
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            ++j;
            continue;
          }
          break;
        }
      }
      out.emplace_back(s.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      // Pairs are tried first, or "<=" would come out as two tokens. At the last character substr
      // gives a view of one character, so nothing is read past the end.
      std::string_view two = s.substr(i, 2);
      if (two == "||" || two == "<=" || two == ">=" || two == "<>") {
        out.emplace_back(two);
        i += 2;
      } else if (std::string_view("()+-*/,=<>").find(static_cast<char>(c)) != std::string_view::npos) {
        out.emplace_back(1, static_cast<char>(c));
        ++i;
      } else {
        return std::nullopt;
      }
    }
  }
  return out;
}

bool IsComparison(std::string_view t) {
  return t == "=" || t == "<>" || t == "<" || t == ">" || t == "<=" || t == ">=";
}

// Counted by Condition, Expr and Primary, and by each NOT or minus sign. A bare 5 takes two
// levels, Expr and Primary, and each pair of parentheses around it adds two more, so seven pairs
// still fit and an eighth is refused. A long chain such as 1 + 1 + 1 is read by a loop and costs
// no levels.
constexpr int kMaxDepth = 16;

// Recursive descent with one method per level of binding, loosest first: OR, AND, NOT, predicates,
// then + - ||, then * /, then the minus sign. A nullopt from below is passed up and ends the
// parse, except in Predicate, which may try a second reading. The tokens are held by reference and
// must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& t) : t_(t) {}

  std::optional<Statement> Parse() {
    Statement st;
    if (Eat("SELECT")) {
      auto e = Expr();
      // The tokens must be used up, so a valid statement followed by anything more is refused.
      if (!e || !Eat("FROM") || !Eat("T") || i_ != t_.size()) return std::nullopt;
      st.expr = std::move(*e);
      return st;
    }
    if (!Eat("UPDATE") || !Eat("T") || !Eat("SET")) return std::nullopt;
    if (i_ >= t_.size() || !FindColumn(t_[i_])) return std::nullopt;
    st.column = t_[i_++];
    if (!Eat("=")) return std::nullopt;
    auto e = Expr();
    if (!e || i_ != t_.size()) return std::nullopt;
    st.expr = std::move(*e);
    return st;
  }

 private:
  const std::string& Peek() const {
    // Static because a reference is returned, which must still be valid when there is no token
    // left to refer to.
    static const std::string end;
    return i_ < t_.size() ? t_[i_] : end;
  }
  bool Eat(std::string_view w) {
    if (Peek() != w) return false;
    ++i_;
    return true;
  }
  // Counts a level of nesting for as long as it lives.
  struct Level {
    Parser& p;
    // The destructor takes the level back on each way out, failed returns included, so Predicate
    // starts its second reading at the same depth as its first.
    explicit Level(Parser& parser) : p(parser) { ++p.depth_; }
    ~Level() { --p.depth_; }
    bool ok() const { return p.depth_ <= kMaxDepth; }
  };

  // Operands read by next, joined from the left by any of ops.
  std::optional<Node> Joined(Node::Kind kind, std::initializer_list<std::string_view> ops,
                             std::optional<Node> (Parser::*next)()) {
    auto a = (this->*next)();
    // Each turn makes the tree built so far the left operand, so N - N1 - 2 is read as (N - N1) -
    // 2. Operand relies on this when it decides about parentheses.
    while (a && std::find(ops.begin(), ops.end(), Peek()) != ops.end()) {
      std::string op = t_[i_++];
      auto b = (this->*next)();
      if (!b) return std::nullopt;
      a = Node{kind, std::move(op), {std::move(*a), std::move(*b)}};
    }
    return a;
  }

  std::optional<Node> Condition() {
    Level level(*this);
    if (!level.ok()) return std::nullopt;
    return Joined(Node::Kind::Logic, {"OR"}, &Parser::AndCondition);
  }
  std::optional<Node> AndCondition() { return Joined(Node::Kind::Logic, {"AND"}, &Parser::NotCondition); }
  // word before what next reads (which may be word again), or else what other reads.
  std::optional<Node> Prefixed(Node::Kind kind, std::string_view word, std::optional<Node> (Parser::*next)(),
                               std::optional<Node> (Parser::*other)()) {
    // A level is counted only once the word has been eaten, so a plain operand costs nothing here
    // while a run of NOT or minus signs is held to kMaxDepth.
    if (!Eat(word)) return (this->*other)();
    Level level(*this);
    if (!level.ok()) return std::nullopt;
    auto a = (this->*next)();
    if (!a) return std::nullopt;
    return Node{kind, std::string(word), {std::move(*a)}};
  }
  std::optional<Node> NotCondition() {
    return Prefixed(Node::Kind::Not, "NOT", &Parser::NotCondition, &Parser::Predicate);
  }
  std::optional<Node> Predicate() {
    // An opening parenthesis may start (N = 5) AND ... or (N + 1) = 5. The condition is tried
    // first; if it fails, or if a comparison or IS follows its closing parenthesis, the position
    // goes back and the same tokens are read as an expression. Nested parentheses can thus be read
    // again and again, which the depth limit keeps within bounds.
    if (Peek() == "(") {  // a condition in parentheses, unless an expression is
      const size_t at = i_;
      ++i_;
      auto c = Condition();
      if (c && Eat(")") && !IsComparison(Peek()) && Peek() != "IS") return c;
      i_ = at;
    }
    auto a = Expr();
    if (!a) return std::nullopt;
    if (Eat("IS")) {
      const bool negated = Eat("NOT");
      if (!Eat("NULL")) return std::nullopt;
      return Node{Node::Kind::IsNull, negated ? "IS NOT NULL" : "IS NULL", {std::move(*a)}};
    }
    if (!IsComparison(Peek())) return std::nullopt;
    std::string op = t_[i_++];
    auto b = Expr();
    if (!b) return std::nullopt;
    return Node{Node::Kind::Compare, op, {std::move(*a), std::move(*b)}};
  }

  std::optional<Node> Expr() {
    Level level(*this);
    if (!level.ok()) return std::nullopt;
    return Joined(Node::Kind::Binary, {"+", "-", "||"}, &Parser::Term);
  }
  std::optional<Node> Term() { return Joined(Node::Kind::Binary, {"*", "/"}, &Parser::Unary); }
  std::optional<Node> Unary() { return Prefixed(Node::Kind::Negate, "-", &Parser::Unary, &Parser::Primary); }
  std::optional<Node> Primary() {
    Level level(*this);
    if (!level.ok() || i_ >= t_.size()) return std::nullopt;
    // The reference stays valid while Eat moves on, since only the position changes and not the
    // tokens.
    const std::string& w = t_[i_];
    if (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '\'') {
      ++i_;
      return Node{Node::Kind::Literal, w, {}};
    }
    if (Eat("NULL")) return Node{Node::Kind::Null, "NULL", {}};
    if (Eat("CASE")) {
      Node n{Node::Kind::Case, "CASE", {}};
      while (Eat("WHEN")) {
        auto c = Condition();
        if (!c || !Eat("THEN")) return std::nullopt;
        auto r = Expr();
        if (!r) return std::nullopt;
        n.kids.push_back(std::move(*c));
        n.kids.push_back(std::move(*r));
      }
      if (n.kids.empty()) return std::nullopt;
      if (Eat("ELSE")) {
        auto r = Expr();
        if (!r) return std::nullopt;
        n.kids.push_back(std::move(*r));
      }
      if (!Eat("END")) return std::nullopt;
      return n;
    }
    // Plain parentheses leave no node behind; Write puts them back where the tree needs them. Only
    // (SELECT ... FROM DUAL) becomes a node of its own.
    if (Eat("(")) {
      if (Eat("SELECT")) {
        auto e = Expr();
        if (!e || !Eat("FROM") || !Eat("DUAL") || !Eat(")")) return std::nullopt;
        return Node{Node::Kind::Subquery, "SELECT", {std::move(*e)}};
      }
      auto e = Expr();
      if (!e || !Eat(")")) return std::nullopt;
      return e;
    }
    // A function name counts only with its opening parenthesis right behind it, and both tokens
    // are passed at once. An empty argument list fails, because the loop reads one argument before
    // it looks for the closing parenthesis.
    if (IsFunction(w) && i_ + 1 < t_.size() && t_[i_ + 1] == "(") {
      Node n{Node::Kind::Call, w, {}};
      i_ += 2;
      do {
        auto a = Expr();
        if (!a) return std::nullopt;
        n.kids.push_back(std::move(*a));
      } while (Eat(","));
      if (!Eat(")")) return std::nullopt;
      return n;
    }
    if (FindColumn(w)) {
      ++i_;
      return Node{Node::Kind::Column, w, {}};
    }
    return std::nullopt;
  }

  const std::vector<std::string>& t_;
  size_t i_ = 0;
  int depth_ = 0;
};

// ------------------------------------------------------------ types and bounds

// What a checked expression may hold: for numbers the largest magnitude and
// the binary fraction digits (-1: not exact in a double, so only a result),
// for texts the longest length.
struct Attr {
  double bound = 0;
  int bits = 0;
  double length = 0;
  bool days = false;     // moves a date by whole days, halves or quarters
  bool divisor = false;  // divides exactly: 0, a power of two, NULL
  // The server holds it as a 32-bit integer: a whole literal outside
  // arithmetic (a CASE's result, an NVL's argument...), LENGTH, INSTR.
  bool small = false;
};

constexpr double kExact = 9007199254740992.0;  // 2^53
constexpr double kMaxText = 400;

// Whether each value of this magnitude and this many fraction digits fits a double without
// rounding. For 123456.75, with two binary digits, the product is 493827, far below 2^53. A bits
// of -1 fails at once.
bool Exact(const Attr& a) { return a.bits >= 0 && a.bound * std::ldexp(1.0, a.bits) <= kExact; }

// Fraction digits in base two of a decimal literal, -1 beyond eight.
int BinaryDigits(double v) {
  for (int k = 0; k <= 8; ++k) {
    double scaled = std::ldexp(v, k);
    if (scaled == std::floor(scaled)) return k;
  }
  return -1;
}

bool OneOf(double v, std::initializer_list<double> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// For a result that may be either of two values: the wider bound of each kind holds, and one
// inexact side makes the whole inexact. days and divisor fall back to false, so NVL(1, 2) is not
// accepted as a number of days to move a date by, although each literal alone would be.
Attr Merge(const Attr& a, const Attr& b) {
  Attr r;
  r.bound = std::max(a.bound, b.bound);
  r.bits = a.bits < 0 || b.bits < 0 ? -1 : std::max(a.bits, b.bits);
  r.length = std::max(a.length, b.length);
  r.small = a.small && b.small;
  return r;
}

std::optional<Attr> Check(Node& n, Type want);

// What the layer writes as a NULL of no type (IsNullValue in
// platform/ora/OraDialect.cpp): the server types it from where it stands.
bool NullLike(const Node& n) {
  // from and step pick out the kids that can become the result. In a CASE the results stand at 1,
  // 3, 5 and so on, in a DECODE at 2, 4, 6; the number of kids tells whether an ELSE or a default
  // comes last, and that one is looked at separately.
  auto any = [&](size_t from, size_t step) {
    for (size_t k = from; k < n.kids.size(); k += step)
      if (NullLike(n.kids[k])) return true;
    return false;
  };
  auto all = [&](size_t from, size_t step) {
    for (size_t k = from; k < n.kids.size(); k += step)
      if (!NullLike(n.kids[k])) return false;
    return true;
  };
  switch (n.kind) {
    case Node::Kind::Null: return true;
    case Node::Kind::Negate: return NullLike(n.kids[0]);
    // Joining is left out because Oracle treats a NULL beside || as empty text, so the result need
    // not be NULL; CONCAT is treated the same below.
    case Node::Kind::Binary: return n.text != "||" && any(0, 1);
    case Node::Kind::Case:
      return all(1, 2) && (n.kids.size() % 2 == 0 || NullLike(n.kids.back()));
    case Node::Kind::Call:
      if (n.text == "DECODE") return all(2, 2) && (n.kids.size() % 2 == 1 || NullLike(n.kids.back()));
      if (n.text == "NVL") return all(0, 1);
      if (n.text == "REPLACE") return NullLike(n.kids[0]);
      if (n.text == "DECODE" || n.text == "CONCAT") return false;
      return any(0, 1);  // the others are NULL when any argument is
    default: return false;
  }
}

// The gate for operands that are computed with or compared. A quotient such as N / 3 has bits -1
// and may be a final result, but not an operand here: a difference in its last digit could tip a
// rounding or a comparison.
std::optional<Attr> CheckExact(Node& n) {
  auto a = Check(n, Type::Number);
  if (!a || !Exact(*a)) return std::nullopt;
  return a;
}

// A number that must be an integer literal between lo and hi, or NULL.
bool SmallWhole(const Node& n, int lo, int hi) {
  if (n.kind == Node::Kind::Null) return true;
  if (n.kind != Node::Kind::Literal || n.text.find('.') != std::string::npos || n.text[0] == '\'') return false;
  const double v = std::atof(n.text.c_str());
  return v >= lo && v <= hi;
}

// Refuses a call with the wrong number of arguments or with a result type the function does not
// have. Arguments are checked against the types the function takes, not against want: LENGTH gives
// a number but has its argument checked as text.
std::optional<Attr> CheckCall(Node& n, Type want) {
  const std::string& f = n.text;
  std::vector<Node>& a = n.kids;
  const size_t argc = a.size();
  if (f == "MOD") {
    if (want != Type::Number || argc != 2) return std::nullopt;
    auto x = CheckExact(a[0]), y = CheckExact(a[1]);
    if (!x || !y) return std::nullopt;
    Attr r;
    // The remainder is no larger than the first operand, and Oracle's MOD(x, 0) is x itself, so
    // the bound holds for a zero divisor too. The finer operand sets the fraction digits.
    r.bound = x->bound;
    r.bits = std::max(x->bits, y->bits);
    return r;
  }
  if (f == "ROUND" || f == "TRUNC") {
    if (want == Type::Date && f == "TRUNC" && argc == 1) {
      if (!Check(a[0], Type::Date)) return std::nullopt;
      return Attr{};
    }
    if (want != Type::Number || argc < 1 || argc > 2) return std::nullopt;
    auto x = CheckExact(a[0]);
    if (!x || (argc == 2 && (!SmallWhole(a[1], -3, 3) || !Check(a[1], Type::Number)))) return std::nullopt;
    Attr r;
    // Rounding can carry a value up, as ROUND(9.5) gives 10, and one more than the old bound
    // covers it.
    r.bound = x->bound + 1;
    // With no second argument, or a NULL one, digits is 0 and the result counts as whole. For
    // 12.75, which has two binary digits, two decimals keep it as it is and bits stays 2; one
    // decimal gives 12.8, which no double holds, so bits becomes -1.
    const int digits = argc == 2 && a[1].kind == Node::Kind::Literal ? std::atoi(a[1].text.c_str()) : 0;
    // A fraction of a power of two has as many decimals as binary digits.
    r.bits = digits <= 0 ? 0 : x->bits <= digits ? x->bits : -1;
    return r;
  }
  if (f == "NVL" || f == "GREATEST" || f == "LEAST") {
    if (argc != 2 || want == Type::Condition) return std::nullopt;
    // NVL hands a value on untouched, so an inexact number may pass through it. GREATEST and LEAST
    // have to compare, so their numbers must be exact.
    const bool compares = f != "NVL";
    auto x = compares && want == Type::Number ? CheckExact(a[0]) : Check(a[0], want);
    auto y = compares && want == Type::Number ? CheckExact(a[1]) : Check(a[1], want);
    if (!x || !y) return std::nullopt;
    return Merge(*x, *y);
  }
  if (f == "DECODE") {
    if (argc < 3 || want == Type::Condition) return std::nullopt;
    // The expression and the search values share a type.
    bool searched = false;
    // The first type that fits the expression and the search values wins. k runs over 0, 1, 3, 5
    // and so on, and the break keeps a trailing default out of the search. Results are checked
    // afterwards, because they follow want and not the type of the search.
    for (Type t : {Type::Number, Type::Text, Type::Date}) {
      bool ok = true;
      for (size_t k = 0; ok && k < argc; k = k == 0 ? 1 : k + 2) {
        if (k + 1 >= argc && k > 0) break;  // the default
        auto x = t == Type::Number ? CheckExact(a[k]) : Check(a[k], t);
        ok = x.has_value();
      }
      if (ok) {
        searched = true;
        break;
      }
    }
    if (!searched) return std::nullopt;
    std::optional<Attr> r;
    for (size_t k = 2; k < argc; k += 2) {
      auto x = Check(a[k], want);
      if (!x) return std::nullopt;
      r = r ? Merge(*r, *x) : *x;
    }
    // An even count means that a default comes last: DECODE(N, 5, 'a', 'b') has four arguments,
    // with the result at index 2 and the default at 3. r has a value here, since at least three
    // arguments were required above.
    if (argc % 2 == 0) {
      auto x = Check(a[argc - 1], want);
      if (!x) return std::nullopt;
      r = Merge(*r, *x);
    }
    return r;
  }
  if (want == Type::Number) {
    if ((f == "LENGTH" && argc == 1) || (f == "INSTR" && argc == 2)) {
      for (Node& k : a)
        if (!Check(k, Type::Text)) return std::nullopt;
      Attr r;
      r.bound = kMaxText * 4;
      r.small = true;
      return r;
    }
    return std::nullopt;
  }
  if (want != Type::Text) return std::nullopt;
  auto text = [&](size_t k) { return Check(a[k], Type::Text); };
  if (f == "SUBSTR") {
    if (argc < 2 || argc > 3) return std::nullopt;
    auto s = text(0);
    if (!s || !CheckExact(a[1]) || (argc == 3 && !CheckExact(a[2]))) return std::nullopt;
    // A part is no longer than the text it is cut from, so the bound of the text is kept.
    return s;
  }
  if (f == "UPPER" || f == "LOWER" || f == "TRIM" || ((f == "LTRIM" || f == "RTRIM") && argc <= 2)) {
    if (argc < 1 || (argc == 2 && f != "LTRIM" && f != "RTRIM") || argc > 2) return std::nullopt;
    auto s = text(0);
    if (!s || (argc == 2 && !text(1))) return std::nullopt;
    return s;
  }
  if (f == "LPAD" || f == "RPAD") {
    if (argc < 2 || argc > 3) return std::nullopt;
    auto s = text(0);
    auto w = CheckExact(a[1]);
    if (!s || !w || w->bound > 100 || (argc == 3 && !text(2))) return std::nullopt;
    Attr r;
    // Padding also cuts a text that is too long, so the width alone bounds the result, whatever
    // the length of the text.
    r.length = w->bound;
    return r;
  }
  if (f == "REPLACE") {
    if (argc < 2 || argc > 3) return std::nullopt;
    auto s = text(0), what = text(1);
    // Without a third argument the matches are removed, which an empty Attr of length 0 stands
    // for. The worst case below is that each character is a match: S has 3 characters and a
    // replacement counted as 4 gives 12. The factor is at least 1, because text that does not
    // match stays.
    std::optional<Attr> with = argc == 3 ? text(2) : Attr{};
    if (!s || !what || !with) return std::nullopt;
    s->length *= std::max(1.0, with->length);
    return s;
  }
  if (f == "TRANSLATE") {
    if (argc != 3) return std::nullopt;
    auto s = text(0);
    if (!s || !text(1) || !text(2)) return std::nullopt;
    return s;
  }
  if (f == "CONCAT") {
    if (argc != 2) return std::nullopt;
    auto s = text(0), t = text(1);
    if (!s || !t) return std::nullopt;
    s->length += t->length;
    return s;
  }
  return std::nullopt;
}

// Arithmetic of literals and NULL alone.
bool LiteralsAlone(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Literal:
    case Node::Kind::Null: return true;
    case Node::Kind::Negate: return LiteralsAlone(n.kids[0]);
    case Node::Kind::Binary: return n.text != "||" && LiteralsAlone(n.kids[0]) && LiteralsAlone(n.kids[1]);
    default: return false;
  }
}

std::optional<Attr> CheckBinary(Node& n, Type want) {
  Node& l = n.kids[0];
  Node& r = n.kids[1];
  const std::string& op = n.text;
  if (op == "||") {
    if (want != Type::Text) return std::nullopt;
    auto a = Check(l, Type::Text), b = Check(r, Type::Text);
    if (!a || !b) return std::nullopt;
    a->length += b->length;
    return a;
  }
  // A NULL of no type beside a date leaves the type open (Oracle has no
  // answer either).
  if (want == Type::Date) {
    // The left side must be the date and the right side a step flagged as days. D1 + 0.25 passes
    // and moves 12:00 to 18:00; D1 + 1.5 is refused, since 1.5 is not among the steps Check lists.
    if ((op != "+" && op != "-") || NullLike(l)) return std::nullopt;
    auto a = Check(l, Type::Date), b = Check(r, Type::Number);
    if (!a || !b || !b->days) return std::nullopt;
    return Attr{};
  }
  if (want != Type::Number) return std::nullopt;
  // Tried before plain arithmetic, because the difference of two dates is a number. The years 1 to
  // 9999 hold about 3.65 million days, which 4e6 covers, and two binary digits hold the halves and
  // quarters that date steps can leave.
  if (op == "-" && !NullLike(l) && !NullLike(r) && Check(l, Type::Date) && Check(r, Type::Date)) {
    Attr d;
    d.bound = 4e6;
    d.bits = 2;
    return d;
  }
  auto a = CheckExact(l);
  if (!a) return std::nullopt;
  if (op == "/") {
    auto b = Check(r, Type::Number);
    if (!b) return std::nullopt;
    Attr q;
    // The smallest divisor other than zero that is marked exact is 0.25, which multiplies by 4;
    // the largest is 8, which adds three binary digits, as in 5 / 8 = 0.625. With any other
    // divisor bits is -1, and CheckExact then keeps the quotient out of further arithmetic.
    q.bound = a->bound * 4;
    q.bits = b->divisor ? a->bits + 3 : -1;
    return q;
  }
  auto b = CheckExact(r);
  if (!b) return std::nullopt;
  Attr x;
  if (op == "*") {
    x.bound = a->bound * b->bound;
    // Fraction digits add up in a product: 1.5 has one and 0.25 has two, and 0.375 needs three. In
    // a sum the finer operand decides.
    x.bits = a->bits + b->bits;
  } else {
    x.bound = a->bound + b->bound;
    x.bits = std::max(a->bits, b->bits);
  }
  if (!Exact(x)) return std::nullopt;
  // The layer makes the whole literals of arithmetic of literals alone
  // decimals; two 32-bit integers otherwise stay one on the server and may
  // overflow (the README's list).
  x.small = a->small && b->small && !LiteralsAlone(n);
  // LENGTH(S) + 2147483647 is refused here: LENGTH is given a bound of 1600 and the sum passes
  // 2^31. 2147483647 + 1 goes through, because LiteralsAlone has cleared small.
  if (x.small && x.bound >= 2147483648.0) return std::nullopt;
  return x;
}

// Conditions have no bounds, so the Attr returned is empty and only its presence counts.
std::optional<Attr> CheckCondition(Node& n) {
  switch (n.kind) {
    case Node::Kind::Logic:
      if (!Check(n.kids[0], Type::Condition) || !Check(n.kids[1], Type::Condition)) return std::nullopt;
      return Attr{};
    case Node::Kind::Not:
      if (!Check(n.kids[0], Type::Condition)) return std::nullopt;
      return Attr{};
    case Node::Kind::IsNull:
      // Check is enough here where Compare needs CheckExact: an inexact number may be tested for
      // NULL, since its last digit has no part in the answer.
      for (Type t : {Type::Number, Type::Text, Type::Date})
        if (Check(n.kids[0], t)) return Attr{};
      return std::nullopt;
    case Node::Kind::Compare:
      // With a NULL of no type the server does not evaluate the other side,
      // the file does: they differ only in an error there.
      if (NullLike(n.kids[0]) || NullLike(n.kids[1])) return std::nullopt;
      for (Type t : {Type::Number, Type::Text, Type::Date}) {
        auto a = t == Type::Number ? CheckExact(n.kids[0]) : Check(n.kids[0], t);
        // The second side is checked only if the first fits the type, and both must fit the same
        // one, since the server is not left to convert between a number and a text.
        auto b = a ? (t == Type::Number ? CheckExact(n.kids[1]) : Check(n.kids[1], t)) : std::nullopt;
        if (a && b) return Attr{};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Whether n can be an expression of type want, and what it may then hold.
std::optional<Attr> Check(Node& n, Type want) {
  // Set before the outcome is known. Callers that try several types in turn stop at the first
  // success, so the last writing is the right one.
  n.type = want;
  if (want == Type::Condition) return CheckCondition(n);
  switch (n.kind) {
    case Node::Kind::Null: {
      Attr a;
      // A NULL fits each type and role: with a bound of 0 it widens nothing it is merged with, and
      // it may stand as a step of days or as a divisor.
      a.days = a.divisor = a.small = true;
      return a;
    }
    case Node::Kind::Literal: {
      Attr a;
      if (n.text[0] == '\'') {
        if (want != Type::Text) return std::nullopt;
        // Counts the quotes as well, so it is a little above the real length and never below it.
        a.length = static_cast<double>(n.text.size());
        return a;
      }
      if (want != Type::Number) return std::nullopt;
      const double v = std::atof(n.text.c_str());
      a.bound = v;
      a.bits = BinaryDigits(v);
      if (a.bits >= 0 && !Exact(a)) return std::nullopt;
      // The same steps that Draw::Days picks from, just as the divisors below match Draw::Divisor.
      // A value added to one of those lists alone would be drawn but then refused here as a step,
      // or treated as an inexact divisor.
      a.days = OneOf(v, {0, 1, 2, 7, 30, 365, 0.5, 0.25, 800000, 3000000, 2147483647});
      a.divisor = OneOf(v, {0, 0.25, 0.5, 1, 2, 4, 8});
      a.small = a.bits == 0 && v < 2147483648.0;
      return a;
    }
    case Node::Kind::Column: {
      const ColumnDef* c = FindColumn(n.text);
      if (!c || c->type != want) return std::nullopt;
      Attr a;
      a.bound = c->value;
      a.bits = c->bits;
      a.length = static_cast<double>(c->length);
      a.days = want == Type::Number && c->bits == 0;
      a.divisor = want == Type::Number && (c->value == 0 || c->value == 1);
      return a;
    }
    case Node::Kind::Negate: {
      if (want != Type::Number) return std::nullopt;
      auto a = CheckExact(n.kids[0]);
      if (!a) return std::nullopt;
      // Only the listed divisors count as exact, so a quotient by -2 is treated as inexact. days
      // is kept, which lets D1 + -1 pass.
      a->divisor = false;
      return a;
    }
    case Node::Kind::Binary: return CheckBinary(n, want);
    case Node::Kind::Call: {
      auto a = CheckCall(n, want);
      // Calls can multiply lengths, as nested REPLACE calls do, so the limit is applied to each
      // call on the way up.
      if (a && a->length > kMaxText) return std::nullopt;
      return a;
    }
    case Node::Kind::Case: {
      std::optional<Attr> r;
      for (size_t k = 0; k < n.kids.size(); ++k) {
        // An even index is a condition only if a result follows it. With three kids, index 0 is
        // the condition, 1 its result and 2 the ELSE, which is checked as a result.
        const bool condition = k % 2 == 0 && k + 1 < n.kids.size();
        auto a = Check(n.kids[k], condition ? Type::Condition : want);
        if (!a) return std::nullopt;
        if (!condition) r = r ? Merge(*r, *a) : *a;
      }
      return r;
    }
    case Node::Kind::Subquery:
      // The server types a NULL its subquery selects as text: the README's list.
      if (want != Type::Text && NullLike(n.kids[0])) return std::nullopt;
      return Check(n.kids[0], want);
    default: return std::nullopt;
  }
}

Type TypeOf(const std::string& column) { return FindColumn(column)->type; }

// For an UPDATE only the type of the column is tried; for a SELECT the first type that fits, so a
// bare NULL counts as a number. UPDATE T SET N52 = N / 3 is refused, as its inexact quotient would
// be rounded to the scale, while the same value may go into N.
bool CheckStatement(Statement& st) {
  // A subquery's NULL, text on the server, can still be the value stored or selected.
  Node& e = st.expr.kind == Node::Kind::Subquery ? st.expr.kids[0] : st.expr;
  for (Type t : {Type::Number, Type::Text, Type::Date}) {
    if (!st.column.empty() && t != TypeOf(st.column)) continue;
    auto a = Check(e, t);
    if (!a) continue;
    // A column of a scale rounds: a value a double only comes near could
    // round the other way (a literal rounds as written on both).
    if ((st.column == "N1" || st.column == "N52") && a->bits < 0 && e.kind != Node::Kind::Literal) return false;
    // The check above may have gone past a subquery on top, so that node gets its type here;
    // Change reads it when it picks the node.
    st.expr.type = t;
    return true;
  }
  return false;
}

// ------------------------------------------------------------ writing

int Precedence(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Logic: return n.text == "OR" ? 1 : 2;
    case Node::Kind::Not: return 3;
    case Node::Kind::Compare:
    case Node::Kind::IsNull: return 4;
    case Node::Kind::Binary: return n.text == "*" || n.text == "/" ? 6 : 5;
    case Node::Kind::Negate: return 7;
    default: return 8;
  }
}

std::string Write(const Node& n);

// n where an operand of precedence p stands; on the right of a binary
// operator an equal precedence needs parentheses too (all bind from the left).
std::string Operand(const Node& n, int p, bool right) {
  // N - (N1 - 2) keeps its parentheses, because the right operand has equal precedence; (N - N1) -
  // 2 is written without them and read back the same.
  const int q = Precedence(n);
  return q < p || (right && q == p) ? "(" + Write(n) + ")" : Write(n);
}

std::string Write(const Node& n) {
  const int p = Precedence(n);
  switch (n.kind) {
    case Node::Kind::Literal:
    case Node::Kind::Null:
    case Node::Kind::Column: return n.text;
    case Node::Kind::Negate:
      // Two minus signs side by side would start a comment in SQL, so a negation within a negation
      // is put in parentheses.
      return n.kids[0].kind == Node::Kind::Negate ? "-(" + Write(n.kids[0]) + ")" : "-" + Operand(n.kids[0], p, false);
    case Node::Kind::Binary:
    case Node::Kind::Compare:
    case Node::Kind::Logic:
      return Operand(n.kids[0], p, false) + " " + n.text + " " + Operand(n.kids[1], p, true);
    case Node::Kind::Not: return "NOT " + Operand(n.kids[0], p, false);
    case Node::Kind::IsNull: return Operand(n.kids[0], p + 1, false) + " " + n.text;
    case Node::Kind::Call: {
      std::string s = n.text + "(";
      for (size_t k = 0; k < n.kids.size(); ++k) s += (k ? ", " : "") + Write(n.kids[k]);
      return s + ")";
    }
    case Node::Kind::Case: {
      std::string s = "CASE";
      size_t k = 0;
      // Writes whole pairs only; if one kid is left over, k stops on it and it becomes the ELSE.
      for (; k + 1 < n.kids.size(); k += 2) s += " WHEN " + Write(n.kids[k]) + " THEN " + Write(n.kids[k + 1]);
      if (k < n.kids.size()) s += " ELSE " + Write(n.kids[k]);
      return s + " END";
    }
    case Node::Kind::Subquery: return "(SELECT " + Write(n.kids[0]) + " FROM DUAL)";
  }
  return {};
}

std::string WriteStatement(const Statement& st) {
  if (st.column.empty()) return "SELECT " + Write(st.expr) + " FROM T";
  return "UPDATE T SET " + st.column + " = " + Write(st.expr);
}

// The single way in for text: whatever comes out has parsed to the end and passed the check, so
// its nodes carry types that Change and LeavesCalendar can use.
std::optional<Statement> ParseStatement(std::string_view text) {
  auto tokens = Lex(text);
  if (!tokens) return std::nullopt;
  auto st = Parser(*tokens).Parse();
  if (!st || !CheckStatement(*st)) return std::nullopt;
  return st;
}

// ------------------------------------------------------------ drawing

class Draw {
 public:
  // The same seed repeats the same draws within one build. Across compilers or libraries it may
  // not, because the distribution and the order in which call arguments are evaluated are left to
  // the implementation.
  explicit Draw(uint32_t seed) : rng_(seed) {}

  // Both ends of the distribution are included, hence n - 1. n must not be 0, where the
  // subtraction would wrap around.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < static_cast<size_t>(percent); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

  Node Literal(const char* text) { return Node{Node::Kind::Literal, text, {}}; }
  Node Null() { return Node{Node::Kind::Null, "NULL", {}}; }
  Node Call(const char* f, std::vector<Node> args) { return Node{Node::Kind::Call, f, std::move(args)}; }
  Node Binary(const char* op, Node a, Node b) { return Node{Node::Kind::Binary, op, {std::move(a), std::move(b)}}; }

  // t must be a number, text or date type; there is no column for a condition, and the list to
  // pick from would be empty.
  Node Column(Type t) {
    std::vector<const char*> names;
    for (const ColumnDef& c : kColumns)
      if (c.type == t) names.push_back(c.name);
    return Node{Node::Kind::Column, names[Below(names.size())], {}};
  }

  Node Leaf(Type t) {
    if (Chance(7)) return Null();
    // The grammar has no date literal, so a date leaf is a column or NULL.
    if (t == Type::Date || Chance(35)) return Column(t);
    if (t == Type::Text) {
      // Some of these look like numbers, and 'żółw' has 4 letters but 7 bytes in UTF-8, so
      // counting characters and counting bytes give different results.
      static const char* const kTexts[] = {"'abc'", "'ZAZOLC'", "'12.5'", "'x'",   "' '",   "'  a '",
                                           "'żółw'", "'1'",     "'01'",   "'a-b'", "''",    "'ab'"};
      return Literal(Pick(kTexts));
    }
    static const char* const kNumbers[] = {"0",   "1",    "2",   "3",     "5",    "7",       "10",    "100",
                                           "1000000", "2147483647", "0.5", "0.25", "1.5", "2.5", "0.125",
                                           "12.75", "999.875", "123456.75", "9.5"};
    return Literal(Pick(kNumbers));
  }

  Node Days() {
    static const char* const kDays[] = {"0", "1", "2", "7", "30", "365", "0.5", "0.25", "800000", "3000000",
                                        "2147483647"};
    if (Chance(10)) return Null();
    // Only columns with whole values, which Check accepts as days; N52 would be refused.
    if (Chance(15)) return Node{Node::Kind::Column, Pick({"N", "N1", "NN"}), {}};
    Node d = Literal(Pick(kDays));
    return Chance(25) ? Node{Node::Kind::Negate, "-", {std::move(d)}} : d;
  }
  Node Divisor() {
    static const char* const kDivisors[] = {"0", "0.25", "0.5", "1", "2", "4", "8"};
    if (Chance(10)) return Null();
    // A zero that has to be computed, unlike the literal 0, which can be seen before the statement
    // runs.
    if (Chance(10)) return Binary("-", Node{Node::Kind::Column, "N", {}}, Node{Node::Kind::Column, "N", {}});
    if (Chance(15)) return Expr(Type::Number, 1);
    return Literal(Pick(kDivisors));
  }
  Node Digits() {
    static const char* const kDigits[] = {"0", "1", "2", "3"};
    if (Chance(10)) return Null();
    Node d = Literal(Pick(kDigits));
    return Chance(25) ? Node{Node::Kind::Negate, "-", {std::move(d)}} : d;
  }
  Node Width() {
    static const char* const kWidths[] = {"0", "1", "3", "5", "8"};
    if (Chance(10)) return Null();
    Node d = Literal(Pick(kWidths));
    return Chance(15) ? Node{Node::Kind::Negate, "-", {std::move(d)}} : d;
  }

  Node Condition(int depth) {
    // At depth 0 a comparison is drawn, whose sides then come out as leaves. Otherwise five in ten
    // are comparisons, two are NULL tests, and AND, OR and NOT get one each.
    const size_t k = depth <= 0 ? 0 : Below(10);
    if (k == 7 || k == 8) {
      return Node{Node::Kind::Logic, k == 7 ? "AND" : "OR", {Condition(depth - 1), Condition(depth - 1)}};
    }
    if (k == 9) return Node{Node::Kind::Not, "NOT", {Condition(depth - 1)}};
    // Number stands twice, so half of the draws take it.
    const Type t = Pick({Type::Number, Type::Number, Type::Text, Type::Date});
    if (k >= 5) return Node{Node::Kind::IsNull, Chance(50) ? "IS NULL" : "IS NOT NULL", {Expr(t, depth - 1)}};
    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    return Node{Node::Kind::Compare, Pick(kOps), {Expr(t, depth - 1), Expr(t, depth - 1)}};
  }

  // An expression of type t, nested at most depth levels.
  Node Expr(Type t, int depth) {
    if (t == Type::Condition) return Condition(depth);
    if (depth <= 0 || Chance(20)) return Leaf(t);
    const int d = depth - 1;
    // Cases 0 to 3 draw forms that fit each type; 4 and 5 fall through to the operators and
    // functions of the type itself. The trees are not checked here, so some will break a bound,
    // and callers have to parse the written text before using it.
    switch (Below(6)) {  // the forms every type has
      case 0: return Call("NVL", {Expr(t, d), Expr(t, d)});
      case 1: {
        const Type key = Pick({Type::Number, Type::Text, Type::Date});
        std::vector<Node> args{Expr(key, d)};
        // n is drawn once, in the loop's initializer, so one or two pairs of search value and
        // result are added.
        for (size_t k = 0, n = 1 + Below(2); k < n; ++k) {
          args.push_back(Expr(key, d));
          args.push_back(Expr(t, d));
        }
        if (Chance(60)) args.push_back(Expr(t, d));
        return Call("DECODE", std::move(args));
      }
      case 2: {
        Node c{Node::Kind::Case, "CASE", {Condition(d), Expr(t, d)}};
        if (Chance(30)) {
          c.kids.push_back(Condition(d));
          c.kids.push_back(Expr(t, d));
        }
        if (Chance(60)) c.kids.push_back(Expr(t, d));
        return c;
      }
      case 3:
        if (Chance(50)) return Node{Node::Kind::Subquery, "SELECT", {Expr(t, d)}};
        return Call(Chance(50) ? "GREATEST" : "LEAST", {Expr(t, d), Expr(t, d)});
      default: break;
    }
    if (t == Type::Number) return Number(d);
    if (t == Type::Text) return Text(d);
    switch (Below(3)) {
      case 0: return Call("TRUNC", {Expr(Type::Date, d)});
      default: return Binary(Chance(50) ? "+" : "-", Expr(Type::Date, d), Days());
    }
  }

  Node Number(int d) {
    switch (Below(12)) {
      case 0: return Node{Node::Kind::Negate, "-", {Expr(Type::Number, d)}};
      case 1: return Binary("+", Expr(Type::Number, d), Expr(Type::Number, d));
      case 2: return Binary("-", Expr(Type::Number, d), Expr(Type::Number, d));
      case 3: return Binary("*", Expr(Type::Number, d), Expr(Type::Number, d));
      case 4: return Binary("/", Expr(Type::Number, d), Divisor());
      // Drawing from Divisor brings in zero more often, and MOD by zero has a value in Oracle,
      // where a division fails.
      case 5: return Call("MOD", {Expr(Type::Number, d), Chance(30) ? Divisor() : Expr(Type::Number, d)});
      case 6:
      case 7: {
        std::vector<Node> args{Expr(Type::Number, d)};
        if (Chance(60)) args.push_back(Digits());
        return Call(Chance(50) ? "ROUND" : "TRUNC", std::move(args));
      }
      case 8: return Call("LENGTH", {Expr(Type::Text, d)});
      case 9: return Call("INSTR", {Expr(Type::Text, d), Expr(Type::Text, d)});
      case 10: return Binary("-", Expr(Type::Date, d), Expr(Type::Date, d));
      default: return Leaf(Type::Number);
    }
  }

  Node Text(int d) {
    switch (Below(11)) {
      case 0: return Binary("||", Expr(Type::Text, d), Expr(Type::Text, d));
      case 1:
      case 2: {
        std::vector<Node> args{Expr(Type::Text, d), Chance(70) ? Position() : Expr(Type::Number, d)};
        if (Chance(60)) args.push_back(Chance(70) ? Position() : Expr(Type::Number, d));
        return Call("SUBSTR", std::move(args));
      }
      case 3: return Call(Chance(50) ? "UPPER" : "LOWER", {Expr(Type::Text, d)});
      case 4: {
        std::vector<Node> args{Expr(Type::Text, d), Width()};
        if (Chance(60)) args.push_back(Expr(Type::Text, d));
        return Call(Chance(50) ? "LPAD" : "RPAD", std::move(args));
      }
      case 5: {
        std::vector<Node> args{Expr(Type::Text, d), Expr(Type::Text, d)};
        if (Chance(60)) args.push_back(Expr(Type::Text, d));
        return Call("REPLACE", std::move(args));
      }
      case 6: return Call("TRANSLATE", {Expr(Type::Text, d), Expr(Type::Text, d), Expr(Type::Text, d)});
      case 7: {
        const char* f = Pick({"TRIM", "LTRIM", "RTRIM"});
        std::vector<Node> args{Expr(Type::Text, d)};
        // Only LTRIM and RTRIM may get a second argument; CheckCall refuses it for TRIM.
        if (f[0] != 'T' && Chance(50)) args.push_back(Expr(Type::Text, d));
        return Call(f, std::move(args));
      }
      case 8: return Call("CONCAT", {Expr(Type::Text, d), Expr(Type::Text, d)});
      default: return Leaf(Type::Text);
    }
  }

  Node Position() {
    static const char* const kPositions[] = {"0", "1", "2", "3", "4", "10", "100", "0.5", "2.5"};
    if (Chance(8)) return Null();
    Node p = Literal(Pick(kPositions));
    return Chance(30) ? Node{Node::Kind::Negate, "-", {std::move(p)}} : p;
  }

  Statement Fresh() {
    Statement st;
    if (Chance(30)) {
      static const char* const kTargets[] = {"N", "N1", "N52", "NN", "S", "SN", "D1", "DN"};
      st.column = Pick(kTargets);
      st.expr = Expr(TypeOf(st.column), static_cast<int>(Below(5)));
    } else {
      st.expr = Expr(Pick({Type::Number, Type::Number, Type::Text, Type::Date}), static_cast<int>(Below(6)));
    }
    return st;
  }

 private:
  template <class T>
  const T& Pick(std::initializer_list<T> items) {
    // The reference points into the caller's braced list, which lives only to the end of that full
    // expression, so the result has to be copied there, as the callers do.
    return items.begin()[Below(items.size())];
  }
  std::mt19937 rng_;
};

// Every node of the tree with the type the check gave it.
void Collect(Node& n, std::vector<Node*>& out) {
  out.push_back(&n);
  for (Node& k : n.kids) Collect(k, out);
}

// The nodes below n (n left out) that the check typed as t.
std::vector<Node*> PartsOfType(Node& n, Type t) {
  std::vector<Node*> inner, same;
  for (Node& k : n.kids) Collect(k, inner);
  for (Node* k : inner)
    if (k->type == t) same.push_back(k);
  return same;
}

// A changed copy of st, or nullopt when the change does not type.
std::optional<Statement> Change(const Statement& original, Draw& draw) {
  // The copy brings the node types along. They come from the check the original has passed, and
  // the choice of a replacement of the same type depends on them.
  Statement st = original;
  if (draw.Chance(5)) {  // the other kind of statement over the same expression
    if (st.column.empty()) {
      // Each column of the right type has an even chance and the last hit stays. If none hits, the
      // statement remains a SELECT, so a change may also give back what it was given.
      for (const ColumnDef& c : kColumns)
        if (c.type == st.expr.type && draw.Chance(50)) st.column = c.name;
    } else {
      st.column.clear();
    }
  } else {
    std::vector<Node*> nodes;
    Collect(st.expr, nodes);
    Node& n = *nodes[draw.Below(nodes.size())];
    const Type t = n.type;
    // Half of the changes replace the node, three in ten wrap it and two in ten shrink it, which
    // works against growth from round to round.
    const size_t how = draw.Below(10);
    if (how < 5) {
      n = draw.Expr(t, static_cast<int>(draw.Below(4)));
    } else if (how < 8) {
      // Wrapped: a new expression of the same type holding it.
      Node outer = draw.Expr(t, 1 + static_cast<int>(draw.Below(2)));
      // A drawn tree has the default type on its nodes until this call sets them. The result can
      // be ignored, as the statement is parsed and checked again at the end.
      Check(outer, t);
      std::vector<Node*> same = PartsOfType(outer, t);
      if (same.empty()) return std::nullopt;
      *same[draw.Below(same.size())] = n;
      // n has been copied into outer by now, so overwriting it loses nothing.
      n = std::move(outer);
    } else {
      // Cut back to a part of its own of the same type.
      std::vector<Node*> same = PartsOfType(n, t);
      if (same.empty()) return std::nullopt;
      // Copied out first, because the part lies inside n: assigning it directly would read from a
      // tree that the assignment is taking apart.
      Node part = *same[draw.Below(same.size())];
      n = std::move(part);
    }
  }
  // Written and read back, so the statement run is what the text says.
  auto again = ParseStatement(WriteStatement(st));
  return again;
}

double AsNumber(const OraValue& v, bool& ok) {
  ok = true;
  if (auto* i = std::get_if<int64_t>(&v.v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v.v)) return *d;
  ok = false;
  return 0;
}

// Whether a date moves by a number of days that can take it past either
// end of the calendar.
bool ManyDays(const Node& n) {
  // 800000 days are about 2190 years, so going back by them from 2025 lands before the year 1, and
  // 3000000 days forward, about 8213 years, land after 9999. The number is looked for anywhere in
  // the step, whether or not it decides the step's size.
  if (n.kind == Node::Kind::Literal && n.text[0] != '\'' && std::atof(n.text.c_str()) >= 800000) return true;
  return std::any_of(n.kids.begin(), n.kids.end(), ManyDays);
}
bool LeavesCalendar(const Node& n) {
  // A date minus a date is typed as a number and does not match; only steps from a date to another
  // date count.
  if (n.kind == Node::Kind::Binary && n.type == Type::Date && ManyDays(n.kids[1])) return true;
  return std::any_of(n.kids.begin(), n.kids.end(), LeavesCalendar);
}

}  // namespace

// Writing from the tree evens out case, spacing and needless parentheses: "select (n) from t"
// becomes "SELECT N FROM T".
std::optional<GrammarStatement> CanonicalStatement(std::string_view text) {
  auto st = ParseStatement(text);
  if (!st) return std::nullopt;
  return GrammarStatement{WriteStatement(*st), LeavesCalendar(st->expr)};
}

std::string MutateStatement(std::string_view text, uint32_t seed) {
  Draw draw(seed);
  // Text that does not parse gets a fresh statement, and so do three in a hundred that do. A
  // change that fails to type is tried again, up to 20 times, before a fresh one is drawn as well.
  if (auto st = ParseStatement(text); st && !draw.Chance(3)) {
    for (int attempt = 0; attempt < 20; ++attempt)
      if (auto changed = Change(*st, draw)) return WriteStatement(*changed);
  }
  // Ends only when a drawn statement passes the check, so the caller gets a valid statement for
  // whatever text it gave.
  for (;;) {
    Statement st = draw.Fresh();
    if (auto again = ParseStatement(WriteStatement(st))) return WriteStatement(*again);
  }
}

// The order counts: the accepted differences come first, then the codes must match, and values are
// compared only if neither side failed. The two arguments cannot be swapped, because the calendar
// rule looks at the server's code alone.
bool SameOutcome(const Outcome& file, const Outcome& server, bool datesMayLeaveCalendar) {
  // A date out of range in a query: the server refuses it at once, the
  // file when it stores it (the README's list), going on until then.
  if (datesMayLeaveCalendar && server.code == 1841) return true;
  // The engines do not evaluate the same operands (the README's list): the
  // server leaves out what constants make needless, the file the rest of a
  // condition a NULL has decided. A division by zero there fails on one
  // only, and the other goes on to whatever the statement then gives (a
  // value, or a value too large for the column it is stored in).
  if ((file.code == 1476) != (server.code == 1476)) return true;
  if (file.code != server.code) return false;
  if (file.code) return true;
  if (file.value.IsNull() || server.value.IsNull()) return file.value.IsNull() && server.value.IsNull();
  bool a = false, b = false;
  const double x = AsNumber(file.value, a), y = AsNumber(server.value, b);
  // The tolerance is relative: for 5 / 3 it is about 1.7e-12, enough for a difference in the last
  // digits. The test for equality covers two zeros, where the tolerance itself is zero. A number
  // against a text is a difference.
  if (a || b) return a && b && (x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y)));
  auto* s = std::get_if<std::string>(&file.value.v);
  auto* t = std::get_if<std::string>(&server.value.v);
  return s && t && *s == *t;
}

std::string Describe(const Outcome& o) {
  if (o.code) return "ORA-" + std::to_string(o.code);
  const OraValue& v = o.value;
  if (v.IsNull()) return "NULL";
  if (auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v.v)) {
    char buf[64];
    // Seventeen significant digits tell any two doubles apart, so values that compare as different
    // also print differently.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  if (auto* s = std::get_if<std::string>(&v.v)) return "'" + *s + "'";
  return "<bytes>";
}

// ------------------------------------------------------------ the two back ends

struct BackEndPair::Impl {
  std::filesystem::path dir;
  ComponentPtr<TOraSession> file;
  ComponentPtr<TOraSession> server;

  static Outcome Run(TOraSession& s, const std::string& statement) {
    Outcome o;
    try {
      if (statement.starts_with("UPDATE T SET ")) {
        s.ExecSQL(statement);
        // 13 is the length of "UPDATE T SET ", and the name ends at the next space. This counts on
        // the spacing that WriteStatement produces.
        const std::string column = statement.substr(13, statement.find(' ', 13) - 13);
        // Read within the same transaction, before the rollback, so that it shows the stored value
        // after the column's scale has been applied.
        o.value = tarv::test::FirstValue(s, "SELECT " + column + " FROM T");
      } else {
        o.value = tarv::test::FirstValue(s, statement);
      }
    } catch (const EOraError& e) {
      o.code = e.ErrorCode();
    }
    // Runs after an ORA error as well as after success, so the next statement finds the original
    // row. PostgreSQL also refuses further statements in a failed transaction until it is rolled
    // back.
    s.Rollback();
    return o;
  }
};

BackEndPair::BackEndPair() : impl_(std::make_unique<Impl>()) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarv-differential-XXXXXX";
  if (!mkdtemp(dir.data())) throw std::runtime_error("no scratch folder under " + dir);
  impl_->dir = dir;
  // The variable is set for the whole process, and before the schema is created and the file
  // session opened. In the same way the address of SERWER has to be known before the session that
  // names it.
  setenv("TARV_DATA_DIR", (impl_->dir / "data").c_str(), 1);
  tarv::ora::CreateSchema("PLIK", "tarv", "haslo");
  impl_->file = tarv::test::OpenSession("tarv/haslo@PLIK");
  tarv::ora::SetServerAddress("SERWER", tarv::test::PgTestServer::Shared().NewDatabase());
  impl_->server = tarv::test::OpenSession(std::string(tarv::test::PgTestServer::kUser) + "/" +
                                          tarv::test::PgTestServer::kPassword + "@SERWER");
  for (TOraSession* s : {impl_->file.get(), impl_->server.get()}) {
    s->ExecSQL(
        "CREATE TABLE T (N NUMBER, N1 NUMBER(1), N52 NUMBER(5,2), NN NUMBER, S VARCHAR2(4000), "
        "SN VARCHAR2(4000), D1 DATE, DN DATE)");
    // Columns not named here stay NULL. The row has to outlast the rollback at the end of each
    // Run, and it must match kColumns.
    s->ExecSQL("INSERT INTO T (N, N1, N52, S, D1) VALUES (5, 1, 1.5, 'abc', :D)",
               {{"D", tarv::ora::DateValue(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0))}}, true);
  }
}

BackEndPair::~BackEndPair() {
  // The sessions are closed before the folder is removed, so none is left open over files that are
  // gone.
  impl_->file.reset();
  impl_->server.reset();
  std::error_code ec;
  std::filesystem::remove_all(impl_->dir, ec);
}

Outcome BackEndPair::RunOnFile(const std::string& statement) { return Impl::Run(*impl_->file, statement); }
Outcome BackEndPair::RunOnServer(const std::string& statement) { return Impl::Run(*impl_->server, statement); }

}  // namespace tarv::fuzz
