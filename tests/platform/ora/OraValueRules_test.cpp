// The server's value rules wherever a value comes from (a literal in the SQL
// text, a bound parameter, or computed in SQL), and a front end that gives
// its own error for any malformed statement and stays usable afterwards.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "platform/ora/OraDialect.h"
#include "platform/ora/OraScript.h"
#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;
using tarv::test::SqlParams;

namespace {

// A value as text: integers plain, reals shortest with an "r", NULL <null>.
std::string Show(const OraValue& v) {
  if (v.IsNull()) return "<null>";
  if (auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v.v)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, r.ptr) + "r";
  }
  if (auto* s = std::get_if<std::string>(&v.v)) return *s;
  return "<bytes>";
}

class OraValueRulesTest : public ComponentTest {
 protected:
  // The error code of a statement (0 when it runs), after which the
  // session must still answer.
  int Run(const std::string& sql, const SqlParams& params = {}) {
    int code = CodeOf([&] { db->ExecSQL(sql, params); });
    EXPECT_EQ(Int(*db, "SELECT 1 FROM DUAL"), 1) << "session unusable after: " << sql;
    return code;
  }
  std::string Value(const std::string& sql, const SqlParams& params = {}) { return Show(Scalar(*db, sql, params)); }

  // The row's column read back through a query component.
  OraValue Column(int64_t id, const std::string& column) {
    auto* q = Make<TOraQuery>("SELECT " + column + " FROM KONTRAHENT WHERE ID = :ID");
    q->ParamByName("ID")->SetAsLargeInt(id);
    q->Open();
    OraValue v = q->Eof() ? OraValue::Null() : q->FieldByName(column)->Value();
    q->Close();
    return v;
  }
};

// ------------------------------------------------------------ empty text

TEST_F(OraValueRulesTest, AnEmptyTextIsNullInEveryForm) {
  struct Case {
    const char* form;
    const char* sql;
    SqlParams params;
  } cases[] = {
      {"literal", "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, '')", {}},
      {"bound", "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, :N)", {{"N", OraValue::Text("")}}},
      {"computed by ||", "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, '' || '')", {}},
      {"computed by REPLACE", "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, REPLACE('x', 'x', ''))", {}},
      {"updated", "UPDATE KONTRAHENT SET NAZWA = '' WHERE NAZWA = 'przed'", {}},
  };
  AddKontrahent("przed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(Run(c.sql, c.params), 0);
  }
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE NAZWA IS NULL"), 5);
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE NAZWA = ''"), 0) << "= NULL is never true";
  EXPECT_EQ(Value("SELECT NVL('', 'pusty') FROM DUAL"), "pusty");
  EXPECT_EQ(Value("SELECT REPLACE('a-b-c', '-', '') FROM DUAL"), "abc") << "a NULL replacement removes";
  EXPECT_EQ(Value("SELECT REPLACE('a-b', '', 'x') FROM DUAL"), "a-b") << "a NULL search changes nothing";
}

// ------------------------------------------------------------ concatenation

