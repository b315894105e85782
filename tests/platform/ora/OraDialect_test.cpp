/*
 * Feeds Oracle statements as plain text to Translate and the helpers beside it, and compares the
 * resulting SQL, parameters, DDL steps and error codes with exact expected values; no session is
 * opened. Most tests are tables of cases walked by a loop that names the current input on failure.
 * Translate called without a target gives the form for the embedded engine, and SqlTarget::Server
 * gives the PostgreSQL one. In the tests of MODIFY the two stages meet: a step made by Translate
 * is applied to the text of a CREATE TABLE. The tests share no state and can run in any order.
 */
#include "platform/ora/OraDialect.h"

#include <gtest/gtest.h>

#include "platform/ora/OraSession.h"

namespace {

using tarv::ora::DropConstraintDefinition;
using tarv::ora::ModifyColumnDefinition;
using tarv::ora::DdlStep;
using tarv::ora::LockMode;
using tarv::ora::StatementKind;
using tarv::ora::Translate;

// The comparison is of whole strings, so upper-casing, spacing and placeholder form are all fixed
// here. In the first case :a is met first and takes slot 1, :B takes slot 2, and :A is the same
// name as :a, so it is written ?1 to reuse the first value instead of asking for a third.
TEST(OraDialectTest, QueriesAndDmlAreRewrittenOutsideLiteralsAndComments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // Parameters: one slot per name, whatever its case; literals and quoted names untouched.
      {"select * from t where a = :a and b = :B and c = :A", "SELECT * FROM T WHERE A = ? AND B = ? AND C = ?1"},
      {"select ':a', \"Mixed\" from t -- :b and sysdate\n where x = /* :c */ :d",
       "SELECT ':a', \"Mixed\" FROM T WHERE X = ?"},
      {"update t set x = :x;", "UPDATE T SET X = ?"},
      // SYSDATE: rewritten bare; a rewritten select item keeps its written name.
      {"select sysdate from dual", "SELECT TARV_SYSDATE() AS \"SYSDATE\" FROM DUAL"},
      {"select SysDate - 7, sysdate d from dual", "SELECT TARV_SYSDATE() - 7 AS \"SYSDATE-7\", TARV_SYSDATE() D FROM DUAL"},
      {"select t.sysdate from t", "SELECT T.SYSDATE FROM T"},
      {"select count(*) from t where d <= sysdate - :dni", "SELECT COUNT(*) FROM T WHERE D <= TARV_SYSDATE() - ?"},
      {"select utl_match.jaro_winkler_similarity(a, :b) as p from t",
       "SELECT JARO_WINKLER_SIMILARITY(A, ?) AS P FROM T"},
      {"select seq_x.nextval from dual", "SELECT TARV_NEXTVAL('SEQ_X') AS \"NEXTVAL\" FROM DUAL"},
      {"select (select max(d) from u where u.id = t.id and u.d < sysdate) m from t",
       "SELECT (SELECT MAX(D) FROM U WHERE U.ID = T.ID AND U.D < TARV_SYSDATE()) M FROM T"},
      {"select unique a from t", "SELECT DISTINCT A FROM T"},
      // Row locks are cut off and reported.
      {"SELECT * FROM Rejestr WHERE ID = :ID FOR UPDATE NOWAIT", "SELECT * FROM REJESTR WHERE ID = ?"},
      {"select a from t for update of a", "SELECT A FROM T"},
      // The server's value rules: '' is NULL, || and / become the layer's
      // functions with the server's precedence (|| binds like + and -).
      {"update t set a = '', b = 'x''' where c <> ''", "UPDATE T SET A = NULL, B = 'x''' WHERE C <> NULL"},
      {"select a || b c from t", "SELECT TARV_CONCAT(A, B) C FROM T"},
      {"select 1 + a || b * 2 - c || d x from t", "SELECT TARV_CONCAT(TARV_CONCAT(1 + A, B * 2) - C, D) X FROM T"},
      {"select a / b * c / (d || e) x from t", "SELECT TARV_DIV(TARV_DIV(A, B) * C, (TARV_CONCAT(D, E))) X FROM T"},
      {"select case when a = 1 then b || c end || d x from t",
       "SELECT TARV_CONCAT(CASE WHEN A = 1 THEN TARV_CONCAT(B, C) END, D) X FROM T"},
      {"select sum(a) over (order by b) / 2 x from t", "SELECT TARV_DIV(SUM(A) OVER (ORDER BY B), 2) X FROM T"},
  };
  // The nested TARV_CONCAT case shows the left-to-right grouping. In 1 + a || b * 2 - c || d the
  // product binds first, then 1 + A is joined with B * 2, C is subtracted from that text, and D is
  // joined last. Giving || a lower rank than minus would move the subtraction inside the second
  // argument.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Translate(c.in).sql, c.out);
  }
}

