/*
 * Checks the stepwise table upgrade: what a full run leaves on a fresh station, how it resumes
 * after a failure, and that an interrupted step ends like an uninterrupted one. The counter
 * AlterDBVer holds the last completed step, so a test sets it to choose where a run starts.
 * Expectations come partly from written tables and partly from the step table itself, whose SQL is
 * parsed and compared with the data dictionary. The sweeps at the end keep a copy and a dump of
 * the station after each step, then restore the copy before a step, disturb that step, run it
 * again and compare the dumps.
 */
#include "counterparty/upgAlterTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/Units.h"
#include "counterparty/RightsSupport.h"
#include "platform/ora/CommitHook.h"
#include "platform/ora/OraError.h"
#include "tests/counterparty/StationTestDb.h"
#include "tests/support/FailingVfs.h"
#include "tests/support/WriteFailureSweep.h"

namespace tarv::test {
namespace {

// The type of a column as Column() shows it, from a column definition such
// as "NUMBER (10) DEFAULT 0" or "varchar2(350)".
std::string ShapeOf(const std::string& definition) {
  // Group 1 is the type name, group 2 the length or precision, group 3 the scale; the last two may
  // be absent. The anchor at the start keeps a later word, such as DEFAULT, from being taken for
  // the type.
  static const std::regex type(R"(^\s*(\w+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(definition, m, type)) return "?";
  const std::string name = AnsiUpperCase(m[1].str());
  // A missing scale counts as 0, as the dictionary reports it: "NUMBER (10) DEFAULT 0" gives
  // "NUMBER 10,0" and "NUMBER(14,4)" gives "NUMBER 14,4".
  if (name == "NUMBER") return "NUMBER " + m[2].str() + "," + (m[3].matched ? m[3].str() : "0");
  // INTEGER has neither precision nor scale in the dictionary, and Column() prints a dash for
  // each. A DATE is shown with its length, 7.
  if (name == "INTEGER") return "INTEGER -,-";
  if (name == "DATE") return "DATE 7";
  return name + " " + m[2].str();
}

// The default of a column definition, "" without one.
std::string DefaultOf(const std::string& definition) {
  static const std::regex dflt(R"(DEFAULT\s+(\S+))", std::regex::icase);
  std::smatch m;
  // The value ends at the first blank, so "DEFAULT 0 NOT NULL" gives "0". Upper case matches what
  // Default() returns.
  return std::regex_search(definition, m, dflt) ? AnsiUpperCase(m[1].str()) : "";
}

// Splits "a NUMBER(14,4), b varchar2(350)" at the commas outside parentheses.
std::vector<std::string> SplitColumns(const std::string& list) {
  // One empty piece is there from the start, so back() is valid for the first character; an empty
  // list gives one empty piece, not an empty vector.
  std::vector<std::string> out(1);
  int depth = 0;
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // In "a NUMBER(14,4), b varchar2(350)" the first comma is met at depth 1 and stays in the
    // text, the second at depth 0 and splits. The second piece keeps its leading blank, which
    // callers trim or skip.
    if (c == ',' && depth == 0) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// The statements of a script: ";" ends one, a block ends at a line "/".
std::vector<std::string> StatementsOf(const std::string& script) {
  std::vector<std::string> out;
  std::string current;
  bool block = false;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    // Only the first line of a statement can open a block. Inside one, a semicolon at a line's end
    // belongs to the body and must not cut the trigger or function in two.
    if (current.empty() && std::regex_search(line, std::regex(R"(^\s*CREATE\s+OR\s+REPLACE\s+(FUNCTION|TRIGGER|PROCEDURE))", std::regex::icase)))
      block = true;
    if (block && Trim(line) == "/") {
      out.push_back(current);
      current.clear();
      block = false;
      continue;
    }
    current += line + "\n";
    if (!block && !Trim(line).empty() && Trim(line).back() == ';') {
      // The text is cut before the final semicolon, so that the patterns that read up to the end
      // of a statement do not meet it.
      out.push_back(current.substr(0, current.rfind(';')));
      current.clear();
    }
  }
  // A last statement without a terminator is still returned, while trailing blank lines are not
  // taken for one.
  if (!Trim(current).empty()) out.push_back(current);
  return out;
}

// Adds to the station database the means to run the upgrade from a chosen step and to describe
// columns, defaults and indexes as short texts. Those texts have the same form as the ones derived
// from the step table's SQL, so the two sides can be compared as strings.
class UpgAlterTableTest : public StationDbTest {
 protected:
  // Runs the steps on a module of its own, as the worker does.
  bool Run(std::string* error = nullptr) {
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = session.get();
    bool ok = upg->AlterTables();
    if (error) *error = upg->ErrorMessage;
    // Each run also checks that the result and the message agree: success leaves no message,
    // failure leaves one.
    EXPECT_EQ(ok, upg->ErrorMessage.empty()) << upg->ErrorMessage;
    return ok;
  }
  // The default of -1 lies outside the step numbers, so a missing counter is not taken for level
  // 0.
  int32_t Level() { return Counter()->ReadInteger("", "AlterDBVer", -1); }
  // GoogleTest's ASSERT returns from the function it stands in, which must be void; a failed write
  // ends this helper, not the test that called it.
  void SetLevel(int32_t level) { ASSERT_TRUE(Counter()->WriteInteger("", "AlterDBVer", level)); }
  // "TYPE precision,scale|nullable" or "TYPE length|nullable" of a column; "" when it is missing.
  std::string Column(const std::string& table, const std::string& column) {
    // Null precision and scale become dashes, because joining a null with || would make the whole
    // text null. A NUMBER(10) that takes nulls reads "NUMBER 10,0|Y".
    return Text(
        "select data_type || ' ' || case when data_type in ('NUMBER', 'INTEGER') then coalesce(data_precision, '-') || "
        "',' || coalesce(data_scale, '-') else data_length || '' end || '|' || nullable from user_tab_cols where table_name = "
        "upper(:T) and column_name = upper(:C)",
        {{"T", OraValue::Text(table)}, {"C", OraValue::Text(column)}});
  }
  // The default as written, the layer's clock function read as SYSDATE.
  std::string Default(const std::string& table, const std::string& column) {
    // The text is put in upper case before the replacement, so the name searched for has to be in
    // upper case too.
    return ReplaceAll(AnsiUpperCase(Trim(Text("select data_default from user_tab_cols where table_name = upper(:T) and column_name "
                                   "= upper(:C)",
                                   {{"T", OraValue::Text(table)}, {"C", OraValue::Text(column)}}))),
                      "TARV_SYSDATE()", "SYSDATE");
  }
  // What one statement of a step must have left: its columns with their
  // types and defaults, its index with its columns, its table, sequence or
  // trigger.
  void ExpectMarkOf(const std::string& statement) {
    // The trace adds the statement to each failure below, which otherwise would show just two
    // short texts.
    SCOPED_TRACE(statement);
    std::smatch m;
    const auto icase = std::regex::icase;
    // The branches are tried in order and the first match decides. A RENAME does not match here,
    // since ADD or MODIFY must follow the table name. A statement that fits none of the patterns,
    // such as a plain update, is passed over without a check.
    if (std::regex_search(statement, m, std::regex(R"(^\s*ALTER\s+TABLE\s+(\w+)\s+(ADD|MODIFY)\s*(.*)$)", icase))) {
      const std::string table = m[1].str();
      std::string list = Trim(m[3].str());
      // Removes the outer parentheses and keeps inner ones by searching for the last closing one.
      // In "(A DATE)" it is at position 7, so 6 characters from position 1 give "A DATE". A single
      // column written without parentheses stays as it is.
      if (!list.empty() && list.front() == '(') list = list.substr(1, list.rfind(')') - 1);
      for (const std::string& def : SplitColumns(list)) {
        std::smatch c;
        ASSERT_TRUE(std::regex_search(def, c, std::regex(R"(^\s*(\w+)\s+(.*)$)"))) << def;
        const std::string shape = Column(table, c[1].str());
        // ShapeOf knows nothing of nullability, so the part from the bar on is cut off. A missing
        // column gives an empty shape and fails here.
        EXPECT_EQ(shape.substr(0, shape.find('|')), ShapeOf(c[2].str())) << table << "." << c[1].str();
        // The dictionary is read after the whole run, so this holds as long as no later step gives
        // the same column another type or default.
        EXPECT_EQ(Default(table, c[1].str()), DefaultOf(c[2].str())) << table << "." << c[1].str();
      }
    } else if (std::regex_search(statement, m, std::regex(R"(RENAME\s+COLUMN\s+\w+\s+TO\s+(\w+))", icase))) {
      // The pattern takes just the new name; the table looked at is fixed as Rabaty.
      EXPECT_TRUE(HasColumn("Rabaty", m[1].str()));
    } else if (std::regex_search(statement, m,
                                 std::regex(R"(CREATE\s+(UNIQUE\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\s*\(([^)]*)\))", icase))) {
      // The optional group tells a unique index from a plain one, and the joined text has the form
      // Index() returns, such as "KODKRESKOWY UNIQUE".
      EXPECT_EQ(Index(m[2].str()), AnsiUpperCase(m[3].str()) + (m[1].matched ? " UNIQUE" : " NONUNIQUE"));
      std::string columns;
      // The column list is brought to the form of IndexColumns(): "TableID, KodKresk" becomes
      // "TABLEID,KODKRESK". The order is kept, as an index on the same columns in another order is
      // a different index.
      for (const std::string& c : SplitColumns(m[4].str())) columns += (columns.empty() ? "" : ",") + AnsiUpperCase(Trim(c));
      EXPECT_EQ(IndexColumns(m[2].str()), columns);
    } else if (std::regex_search(statement, m, std::regex(R"(CREATE\s+TABLE\s+(\w+))", icase))) {
      EXPECT_EQ(Int("select count(*) from user_tables where table_name = upper(:N)", {{"N", OraValue::Text(m[1].str())}}), 1);
    } else if (std::regex_search(statement, m, std::regex(R"(CREATE\s+SEQUENCE\s+(\w+))", icase))) {
      EXPECT_EQ(Int("select count(*) from user_sequences where sequence_name = upper(:N)",
                    {{"N", OraValue::Text(m[1].str())}}),
                1);
    } else if (std::regex_search(statement, m, std::regex(R"(TRIGGER\s+(\w+))", icase))) {
      EXPECT_EQ(Int("select count(*) from user_triggers where trigger_name = upper(:N)",
                    {{"N", OraValue::Text(m[1].str())}}),
                1);
    }
  }
  // Gives the table and the uniqueness in one text, or an empty one when there is no such index,
  // which is how a test checks that an index is gone.
  std::string Index(const std::string& name) {
    return Text("select table_name || ' ' || uniqueness from user_indexes where index_name = upper(:N)",
                {{"N", OraValue::Text(name)}});
  }
  std::string IndexColumns(const std::string& name) {
    std::string cols;
    // Ordering by position makes the text follow the key order of the index rather than the order
    // in which the dictionary happens to list the columns.
    for (const auto& c : Rows("select column_name from user_ind_columns where index_name = upper(:N) order by "
                              "column_position",
                              {{"N", OraValue::Text(name)}}))
      cols += (cols.empty() ? "" : ",") + c;
    return cols;
  }
};

// Every column the steps add or change, as the step table gives it.
TEST_F(UpgAlterTableTest, FreshStationRunsEveryStepToTheEnd) {
  std::string error;
  ASSERT_TRUE(Run(&error)) << error;
  EXPECT_EQ(Level(), 59);
  EXPECT_DOUBLE_EQ(Counter()->ReadDateTime("", "AlterDBVerData", 0), clock.Now());

  // A shape is written as Column() returns it: type, precision and scale or length, then Y or N
  // for nullable. VARCHAR and VARCHAR2 are kept apart, because the dictionary shows the type under
  // the name it was declared with.
  struct Col {
    const char* table;
    const char* column;
    const char* shape;
  } columns[] = {
      {"KODKRESKOWY", "KOD_EMB", "VARCHAR 32|Y"},
      {"SPRZ_POZYCJE", "HALANR", "NUMBER 11,0|Y"},
      {"NAGLTR", "HALANR", "NUMBER 2,0|Y"},
      {"NAGLTR", "STATUS", "NUMBER 8,0|Y"},
      {"TANK_TR", "WYDRUKPARAG", "VARCHAR 1024|Y"},
      {"POZTOW", "NAWAGE", "NUMBER 10,0|Y"},
      {"UZYTKOWNIK", "HASLO", "VARCHAR2 100|Y"},
      {"BARPOZZAM", "NAWAGE", "NUMBER 10,0|Y"},
      {"RABATY", "OPCJE", "NUMBER 10,0|Y"},
      {"RABATY", "RABATNAZWA", "VARCHAR2 200|Y"},
      {"KUPONYRABATOWE", "RECID", "NUMBER 10,0|Y"},
      {"KUPONYRABATOWE", "TABLEID", "NUMBER 10,0|Y"},
      {"DISPSTATE", "OWNERID", "NUMBER 9,0|Y"},
      {"DISPSTATE", "SUBSTATE", "NUMBER 9,0|Y"},
      {"AKTOR", "POZIOMUPRAWNIEN", "NUMBER 10,0|Y"},
      {"NAGLDOKROZCH", "STANOBCY", "NUMBER 2,0|Y"},
      {"NAGLKORPRZYCH", "STANOBCY", "NUMBER 2,0|Y"},
      {"DODKONTRAH", "KONTRAHENTID", "NUMBER 10,0|Y"},
      {"DODKONTRAH", "OPCJE", "NUMBER 10,0|Y"},
      {"DODKONTRAH", "DATA", "DATE 7|Y"},
      {"DODKONTRAH", "UZYTKOWNIKID", "NUMBER 10,0|Y"},
      {"DODKONTRAH", "UZYTKOWNIKNAZWA", "VARCHAR2 100|Y"},
      {"DODKONTRAH", "STANOWISKO", "VARCHAR2 50|Y"},
      {"DODKONTRAH", "APLIKACJA", "VARCHAR2 20|Y"},
      {"DODKONTRAH", "WARTOSC", "NUMBER 10,0|Y"},
      {"OPERLOG", "DANE", "VARCHAR2 2000|Y"},
      {"ODCZYTYZBIORNIKISONDY", "PRODID", "NUMBER 9,0|Y"},
      {"REMSTANPOLICZONY", "STREFA", "VARCHAR2 100|Y"},
      {"REMPLIKPOZ", "EAN", "VARCHAR2 20|Y"},
      {"ANALITYKAPOZTOW", "ID", "NUMBER 10,0|N"},
      {"REMNAGL", "PRZYCHDOKID", "NUMBER 10,0|Y"},
      {"REMNAGL", "ROZCHDOKID", "NUMBER 10,0|Y"},
      {"TANK_EFTPOSTR", "FLOTA_TICKETTRNUMBER", "VARCHAR 255|Y"},
      {"TANK_EFTPOSTR", "FLOTA_CENA", "NUMBER 10,4|Y"},
      {"TANK_EFTPOSTR", "FLOTA_LICZNIKKM", "VARCHAR 64|Y"},
      {"TANK_EFTPOSTR", "FLOTA_NRREJESTRACYJNY", "VARCHAR 64|Y"},
      {"TANK_EFTPOSTR", "FLOTA_POZTOWID", "NUMBER 9,0|Y"},
      {"TANKOWANIA", "POZTRSPRZID", "INTEGER -,-|Y"},
      {"DISPSTATE", "KIDOSTATNIETANKOWANIE", "NUMBER 10,0|Y"},
      {"FPLOPERACJE", "FORMAPLKWOTA", "NUMBER 12,4|Y"},
      {"TANK_EFTPOSTR", "LITRYTRANSAKCJI", "NUMBER 10,4|Y"},
      {"DISPDESC", "SERIALNUMBER", "VARCHAR2 255|Y"},
      {"SPRZ_POZYCJE", "CECHA1", "NUMBER 10,0|Y"},
      {"SPRZ_POZYCJE", "CECHA2", "NUMBER 10,0|Y"},
      {"SPRZ_POZYCJE", "NAWAGE", "NUMBER 10,0|Y"},
      {"SPRZ_POZYCJE", "DOKUCHNI", "NUMBER 1,0|Y"},
      {"SPRZ_POZYCJE", "CENTRALAID", "INTEGER -,-|Y"},
      {"SPRZ_POZYCJE", "OPCJE", "NUMBER 10,0|Y"},
      {"SPRZ_POZYCJE", "CENAKARTOTEKA", "NUMBER 14,4|Y"},
      {"SPRZ_POZYCJE", "CENADYSTRYBUTOR", "NUMBER 14,4|Y"},
      {"SPRZ_POZYCJE", "CENAKARTOTEKAEURO", "NUMBER 14,4|Y"},
      {"TANKHIST", "IDTANK", "NUMBER 10,0|N"},
      {"ANALITYKAPOZTOW", "CENAZAKUPNETTO", "NUMBER 14,4|Y"},
      {"ANALITYKAPOZTOW", "CENASPRZBRUTTO", "NUMBER 14,4|Y"},
      {"ANALITYKAPOZTOW", "VATPROCENT", "NUMBER 10,4|Y"},
      {"ANALITYKAPOZTOW", "MARZA", "NUMBER 10,4|Y"},
      {"PAYTERMTRDCC", "TEXT1", "VARCHAR2 350|Y"},
      {"PAYTERMTRDCC", "TEXT2", "VARCHAR2 350|Y"},
      {"PAYTERMTRDCC", "MARKUPTEXT", "VARCHAR2 350|Y"},
      {"PAYTERMTRDCC", "MARKUPINFO", "VARCHAR2 350|Y"},
      {"JOURNALENTRYLINE", "NIP", "VARCHAR2 50|Y"},
      {"JOURNALENTRY", "SAPJDTNUM", "NUMBER 10,0|Y"},
      {"JOURNALENTRY", "SETTLEDUPDATE", "DATE 7|Y"},
      {"JOURNALENTRYLINE", "SAPLINEID", "NUMBER 10,0|Y"},
      {"JOURNALENTRY", "AUXILIARYJOURNAL", "VARCHAR2 200|Y"},
      {"JOURNALENTRY", "SAPDOCTYPE", "VARCHAR2 200|Y"},
      {"JOURNALENTRYLINE", "DEBIT", "NUMBER 14,4|Y"},
      {"JOURNALENTRYLINE", "CREDIT", "NUMBER 14,4|Y"},
      {"JOURNALENTRY", "EXTERNALID", "VARCHAR2 36|Y"},
      {"JOURNALENTRYFP", "ID", "NUMBER 10,0|N"},
      {"JOURNALENTRYFP", "EXPORTDATE", "DATE 7|Y"},
      {"PRINTLABELS", "PRICE30DAYS", "NUMBER 10,0|Y"},
      {"PRINTLABELS", "REGULARPRICE", "NUMBER 10,0|Y"},
      {"ZBIORNIK", "BLOKUJDOSTAWE", "NUMBER 1,0|Y"},
  };
  // EXPECT lets the loop go on, so one run reports all the columns that differ.
  for (const Col& c : columns) EXPECT_EQ(Column(c.table, c.column), c.shape) << c.table << "." << c.column;

  // The middle field holds the table and the uniqueness together, since it is compared with the
  // text from Index().
  struct Idx {
    const char* name;
    const char* table;
    const char* columns;
  } indexes[] = {
      {"IDXTANK_TRLOGDATA_MODSTAN", "TANK_TRLOG NONUNIQUE", "DATA_MODSTAN"},
      {"IDX_REJESTRYNAMEPARENT", "REJESTR NONUNIQUE", "NAME,PARENTKEYID"},
      {"IDX_REJESTRYPARENTNAMEKEY", "REJESTR NONUNIQUE", "PARENTKEYID,NAME,KEYTYPE"},
      {"IDX_KODKRESKOWYKODKRESK", "KODKRESKOWY UNIQUE", "TABLEID,KODKRESK"},
      {"IDX_NDR_STATUS", "NAGLDOKROZCH NONUNIQUE", "STANOBCY,DATA"},
      {"IDX_NT_STATUS", "NAGLTR NONUNIQUE", "STANOBCY"},
      {"IDX_NDPS_STATUS", "NAGLDOKPRZYCHS NONUNIQUE", "STANOBCY,DATAWYST"},
      {"IDX_NDPK_STATUS", "NAGLKORPRZYCH NONUNIQUE", "STANOBCY,DATA"},
      {"IDXTANK_MONEYARCH1", "TANK_MONEYARCH NONUNIQUE", "DATA,MONEY_WALUTAID,OPERACJA"},
      {"IDXTANK_MONEYARCH2", "TANK_MONEYARCH NONUNIQUE", "OPERACJA,TANKTRID"},
      {"IDX_APT_ID", "ANALITYKAPOZTOW NONUNIQUE", "ID,RODZAJ,POZTOWID"},
      {"IDX_FPLOPER_FORMA", "FPLOPERACJE NONUNIQUE", "DOKID,TABLEDOK,DOKTYPE,DOKNUMER,FORMAPLID,FORMAPLTERMIN"},
      {"IDX_JEFP_DOCID", "JOURNALENTRYFP NONUNIQUE", "DOCID"},
      {"JE_DOCIDDOCENTRYTYPE", "JOURNALENTRY NONUNIQUE", "DOCID,DOCTYPE,ENTRYTYPE"},
  };
  for (const Idx& i : indexes) {
    EXPECT_EQ(Index(i.name), i.table) << i.name;
    EXPECT_EQ(IndexColumns(i.name), i.columns) << i.name;
  }
  EXPECT_EQ(Index("IDX_KODKRESKOWYKODKRESK_NEW"), "") << "the trial index is gone";

  // Defaults and constraints the statements set.
  Exec("insert into PozTow (ID, Nazwa, TypPozTow) values (1, 'a', 2)");
  EXPECT_EQ(Int("select NAWAGE from PozTow where ID = 1"), 0) << "step 6's default";
  Exec("insert into PozTow (ID, Nazwa, TypPozTow, NAWAGE) values (2, 'b', 2, 5)");  // the check is gone
  Exec("insert into KodKreskowy (ID, TABLEID, KODKRESK) values (0, 1, '590')");
  // The first row went in, so the same TABLEID and code again must be refused; code 1 is
  // ORA-00001, a violated unique constraint.
  EXPECT_EQ(CodeOf([&] { Exec("insert into KodKreskowy (ID, TABLEID, KODKRESK) values (0, 1, '590')"); }),
            1);
  // An ID of 0 asks the insert trigger for a key, so reading back 1 shows that the trigger and its
  // sequence both work on a new table. PozMagS below is checked the same way.
  Exec("insert into JournalEntryFP (ID, DocId) values (0, 7)");
  EXPECT_EQ(Int("select ID from JournalEntryFP where DocId = 7"), 1);
  Exec("insert into PozMagS (PozMagSID, PozTowID) values (0, 1)");
  EXPECT_EQ(Int("select PozMagSID from PozMagS"), 1);
  EXPECT_EQ(Int("select count(*) from user_sequences where sequence_name = 'SEQ_JOURNALENTRYFP'"), 1);

  // Settings of the steps.
  auto g = Global();
  // The default passed to a read differs from the expected value, here and in the reads below. A
  // setting that was never written then fails the check instead of passing through its default.
  EXPECT_EQ(g->ReadInteger("DoCentrali", "StacjaID", -1), 0);
  EXPECT_EQ(g->ReadString("KeltoWebService\\Pelv", "PelvUrl", ""), "127.0.0.1");
  EXPECT_EQ(g->ReadInteger("KeltoWebService\\Pelv", "PelvListenerPort", 0), 9002);
  // ValueExists proves that the step wrote the setting without fixing its value.
  EXPECT_TRUE(g->ValueExists("Ajent", "Nazwa"));
  EXPECT_TRUE(g->ValueExists("VOSKARIN", "PZJob"));
  EXPECT_FALSE(g->ReadBool("TorbiskLoyalty", "LoyaltyCardForm", true));
  EXPECT_FALSE(g->ReadBool("Dokumenty\\Wydruki", "EtykietyCena30dni", true));
  EXPECT_TRUE(g->ReadBool("Dokumenty", "PNZerowaCenaZakupu", false));
  EXPECT_FALSE(g->ReadBool("Dokumenty", "BlokujZbiorniki", true));
  EXPECT_FALSE(g->ReadBool("Pelv", "TorbiskSondy", true));
  EXPECT_TRUE(g->ValueExists("Dokumenty\\KWKP", "KPKWDrukujAjenta"));
  EXPECT_DOUBLE_EQ(g->ReadDateTime("KSEF", "ExportStartDate", 0), EncodeDate(2026, 2, 1));
  EXPECT_EQ(g->ReadInteger("KSEF", "KSEFExportShiftMinutes", 0), 60);
  EXPECT_EQ(g->ReadString("KSEF", "KSEFUrl", ""), kKsefHubUrl);
  EXPECT_TRUE(g->ReadBool("KSEF", "KeltoKSEFHubEnabled", false));
  EXPECT_TRUE(g->ValueExists("KSEF", "Regon"));
  // The parent key 0 marks a root, and a count of exactly 1 also rules out a second key of that
  // name at the root.
  EXPECT_EQ(Int("select count(*) from Rejestr where upper(name) = 'KELTO' and parentkeyid = 0"), 1)
      << "the counter's key is a root of its own";
}

// Every action of the step table checked against a fresh station after the
// run: each statement's columns, types, defaults, indexes, tables, sequences
// and triggers, the scripts' statements alike, and every setting.
TEST_F(UpgAlterTableTest, TheStationHoldsWhatEveryActionOfTheStepTableMakes) {
  ASSERT_TRUE(Run());
  auto g = Global();
  // Walks the same table the upgrade runs from, so a new step made of statements or settings is
  // covered here without a change to the test. A new kind of action needs its own case.
  for (const UpgradeStep& step : UpgradeSteps()) {
    SCOPED_TRACE("step " + std::to_string(step.number));
    for (const UpgradeAction& a : step.actions) {
      switch (a.kind) {
        case UpgradeAction::Kind::AddColumn:
        case UpgradeAction::Kind::Sql:
        case UpgradeAction::Kind::QuietSql:
          ExpectMarkOf(a.sql);
          break;
        case UpgradeAction::Kind::Script:
          // A script is split into its statements, which are checked like the single ones.
          for (const std::string& statement : StatementsOf(UpgradeScriptText(a.script))) ExpectMarkOf(statement);
          break;
        case UpgradeAction::Kind::DeleteSetting:
          EXPECT_FALSE(g->ValueExists(a.settings[0].section, a.settings[0].name));
          break;
        case UpgradeAction::Kind::Settings:
          for (const SettingDefault& v : a.settings) {
            SCOPED_TRACE(v.section + "\\" + v.name);
            // The setting's variant decides how it is read back. A type without a branch here
            // compiles and is not checked, so a new alternative in the variant needs a branch of
            // its own.
            std::visit(
                [&](const auto& value) {
                  using T = std::decay_t<decltype(value)>;
                  // The negated value as default makes a missing setting fail whichever of the two
                  // values is expected.
                  if constexpr (std::is_same_v<T, bool>) EXPECT_EQ(g->ReadBool(v.section, v.name, !value), value);
                  if constexpr (std::is_same_v<T, int32_t>) EXPECT_EQ(g->ReadInteger(v.section, v.name, -1), value);
                  if constexpr (std::is_same_v<T, std::string>) {
                    // Existence is checked on its own, so that a missing setting is reported as
                    // such and not just as a wrong text.
                    EXPECT_TRUE(g->ValueExists(v.section, v.name));
                    EXPECT_EQ(g->ReadString(v.section, v.name, "?"), value);
                  }
                  if constexpr (std::is_same_v<T, SettingDate>)
                    EXPECT_DOUBLE_EQ(g->ReadDateTime(v.section, v.name, 0), value.value);
                },
                v.value);
          }
          break;
        case UpgradeAction::Kind::BarCodeKey:
        case UpgradeAction::Kind::AddRight:
        case UpgradeAction::Kind::RemoveRight:
          break;  // their own tests below
      }
    }
  }
}

TEST_F(UpgAlterTableTest, AtTheLastStepOrAboveNothingChanges) {
  // 59 is the last step and 60 stands for a station already beyond it; neither may be touched or
  // set back.
  for (int32_t level : {59, 60}) {
    SCOPED_TRACE(level);
    SetLevel(level);
    const auto before = Dump();
    // The clock moves on by a day, 86400000 ms, so a run that merely wrote its date again would
    // change the dump.
    clock.AdvanceMs(86400000);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Dump(), before);
  }
  // The second half reaches the last step by a real run instead of a counter set by hand, then
  // repeats the run on the finished station.
  SetLevel(0);
  ASSERT_TRUE(Run());
  const auto done = Dump();
  clock.AdvanceMs(86400000);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Dump(), done) << "a second run after all steps";
}

TEST_F(UpgAlterTableTest, AFailingStepStopsTheRunAndTheNextRunResumesThere) {
  ASSERT_TRUE(Run());
  ASSERT_TRUE(Global()->DelValue("Ajent", "Nazwa"));  // step 39 writes it when missing
  // Setting the counter back to 30 makes the next run begin with step 31, although the station
  // already holds what the later steps make. That is why the setting of step 39 was deleted first:
  // its return shows whether the run got that far.
  SetLevel(30);
  Exec("drop table DispState");  // step 31 alters it
  std::string error;
  EXPECT_FALSE(Run(&error));
  // The message gives the level reached, the highest level and the database error. The level is
  // 30, not 31, because a failed step is not counted.
  EXPECT_EQ(error, "Wersja:30 Maks.Wer:59 Opis:ORA-00942: table or view does not exist");
  EXPECT_EQ(Level(), 30);
  EXPECT_FALSE(Global()->ValueExists("Ajent", "Nazwa")) << "nothing after the failed step ran";

  // The new table has just its key, so the columns it holds after the run come from the steps
  // above 30; OwnerID, added by a lower step, stays missing.
  Exec("create table DispState (ID NUMBER(10) PRIMARY KEY)");
  EXPECT_TRUE(Run(&error)) << error;
  EXPECT_EQ(Level(), 59);
  EXPECT_TRUE(HasColumn("DispState", "KIDOstatnieTankowanie"));
  EXPECT_TRUE(Global()->ValueExists("Ajent", "Nazwa"));
  EXPECT_FALSE(HasColumn("DispState", "OwnerID")) << "steps below the counter do not run again";
}

TEST_F(UpgAlterTableTest, ABusyTableStopsTheRunInsteadOfSkippingTheStep) {
  // Shortens the wait for a lock, so that the blocked run gives up after 50 ms. It is set to 60000
  // again before the run that has to succeed.
  tarv::ora::SetLockWaitTimeoutMs(50);
  SetLevel(18);
  auto other = OpenSession(kConnect);
  other->ExecSQL("insert into OperLog (ID) values (1)");  // holds the write lock, uncommitted
  std::string error;
  EXPECT_FALSE(Run(&error));
  // ORA-00054 means a busy resource. Steps may pass over some errors, but treating this one so
  // would count a step whose work was never done; the level therefore has to stay at 18.
  EXPECT_NE(error.find("Wersja:18 Maks.Wer:59 Opis:ORA-00054"), std::string::npos) << error;
  other->Rollback();
  tarv::ora::SetLockWaitTimeoutMs(60000);
  EXPECT_EQ(Level(), 18);
  EXPECT_TRUE(Run(&error)) << error;
  EXPECT_TRUE(HasColumn("DodKontrah", "Wartosc"));
}

TEST_F(UpgAlterTableTest, DiscountNameColumnVariants) {
  // A case gives the level to start from and which of the two name columns exist before and after.
  // From level 0, step 9 adds RabatNazwa beside Nazwa, so steps 12 and 21 find the new name taken
  // and rename nothing. From 11 or 20 with Nazwa alone, the rename takes place.
  struct Case {
    const char* name;
    int32_t level;
    bool nazwa, rabatNazwa;             // before the run
    bool nazwaAfter, rabatNazwaAfter;   // after it
  } cases[] = {
      {"old station from the start: step 9 adds the new column, both stay", 0, true, false, true, true},
      {"step 12 renames the old column", 11, true, false, false, true},
      {"step 21 renames the old column", 20, true, false, false, true},
      {"step 21 with both columns drops nothing", 20, true, true, true, true},
      {"only the new column", 20, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a station of its own, so the fixture is taken down and set up again by hand.
    // The data directory is removed in between, or the new setup could find the columns of the
    // case before.
    TearDown();
    std::filesystem::remove_all(tmp / "data");
    SetUp();
    // A fresh station has Nazwa and lacks RabatNazwa, so just the departures from that are made
    // here. The row can be inserted only while Nazwa exists.
    if (!c.nazwa) Exec("alter table Rabaty drop column Nazwa");
    if (c.rabatNazwa) Exec("alter table Rabaty add RabatNazwa VARCHAR2(200)");
    if (c.nazwa) Exec("insert into Rabaty (ID, Nazwa) values (1, 'Stały')");
    SetLevel(c.level);
    ASSERT_TRUE(Run());
    EXPECT_EQ(HasColumn("Rabaty", "Nazwa"), c.nazwaAfter);
    EXPECT_EQ(HasColumn("Rabaty", "RabatNazwa"), c.rabatNazwaAfter);
    // The value must have moved with the column, which tells a rename from a drop followed by an
    // add.
    if (c.nazwa && !c.nazwaAfter) {
      EXPECT_EQ(Text("select RabatNazwa from Rabaty where ID = 1"), "Stały");
    }
  }
}

TEST_F(UpgAlterTableTest, SettingsStepsOverwriteOrKeepAsDocumented) {
  auto g = Global();
  // The values set here differ from what the steps would write: a fresh station gets false for
  // EtykietyCena30dni, so true is set. Whatever is read after the run then shows whether the step
  // overwrote the setting or kept it.
  ASSERT_TRUE(g->WriteBool("Dokumenty\\Wydruki", "EtykietyCena30dni", true));
  ASSERT_TRUE(g->WriteBool("TorbiskLoyalty", "LoyaltyCardForm", true));
  ASSERT_TRUE(g->WriteBool("Dokumenty", "KWBlokadaUjemnegoSalda", true));
  ASSERT_TRUE(g->WriteBool("Dokumenty", "PNZerowaCenaZakupu", false));
  ASSERT_TRUE(g->WriteBool("Pelv", "TorbiskSondy", true));
  ASSERT_TRUE(g->WriteString("Dokumenty\\KWKP", "KPKWDrukujAjenta", "Ajent X"));
  ASSERT_TRUE(g->WriteString("KSEF", "KSEFUrl", "https://inny/"));
  ASSERT_TRUE(g->WriteInteger("DoCentrali", "StacjaID", 7));
  ASSERT_TRUE(g->WriteString("Kontrahenci", "KodyKrajowUE", "PL;Polska"));
  ASSERT_TRUE(g->WriteString("Kontrahenci", "KodyKrajow", "stara lista"));
  ASSERT_TRUE(Run());

  EXPECT_FALSE(g->ReadBool("Dokumenty\\Wydruki", "EtykietyCena30dni", true)) << "overwritten";
  EXPECT_FALSE(g->ReadBool("TorbiskLoyalty", "LoyaltyCardForm", true)) << "overwritten";
  EXPECT_TRUE(g->ReadBool("Dokumenty", "KWBlokadaUjemnegoSalda", false)) << "kept";
  EXPECT_FALSE(g->ReadBool("Dokumenty", "PNZerowaCenaZakupu", true)) << "kept";
  EXPECT_TRUE(g->ReadBool("Pelv", "TorbiskSondy", false)) << "kept";
  EXPECT_EQ(g->ReadString("Dokumenty\\KWKP", "KPKWDrukujAjenta", ""), "Ajent X");
  EXPECT_EQ(g->ReadString("KSEF", "KSEFUrl", ""), "https://inny/");
  EXPECT_EQ(g->ReadInteger("DoCentrali", "StacjaID", 0), 7);
  EXPECT_FALSE(g->ValueExists("Kontrahenci", "KodyKrajowUE"));

  const std::string list = g->ReadString("Kontrahenci", "KodyKrajow", "");
  const auto lines = SplitLines(list);
  // The old list is replaced as a whole. 188 lines with 187 line breaks mean that the last line
  // has none after it. The size is asserted because fixed positions are read below.
  ASSERT_EQ(lines.size(), 188u);
  EXPECT_EQ(Occurrences(list, "\r\n"), 187);
  EXPECT_EQ(lines.front(), "AF;Afganistan");
  EXPECT_EQ(lines[3], "AD;Andora");
  EXPECT_EQ(lines.back(), "XX:Inne");
  EXPECT_EQ(lines[lines.size() - 2], "AE;Zjednoczone Emiraty Arabskie");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ILIzrael"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "EL;Grecja"), lines.end());
}

TEST_F(UpgAlterTableTest, RightsStepsChangeEveryUserAndActor) {
  std::vector<uint8_t> some(404);
  // A group takes four bytes, lowest first, and 404 bytes hold 101 groups. Byte 49 is the second
  // of group 12, so 0x04 there counts as 0x400, which is 1024.
  some[12 * 4 + 1] = 0x04;  // group 12, bit 1024
  Exec("insert into Uzytkownik (ID, NAZWISKO, UPRAWNIENIA) values (1, 'Nowak', :U)", {{"U", OraValue::Bytes(some)}});
  // The three records cover a full set, no set at all and one of just 10 bytes. All of them must
  // end with the full 404 bytes and the same rights.
  Exec("insert into Uzytkownik (ID, NAZWISKO) values (2, 'Bez praw')");
  Exec("insert into Aktor (ID, NAZWA, UPRAWNIENIA) values (1, 'Kasjer', :U)",
       {{"U", OraValue::Bytes(std::vector<uint8_t>(10))}});
  ASSERT_TRUE(Run());
  for (const char* sql : {"select UPRAWNIENIA from Uzytkownik where ID = 1", "select UPRAWNIENIA from Uzytkownik where ID = 2",
                          "select UPRAWNIENIA from Aktor where ID = 1"}) {
    SCOPED_TRACE(sql);
    const OraValue v = FirstValue(*session, sql);
    const auto* bytes = std::get_if<std::vector<uint8_t>>(&v.v);
    // The pointer is null when the column holds something other than bytes, so the test must stop
    // before it is dereferenced.
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 404u);
    const TRightsSet set = ReadRightsSet(*bytes);
    EXPECT_EQ(set[27], 0x2000u);
    EXPECT_EQ(set[38], 32u);
    EXPECT_EQ(set[0], 0x10000000u);
    EXPECT_EQ(set[12], 0u) << "step 42 took the right away";
  }
  EXPECT_EQ(Text("select NAZWISKO from Uzytkownik where ID = 1"), "Nowak");
}

TEST_F(UpgAlterTableTest, ABarCodeKeyThatCannotBeUniqueKeepsTheOldIndex) {
  // Two rows share table and code, so a unique index over both cannot be built. The step has to
  // leave the old index in place, log the reason and still count as done, or such a station could
  // never get past it.
  Exec("insert into KodKreskowy (ID, TABLEID, KODKRESK) values (1, 5, '590')");
  Exec("insert into KodKreskowy (ID, TABLEID, KODKRESK) values (2, 5, '590')");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Index("IDX_KODKRESKOWYKODKRESK"), "KODKRESKOWY NONUNIQUE");
  EXPECT_EQ(IndexColumns("IDX_KODKRESKOWYKODKRESK"), "KODKRESK");
  EXPECT_NE(DatedLog(kUpgradeLog).find("IDX_KODKRESKOWYKODKRESK (TABLEID, KODKRESK) cannot be made"),
            std::string::npos);
  EXPECT_EQ(Level(), 59);
}