TEST_F(OraValueRulesTest, ConcatenationSkipsNullAndBindsLikePlusAndMinus) {
  int64_t empty = AddKontrahent("");
  int64_t named = AddKontrahent("Orlen");
  db->ExecSQL("UPDATE KONTRAHENT SET NIP = '123' WHERE ID = :ID", {{"ID", OraValue::Int(named)}});
  struct Case {
    const char* expr;
    SqlParams params;
    const char* value;
  } cases[] = {
      // literal
      {"'a' || NULL", {}, "a"},
      {"NULL || 'b' || NULL || 'c'", {}, "bc"},
      {"NULL || NULL", {}, "<null>"},
      {"'' || ''", {}, "<null>"},
      // || binds like + and -, from the left; * and / bind tighter
      {"1 + 2 || 3", {}, "33"},
      {"'n=' || 2 * 3", {}, "n=6"},
      {"'1' || 2 - 3", {}, "9"},
      {"'p' || 1/4", {}, "p.25"},
      {"'(' || (1 || 2) || ')'", {}, "(12)"},
      {"CASE WHEN 1 = 1 THEN 'a' || NULL END || 'b'", {}, "ab"},
      {"CONCAT(NULL, 'z')", {}, "z"},
      // bound
      {":A || :B", {{"A", OraValue::Null()}, {"B", OraValue::Text("x")}}, "x"},
      {":A || :B", {{"A", OraValue::Text("")}, {"B", OraValue::Null()}}, "<null>"},
      {":A || '-' || :B", {{"A", OraValue::Int(7)}, {"B", OraValue::Real(2.5)}}, "7-2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::string got;
    EXPECT_EQ(Value(std::string("SELECT ") + c.expr + " FROM DUAL", c.params), c.value);
  }
  // computed from columns, as the printouts write it
  const std::string label = "SELECT nvl(NAZWA||' ','')||nvl(NIP||' ','') FROM KONTRAHENT WHERE ID = :ID";
  EXPECT_EQ(Value(label, {{"ID", OraValue::Int(named)}}), "Orlen 123 ");
  EXPECT_EQ(Value(label, {{"ID", OraValue::Int(empty)}}), "  ");
  EXPECT_EQ(Value("SELECT NAZWA || NIP FROM KONTRAHENT WHERE ID = :ID", {{"ID", OraValue::Int(empty)}}), "<null>");
  // and written to a column through a component
  auto* upd = Make<TOraSQL>("UPDATE KONTRAHENT SET NAZWA = NAZWA || :S WHERE ID = :ID");
  upd->ParamByName("S")->SetAsString("!");
  upd->ParamByName("ID")->SetAsLargeInt(empty);
  upd->Execute();
  EXPECT_EQ(Show(Column(empty, "NAZWA")), "!");
}

// ------------------------------------------------------------ division

TEST_F(OraValueRulesTest, DivisionIsDecimal) {
  int64_t id = AddKontrahent("k");
  db->ExecSQL("UPDATE KONTRAHENT SET AKTYWNY = 7, CENTRALAID = 2 WHERE ID = :ID", {{"ID", OraValue::Int(id)}});
  struct Case {
    const char* expr;
    SqlParams params;
    const char* value;
  } cases[] = {
      {"7/2", {}, "3.5r"},
      {"4/2", {}, "2"},
      {"-7/2", {}, "-3.5r"},
      {"1 + 3/4 * 2", {}, "2.5r"},
      {"12 / 2 / 4", {}, "1.5r"},
      {"7/2.0", {}, "3.5r"},
      {"NULL / 2", {}, "<null>"},
      {":A / :B", {{"A", OraValue::Int(7)}, {"B", OraValue::Int(2)}}, "3.5r"},
      {":A / :B", {{"A", OraValue::Text("9")}, {"B", OraValue::Int(2)}}, "4.5r"},
      {"(SELECT AKTYWNY / CENTRALAID FROM KONTRAHENT WHERE ID = :ID)", {{"ID", OraValue::Int(id)}}, "3.5r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(Value(std::string("SELECT ") + c.expr + " FROM DUAL", c.params), c.value);
  }
  EXPECT_EQ(Run("SELECT 1/0 FROM DUAL"), 1476);
  EXPECT_EQ(Run("SELECT 1.5/0 FROM DUAL"), 1476);
  EXPECT_EQ(Run("SELECT 'abc'/2 FROM DUAL"), 1722);
}

// ------------------------------------------------------------ NUMBER(p,s)

TEST_F(OraValueRulesTest, ADecimalColumnKeepsItsScaleWhateverWroteIt) {
  struct Case {
    const char* form;
    const char* sql;
    SqlParams params;
    double kwota;     // NUMBER(14,4)
    int64_t aktywny;  // NUMBER(1)
  } cases[] = {
      {"literal", "INSERT INTO KONTRAHENT (ID, KWOTA, AKTYWNY) VALUES (:ID, 1.23456, 2.5)", {}, 1.2346, 3},
      {"bound", "INSERT INTO KONTRAHENT (ID, KWOTA, AKTYWNY) VALUES (:ID, :K, :A)",
       {{"K", OraValue::Real(1.23454)}, {"A", OraValue::Real(-2.5)}}, 1.2345, -3},
      {"computed", "INSERT INTO KONTRAHENT (ID, KWOTA, AKTYWNY) VALUES (:ID, 100.32 + 99.32, 5/2)", {}, 199.64, 3},
      {"whole", "INSERT INTO KONTRAHENT (ID, KWOTA, AKTYWNY) VALUES (:ID, 7, 1)", {}, 7, 1},
  };
  int64_t id = 100;
  for (Case& c : cases) {
    SCOPED_TRACE(c.form);
    c.params.emplace_back("ID", OraValue::Int(++id));
    ASSERT_EQ(Run(c.sql, c.params), 0);
    OraValue k = Column(id, "KWOTA");
    EXPECT_DOUBLE_EQ(k.v.index() == 1 ? static_cast<double>(std::get<int64_t>(k.v)) : std::get<double>(k.v), c.kwota);
    EXPECT_EQ(Show(Column(id, "AKTYWNY")), std::to_string(c.aktywny));
    EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE ID = :ID AND KWOTA = :K",
                  {{"ID", OraValue::Int(id)}, {"K", OraValue::Real(c.kwota)}}),
              1)
        << "an exact comparison finds the row";
  }
  // An update that adds two amounts: the sum the server would hold.
  db->ExecSQL("UPDATE KONTRAHENT SET KWOTA = 100.32 WHERE ID = 104");
  db->ExecSQL("UPDATE KONTRAHENT SET KWOTA = KWOTA + 99.32 WHERE ID = 104");
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE KWOTA = 199.64 AND ID = 104"), 1);
  EXPECT_EQ(Value("SELECT KWOTA FROM KONTRAHENT WHERE ID = 104"), "199.64r");
  // A RETURNING clause reads what the column holds.
  auto st = db->Prepare("INSERT INTO KONTRAHENT (ID, KWOTA) VALUES (0, :K) RETURNING KWOTA INTO :OUT");
  st->Bind("K", OraValue::Real(0.123456));
  st->Execute();
  EXPECT_EQ(Show(st->OutValue("OUT")), "0.1235r");
  // A text that is not a number is left for the server's own check.
  EXPECT_EQ(Run("UPDATE KONTRAHENT SET KWOTA = 2.00001 WHERE ID = 104"), 0);
  EXPECT_EQ(Value("SELECT KWOTA FROM KONTRAHENT WHERE ID = 104"), "2");
}

