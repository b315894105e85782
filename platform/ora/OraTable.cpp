/*
 * Builds the query text for a table opened by name. MakeBaseSQL gives a plain SELECT over the
 * checked name, ApplyFilter adds the filter to it, and TextVersion moves on when the name has
 * changed since the last call. SplitRowLimit reads a filter backwards from its end to find a
 * ROWNUM limit; a filter without one goes into WHERE whole.
 */
#include "platform/ora/OraTable.h"

#include <cctype>
#include <string_view>

#include "platform/ora/OraDialect.h"

TOraTable::TOraTable(TComponent* owner) : TOraDataSet(owner) {}
TOraTable::~TOraTable() = default;

// seenName_ starts empty, so the version stays 0 until a name is set. A name changed and set back
// between two calls counts as no change.
uint64_t TOraTable::TextVersion() {
  if (TableName != seenName_) {
    seenName_ = TableName;
    ++version_;
  }
  return version_;
}

std::string TOraTable::MakeBaseSQL() {
  std::string name = Trim(TableName);
  if (name.empty()) throw Exception("TableName is not set");
  if (!tarv::ora::IsPlainDottedName(name)) throw Exception("Invalid table name '" + name + "'");
  return "SELECT * FROM " + name;
}

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// word must be in capitals, as only s is folded. Requiring a blank or the start before it keeps
// MYROWNUM from matching ROWNUM.
bool EndsWithWord(std::string_view s, size_t end, std::string_view word) {
  if (end < word.size()) return false;
  size_t start = end - word.size();
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[start + i])) != word[i]) return false;
  return start == 0 || IsBlank(s[start - 1]);
}

// Splits "[cond AND ]ROWNUM <op> n" into cond and the row limit; false when
// the filter has no such tail.
bool SplitRowLimit(std::string_view f, std::string& cond, long long& limit) {
  size_t e = f.size();
  while (e > 0 && IsBlank(f[e - 1])) --e;
  size_t digitsEnd = e;
  while (e > 0 && std::isdigit(static_cast<unsigned char>(f[e - 1]))) --e;
  // At most 15 digits always fit a long long, so std::stoll cannot throw here.
  if (e == digitsEnd || digitsEnd - e > 15) return false;
  long long n = std::stoll(std::string(f.substr(e, digitsEnd - e)));
  while (e > 0 && IsBlank(f[e - 1])) --e;
  std::string op;
  if (e >= 2 && f.substr(e - 2, 2) == "<=") {
    op = "<=";
  } else if (e >= 1 && (f[e - 1] == '<' || f[e - 1] == '=')) {
    op = std::string(1, f[e - 1]);
  } else {
    return false;
  }
  e -= op.size();
  while (e > 0 && IsBlank(f[e - 1])) --e;
  if (!EndsWithWord(f, e, "ROWNUM")) return false;
  e -= 6;
  while (e > 0 && IsBlank(f[e - 1])) --e;
  if (e > 0) {
    if (!EndsWithWord(f, e, "AND")) return false;
    e -= 3;
    cond = Trim(f.substr(0, e));
    if (cond.empty()) return false;
  }
  // The server numbers rows from 1: "= 1" takes one row, "= n" for n > 1 none.
  limit = op == "<=" ? n : op == "<" ? n - 1 : (n == 1 ? 1 : 0);
  // "ROWNUM < 0" gives -1, which SQLite would take as no limit at all.
  if (limit < 0) limit = 0;
  return true;
}

}  // namespace

std::string TOraTable::ApplyFilter(const std::string& sql, const std::string& filter) {
  std::string cond;
  long long limit = 0;
  if (!SplitRowLimit(filter, cond, limit)) return sql + " WHERE " + filter;
  std::string out = sql;
  if (!cond.empty()) out += " WHERE " + cond;
  // "A = 1 AND ROWNUM < 5" gives "... WHERE A = 1 LIMIT 4"; "ROWNUM <= 0" alone gives just "...
  // LIMIT 0".
  return out + " LIMIT " + std::to_string(limit);
}
