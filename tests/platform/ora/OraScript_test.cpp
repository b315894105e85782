// Scripts: statements in order, the first failure stops them unless the error
// handler says to go on, PL/SQL blocks travel whole.
#include "platform/ora/OraScript.h"

#include <gtest/gtest.h>

#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;

namespace {

class OraScriptTest : public ComponentTest {
 protected:
  // Builds a script component holding the text; nothing runs until Execute.
  TOraScript* Script(const std::string& text) { return Make<TOraScript>(text); }
  struct Seen {
    int code;
    std::string sql;
    int line;
  };
};

// The second statement fails and the third has a semicolon inside quotes, so a splitter that cuts
// at plain semicolons would break it. The closing COMMIT is reached only when the run goes past
// the failure.
const char* const kScript =
    "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'one');\n"
    "INSERT INTO NO_SUCH_TABLE VALUES (1);\n"
    "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'two; with a semicolon');\n"
    "COMMIT;\n";

}  // namespace

TEST_F(OraScriptTest, StopsAtTheFirstFailure) {
  auto* s = Script(kScript);
  EXPECT_EQ(CodeOf([&] { s->Execute(); }), 942);
  // Zero means that no statement is running; the failing line number does not outlive the run.
  EXPECT_EQ(s->CurrentLine(), 0);
  // The script's own COMMIT lies after the failure, so row 'one' is still pending and is committed
  // here.
  db->Commit();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"one"}));
}

TEST_F(OraScriptTest, TheErrorHandlerDecidesWhetherToGoOn) {
  struct Case {
    TErrorAction action;
    std::vector<std::string> names;
    int raised;
  };
  const Case cases[] = {
      {eaContinue, {"one", "two; with a semicolon"}, 0},
      {eaAbort, {"one"}, 0},
      {eaFail, {"one"}, 942},
  };
  for (const Case& c : cases) {
    // The third argument commits the delete, so a round starts with an empty table whatever the
    // last one left.
    db->ExecSQL("DELETE FROM KONTRAHENT", {}, true);
    auto* s = Script(kScript);
    std::vector<Seen> seen;
    s->OnError = [&](TOraScript* sender, const Exception& e, const std::string& sql, TErrorAction& action) {
      // The -1 stands for an exception that is not an EOraError and makes the 942 check below
      // fail.
      const auto* ora = dynamic_cast<const EOraError*>(&e);
      seen.push_back({ora ? ora->ErrorCode() : -1, sql, sender->CurrentLine()});
      // The answer goes back through the reference: eaContinue runs the rest, eaAbort stops
      // without raising, eaFail raises 942 from Execute.
      action = c.action;
    };
    EXPECT_EQ(CodeOf([&] { s->Execute(); }), c.raised);
    db->Commit();
    EXPECT_EQ(CommittedNames(), c.names) << c.action;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 942);
    EXPECT_EQ(seen[0].sql, "INSERT INTO NO_SUCH_TABLE VALUES (1)");
    // Lines count from 1 within the script text.
    EXPECT_EQ(seen[0].line, 2);
  }
}

// A stored function cannot run here; what matters is that its body, with the
// semicolons inside, reaches the database as one statement.
TEST_F(OraScriptTest, APlSqlBlockEndedBySlashIsOneStatement) {
  auto* s = Script(
      "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'before');\n"
      "CREATE OR REPLACE FUNCTION Dodaj(a NUMBER) RETURN NUMBER IS\n"
      "BEGIN\n"
      "  INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'inside');\n"
      "  RETURN a + 1;\n"
      "END;\n"
      "/\n"
      "INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'after');\n");
  std::vector<Seen> seen;
  s->OnError = [&](TOraScript* sender, const Exception&, const std::string& sql, TErrorAction& action) {
    seen.push_back({0, sql, sender->CurrentLine()});
    action = eaContinue;
  };
  s->Execute();
  db->Commit();
  // Had the block been cut at its inner semicolons, there would be more failures and 'inside'
  // would have become a row.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line, 2);
  EXPECT_NE(seen[0].sql.find("RETURN a + 1;"), std::string::npos);
  EXPECT_NE(seen[0].sql.find("END;"), std::string::npos);
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"before", "after"}));
}