// ------------------------------------------------------------ DATE

TEST_F(OraValueRulesTest, ADateColumnRefusesTextThatIsNotADate) {
  int64_t id = AddKontrahent("k");
  SqlParams at{{"ID", OraValue::Int(id)}};
  struct Case {
    const char* form;
    const char* sql;
    SqlParams params;
    int code;
  } cases[] = {
      {"literal", "UPDATE KONTRAHENT SET DATA = 'jutro' WHERE ID = :ID", at, 1858},
      {"literal with digits", "UPDATE KONTRAHENT SET DATA = '2025-01-31' WHERE ID = :ID", at, 1861},
      {"bound", "UPDATE KONTRAHENT SET DATA = :D WHERE ID = :ID", {{"D", OraValue::Text("x")}, at[0]}, 1858},
      {"computed", "UPDATE KONTRAHENT SET DATA = 'a' || 'b' WHERE ID = :ID", at, 1858},
      {"inserted", "INSERT INTO KONTRAHENT (ID, DATA) VALUES (0, 'dzis')", {}, 1858},
      {"a date", "UPDATE KONTRAHENT SET DATA = SYSDATE - 1 WHERE ID = :ID", at, 0},
      {"a bound date", "UPDATE KONTRAHENT SET DATA = :D WHERE ID = :ID",
       {{"D", tarv::ora::DateValue(EncodeDate(2025, 1, 31))}, at[0]}, 0},
      {"a number in text", "UPDATE KONTRAHENT SET DATA = '45000.5' WHERE ID = :ID", at, 0},
      {"empty", "UPDATE KONTRAHENT SET DATA = '' WHERE ID = :ID", at, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(Run(c.sql, c.params), c.code);
  }
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE DATA IS NOT NULL"), 0);
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT"), 1) << "the refused insert left nothing";
}

TEST_F(OraValueRulesTest, TheRulesFollowTheTableThroughDdl) {
  db->ExecSQL("CREATE TABLE CENY (ID NUMBER(10), CENA NUMBER(10,2), NAZWA VARCHAR2(20))");
  db->ExecSQL("INSERT INTO CENY (ID, CENA) VALUES (1, 1.005)");
  EXPECT_EQ(Value("SELECT CENA FROM CENY"), "1.01r");
  db->ExecSQL("ALTER TABLE CENY ADD (DATA DATE, ILE NUMBER(3) DEFAULT 0 NOT NULL)");
  EXPECT_EQ(Run("INSERT INTO CENY (ID, CENA, DATA, ILE) VALUES (2, 2.345, 'x', 1)"), 1858);
  EXPECT_EQ(Run("INSERT INTO CENY (ID, CENA, ILE) VALUES (2, 2.345, 1.5)"), 0);
  EXPECT_EQ(Value("SELECT CENA || '/' || ILE FROM CENY WHERE ID = 2"), "2.35/2");
  db->ExecSQL("ALTER TABLE CENY DROP COLUMN CENA");
  db->ExecSQL("INSERT INTO CENY (ID, ILE) VALUES (3, 2.5)");
  EXPECT_EQ(Value("SELECT ILE FROM CENY WHERE ID = 3"), "3");
  db->ExecSQL("DROP TABLE CENY");
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM USER_TRIGGERS"), 1) << "only the identity trigger shows";
}

// ------------------------------------------------------------ Oracle's result on either back end

// The statements where the two back ends once differed; each gives Oracle's
// result on the file and on the server (this suite runs on both).
class OraOracleResultTest : public OraValueRulesTest {
 protected:
  void SetUp() override {
    OraValueRulesTest::SetUp();
    db->ExecSQL("CREATE TABLE T (N NUMBER, N1 NUMBER(1), N52 NUMBER(5,2), S VARCHAR2(20), D1 DATE)");
    db->ExecSQL("INSERT INTO T (N, N1, N52, S, D1) VALUES (5, 1, 1.5, 'abc', :D)",
                {{"D", tarv::ora::DateValue(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0))}}, true);
  }
  // A statement's outcome: its value (a query's first column, an update's
  // column read back) or "ORA-n".
  std::string Outcome(const std::string& sql) {
    std::string value;
    int code = CodeOf([&] {
      if (sql.starts_with("UPDATE")) {
        db->ExecSQL(sql);
        value = Value("SELECT " + sql.substr(sql.find(" SET ") + 5, sql.find(" = ") - sql.find(" SET ") - 5) +
                      " FROM T");
      } else {
        value = Value("SELECT " + sql + " FROM T");
      }
    });
    db->Rollback();
    return code ? "ORA-" + std::to_string(code) : value;
  }
};