TEST_F(UpgAlterTableTest, PayerAndTaxNumberOfTransactionsComeFromTheCounterparty) {
  Exec("insert into Kontrahent (ID, Nazwa, PlatnikID, NIP) values (1, 'Płatnik', NULL, '111')");
  Exec("insert into Kontrahent (ID, Nazwa, PlatnikID, NIP) values (2, 'Odbiorca', 1, '222')");
  Exec("insert into Kontrahent (ID, Nazwa, PlatnikID, NIP) values (3, 'Sam', NULL, '333')");
  Exec("insert into Kontrahent (ID, Nazwa, PlatnikID, NIP) values (4, 'Płatnik bez NIP', NULL, NULL)");
  Exec("insert into Kontrahent (ID, Nazwa, PlatnikID, NIP) values (5, 'Odbiorca 2', 4, '555')");
  for (int id : {1, 2, 3, 4}) {
    // Transactions 1 to 3 belong to counterparties 2, 3 and 5; transaction 4 has 0, which matches
    // no counterparty.
    Exec("insert into NaglTr (NaglTrID, KontrahID, NIP) values (:I, :K, 'x')",
         {{"I", OraValue::Int(id)}, {"K", OraValue::Int(id == 1 ? 2 : id == 2 ? 3 : id == 3 ? 5 : 0)}});
  }
  SetLevel(23);
  ASSERT_TRUE(Run());
  // Transaction 1 gets payer 1 and its number 111. Transaction 2 has a counterparty without a
  // payer, so it gets 0 and the counterparty's own 333. In 3 the payer 4 has no number, so 555 of
  // the counterparty is used. Transaction 4 stays as it was, its null payer shown as an empty
  // field.
  EXPECT_EQ(Rows("select NaglTrID, PlatnikID, NIP from NaglTr order by 1"),
            (std::vector<std::string>{"1|1|111", "2|0|333", "3|4|555", "4||x"}));
}