// What the value rules make of a statement on either back end, where the
// value alone would not show it: which literals the server types, what it
// may divide while planning, how a NULL operand's type is kept.
TEST(OraDialectTest, TheValueRulesAsEachBackEndIsGivenThem) {
  // Every input has two expected texts because the engines differ in typing and in when they
  // evaluate. A CASE WHEN FALSE THEN D END has no ELSE, so it yields NULL, yet PostgreSQL still
  // gives it the type of D; a bare NULL would lose that type.
  struct Case {
    const char* in;
    const char* file;
    const char* server;
  } cases[] = {
      // Arithmetic of literals alone has decimal literals on the server;
      // beside a column they keep the server's type (a recursive query's
      // "SELECT 1" and "n + 1" agree), and the column keeps its name.
      {"select 2147483647 * 1000000 from dual", "SELECT 2147483647 * 1000000 FROM DUAL",
       "SELECT CAST(2147483647 AS NUMERIC) * CAST(1000000 AS NUMERIC) FROM DUAL"},
      {"with recursive r (n) as (select 1 from dual union all select n + 1 from r where n < 3) select n from r",
       "WITH RECURSIVE R (N) AS (SELECT 1 FROM DUAL UNION ALL SELECT N + 1 FROM R WHERE N < 3) SELECT N FROM R",
       "WITH RECURSIVE R (N) AS (SELECT 1 FROM DUAL UNION ALL SELECT N + 1 FROM R WHERE N < 3) SELECT N FROM R"},
      // A division the server could work out while planning waits for run time.
      {"select case when a = 1 then 0 else 1 / 0 end x from t",
       "SELECT CASE WHEN A = 1 THEN 0 ELSE TARV_DIV(1, 0) END X FROM T",
       "SELECT CASE WHEN A = 1 THEN 0 ELSE TARV_DIV(CAST(1 AS NUMERIC), CAST(0 AS NUMERIC)) END X FROM T"},
      {"select a / 0 x from t", "SELECT TARV_DIV(A, 0) X FROM T", "SELECT (CAST(A AS NUMERIC) / 0) X FROM T"},
      // A NULL operand: NULL, the rest unevaluated; typed by the other side on the server.
      {"select d + null x, null - 1 y from t", "SELECT NULL X, NULL Y FROM T",
       "SELECT (CASE WHEN FALSE THEN D END) X, (CASE WHEN FALSE THEN CAST(1 AS NUMERIC) END) Y FROM T"},
      {"select null / (n / 0) x from t", "SELECT NULL X FROM T", "SELECT CAST(NULL AS NUMERIC) X FROM T"},
      // DECODE is a CASE; one of NULL results alone is NULL of no type.
      {"select decode(a, 1, null) x, decode(a, 1, 'x', 'y') z from t",
       "SELECT NULL X, CASE WHEN TARV_DECODE_MATCH(A, 1) THEN 'x' ELSE 'y' END Z FROM T",
       "SELECT NULL X, CASE WHEN (A) IS NOT DISTINCT FROM (1) THEN 'x' ELSE 'y' END Z FROM T"},
      // Oracle's functions on the server; no empty text from TRIM.
      {"select substr(a, 0, 1) x, trim(a) y, mod(a, 0) z from t",
       "SELECT SUBSTR(A, 0, 1) X, NULLIF(TRIM(A), '') Y, MOD(A, 0) Z FROM T",
       "SELECT TARV_SUBSTR(A, 0, 1) X, NULLIF(TRIM(A), '') Y, TARV_MOD(A, 0) Z FROM T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Translate(c.in).sql, c.file);
    // PostgreSQL folds constant expressions while planning, even inside a CASE branch that is not
    // taken, so a literal 1 / 0 goes through TARV_DIV. For a / 0 a plain division is enough, since
    // the column has no value until a row is read. In null / (n / 0) the inner division disappears
    // from the text and can raise nothing.
    EXPECT_EQ(Translate(c.in, tarv::ora::SqlTarget::Server).sql, c.server);
  }
}

TEST(OraDialectTest, WhatATranslationReports) {
  // The lock clause is cut from the SQL, so the lock field is where a caller learns of it: FOR
  // UPDATE NOWAIT gives NoWait, FOR UPDATE alone gives Wait, and a query without the clause gives
  // None.
  auto q = Translate("SELECT * FROM T WHERE ID = :ID FOR UPDATE NOWAIT");
  EXPECT_EQ(q.kind, StatementKind::Query);
  EXPECT_EQ(q.lock, LockMode::NoWait);
  EXPECT_EQ(Translate("select a from t for update").lock, LockMode::Wait);
  EXPECT_EQ(Translate("select a from t").lock, LockMode::None);
  // Positions count from 0 over the select items. Item 0 is id and item 5 is the literal 1, so
  // neither is listed; items 1 to 4 contain SYSDATE bare, in arithmetic, inside TRUNC and under an
  // alias, and all four count as dates.
  EXPECT_EQ(Translate("select id, sysdate, sysdate - 7 d, trunc(sysdate), sysdate as x, 1 from t").dateColumns,
            (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(Translate("select t.*, sysdate from t").dateColumns.empty()) << "no column count behind a star";
  // Here SYSDATE sits inside a scalar subquery, and that does not mark the outer column as a date.
  EXPECT_TRUE(Translate("select (select sysdate from dual) from t").dateColumns.empty());
  // NEXTVAL sets the flag and CURRVAL, which draws no new number, leaves it off.
  EXPECT_TRUE(Translate("select s.nextval from dual").usesSequence);
  EXPECT_FALSE(Translate("select s.currval from dual").usesSequence);

  // :ID is both an input and an output here. params lists names in the order they first appear,
  // keeping the spelling of the statement, and ID is entered once although it occurs twice.
  // paramSlots runs parallel to it: ID has placeholder 1, Nr has placeholder 2, and NrOut has 0
  // because no question mark in the SQL stands for it.
  auto ins = Translate("insert into Dok (ID, Nr) values (:ID, :Nr) returning ID, Nr into :ID, :NrOut");
  EXPECT_EQ(ins.kind, StatementKind::Dml);
  EXPECT_EQ(ins.sql, "INSERT INTO DOK (ID, NR) VALUES (?, ?)");
  EXPECT_EQ(ins.params, (std::vector<std::string>{"ID", "Nr", "NrOut"}));
  EXPECT_EQ(ins.paramSlots, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(ins.outParams, (std::vector<std::string>{"ID", "NrOut"}));
  // The INSERT has lost its RETURNING clause, so the table and the columns it named survive in
  // these two fields. nativeReturning being false tells the caller that the statement itself will
  // not deliver the values.
  EXPECT_EQ(ins.returningTable, "DOK");
  EXPECT_EQ(ins.returningColumns, "ID, NR");
  EXPECT_FALSE(ins.nativeReturning);

  // An UPDATE keeps RETURNING K in its SQL and loses just the INTO part, which is why
  // nativeReturning is true here and false for the INSERT above.
  auto up = Translate("update t set k = k + 1 where id = :id returning k into :k");
  EXPECT_TRUE(up.nativeReturning);
  EXPECT_EQ(up.sql, "UPDATE T SET K = K + 1 WHERE ID = ? RETURNING K");

  // The expected savepoint is empty for statements that name none. Names come back in upper case,
  // so przed in ROLLBACK TO and przed in SAVEPOINT both become PRZED and match each other.
  struct Kind {
    const char* sql;
    StatementKind kind;
    const char* savepoint;
  } kinds[] = {
      {"commit", StatementKind::Commit, ""},
      {"COMMIT WORK;", StatementKind::Commit, ""},
      {"rollback", StatementKind::Rollback, ""},
      {"rollback to savepoint przed", StatementKind::RollbackToSavepoint, "PRZED"},
      {"ROLLBACK TO s1", StatementKind::RollbackToSavepoint, "S1"},
      {"savepoint przed", StatementKind::Savepoint, "PRZED"},
      {"grant select on t to public", StatementKind::NoOp, ""},
      {"comment on table t is 'x'", StatementKind::NoOp, ""},
      {"alter table t modify (x varchar2(100))", StatementKind::Ddl, ""},
      {"alter table t drop constraint pk_t", StatementKind::Ddl, ""},
      {"alter session set nls_date_format = 'YYYY'", StatementKind::NoOp, ""},
      {"begin null; end;", StatementKind::PlSql, ""},
      {"declare x number; begin null; end;", StatementKind::PlSql, ""},
      {"create or replace trigger t_bi before insert on t for each row begin null; end;", StatementKind::PlSql, ""},
      {"create or replace package body p as end;", StatementKind::PlSql, ""},
      {"create function f return number as begin return 1; end;", StatementKind::PlSql, ""},
      {"PRAGMA integrity_check", StatementKind::Dml, ""},
  };
  // The first word is not enough to choose the kind. ALTER TABLE is Ddl while ALTER SESSION is a
  // NoOp, and CREATE followed by a trigger, package body or function is PlSql, with or without OR
  // REPLACE. ROLLBACK turns into RollbackToSavepoint when TO follows, whether or not the word
  // SAVEPOINT is written.
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.sql);
    auto t = Translate(k.sql);
    EXPECT_EQ(t.kind, k.kind);
    EXPECT_EQ(t.savepoint, k.savepoint);
  }
}

// One Oracle statement may need several steps, and their order matters. CREATE OR REPLACE VIEW
// becomes a DROP VIEW IF EXISTS and then a CREATE VIEW, since creating first would collide with
// the old view. Storage clauses such as TABLESPACE, STORAGE and PCTFREE leave no trace in the
// result.
TEST(OraDialectTest, DdlBecomesSteps) {
  struct Case {
    const char* in;
    std::vector<std::string> sql;  // the Exec steps in order
  } cases[] = {
      {"CREATE TABLE Rejestr (ID NUMBER(10) PRIMARY KEY, Data DATE DEFAULT SYSDATE NOT NULL, Typ CHAR(1) DEFAULT 'S',"
       " N NUMBER(5) DEFAULT -1, CONSTRAINT UQ UNIQUE (Typ) USING INDEX TABLESPACE INDX) TABLESPACE USERS"
       " STORAGE (INITIAL 64K NEXT 1M) PCTFREE 10 NOLOGGING",
       {"CREATE TABLE REJESTR (ID NUMBER(10) PRIMARY KEY, DATA DATE DEFAULT (TARV_SYSDATE()) NOT NULL, TYP CHAR(1)"
        " DEFAULT 'S', N NUMBER(5) DEFAULT -1, CONSTRAINT UQ UNIQUE (TYP))"}},
      {"create unique index idx_r on Rejestr (Sciezka, Nazwa) tablespace indx compute statistics",
       {"CREATE UNIQUE INDEX IDX_R ON REJESTR (SCIEZKA, NAZWA)"}},
      {"create or replace force view v as select id, sysdate d from t with read only",
       {"DROP VIEW IF EXISTS V", "CREATE VIEW V AS SELECT ID, TARV_SYSDATE() D FROM T"}},
      {"drop table t cascade constraints purge", {"DROP TABLE T"}},
      {"truncate table t", {"DELETE FROM T"}},
      {"rename a to b", {"ALTER TABLE A RENAME TO B"}},
      {"alter table t drop (a, b)", {"ALTER TABLE T DROP COLUMN A", "ALTER TABLE T DROP COLUMN B"}},
      {"alter table t add constraint uq_t unique (a, b)", {"CREATE UNIQUE INDEX \"UQ_T\" ON T (A, B)"}},
      {"create identity trigger dok_bi on Dok (ID) from seq_dok",
       {"CREATE TRIGGER \"DOK_BI\" AFTER INSERT ON \"DOK\" FOR EACH ROW WHEN NEW.\"ID\" IS NULL OR NEW.\"ID\" = 0 BEGIN"
        " UPDATE \"DOK\" SET \"ID\" = TARV_NEXTVAL('SEQ_DOK') WHERE rowid = NEW.rowid AND (\"ID\" IS NULL OR"
        " \"ID\" = 0); END"}},
      {"create or replace identity trigger t_bins on T (ID) from seq_t above max",
       {"DROP TRIGGER IF EXISTS \"T_BINS\"",
        "CREATE TRIGGER \"T_BINS\" AFTER INSERT ON \"T\" FOR EACH ROW WHEN NEW.\"ID\" IS NULL OR NEW.\"ID\" = 0 BEGIN"
        " UPDATE \"T\" SET \"ID\" = TARV_NEXTVAL('SEQ_T', (SELECT MAX(\"ID\") FROM \"T\")) WHERE rowid = NEW.rowid"
        " AND (\"ID\" IS NULL OR \"ID\" = 0); END"}},
      {"create or replace native trigger t_au after update on t begin update t set d = sysdate where rowid = new.rowid; end;",
       {"DROP TRIGGER IF EXISTS T_AU",
        "CREATE TRIGGER T_AU AFTER UPDATE ON T BEGIN UPDATE T SET D = TARV_SYSDATE() WHERE ROWID = NEW.ROWID; END"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The identity trigger runs after the insert and updates the new row by its rowid when the ID
    // is NULL or 0, so an ID given by the caller is kept. With ABOVE MAX the highest existing ID
    // is passed to TARV_NEXTVAL as a second argument.
    auto t = Translate(c.in);
    // ASSERT leaves the whole test at the first statement of another kind, so later cases are not
    // reached; the trace shows which input it was.
    ASSERT_EQ(t.kind, StatementKind::Ddl);
    std::vector<std::string> got;
    // Just the SQL text of the steps is compared here. Steps described by other fields, such as
    // sequences and changed columns, are covered by the tests that follow.
    for (const DdlStep& st : t.ddl) got.push_back(st.sql);
    EXPECT_EQ(got, c.sql);
  }
}

TEST(OraDialectTest, SequenceAndColumnSteps) {
  // Sequence steps carry their settings in fields, not as SQL text. The MAXVALUE in this statement
  // is far beyond a 64-bit integer, and the statement must still translate to a single step with
  // start and increment intact.
  auto seq = Translate(
      "CREATE SEQUENCE seq_JournalEntryFP START WITH 1 INCREMENT BY 1 NOMINVALUE MAXVALUE "
      "9999999999999999999999999999 NOCYCLE NOORDER CACHE 20");
  ASSERT_EQ(seq.ddl.size(), 1u);
  EXPECT_EQ(seq.ddl[0].op, DdlStep::Op::CreateSequence);
  EXPECT_EQ(seq.ddl[0].name, "SEQ_JOURNALENTRYFP");
  EXPECT_EQ(seq.ddl[0].start, 1);
  EXPECT_EQ(seq.ddl[0].increment, 1);
  // With no START WITH, a descending sequence begins at -1, while its increment stays the -2 that
  // was written.
  auto down = Translate("create sequence s increment by -2");
  EXPECT_EQ(down.ddl[0].start, -1);
  EXPECT_EQ(down.ddl[0].increment, -2);
  EXPECT_EQ(Translate("drop sequence s").ddl[0].op, DdlStep::Op::DropSequence);

  // A parenthesised ADD gives one step per column. name holds the table and text the whole column
  // definition. The SYSDATE default becomes a call in parentheses because SQLite accepts an
  // expression as a default only in that form; the literal default 0 further down stays bare.
  auto add = Translate("ALTER TABLE DodKontrah ADD (Data Date DEFAULT SysDate, UzytkownikNazwa VARCHAR2 (100))");
  ASSERT_EQ(add.ddl.size(), 2u);
  EXPECT_EQ(add.ddl[0].op, DdlStep::Op::AddColumn);
  EXPECT_EQ(add.ddl[0].name, "DODKONTRAH");
  EXPECT_EQ(add.ddl[0].text, "DATA DATE DEFAULT (TARV_SYSDATE())");
  EXPECT_EQ(add.ddl[1].text, "UZYTKOWNIKNAZWA VARCHAR2 (100)");
  EXPECT_EQ(Translate("alter table t add x number(5) default 0 not null").ddl[0].text, "X NUMBER(5) DEFAULT 0 NOT NULL");
}

// A ModifyColumn step records what the statement mentions and marks the rest as untouched. notNull
// has three states: -1 when nullability is not mentioned, 1 for NOT NULL and 0 for NULL. Merging
// -1 with 0 would make a plain change of type drop an existing NOT NULL.
TEST(OraDialectTest, ModifyChangesOnlyWhatItNames) {
  auto one = Translate("ALTER TABLE POZTOW Modify ( NAWAGE NUMBER (10) DEFAULT 0 )");
  ASSERT_EQ(one.ddl.size(), 1u);
  EXPECT_EQ(one.ddl[0].op, DdlStep::Op::ModifyColumn);
  EXPECT_EQ(one.ddl[0].column, "NAWAGE");
  EXPECT_EQ(one.ddl[0].type, "NUMBER (10)");
  EXPECT_TRUE(one.ddl[0].setDefault);
  EXPECT_EQ(one.ddl[0].defaultSql, "DEFAULT 0");
  EXPECT_EQ(one.ddl[0].notNull, -1);
  auto two = Translate("alter table JournalEntryLine modify (debit number(14,4), credit number (14,4) not null)");
  // Two steps, not more: the comma inside number(14,4) belongs to the type and must not split the
  // column list.
  ASSERT_EQ(two.ddl.size(), 2u);
  EXPECT_EQ(two.ddl[1].column, "CREDIT");
  EXPECT_EQ(two.ddl[1].notNull, 1);
  // The form without parentheses names no type. An empty type means that the column keeps the one
  // it has.
  auto bare = Translate("alter table t modify x null");
  EXPECT_TRUE(bare.ddl[0].type.empty());
  EXPECT_EQ(bare.ddl[0].notNull, 0);

  // The common starting text for the rest of the test. The CHECK of X contains a NULL inside its
  // parentheses, which must not be mistaken for the nullability of the column, and X carries a
  // named constraint before its NOT NULL.
  const std::string create =
      "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(10) CONSTRAINT CHK_X CHECK (X IN (0, NULL, 1)) NOT NULL,"
      " Y VARCHAR2(5) DEFAULT 'a', CONSTRAINT UQ_T UNIQUE (Y))";
  struct Case {
    const char* modify;
    const char* expected;
  } cases[] = {
      {"alter table t modify x number(12) default 3",
       "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(12) DEFAULT 3 NOT NULL CONSTRAINT CHK_X CHECK (X IN (0,"
       " NULL, 1)), Y VARCHAR2(5) DEFAULT 'a', CONSTRAINT UQ_T UNIQUE (Y))"},
      {"alter table t modify (y null, x null)",
       "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(10) CONSTRAINT CHK_X CHECK (X IN (0, NULL, 1)),"
       " Y VARCHAR2(5) DEFAULT 'a', CONSTRAINT UQ_T UNIQUE (Y))"},
      {"alter table t modify y varchar2(50) default null not null",
       "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(10) CONSTRAINT CHK_X CHECK (X IN (0, NULL, 1)) NOT NULL,"
       " Y VARCHAR2(50) NOT NULL, CONSTRAINT UQ_T UNIQUE (Y))"},
  };
  // In the first case X gets the new type and default, while its NOT NULL and its CHECK are kept
  // though the statement names neither. In the last case DEFAULT NULL removes the old DEFAULT 'a'
  // entirely, and NOT NULL is added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modify);
    auto t = Translate(c.modify);
    // Just the last step is applied. For (y null, x null) that is the one for X, which loses its
    // NOT NULL; Y is nullable in the starting text already.
    EXPECT_EQ(ModifyColumnDefinition(create, t.ddl.back()), c.expected);
  }
  // A column that the table text does not contain yields an empty string, which tells the caller
  // that there is no new definition.
  DdlStep missing;
  missing.column = "Z";
  EXPECT_EQ(ModifyColumnDefinition(create, missing), "");

  // The constraint name is matched without regard to case. CHK_X lies within the definition of X,
  // so the cut must stop before the NOT NULL behind it; UQ_T below is a table-level entry and goes
  // together with the comma before it. PK_T is not in the text and gives an empty string.
  EXPECT_EQ(DropConstraintDefinition(create, "chk_x"),
            "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(10) NOT NULL, Y VARCHAR2(5) DEFAULT 'a',"
            " CONSTRAINT UQ_T UNIQUE (Y))");
  EXPECT_EQ(DropConstraintDefinition(create, "UQ_T"),
            "CREATE TABLE T (ID NUMBER(10) PRIMARY KEY, X NUMBER(10) CONSTRAINT CHK_X CHECK (X IN (0, NULL, 1)) NOT NULL,"
            " Y VARCHAR2(5) DEFAULT 'a')");
  EXPECT_EQ(DropConstraintDefinition(create, "PK_T"), "");
  auto drop = Translate("ALTER TABLE POZTOW DROP CONSTRAINT CHK_POZTOWNAWAGE");
  ASSERT_EQ(drop.ddl.size(), 1u);
  EXPECT_EQ(drop.ddl[0].op, DdlStep::Op::DropConstraint);
  // For DropConstraint the column field holds the name of the constraint.
  EXPECT_EQ(drop.ddl[0].column, "CHK_POZTOWNAWAGE");
}

TEST(OraDialectTest, StatementsItCannotMapFailClearly) {
  // An expected code of 0 means that the statement must be accepted. The table with a stray space
  // and semicolon behind it is that case: an empty remainder after a full statement is no error,
  // while an input holding nothing but a semicolon and a comment is.
  struct Case {
    const char* sql;
    int code;
  } cases[] = {
      {"", 900},
      {" ; -- nothing", 900},
      {"create table t (x number) ; ", 0},
      {"create view v as select * from t where id = :id", 1027},
      {"create identity trigger t_bi on t from s", 900},
      {"create global temporary table g (x number)", 900},
      {"insert into t values (1) returning id", 900},
      {"create sequence s increment by 0", 4002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Stays 0 when Translate does not throw, so a bad statement that is accepted shows up as a
    // mismatch of codes. An exception of another type is not caught here and fails the test.
    int code = 0;
    try {
      Translate(c.sql);
    } catch (const EOraError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, c.code);
  }
}

TEST(OraDialectTest, ScriptsSplitAtSemicolonsAndPlSqlBlocksAtASlashLine) {
  // Semicolons are planted in a line comment, a text literal and a block comment, where they must
  // not split. The slash appears alone on a line, alone with spaces around it, and as a division
  // inside a query; the last statement has no terminator at all.
  const char* script =
      "-- header; with a semicolon\n"
      "create table t (x varchar2(10));\n"
      "insert into t values ('a;b'); insert into t /* ; */ values (';');\n"
      "\n"
      "create or replace trigger t_bi before insert on t\n"
      "begin\n"
      "  null;\n"
      "end;\n"
      "/\n"
      "create native trigger t_ai after insert on t begin\n"
      "  select 1;\n"
      "end;\n"
      "  /  \n"
      "select 4 / 2 from dual\n"
      "/\n"
      "update t set x = 'q'";
  auto parts = tarv::ora::SplitScript(script);
  struct Want {
    std::string sql;
    int line;
    bool plsql;
  } want[] = {
      {"create table t (x varchar2(10))", 2, false},
      {"insert into t values ('a;b')", 3, false},
      {"insert into t /* ; */ values (';')", 3, false},
      {"create or replace trigger t_bi before insert on t\nbegin\n  null;\nend;", 5, true},
      {"create native trigger t_ai after insert on t begin\n  select 1;\nend;", 10, true},
      {"select 4 / 2 from dual", 14, false},
      {"update t set x = 'q'", 16, false},
  };
  // Must stop the test on a mismatch, because the loop below indexes want by the number of parts
  // found.
  ASSERT_EQ(parts.size(), std::size(want));
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].sql, want[i].sql);
    EXPECT_EQ(parts[i].line, want[i].line);
    EXPECT_EQ(parts[i].plsql, want[i].plsql);
  }
  EXPECT_TRUE(tarv::ora::SplitScript("  -- only a comment;\n/* and ; another */\n").empty());
}

// A trigger written for both engines: each keeps its own form of a pair and
// leaves an unpaired trigger to fail where it cannot run.
TEST(OraDialectTest, ScriptsKeepTheTriggerFormOfTheirEngine) {
  // The two forms of a_ad make a pair although one name is in capitals, one has OR REPLACE and a
  // comment stands between them. c_ai and d_ai have one form each and so appear in both expected
  // lists.
  const std::string script =
      "create native trigger a_ad after delete on a begin delete from b where id = old.id; end;\n/\n"
      "-- its twin\n"
      "create or replace server trigger A_AD after delete on a for each row\n"
      "begin delete from b where id = old.id; return null; end;\n/\n"
      "create native trigger c_ai after insert on c begin select 1; end;\n/\n"
      "create server trigger d_ai after insert on d for each row begin return null; end;\n/\n";
  const auto kinds = [&](tarv::ora::SqlTarget target) {
    std::vector<std::string> out;
    // The first 30 characters are enough to show both the form of the trigger and, for those
    // without OR REPLACE, its name.
    for (const auto& st : tarv::ora::SplitScript(script, target)) out.push_back(st.sql.substr(0, 30));
    return out;
  };
  EXPECT_EQ(kinds(tarv::ora::SqlTarget::Embedded),
            (std::vector<std::string>{"create native trigger a_ad aft", "create native trigger c_ai aft",
                                      "create server trigger d_ai aft"}));
  EXPECT_EQ(kinds(tarv::ora::SqlTarget::Server),
            (std::vector<std::string>{"create or replace server trigg", "create native trigger c_ai aft",
                                      "create server trigger d_ai aft"}));
}

TEST(OraDialectTest, AServerTriggerIsAFunctionAndItsTriggerOnTheServerOnly) {
  const std::string sql =
      "CREATE OR REPLACE SERVER TRIGGER G_DATAH BEFORE UPDATE OF Nazwa ON Grupa FOR EACH ROW\n"
      "BEGIN\n  NEW.DataH := TARV_SYSDATE();\n  RETURN NEW;\nEND;";
  const auto server = tarv::ora::Translate(sql, tarv::ora::SqlTarget::Server);
  ASSERT_EQ(server.kind, tarv::ora::StatementKind::Ddl);
  // The function has to come first, since the trigger created by the second step refers to it by
  // name.
  ASSERT_EQ(server.ddl.size(), 2u);
  // The body passes through unchanged between the dollar quotes, mixed case included, so it must
  // already be written in PL/pgSQL. The trigger's own name is reused for the function.
  EXPECT_EQ(server.ddl[0].sql,
            "CREATE OR REPLACE FUNCTION G_DATAH() RETURNS trigger LANGUAGE plpgsql AS $tarv$ "
            "BEGIN\n  NEW.DataH := TARV_SYSDATE();\n  RETURN NEW;\nEND; $tarv$");
  EXPECT_EQ(server.ddl[1].sql,
            "CREATE OR REPLACE TRIGGER G_DATAH BEFORE UPDATE OF Nazwa ON Grupa FOR EACH ROW EXECUTE FUNCTION G_DATAH()");
  EXPECT_EQ(tarv::ora::Translate(sql).kind, tarv::ora::StatementKind::PlSql);
  // The three broken forms are a trigger with no body, one with no name, event or table before its
  // BEGIN, and one whose quoted name contains a space.
  for (const char* bad : {"CREATE SERVER TRIGGER X AFTER INSERT ON T FOR EACH ROW", "CREATE SERVER TRIGGER BEGIN END",
                          "CREATE SERVER TRIGGER \"a b\" AFTER INSERT ON T BEGIN END"}) {
    SCOPED_TRACE(bad);
    try {
      tarv::ora::Translate(bad, tarv::ora::SqlTarget::Server);
      // Without this line a statement that is wrongly accepted would pass unnoticed, as the check
      // of the code runs in the catch block alone.
      ADD_FAILURE() << "accepted";
    } catch (const EOraError& e) {
      EXPECT_EQ(e.ErrorCode(), 900);
    }
  }
}

// SQL wants column definitions ahead of table constraints, so the new column goes before the first
// constraint, or before the closing parenthesis when there is none. The comma in NUMBER(10,2) lies
// inside nested parentheses and is no place to insert.
TEST(OraDialectTest, ColumnDefinitionGoesBeforeTableConstraints) {
  EXPECT_EQ(tarv::ora::InsertColumnDefinition("CREATE TABLE T (A NUMBER, B DATE)", "C DATE DEFAULT (X())"),
            "CREATE TABLE T (A NUMBER, B DATE, C DATE DEFAULT (X()))");
  EXPECT_EQ(tarv::ora::InsertColumnDefinition("CREATE TABLE T (A NUMBER(10,2), CONSTRAINT PK PRIMARY KEY (A))", "C INT"),
            "CREATE TABLE T (A NUMBER(10,2), C INT, CONSTRAINT PK PRIMARY KEY (A))");
}

}  // namespace