TEST_F(OraOracleResultTest, EachStatementGivesOraclesResult) {
  struct Case {
    const char* sql;
    const char* oracle;
    bool fileToo = true;  // false: the file's departure the README lists
  } cases[] = {
      // MOD by 0 is the dividend.
      {"MOD(7, 0)", "7"},
      // Whole literals are numbers of any size, not 32-bit integers.
      {"2147483647 + 1", "2147483648"},
      {"2147483647 * 1000000", "2147483647000000"},
      {"-2147483647 - 2", "-2147483649"},
      // ... beside a column too, wherever two of them meet.
      {"2147483647 + 7 + N", "2147483659"},
      {"2147483647 * 2 * N", "21474836470"},
      {"N + 65536 * 65536", "4294967301"},
      {"N * 2 + 2147483647 * 2 - 1", "4294967303"},
      {"DECODE(N1, 2147483647 + 7 + DECODE(S, NULL, 0.25, 0.5), 1000000)", "<null>"},
      // ... and so is what takes its type from them alone.
      {"NVL(2147483647, DECODE(N, 1, NULL)) + 1", "2147483648"},
      {"CASE WHEN N > 0 THEN 2147483647 END * 2 + N", "4294967299"},
      {"GREATEST(1, 2147483647) + LEAST(7, 8) + N", "2147483659"},
      {"-(SELECT 2147483647 FROM DUAL) - 2", "-2147483649"},
      // Arithmetic with an untyped NULL is NULL.
      {"-NULL", "<null>"},
      {"NULL + NULL", "<null>"},
      {"TRUNC(NULL)", "<null>"},
      {"D1 + NULL", "<null>"},
      {"NULL - N * 2", "<null>"},
      // A DECODE whose results are all NULL is a NULL of no type.
      {"DECODE(1, DECODE(1, 2, NULL), 0, 1)", "1"},
      {"UPDATE T SET N = (SELECT NULL FROM DUAL)", "<null>"},
      {"UPDATE T SET N = DECODE(N, 1, NULL)", "<null>"},
      {"CASE WHEN N > 0 THEN NULL END + 1", "<null>"},
      // ROUND, TRUNC and MOD take their own results.
      {"ROUND(ROUND(7), 0)", "7"},
      {"TRUNC(TRUNC(7), 1)", "7"},
      {"MOD(TRUNC(7), 2)", "1"},
      {"ROUND(2.5) + TRUNC(-2.5)", "1"},
      // A SUBSTR past the end is NULL, never an empty text.
      {"NVL(SUBSTR('abc', 10, 2), 'x')", "x"},
      {"CASE WHEN SUBSTR('abc', 10, 2) = SUBSTR('abc', 5) THEN 1 ELSE 0 END", "0"},
      // Oracle's positions: 0 is 1, a negative one counts from the end.
      {"SUBSTR('ZAZOLC', 0, 1)", "Z"},
      {"SUBSTR('12.5', -1, 100)", "5"},
      {"SUBSTR('abc', 1, -1)", "<null>"},
      {"SUBSTR('abc', -5)", "<null>"},
      // A NUMBER(p,s) column refuses what has too many digits once rounded.
      {"UPDATE T SET N1 = 12.34", "ORA-1438"},
      {"UPDATE T SET N52 = 123456.789", "ORA-1438"},
      {"UPDATE T SET N52 = 999.995", "ORA-1438"},
      {"UPDATE T SET N52 = -999.994", "-999.99r"},
      {"UPDATE T SET N1 = -9.4", "-9"},
      // Only the branch taken is evaluated; a NULL operand makes the
      // operation NULL without evaluating the other.
      {"DECODE(1, 1, 0, 1/0)", "0"},
      {"DECODE(N, 5, 5, 1/0)", "5"},
      {"CASE WHEN N = 5 THEN 0 ELSE 1/(2 - 2) + ROUND(1/0) END", "0"},
      {"CASE WHEN N = 5 THEN 0 ELSE 1/0 END", "0"},
      {"NULL / (N / 0)", "<null>"},
      {"DECODE(N, 1/0, 1)", "ORA-1476"},
      // NVL evaluates both arguments; two texts compare as texts and keep
      // their type.
      {"NVL(N, N / 0)", "ORA-1476"},
      {"GREATEST('10', '9')", "9"},
      {"DECODE('1', '01', 'same', 'differ')", "differ"},
      {"LENGTH(LEAST('01', S))", "2"},
      // A subquery among a call's arguments is no subquery of a FROM list.
      {"(SELECT N FROM DUAL) + DECODE(N, 5, (SELECT N1 FROM DUAL), 0)", "6"},
      // Dates stay within years 1 to 9999, and move by days within them.
      {"TRUNC(D1 + 1) - D1", "0.5r"},
      {"UPDATE T SET D1 = D1 + 0.75", "45727.25r"},
      {"UPDATE T SET D1 = D1 - 739000", "-693273.5r"},
      {"UPDATE T SET D1 = D1 + 2147483647", "ORA-1841"},
      {"UPDATE T SET D1 = D1 - 800000", "ORA-1841"},
      {"D1 + 2147483647", "ORA-1841", false},
      {"D1 + 3000000", "ORA-1841", false},
  };
  for (const Case& c : cases) {
    if (!c.fileToo && !OnServer()) continue;
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Outcome(c.sql), c.oracle);
  }
}