TEST_F(UpgAlterTableTest, ReplacedInsertTriggersNoLongerSkipHandInsertedKeys) {
  Exec("insert into Log (ID, Opis) values (50, 'ręcznie')");
  // The old trigger goes past the key 50 set by hand and gives 51. After the run an ID of 0 takes
  // the next sequence value, 52.
  Exec("insert into Log (ID, Opis) values (0, 'przed')");
  EXPECT_EQ(Int("select ID from Log where Opis = 'przed'"), 51);
  Exec("delete from Log where ID = 50");
  ASSERT_TRUE(Run());
  Exec("insert into Log (ID, Opis) values (0, 'po')");
  EXPECT_EQ(Int("select ID from Log where Opis = 'po'"), 52) << "the next sequence value";
  Exec("insert into NaglDokRozch (ID, TypDok, Data) values (0, 1, 1)");
  // The table is empty before, so the first key has to be 1; a 2 would mean that both triggers had
  // drawn a value.
  EXPECT_EQ(Int("select max(ID) from NaglDokRozch"), 1) << "one value for a table with two triggers";
}

// The rows of one dump missing in the other, each marked with its side.
std::string Differences(std::vector<std::string> got, std::vector<std::string> want) {
  // set_difference needs both ranges sorted; the vectors are taken by value, so the caller's order
  // is not disturbed. A changed row appears twice, with a plus as found and with a minus as
  // wanted.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  std::vector<std::string> only;
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(only));
  std::string out;
  for (const auto& row : only) out += "+ " + row + "\n";
  only.clear();
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(only));
  for (const auto& row : only) out += "- " + row + "\n";
  return out;
}

