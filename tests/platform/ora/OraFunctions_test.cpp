/*
 * Checks the Oracle functions at two levels: first as direct C++ calls without a database, then
 * through SQL run in a session on a freshly copied schema. The SQL tests take their schema and
 * query helpers from OraEngineTest, which can also direct them to a PostgreSQL server, so their
 * expected values have to hold on both engines. The similarity test ties the levels together by
 * comparing the score from SQL with the one from the C++ function.
 */
#include "platform/ora/OraFunctions.h"

#include <gtest/gtest.h>

#include <charconv>

#include "tests/platform/ora/OraEngineFixture.h"

namespace {

using tarv::test::OraEngineTest;

// For MARTHA and MARHTA all six letters match with one transposition, so the Jaro score is (1 + 1
// + 5/6) / 3 = 0.944. The common prefix of three adds 3 * 0.1 * 0.056, which gives 0.961 and the
// result 96. Case counts as a difference, an empty text scores 0, and swapping the arguments must
// change nothing.
TEST(OraFunctionsTest, JaroWinklerMatchesTheServerOnKnownPairs) {
  struct Case {
    const char* a;
    const char* b;
    int similarity;
  } cases[] = {
      {"MARTHA", "MARHTA", 96}, {"DWAYNE", "DUANE", 84}, {"DIXON", "DICKSONX", 81}, {"ABC", "ABC", 100},
      {"ABC", "XYZ", 0},        {"", "ABC", 0},         {"martha", "MARTHA", 0},   {"ŁÓDŹ", "ŁÓDŹ", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "/" + c.b);
    EXPECT_EQ(tarv::ora::JaroWinklerSimilarity(c.a, c.b), c.similarity);
    EXPECT_EQ(tarv::ora::JaroWinklerSimilarity(c.b, c.a), c.similarity);
  }
}

// A double cannot hold 2.675 exactly; the stored value is slightly less, so rounding it by its
// binary value would give 2.67. Working from the written digits gives 2.68. Halves go away from
// zero, and negative digits round left of the point: 567 at -3 becomes 1000 when rounded and 0
// when cut.
TEST(OraFunctionsTest, DecimalRoundingWorksOnTheWrittenDigits) {
  struct Case {
    double x;
    int digits;
    double rounded;
    double cut;
  } cases[] = {
      {2.675, 2, 2.68, 2.67},    {-2.675, 2, -2.68, -2.67}, {1.005, 2, 1.01, 1.0},   {0.285, 2, 0.29, 0.28},
      {2.5, 0, 3, 2},            {-2.5, 0, -3, -2},         {9.995, 2, 10, 9.99},    {1234.5678, -2, 1200, 1200},
      {1250, -2, 1300, 1200},    {567, -3, 1000, 0},        {499, -3, 0, 0},         {0.0004, 3, 0.0, 0.0},
      {12.3, 5, 12.3, 12.3},     {1e20, 2, 1e20, 1e20},     {8.325, 2, 8.33, 8.32},  {-0.5, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " at " + std::to_string(c.digits));
    EXPECT_DOUBLE_EQ(tarv::ora::RoundDecimal(c.x, c.digits), c.rounded);
    EXPECT_DOUBLE_EQ(tarv::ora::TruncDecimal(c.x, c.digits), c.cut);
  }
}

// Characters are paired by position, and those in the second argument with no partner in the third
// are removed. In the first call the space maps to itself while the minus, comma, point and quote
// vanish. The second call shows that pairing goes by letter, not by UTF-8 byte.
TEST(OraFunctionsTest, TranslateMapsRemovesAndKeeps) {
  EXPECT_EQ(tarv::ora::TranslateChars("12-34 5.6,7\"", " -,.\"", " "), "1234 567");
  EXPECT_EQ(tarv::ora::TranslateChars("zażółć", "żółć", "zolc"), "zazolc");
  EXPECT_EQ(tarv::ora::TranslateChars("abc", "", "x"), "abc");
}

// ------------------------------------------------------------ in SQL

class OraSqlFunctionsTest : public OraEngineTest {
 protected:
  void SetUp() override {
    // The base class must run first: it puts the schema file in place, and on the server back end
    // the database address, before Connect needs them.
    OraEngineTest::SetUp();
    s = Connect();
  }
  // The value of a one-row query as text: integers plain, reals shortest,
  // NULL as <null>.
  std::string Eval(const std::string& expr) {
    OraValue v = Scalar(*s, "SELECT " + expr + " FROM DUAL");
    if (v.IsNull()) return "<null>";
    if (auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v.v)) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, *d);
      // The r marks a value that arrived as a real, so the cases can tell the integer 3 of
      // ROUND(2.5) from the real 2.68 of ROUND(2.675, 2). A result that has become real by mistake
      // fails even when its number is right.
      return std::string(buf, r.ptr) + "r";
    }
    return std::get<std::string>(v.v);
  }
  ComponentPtr<TOraSession> s;
};