// Oracle has no empty text: whatever a text function leaves empty is NULL,
// on either back end.
TEST_F(OraOracleResultTest, NoTextFunctionGivesAnEmptyText) {
  const char* const empty[] = {
      "SUBSTR('abc', 4)",     "SUBSTR(S, 2, 0)",          "LPAD('x', 0)",          "RPAD(S, -1, '*')",
      "REPLACE('x', 'x')",    "REPLACE(S, S, NULL)",      "TRANSLATE('b', 'ab', 'a')", "TRIM('   ')",
      "LTRIM('xx', 'x')",     "RTRIM(' ')",               "'' || ''",              "CONCAT(NULL, SUBSTR(S, 9))",
      "UPPER(SUBSTR(S, 9))",  "NVL(SUBSTR(S, 9), '')",
  };
  for (const char* expr : empty) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(Outcome(expr), "<null>");
    EXPECT_EQ(Outcome(std::string("CASE WHEN ") + expr + " IS NULL THEN 1 ELSE 0 END"), "1");
  }
  EXPECT_EQ(Outcome("REPLACE('a-b', '-', NULL)"), "ab") << "a NULL replacement removes";
  EXPECT_EQ(Outcome("LPAD(S, 5, '*')"), "**abc");
}

// ------------------------------------------------------------ malformed input