// Every object definition and every row of the file, read straight from
// SQLite, one line each, sorted: the sweep takes one after each of its
// hundreds of runs, and keeps one per step as a single text (many small
// strings kept alive make every later allocation, and so every run, slow).
std::string RawDump(sqlite3* db) {
  auto rows = [db](const std::string& sql, const std::string& prefix, std::vector<std::string>& out) {
    sqlite3_stmt* st = nullptr;
    // A query that cannot be prepared leaves a line of its own in the dump, so it shows up in a
    // comparison instead of looking like an empty table.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      out.push_back("error: " + sql);
      return;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row = prefix;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* text = sqlite3_column_text(st, i);
        // SQLite returns a null pointer for NULL, from which no string may be built. NULL and an
        // empty text therefore look alike in a dump.
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
  };
  std::vector<std::string> out, tables;
  rows("select type, name, sql from sqlite_schema", "", out);
  // SQLite's internal tables are left out of the row dump; the others are read by name, and the
  // table's name before each row keeps equal rows of different tables apart.
  rows("select name from sqlite_schema where type = 'table' and name not like 'sqlite%'", "", tables);
  for (const std::string& table : tables) rows("select * from \"" + table + "\"", table + ":", out);
  // Sorting removes the order in which rows are returned, which may differ between two stations
  // with equal content.
  std::sort(out.begin(), out.end());
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

// The station as each step leaves it, from a station at level 0: kept in
// files of its own, copied by SQLite's backup (kept out of memory: a large
// heap makes every fork slow), and dumped for the comparisons.
class UpgradeStepSweepTest : public UpgAlterTableTest {
 protected:
  // Uses a new module for each call, so nothing is carried over in memory and the station alone
  // tells where to go on. False means that a step stopped.
  bool UpTo(int32_t step) {
    ComponentPtr<TupgAlterTable> upg(Create<TupgAlterTable>(nullptr));
    upg->DBSession = session.get();
    return upg->AlterTablesUpTo(step);
  }
  std::string StateFile(int32_t step) const { return (tmp / ("after" + std::to_string(step) + ".sqlite")).string(); }
  // Keeps the session's station as step left it, or puts that back.
  void Copy(int32_t step, bool keep) {
    // The backup overwrites the target completely. With keep set, the session's database goes to
    // the step's file; otherwise the file goes back into the session, which stays open throughout.
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(StateFile(step).c_str(), &file), SQLITE_OK);
    sqlite3* from = keep ? session->Handle() : file;
    sqlite3* to = keep ? file : session->Handle();
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    EXPECT_NE(b, nullptr) << sqlite3_errmsg(to);
    if (b != nullptr) {
      // -1 copies all pages in one call, which then reports DONE. EXPECT is used instead of ASSERT
      // so that the backup is finished and the file closed even after a failure.
      EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
      EXPECT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
    }
    sqlite3_close(file);
  }
  // Runs each step once, keeping what it leaves in after; around(step, run)
  // runs it (and may measure it).
  void RunEveryStep(const std::function<void(int32_t, const std::function<void()>&)>& around) {
    // A kill or a failed write loses what the process held, not what the
    // system did: the file need not reach the disk, which makes the sweeps
    // affordable.
    ASSERT_EQ(sqlite3_exec(session->Handle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), SQLITE_OK);
    // State 0 is the station before step 1. Each sweep needs it, because step n is always repeated
    // from state n - 1.
    Copy(0, true);
    for (int32_t step = 1; step <= kAlterDBMaxVer; ++step) {
      // The station is at step - 1 here, so the call runs exactly one step. The function passed in
      // has to call run, or the dump and the copy taken next would show the wrong state.
      around(step, [&] { ASSERT_TRUE(UpTo(step)); });
      after[step] = RawDump(session->Handle());
      Copy(step, true);
    }
  }
  void ExpectAsUninterrupted(int32_t step, const std::string& where) {
    const std::string now = RawDump(session->Handle());
    // The dumps are compared as whole texts first; splitting and sorting them is left for the rare
    // case of a difference.
    if (now != after[step]) ADD_FAILURE() << where << "\n" << Differences(SplitLines(now), SplitLines(after[step]));
  }
  // Indexed by step number, hence the extra entry; entry 0 stays empty.
  std::vector<std::string> after = std::vector<std::string>(kAlterDBMaxVer + 1);
};