// Several cases rest on the empty text being NULL, such as NVL('', 'x') giving x. DECODE differs
// from ordinary comparison in that NULL matches NULL. SUBSTR takes position 0 as 1, and INSTR with
// -1 searches back from the end, so it finds the second comma of a,b,c at 4. LENGTHB counts one
// per letter, though łódź fills 7 bytes in UTF-8.
TEST_F(OraSqlFunctionsTest, TheServerFunctionSet) {
  struct Case {
    const char* expr;
    const char* value;
  } cases[] = {
      {"NVL(NULL, 'x')", "x"},
      {"NVL('', 'x')", "x"},
      {"NVL('a', 'x')", "a"},
      {"NVL(NULL, NULL)", "<null>"},
      {"NVL2(NULL, 'a', 'b')", "b"},
      {"NVL2(0, 'a', 'b')", "a"},
      {"DECODE(NULL, NULL, 'null', 'other')", "null"},
      {"DECODE(2, 1, 'one', 2, 'two', 'many')", "two"},
      {"DECODE(3, 1, 'one', 2, 'two', 'many')", "many"},
      {"DECODE(3, 1, 'one')", "<null>"},
      {"DECODE(1, NULL, 'null', 1, 'one')", "one"},
      {"DECODE('1', 1, 'one')", "one"},
      {"DECODE(1.0, 1, 'one')", "one"},
      {"TRANSLATE('12-34 5', ' -', ' ')", "1234 5"},
      {"TRANSLATE('abc', 'b', NULL)", "<null>"},
      {"UPPER('łódź')", "ŁÓDŹ"},
      {"LOWER('ZAŻÓŁĆ GĘŚLĄ JAŹŃ')", "zażółć gęślą jaźń"},
      {"UPPER(NULL)", "<null>"},
      {"LENGTHB('łódź')", "4"},
      {"LENGTH('łódź')", "4"},
      {"LENGTHB('')", "<null>"},
      {"ROUND(2.675, 2)", "2.68r"},
      {"ROUND(2.5)", "3"},
      {"ROUND(-2.5)", "-3"},
      {"ROUND(1234, -2)", "1200"},
      {"ROUND(7)", "7"},
      {"ROUND(NULL, 2)", "<null>"},
      {"TRUNC(-2.7)", "-2"},
      {"TRUNC(12.345, 1)", "12.3r"},
      {"BITAND(6, 3)", "2"},
      {"KELT_BIT_AND(5, 1)", "1"},
      {"KELT_BIT_AND(4, 1)", "0"},
      {"KELT_BIT_OR(4, 1)", "5"},
      {"BITAND(NULL, 1)", "<null>"},
      {"SUBSTR('abcdef', 0, 2)", "ab"},
      {"SUBSTR('abcdef', 2, 3)", "bcd"},
      {"SUBSTR('abcdef', -2)", "ef"},
      {"SUBSTR('żółw', 2, 2)", "ół"},
      {"SUBSTR('abc', 5)", "<null>"},
      {"INSTR('a,b,c', ',')", "2"},
      {"INSTR('a,b,c', ',', 1, 2)", "4"},
      {"INSTR('a,b,c', ',', -1)", "4"},
      {"INSTR('abc', 'x')", "0"},
      {"LPAD('7', 3, '0')", "007"},
      {"RPAD('ab', 5, '*-')", "ab*-*"},
      {"LPAD('abcdef', 3)", "abc"},
      {"GREATEST(1, 5, 3)", "5"},
      {"LEAST('b', 'a', 'c')", "a"},
      {"GREATEST(1, NULL)", "<null>"},
      {"MOD(7, 3)", "1"},
      {"MOD(7, 0)", "7"},
      {"CONCAT('a', NULL)", "a"},
      {"'a' || NULL", "a"},
      {"UTL_MATCH.JARO_WINKLER_SIMILARITY('DWAYNE', 'DUANE')", "84"},
      {"DUMMY", "X"},
      {"CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END", "0"},  // LIKE compares case as the server does
      {"CASE WHEN 'Abc' LIKE 'A_c' THEN 1 ELSE 0 END", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(Eval(c.expr), c.value);
  }
}

// The similarity match reads names of a table against a bound one: every
// pair must score on either back end as the embedded function scores it.
TEST_F(OraSqlFunctionsTest, SimilarityScoresAreTheSameOnEitherBackEnd) {
  // The names mix near pairs, Polish letters beside plain ones, very short texts and a long run of
  // one letter, so that differences in how the engines count matches or characters would show.
  const char* const names[] = {
      "MARTHA", "MARHTA", "DWAYNE", "DUANE", "DIXON", "DICKSONX", "ABC", "XYZ", "martha", "ŁÓDŹ", "LODZ",
      "Przedsiębiorstwo Handlowe Żuraw sp. z o.o.", "PRZEDSIEBIORSTWO HANDLOWE ZURAW SP Z OO", "A", "AB", "BA",
      "Stacja Paliw 7", "Stacja Paliw 17", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"};
  s->ExecSQL("CREATE TABLE Nazwy (ID NUMBER(10), Nazwa VARCHAR2(200))");
  int id = 0;
  for (const char* n : names)
    s->ExecSQL("INSERT INTO Nazwy VALUES (:I, :N)", {{"I", OraValue::Int(++id)}, {"N", OraValue::Text(n)}});
  // A row without a name, whose ID of 0 puts it ahead of the others in the query's order.
  s->ExecSQL("INSERT INTO Nazwy VALUES (0, NULL)");
  // Prepared once and run again for each name, which pairs every name with every row in both
  // roles.
  auto q = s->Prepare("SELECT Nazwa, UTL_MATCH.JARO_WINKLER_SIMILARITY(Nazwa, :N) FROM Nazwy ORDER BY ID");
  for (const char* n : names) {
    q->Bind("N", OraValue::Text(n));
    q->Execute();
    while (q->Next()) {
      const OraValue name = q->Column(0);
      // A NULL name is passed to the C++ function as an empty text, so SQL must return 0 for it
      // and not NULL. The value -1 below stands in for a result that is not a number and equals no
      // expected score.
      const std::string other = name.IsNull() ? "" : std::get<std::string>(name.v);
      SCOPED_TRACE(std::string(n) + "/" + other);
      EXPECT_EQ(tarv::test::WholeNumber(q->Column(1)).value_or(-1), tarv::ora::JaroWinklerSimilarity(other, n));
    }
    q->Close();
  }
  EXPECT_EQ(Int(*s, "SELECT UTL_MATCH.JARO_WINKLER_SIMILARITY(NULL, 'ABC') FROM DUAL"), 0);
  EXPECT_EQ(Int(*s, "SELECT UTL_MATCH.JARO_WINKLER_SIMILARITY('ABC', '') FROM DUAL"), 0);
  // The letter A maps to itself just to keep the third argument from being empty, since an empty
  // text is NULL and would make the whole result NULL. The other listed characters have no partner
  // and are removed.
  EXPECT_EQ(Text(*s, "SELECT TRANSLATE('KR 1-2.3,4\"', 'A .-,\"', 'A') FROM DUAL"), "KR1234");
}

TEST_F(OraSqlFunctionsTest, DatesTruncateToTheirUnit) {
  TDateTime d = EncodeDateTime(2025, 7, 19, 13, 45, 30, 0);
  struct Case {
    const char* unit;
    TDateTime value;
  } cases[] = {
      {"DD", EncodeDate(2025, 7, 19)},
      {"MM", EncodeDate(2025, 7, 1)},
      {"YYYY", EncodeDate(2025, 1, 1)},
      {"HH24", EncodeDateTime(2025, 7, 19, 13, 0, 0, 0)},
      {"MI", EncodeDateTime(2025, 7, 19, 13, 45, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    OraValue v = Scalar(*s, "SELECT TRUNC(:D, :U) FROM DUAL", {{"D", OraValue::Real(d)}, {"U", OraValue::Text(c.unit)}});
    // Times are fractions of a day, so a tolerance of 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(std::get<double>(v.v), c.value, 1e-9);
  }
  // Without a unit the result arrives as an integer, the bare day number, while the calls with a
  // unit above give a real. std::get throws if the type is the other one, so both types are
  // checked as well as the values.
  EXPECT_EQ(std::get<int64_t>(Scalar(*s, "SELECT TRUNC(:D) FROM DUAL", {{"D", OraValue::Real(d)}}).v),
            static_cast<int64_t>(EncodeDate(2025, 7, 19)));
}

TEST_F(OraSqlFunctionsTest, DictionaryViewsFollowTheSchema) {
  s->ExecSQL("CREATE TABLE Kontrah (ID NUMBER(10) PRIMARY KEY, Nazwa VARCHAR2(120) NOT NULL, Kwota NUMBER(12,4))");
  s->ExecSQL("CREATE UNIQUE INDEX IDX_KONTRAH_NAZWA ON Kontrah (Nazwa)");
  s->ExecSQL("CREATE INDEX IDX_KONTRAH_KW ON Kontrah (Kwota, ID)");
  auto cols = s->Prepare(
      "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, COLUMN_ID FROM USER_TAB_COLS"
      " WHERE TABLE_NAME = :T ORDER BY COLUMN_ID");
  // Runs the same prepared query afresh and joins the columns of a row with bars, a dash standing
  // for NULL. Calling it again after the ALTER TABLE shows whether a statement prepared earlier
  // sees the new column.
  auto rows = [&] {
    cols->Bind("T", OraValue::Text("KONTRAH"));
    cols->Execute();
    std::vector<std::string> out;
    while (cols->Next()) {
      std::string row;
      for (int i = 0; i < 7; ++i) {
        OraValue v = cols->Column(i);
        row += (i ? "|" : "") + (v.IsNull() ? std::string("-")
                                 : v.v.index() == 1 ? std::to_string(std::get<int64_t>(v.v))
                                                    : std::get<std::string>(v.v));
      }
      out.push_back(row);
    }
    return out;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"ID|NUMBER|22|10|0|N|1", "NAZWA|VARCHAR2|120|-|-|N|2",
                                              "KWOTA|NUMBER|22|12|4|Y|3"}));
  s->ExecSQL("ALTER TABLE Kontrah ADD (Uwagi VARCHAR2(200))");
  EXPECT_EQ(rows().back(), "UWAGI|VARCHAR2|200|-|-|Y|4") << "a new column shows at once";

  EXPECT_EQ(Text(*s, "SELECT UNIQUENESS FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_KONTRAH_NAZWA'"), "UNIQUE");
  EXPECT_EQ(Text(*s, "SELECT UNIQUENESS FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_KONTRAH_KW'"), "NONUNIQUE");
  EXPECT_EQ(Text(*s, "SELECT TABLE_NAME FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_KONTRAH_KW'"), "KONTRAH");
  EXPECT_EQ(Text(*s,
                 "SELECT COLUMN_NAME FROM USER_IND_COLUMNS WHERE INDEX_NAME = 'IDX_KONTRAH_KW' AND COLUMN_POSITION = 2"),
            "ID");
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME LIKE 'TARV$%'"), 0) << "the layer's own tables";
  // The count is 1 because the test created a single table; its indexes and the layer's own tables
  // must not be counted.
  EXPECT_EQ(Int(*s, "SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"), 1);
  // The same view asked in lower case with a lower-case parameter name: identifiers are folded to
  // upper case, while the bound text is compared as given.
  EXPECT_EQ(Int(*s, "select count(*) as ilosc from user_indexes where index_name = :index_name",
                {{"index_name", OraValue::Text("IDX_KONTRAH_NAZWA")}}),
            1);
}

}  // namespace