TEST_F(OraValueRulesTest, MalformedStatementsGiveTheLayersErrorAndTheScriptGoesOn) {
  std::string deep = "SELECT " + std::string(150, '(') + "1" + std::string(150, ')') + " FROM DUAL";
  std::string deepCase = "SELECT ";
  for (int i = 0; i < 300; ++i) deepCase += "CASE WHEN 1 = 1 THEN 'a' || ";
  deepCase += "'b'";
  for (int i = 0; i < 300; ++i) deepCase += " END";
  deepCase += " FROM DUAL";
  struct Case {
    std::string sql;
    int code;
  } cases[] = {
      // Statements that end where a name or a list must follow (they used to
      // read past the end of the tokens).
      {"ALTER TABLE KONTRAHENT DROP COLUMN", 900},
      {"ALTER TABLE KONTRAHENT ADD CONSTRAINT", 900},
      {"ALTER TABLE KONTRAHENT ADD CONSTRAINT UQ UNIQUE (NAZWA", 900},
      {"ALTER TABLE", 900},
      {"DROP SEQUENCE", 900},
      {"CREATE SEQUENCE", 900},
      {"ALTER SEQUENCE", 900},
      {"CREATE SEQUENCE S START WITH", 900},
      {"CREATE INDEX IX ON KONTRAHENT (NAZWA", 900},
      {"CREATE UNIQUE INDEX IX ON KONTRAHENT (NAZWA, (NIP)", 900},
      {"CREATE TABLE X (A NUMBER", 900},
      {"SAVEPOINT", 900},
      {"ROLLBACK TO SAVEPOINT", 900},
      {"INSERT INTO KONTRAHENT (ID) VALUES (1) RETURNING ID", 900},
      {"SELECT (1 FROM DUAL", 900},
      {"SELECT 1 || FROM DUAL", 900},
      {"SELECT / 2 FROM DUAL", 900},
      {"))) SELECT", 900},
      // Nesting beyond the documented depth.
      {deep, 900},
      {deepCase, 900},
      // Values the server refuses.
      {"SELECT 1/0 FROM DUAL", 1476},
      {"SELECT NO_SUCH.NEXTVAL FROM DUAL", 2289},
      {"CREATE SEQUENCE S START WITH -9223372036854775807 INCREMENT BY 9223372036854775807", 4006},
      // An unterminated literal runs to the end of the script.
      {"SELECT 'a FROM DUAL", 900},
      {"SELECT 'swallowed' FROM DUAL", 0},
  };
  std::string text;
  std::vector<int> expected;
  for (const Case& c : cases) {
    text += c.sql + ";\n";
    if (c.code) expected.push_back(c.code);
  }
  std::vector<int> seen;
  std::vector<int> lines;
  auto* script = Make<TOraScript>(text);
  script->OnError = [&](TOraScript* sender, const Exception& e, const std::string&, TErrorAction& action) {
    const auto* ora = dynamic_cast<const EOraError*>(&e);
    seen.push_back(ora ? ora->ErrorCode() : -1);
    lines.push_back(sender->CurrentLine());
    action = eaContinue;
  };
  script->Execute();
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], static_cast<int>(i) + 1);
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT"), 0);
  EXPECT_EQ(Run("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'dalej')"), 0);
}