// A first run killed at any commit, before or after it reaches the file:
// the next run completes the step it was in, and every step ends as an
// uninterrupted run leaves it. Each step starts from the station as the steps
// before it left it, so that a kill costs one step, not the run; the killed
// process is a fork of this one, on the same idle connection.
TEST_F(UpgradeStepSweepTest, AStepKilledAtAnyCommitIsCompletedByTheNextRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "hundreds of forked runs: the plain build sweeps them, the sanitizers add nothing to it";
#endif
  std::vector<int> commits(kAlterDBMaxVer + 1);
  RunEveryStep([&](int32_t step, const std::function<void()>& run) {
    // The counter runs on over the whole process, so the step's share is the difference between
    // two readings.
    const int before = tarv::ora::CommitCount();
    run();
    commits[step] = tarv::ora::CommitCount() - before;
  });

  // What a kill after commit k leaves on disk is what a kill before commit
  // k + 1 leaves: the points before each commit and after the last cover
  // every state a kill can leave.
  int kills = 0;
  for (int32_t step = 1; step <= kAlterDBMaxVer; ++step) {
    // A step with 3 commits is killed four times: before commits 1, 2 and 3, and after commit 3.
    // The extra round reuses the number of the last commit with the other point.
    for (int commit = 1; commit <= commits[step] + 1; ++commit) {
      const bool last = commit > commits[step];
      const auto point = last ? tarv::ora::CommitPoint::After : tarv::ora::CommitPoint::Before;
      const int at = last ? commits[step] : commit;
      const std::string where =
          "step " + std::to_string(step) + ", commit " + std::to_string(at) + (last ? " after" : " before");
      Copy(step - 1, false);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child must leave through _exit, without running the test framework's or the
        // fixture's cleanup, which belongs to the parent. Reaching 0 means that the hook never
        // fired, 1 that an exception ended the step; the parent accepts neither.
        try {
          tarv::ora::ExitAtCommit(at, point);
          UpTo(step);
        } catch (...) {
          _exit(1);
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << where;
      ASSERT_EQ(WEXITSTATUS(status), tarv::ora::kCommitHookExitCode) << where;
      ++kills;
      // The parent goes on with its own connection from what the child left in the file, as the
      // next start of the program would.
      ASSERT_TRUE(UpTo(step)) << where;
      ExpectAsUninterrupted(step, where);
    }
  }
  // Each step adds its number of commits plus one, so this asks for more than three kills per step
  // on average. It guards against a sweep that passes because it hardly killed anything.
  EXPECT_GT(kills, 3 * kAlterDBMaxVer) << "every step commits its work and its counter";
}

// A write of a step failing (a full disk, a failing device): the step stops
// and the next run repeats it, or it never needed that write; either way the
// station ends as an uninterrupted run leaves it, never with a step counted
// that did not complete. The full sweep tries every write of every step.
TEST_F(UpgradeStepSweepTest, AStepMeetingAFailedWriteIsCompletedByTheNextRun) {
  FailingVfs vfs;
  session = OpenSession(kConnect, "OraSessionStacja");  // its file through the hook
  std::vector<int> writes(kAlterDBMaxVer + 1);
  RunEveryStep([&](int32_t step, const std::function<void()>& run) {
    // Armed without a write number, the hook fails nothing and just counts, which gives the range
    // of writes to try for this step.
    vfs.Arm(FailingVfs::Op::Write, {}, SQLITE_FULL);
    run();
    writes[step] = vfs.Count(FailingVfs::Op::Write);
    vfs.Disarm();
  });

  int tried = 0, stopped = 0;
  for (int32_t step = 1; step <= kAlterDBMaxVer; ++step) {
    // A full disk and an I/O error in turn; the full sweep meets both at every write.
    int turn = 0;
    for (int k : SpreadPoints(SweepPoints(kWriteSweepPointsPerStep, writes[step]), writes[step])) {
      // The full sweep tries both codes at each point. Otherwise they alternate within a step: the
      // first point meets a full disk, the second an I/O error, the third a full disk again.
      const std::vector<int> codes = FullSweeps() ? std::vector<int>{SQLITE_FULL, SQLITE_IOERR}
                                                  : std::vector<int>{turn++ % 2 ? SQLITE_IOERR : SQLITE_FULL};
      for (int code : codes) {
        const std::string where = "step " + std::to_string(step) + ", write " + std::to_string(k) +
                                  (code == SQLITE_FULL ? ", full disk" : ", I/O error");
        // The hook is off while the station is put back, so that the writes of the copy are
        // neither failed nor counted; write k is then the k-th write of the step itself.
        vfs.Disarm();
        Copy(step - 1, false);
        vfs.Arm(FailingVfs::Op::Write, {k}, code);
        const bool completed = UpTo(step);
        vfs.Disarm();
        ++tried;
        if (!completed) ++stopped;
        // With the hook off again the step has to complete. If it already did despite the failed
        // write, this call finds nothing left to do and the dump is compared all the same.
        ASSERT_TRUE(UpTo(step)) << where;
        ExpectAsUninterrupted(step, where);
      }
    }
  }
  // Some steps can do without the write that failed, so not each attempt has to stop; more than
  // half must, or the injected failures would hardly be reaching the steps.
  EXPECT_GT(stopped, tried / 2) << "a failed write stops its step";
}

}  // namespace
}  // namespace tarv::test