TEST_F(OraValueRulesTest, NestingUpToTheLimitStillRuns) {
  // SQLite's own parser stops somewhat earlier than the layer (its error is
  // 900 too): about 90 levels of plain parentheses, fewer with subqueries.
  std::string sql = "SELECT " + std::string(60, '(') + "'a' || 1/2" + std::string(60, ')') + " FROM DUAL";
  EXPECT_EQ(Value(sql), "a.5");
}

TEST_F(OraValueRulesTest, TensOfThousandsOfBindNamesAreFoundOneByOne) {
  constexpr int kNames = 20000;
  std::string sql = "SELECT COUNT(*) FROM DUAL WHERE 1 IN (";
  for (int i = 0; i < kNames; ++i) sql += (i ? ", :p" : ":p") + std::to_string(i);
  sql += ")";
  auto st = db->Prepare(sql);
  ASSERT_EQ(st->ParamNames().size(), static_cast<size_t>(kNames));
  for (int i = 0; i < kNames; ++i) st->Bind("P" + std::to_string(i), OraValue::Int(i == kNames - 1 ? 1 : 0));
  st->Execute();
  ASSERT_TRUE(st->Next());
  EXPECT_EQ(Show(st->Column(0)), "1");
  st->Close();
  // The same through a query component: its parameter list, then each by name.
  auto* q = Make<TOraQuery>(sql);
  ASSERT_EQ(q->Params().Count(), kNames);
  for (int i = 0; i < kNames; ++i) q->ParamByName("p" + std::to_string(i))->SetAsInteger(i == 123 ? 1 : 0);
  q->Open();
  EXPECT_EQ(q->Fields()[0]->AsInteger(), 1);
  q->Close();
  tarv::ora::TranslatedSql t = tarv::ora::Translate(sql);
  EXPECT_EQ(tarv::ora::FindParam(t, "p12345"), 12345);
  EXPECT_EQ(tarv::ora::FindParam(t, "P19999"), 19999);
  EXPECT_EQ(tarv::ora::FindParam(t, "p20000"), -1);
}

// ------------------------------------------------------------ functions at their limits

TEST_F(OraValueRulesTest, TextPositionsAtTheLimits) {
  struct Case {
    const char* expr;
    const char* value;
  } cases[] = {
      {"SUBSTR('abc', -9223372036854775807 - 1)", "<null>"},
      {"SUBSTR('abc', 9223372036854775807)", "<null>"},
      {"SUBSTR('abc', 9e30)", "<null>"},
      {"SUBSTR('abc', -9e30, 2)", "<null>"},
      {"SUBSTR('abc', 2, 9e30)", "bc"},
      {"SUBSTR('abc', 1, -9e30)", "<null>"},
      {"INSTR('abc', 'b', -9223372036854775807 - 1)", "0"},
      {"INSTR('abc', 'b', 9223372036854775807)", "0"},
      {"INSTR('abcb', 'b', 1, 9223372036854775807)", "0"},
      {"INSTR('abcb', 'b', -1, 2)", "2"},
      {"INSTR('abc', 'b', 1e30)", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(Value(std::string("SELECT ") + c.expr + " FROM DUAL"), c.value);
  }
}

TEST_F(OraValueRulesTest, PaddingAtTheLimits) {
  struct Case {
    const char* expr;
    const char* value;
  } cases[] = {
      {"LPAD('x', 3, X'')", "<null>"},  // an empty pad text
      {"RPAD('x', 3, '')", "<null>"},
      {"LPAD('x', -9e30)", "<null>"},
      {"LENGTH(RPAD('x', 9e30, 'ab'))", "1000000"},
      {"LPAD('abc', 9223372036854775807 - 9223372036854775806)", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(Value(std::string("SELECT ") + c.expr + " FROM DUAL"), c.value);
  }
}

TEST_F(OraValueRulesTest, RoundingAndDatesAtTheLimits) {
  struct Case {
    const char* expr;
    const char* value;
    int code;
  } cases[] = {
      {"ROUND(1.5, 9223372036854775807)", "1.5r", 0},
      {"ROUND(1.5, -9223372036854775807)", "0", 0},
      {"TRUNC(-1.5e300, 2)", "-1.5e+300r", 0},
      {"ROUND(9223372036854775807, 2)", "9223372036854775807", 0},
      {"TRUNC(1e300, 'MM')", "", 1841},
      {"TRUNC(-1e9, 'YYYY')", "", 1841},
      {"TRUNC(45000.75, 'XX')", "", 1898},
      {"TRUNC(2958465.5)", "2958465", 0},
      {"MOD(-9223372036854775807 - 1, -1)", "0", 0},
      {"(-9223372036854775807 - 1) / -1", "9223372036854775808r", 0},
      {"1e308 / 1e-308", "", 1426},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::string got;
    int code = CodeOf([&] { got = Value(std::string("SELECT ") + c.expr + " FROM DUAL"); });
    EXPECT_EQ(code, c.code);
    if (!c.code) {
      EXPECT_EQ(got, c.value);
    }
    EXPECT_EQ(Int(*db, "SELECT 1 FROM DUAL"), 1);
  }
}

TEST_F(OraValueRulesTest, SequencesStopAtThe64BitLimits) {
  db->ExecSQL("CREATE SEQUENCE S_UP START WITH 9223372036854775806");
  db->ExecSQL("CREATE SEQUENCE S_DOWN START WITH -9223372036854775807 INCREMENT BY -1");
  EXPECT_EQ(Value("SELECT S_UP.NEXTVAL FROM DUAL"), "9223372036854775806");
  EXPECT_EQ(Value("SELECT S_UP.NEXTVAL FROM DUAL"), "9223372036854775807");
  EXPECT_EQ(Run("SELECT S_UP.NEXTVAL FROM DUAL"), 8004);
  EXPECT_EQ(Value("SELECT S_UP.CURRVAL FROM DUAL"), "9223372036854775807");
  EXPECT_EQ(Value("SELECT S_DOWN.NEXTVAL FROM DUAL"), "-9223372036854775807");
  EXPECT_EQ(Value("SELECT S_DOWN.NEXTVAL FROM DUAL"), "-9223372036854775808");
  EXPECT_EQ(Run("SELECT S_DOWN.NEXTVAL FROM DUAL"), 8004);
  EXPECT_EQ(Run("CREATE SEQUENCE S_BAD START WITH 9223372036854775807 INCREMENT BY -9223372036854775807"), 4008);
  EXPECT_EQ(Run("CREATE SEQUENCE S_MAX START WITH 99999999999999999999999999999"), 0);
  EXPECT_EQ(Value("SELECT S_MAX.NEXTVAL FROM DUAL"), "9223372036854775807");
  db->Commit();
}

}  // namespace
