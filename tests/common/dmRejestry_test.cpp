/*
 * Tests the registry module, which keeps a tree of keys and values as rows of table Rejestr and
 * finds them by path. The fixture gives each test a module bound to the test session; tests change
 * the tree through the module and then check the rows with direct SQL. Operations mostly answer
 * with a number: here 0 is success, 5 a duplicate name, 3 a value that can't be read, 2 usually a
 * missing target, and 7 a database failure. Found paths are cached, so some tests repeat a read or
 * change rows behind a module's back.
 */
#include "common/dmRejestry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ora/OraSession.h"
#include "tests/common/RegistryTestDb.h"

namespace {

class RejestrModuleTest : public tarv::test::RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    reg.reset(Create<TdmAccRejestr>(nullptr));
    reg->SetDBSession(session.get());
  }
  void TearDown() override {
    // The module holds a pointer to the fixture's session, so it is destroyed before the base
    // teardown.
    reg.reset();
    RegistryDbTest::TearDown();
  }

  // ReadValue's code; the value and type letter through the out arguments.
  int Read(TdmAccRejestr& r, const std::string& path, const std::string& ident, TRegValue* value = nullptr,
           std::string* type = nullptr) {
    TRegValue v;
    std::string t;
    const int code = r.ReadValue(path, ident, v, t);
    // Copied whatever the code is, so after a failed read the caller sees this call's result and
    // not an older value.
    if (value) *value = v;
    if (type) *type = t;
    return code;
  }
  int Read(const std::string& path, const std::string& ident, TRegValue* value = nullptr,
           std::string* type = nullptr) {
    return Read(*reg, path, ident, value, type);
  }
  int32_t IdOf(const std::string& name) {
    // Searches by stored name alone, in exact letter case and without regard to the parent, so it
    // suits only names that occur once in the table.
    return static_cast<int32_t>(Int("SELECT ID FROM Rejestr WHERE NAME = :N", {{"N", OraValue::Text(name)}}));
  }

  ComponentPtr<TdmAccRejestr> reg;
};

TEST(RejestrPathTest, DecodePathSegments) {
  struct Case {
    const char* path;
    bool upper;
    std::vector<std::string> segments;
  } cases[] = {
      {"\\GLOBAL\\DoCentrali", false, {"GLOBAL", "DoCentrali"}},
      {"/GLOBAL/DoCentrali/", false, {"GLOBAL", "DoCentrali"}},
      {"  GLOBAL \\ DoCentrali  ", false, {"GLOBAL", "DoCentrali"}},
      {"\\\\GLOBAL\\DoCentrali", false, {"GLOBAL", "DoCentrali"}},
      {"/global\\docentrali", true, {"GLOBAL", "DOCENTRALI"}},
      {"\\Stacja\\Zażółć", true, {"STACJA", "ZAŻÓŁĆ"}},
      // A doubled separator, or a blank segment, ends the path.
      {"\\GLOBAL\\\\DoCentrali", false, {"GLOBAL"}},
      {"\\GLOBAL\\ \\DoCentrali", false, {"GLOBAL"}},
      // One character or less has no segments, a non-ASCII letter included.
      {"", false, {}},
      {"\\", false, {}},
      {"A", false, {}},
      {"ż", false, {}},
      {"AB", false, {"AB"}},
  };
  for (const Case& c : cases) {
    // Starts with an old entry to prove that DecodePath empties the list, also for paths that
    // yield nothing.
    std::vector<std::string> segments{"stale"};
    TdmAccRejestr::DecodePath(c.path, segments, c.upper);
    EXPECT_EQ(segments, c.segments) << c.path;
    std::string coded;
    // Round trip: the segments are joined by CodePath and split again, this time without
    // upper-casing, and must come back unchanged. Paths without segments are left out.
    TdmAccRejestr::CodePath(c.segments, coded);
    std::vector<std::string> again;
    TdmAccRejestr::DecodePath(coded, again, false);
    if (!c.segments.empty()) {
      EXPECT_EQ(again, c.segments) << coded;
    }
  }
}

TEST_F(RejestrModuleTest, EquivalentSpellingsFindTheSameValue) {
  // NewValue needs an existing key, so the path is created first; GLOBAL itself is already there.
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\DoCentrali", kSLevelAdmin), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL\\DoCentrali", kSLevelAdmin, "StacjaID", "I", int32_t{17}, ""), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "Wersja", "I", int32_t{3}, ""), 0);

  // Leading and trailing separators, either slash, letter case and outer blanks make no
  // difference. For /global/docentrali/ with stacjaid the row created as StacjaID under
  // \GLOBAL\DoCentrali must be found, giving 17.
  struct Case {
    const char* path;
    const char* ident;
    int32_t value;
  } cases[] = {
      {"\\GLOBAL\\DoCentrali", "StacjaID", 17},
      {"/global/docentrali/", "stacjaid", 17},
      {"GLOBAL\\DOCENTRALI", "STACJAID", 17},
      {" \\GLOBAL/DoCentrali ", " StacjaID ", 17},
      {"\\\\GLOBAL\\DoCentrali", "StacjaID", 17},
      // Everything after a doubled separator is ignored: this is \GLOBAL.
      {"\\GLOBAL\\\\DoCentrali", "Wersja", 3},
      {"\\GLOBAL\\\\Nieistniejacy\\Klucz", "Wersja", 3},
  };
  // Twice: the second round reads through the path cache.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      TRegValue v;
      std::string type;
      ASSERT_EQ(Read(c.path, c.ident, &v, &type), 0) << c.path << " round " << round;
      EXPECT_EQ(type, "I");
      EXPECT_EQ(v, TRegValue(c.value)) << c.path;
    }
    EXPECT_TRUE(reg->PathExist("/global/docentrali"));
    // PathExist also accepts a path whose last segment is a value.
    EXPECT_TRUE(reg->PathExist("\\GLOBAL\\DoCentrali\\StacjaID"));
    EXPECT_FALSE(reg->PathExist("\\GLOBAL\\Brak"));
  }
}

TEST_F(RejestrModuleTest, NamesAreCleanedWhenStoredAndWhenSearched) {
  // Slash, backslash and apostrophe each become x and outer blanks are dropped: " c'd " is stored
  // as cxd.
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"a/b", "axb"}, {" c'd ", "cxd"}, {"e\\f", "exf"}};
  for (const Case& c : cases) {
    ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, c.given, "S", std::string("v"), ""), 0) << c.given;
    EXPECT_EQ(RowsNamed(c.stored), 1) << c.given;
    EXPECT_EQ(Read("\\GLOBAL", c.stored), 0);
    // The raw spelling is cleaned the same way before the search. A slash inside an identifier is
    // therefore part of a name, not a step down the tree.
    EXPECT_EQ(Read("\\GLOBAL", c.given), 0);
  }
  ASSERT_EQ(reg->NewKey("\\GLOBAL", kSLevelAdmin, "k/ey"), 0);
  EXPECT_EQ(RowsNamed("kxey"), 1);
  EXPECT_EQ(Text("SELECT KEYTYPE FROM Rejestr WHERE NAME = 'kxey'"), "K");
}

TEST_F(RejestrModuleTest, CreatingUnderMissingKeysCreatesEveryKeyOnce) {
  // GLOBAL exists already; the two missing levels below it are created in one call.
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\Sprzedaz\\KonfKeltPunkty", kSLevelSerwis), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL\\Sprzedaz\\KonfKeltPunkty", kSLevelSerwis, "Prog", "I", int32_t{5}, "opis"), 0);

  const int32_t global = IdOf("GLOBAL");
  const int32_t sprzedaz = IdOf("Sprzedaz");
  const int32_t konf = IdOf("KonfKeltPunkty");
  EXPECT_EQ(Int("SELECT PARENTKEYID FROM Rejestr WHERE ID = :I", {{"I", OraValue::Int(sprzedaz)}}), global);
  EXPECT_EQ(Int("SELECT PARENTKEYID FROM Rejestr WHERE ID = :I", {{"I", OraValue::Int(konf)}}), sprzedaz);
  for (const char* name : {"Sprzedaz", "KonfKeltPunkty"}) {
    // The three columns read as one text: KEYTYPE K, DATATYPE N and level 500, so the level passed
    // to CheckAndCreatePath went to each key it created.
    EXPECT_EQ(Text("SELECT KEYTYPE || DATATYPE || SECURITYLEVEL FROM Rejestr WHERE NAME = :N",
                   {{"N", OraValue::Text(name)}}),
              "KN500")
        << name;
  }
  EXPECT_EQ(Text("SELECT KEYTYPE || DATATYPE || SECURITYLEVEL || ':' || DATAI || ':' || KOMENTARZ FROM Rejestr "
                 "WHERE NAME = 'Prog'"),
            "VI500:5:opis");
  EXPECT_GT(konf, sprzedaz);

  // Again: nothing new, and duplicates are refused whatever their letter case.
  EXPECT_EQ(reg->CheckAndCreatePath("\\global\\SPRZEDAZ\\konfkeltpunkty", kSLevelAdmin), 0);
  EXPECT_EQ(RowsNamed("Sprzedaz"), 1);
  // Code 5 is given even though the type differs, S against the stored I: the name alone decides.
  EXPECT_EQ(reg->NewValue("\\GLOBAL\\Sprzedaz\\KonfKeltPunkty", kSLevelAdmin, "PROG", "S", std::string("x"), ""), 5);
  EXPECT_EQ(reg->NewKey("\\GLOBAL", kSLevelAdmin, "sprzedaz"), 5);
  EXPECT_EQ(RowsNamed("Prog"), 1);

  // A path without segments gives 1, whereas a missing parent key gives 2.
  EXPECT_EQ(reg->CheckAndCreatePath("\\", kSLevelAdmin), 1);
  EXPECT_EQ(reg->NewValue("\\GLOBAL\\Brak", kSLevelAdmin, "X", "I", int32_t{1}, ""), 2);
  // A value is not a key: nothing is created under it.
  EXPECT_EQ(reg->NewValue("\\GLOBAL\\Sprzedaz\\KonfKeltPunkty\\Prog", kSLevelAdmin, "X", "I", int32_t{1}, ""), 2);
}

TEST_F(RejestrModuleTest, ModValueChangesInPlaceButNotAnEqualValueOfAnotherType) {
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "Tryb", "S", std::string("abc"), ""), 0);
  // Remembered to show below that a change of type updates the same row instead of replacing it.
  const int32_t id = IdOf("Tryb");

  // DATAI of a string value holds 0, so an integer 0 counts as unchanged.
  EXPECT_EQ(reg->ModValue("\\GLOBAL", "Tryb", "I", int32_t{0}), 0);
  EXPECT_EQ(Text("SELECT DATATYPE || ':' || DATAS FROM Rejestr WHERE NAME = 'Tryb'"), "S:abc");

  EXPECT_EQ(reg->ModValue("\\GLOBAL", "tryb", "I", int32_t{5}), 0);
  // A changed number brings its type letter along: the row turns from S to I, and letter case in
  // the identifier does not matter.
  EXPECT_EQ(Text("SELECT DATATYPE || ':' || DATAI FROM Rejestr WHERE NAME = 'Tryb'"), "I:5");
  EXPECT_EQ(IdOf("Tryb"), id);
  TRegValue v;
  std::string type;
  ASSERT_EQ(Read("\\GLOBAL", "Tryb", &v, &type), 0);
  EXPECT_EQ(type, "I");
  EXPECT_EQ(v, TRegValue(int32_t{5}));

  EXPECT_EQ(reg->ModValue("\\GLOBAL", "Brak", "I", int32_t{5}), 2);
  // The root is not accepted as the parent of a value and answers like a missing one.
  EXPECT_EQ(reg->ModValue("\\", "Tryb", "I", int32_t{5}), 2);
}

TEST_F(RejestrModuleTest, StoredTypeLettersDecideWhatIsRead) {
  const int32_t global = IdOf("GLOBAL");
  // Written with plain SQL to get a row without a type letter. It holds both 4 and tekst, so the
  // read shows which column is used: a NULL type counts as S and gives the text.
  session->ExecSQL(
      "INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAI, DATAS) "
      "VALUES (0, 100, :P, 'V', 'BezTypu', NULL, 4, 'tekst')",
      {{"P", OraValue::Int(global)}}, true);
  session->ExecSQL(
      "INSERT INTO Rejestr (ID, SECURITYLEVEL, PARENTKEYID, KEYTYPE, NAME, DATATYPE, DATAI) "
      "VALUES (0, 100, :P, 'V', 'Obcy', 'X', 4)",
      {{"P", OraValue::Int(global)}}, true);
  TRegValue v;
  std::string type;
  ASSERT_EQ(Read("\\GLOBAL", "BezTypu", &v, &type), 0);
  EXPECT_EQ(type, "S");
  EXPECT_EQ(v, TRegValue(std::string("tekst")));
  // An unknown letter isn't an error: the code is 0 and the letter is passed on, but the value
  // stays empty.
  ASSERT_EQ(Read("\\GLOBAL", "Obcy", &v, &type), 0);
  EXPECT_EQ(type, "X");
  EXPECT_EQ(v, TRegValue());
  // A key is not a value.
  EXPECT_EQ(Read("\\", "GLOBAL"), 3);
  EXPECT_EQ(Read("\\GLOBAL", "Brak"), 3);
}

TEST_F(RejestrModuleTest, BusyRowIsTriedThreeTimesThenGivesSeven) {
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "StacjaID", "I", int32_t{1}, ""), 0);
  std::vector<std::string> reported;
  SetRegErrorHandler([&](const std::string& m, const std::exception* e) {
    reported.push_back(m + (e ? std::string(" | ") + e->what() : ""));
  });
  auto other = Connect();
  other->ExecSQL("UPDATE TablesVer SET MINVERSION = MINVERSION");  // holds the write lock, uncommitted
  // With no lock wait the update fails at once instead of blocking the test on the uncommitted
  // row.
  tarv::ora::SetLockWaitTimeoutMs(0);

  EXPECT_EQ(reg->ModValue("\\GLOBAL", "StacjaID", "I", int32_t{2}), 7);
  tarv::ora::SetLockWaitTimeoutMs(60000);
  // One log entry per attempt, with the pauses adding up to 300 ms on the test clock.
  EXPECT_EQ(Occurrences(RegLog(), "54 = Resource busy [\\GLOBAL StacjaID] ORA-00054"), 3);
  EXPECT_EQ(clock.TotalSleptMs(), 300u);
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_NE(reported[0].find("ORA-00054"), std::string::npos);

  other->Rollback();
  // The lock is gone, so the same call succeeds at the first attempt and the slept total stays at
  // 300 ms.
  EXPECT_EQ(reg->ModValue("\\GLOBAL", "StacjaID", "I", int32_t{2}), 0);
  EXPECT_EQ(Int("SELECT DATAI FROM Rejestr WHERE NAME = 'StacjaID'"), 2);
  EXPECT_EQ(clock.TotalSleptMs(), 300u);
}

TEST_F(RejestrModuleTest, OtherDatabaseErrorsAreNotRetried) {
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "StacjaID", "I", int32_t{1}, ""), 0);
  // Makes any update of Rejestr fail with an error that is not a busy row.
  session->ExecSQL(
      "CREATE NATIVE TRIGGER Rejestr_NoUpdate BEFORE UPDATE ON Rejestr BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  EXPECT_EQ(reg->ModValue("\\GLOBAL", "StacjaID", "I", int32_t{2}), 7);
  // The result is 7 as for a busy row; the single log entry and the absence of sleep show that no
  // second attempt was made.
  EXPECT_EQ(Occurrences(RegLog(), "edycja zmiennej 1 [\\GLOBAL StacjaID]"), 1);
  EXPECT_EQ(Occurrences(RegLog(), "Resource busy"), 0);
  EXPECT_EQ(clock.TotalSleptMs(), 0u);
  EXPECT_EQ(Int("SELECT DATAI FROM Rejestr WHERE NAME = 'StacjaID'"), 1);
}

TEST_F(RejestrModuleTest, WithoutAUsableSessionEveryOperationGivesItsCode) {
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "StacjaID", "I", int32_t{1}, "k"), 0);
  // Brings operations with different results to one int form: a bool or a non-empty text becomes
  // 1, otherwise 0, and code holds the value expected without a session.
  struct Op {
    const char* name;
    std::function<int(TdmAccRejestr&)> run;
    int code;
  };
  const std::vector<Op> ops = {
      {"ReadValue", [this](TdmAccRejestr& r) { return Read(r, "\\GLOBAL", "StacjaID"); }, 3},
      {"ModValue", [](TdmAccRejestr& r) { return r.ModValue("\\GLOBAL", "StacjaID", "I", int32_t{2}); }, 2},
      {"NewValue", [](TdmAccRejestr& r) { return r.NewValue("\\GLOBAL", 1000, "N", "I", int32_t{2}, ""); }, 2},
      {"DelValue", [](TdmAccRejestr& r) { return r.DelValue("\\GLOBAL", "StacjaID"); }, 2},
      {"NewKey", [](TdmAccRejestr& r) { return r.NewKey("\\GLOBAL", 1000, "K"); }, 7},
      {"NewKey at root", [](TdmAccRejestr& r) { return r.NewKey("", 1000, "K"); }, 7},
      {"DelKey", [](TdmAccRejestr& r) { return r.DelKey("\\GLOBAL", true); }, 7},
      {"ModKey", [](TdmAccRejestr& r) { return r.ModKey("\\GLOBAL", "X"); }, 7},
      {"ModSLevel", [](TdmAccRejestr& r) { return r.ModSLevel("\\GLOBAL", 100); }, 7},
      {"CheckAndCreatePath", [](TdmAccRejestr& r) { return r.CheckAndCreatePath("\\GLOBAL\\N", 1000); }, 2},
      {"PathExist", [](TdmAccRejestr& r) { return r.PathExist("\\GLOBAL") ? 1 : 0; }, 0},
      {"ReadKeys",
       [](TdmAccRejestr& r) {
         std::vector<std::string> names;
         return r.ReadKeys("\\GLOBAL", &names) ? 1 : 0;
       },
       0},
      {"GetSecurityLevel",
       [](TdmAccRejestr& r) {
         int32_t level = 0;
         return r.GetSecurityLevel("\\GLOBAL\\StacjaID", level) ? 1 : 0;
       },
       0},
      {"ReadKomentarz", [](TdmAccRejestr& r) { return r.ReadKomentarz("\\GLOBAL", "StacjaID").empty() ? 0 : 1; }, 0},
      {"ModKomentarz", [](TdmAccRejestr& r) { return r.ModKomentarz("\\GLOBAL", "StacjaID", "x") ? 1 : 0; }, 0},
  };

  struct Setup {
    const char* name;
    std::function<ComponentPtr<TdmAccRejestr>()> make;
    const char* logged;
  } setups[] = {
      {"no session", [] { return ComponentPtr<TdmAccRejestr>(Create<TdmAccRejestr>(nullptr)); }, " Session = nil "},
      {"disconnected",
       [this] {
         ComponentPtr<TdmAccRejestr> r(Create<TdmAccRejestr>(nullptr));
         r->SetDBSession(session.get());
         // This closes the session shared with the fixture, so it stays closed until the end of
         // the test reopens it.
         session->Disconnect();
         return r;
       },
       "BRAK POŁĄCZENIA Z BAZĄ session:OraSessionStacja \\GLOBAL"},
  };
  for (const Setup& s : setups) {
    ComponentPtr<TdmAccRejestr> r = s.make();
    for (const Op& op : ops) {
      // -1 is no expected code, so an operation that throws before returning can't pass by chance.
      int code = -1;
      EXPECT_NO_THROW(code = op.run(*r)) << s.name << " " << op.name;
      EXPECT_EQ(code, op.code) << s.name << " " << op.name;
    }
    EXPECT_ANY_THROW(r->GetWorkstationNames()) << s.name;
    EXPECT_GT(Occurrences(RegLog(), s.logged), 0) << s.name;
  }
  session->Connect();
  // One row with the old number 1 means that neither the change to 2 nor the deletion took effect.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Rejestr WHERE NAME = 'StacjaID' AND DATAI = 1"), 1);
}

TEST_F(RejestrModuleTest, SettingNoSessionKeepsThePreviousOne) {
  ASSERT_EQ(reg->NewValue("\\GLOBAL", kSLevelAdmin, "StacjaID", "I", int32_t{4}, ""), 0);
  reg->SetDBSession(nullptr);
  EXPECT_EQ(reg->GetDBSession(), nullptr);
  // The getter now answers null, but the query component stays on the old session, which is why
  // the read below still finds the value.
  EXPECT_EQ(reg->sQueryBySelect->Session, session.get());
  EXPECT_EQ(Occurrences(RegLog(), "TdmAccRejestr.SetDBSession - ora=NIL !!"), 1);
  TRegValue v;
  EXPECT_EQ(Read("\\GLOBAL", "StacjaID", &v), 0);
  EXPECT_EQ(v, TRegValue(int32_t{4}));
}

// The path cache must never answer for a row that is gone or has moved.
TEST_F(RejestrModuleTest, DeletedRenamedAndRecreatedRowsAreFoundAgain) {
  struct Case {
    const char* name;
    // change gets a second module on the same session; a change made through it gives reg no
    // notice, so reg's cached path is then out of date.
    std::function<void(TdmAccRejestr& other)> change;
    const char* path;
    int32_t expected;  // 0: not found
  } cases[] = {
      {"value deleted and created again",
       [this](TdmAccRejestr&) {
         ASSERT_EQ(reg->DelValue("\\GLOBAL\\Klucz", "Wartosc"), 0);
         ASSERT_EQ(reg->NewValue("\\GLOBAL\\Klucz", 1000, "Wartosc", "I", int32_t{2}, ""), 0);
       },
       "\\GLOBAL\\Klucz", 2},
      {"key deleted with its values and created again",
       [this](TdmAccRejestr&) {
         ASSERT_EQ(reg->DelKey("\\GLOBAL\\Klucz", true), 0);
         ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\Klucz", 1000), 0);
         ASSERT_EQ(reg->NewValue("\\GLOBAL\\Klucz", 1000, "Wartosc", "I", int32_t{3}, ""), 0);
       },
       "\\GLOBAL\\Klucz", 3},
      {"key renamed: the old path answers no more",
       [this](TdmAccRejestr&) { ASSERT_EQ(reg->ModKey("\\GLOBAL\\Klucz", "Nowy"), 0); }, "\\GLOBAL\\Klucz", 0},
      {"key renamed: the new path answers", [this](TdmAccRejestr&) { ASSERT_EQ(reg->ModKey("/GLOBAL/klucz", "Nowy"), 0); },
       "\\GLOBAL\\Nowy", 1},
      {"value replaced through another module",
       [](TdmAccRejestr& other) {
         ASSERT_EQ(other.DelValue("\\GLOBAL\\Klucz", "Wartosc"), 0);
         ASSERT_EQ(other.NewValue("\\GLOBAL\\Klucz", 1000, "Wartosc", "I", int32_t{4}, ""), 0);
       },
       "\\GLOBAL\\Klucz", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only the top-level keys, whose parent is 0, so each case starts from the same tree.
    session->ExecSQL("DELETE FROM Rejestr WHERE PARENTKEYID <> 0", {}, true);
    // A new module also starts with an empty cache; nothing learned in the previous case can help.
    reg.reset(Create<TdmAccRejestr>(nullptr));
    reg->SetDBSession(session.get());
    ComponentPtr<TdmAccRejestr> other(Create<TdmAccRejestr>(nullptr));
    other->SetDBSession(session.get());
    ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\Klucz", 1000), 0);
    ASSERT_EQ(reg->NewValue("\\GLOBAL\\Klucz", 1000, "Wartosc", "I", int32_t{1}, ""), 0);
    TRegValue v;
    ASSERT_EQ(Read("\\GLOBAL\\Klucz", "Wartosc", &v), 0);  // now cached

    c.change(*other);

    const int code = Read(c.path, "Wartosc", &v);
    if (c.expected == 0) {
      EXPECT_EQ(code, 3);
      EXPECT_FALSE(reg->PathExist(c.path));
    } else {
      ASSERT_EQ(code, 0);
      EXPECT_EQ(v, TRegValue(c.expected));
    }
  }
}

TEST_F(RejestrModuleTest, RenamingAKey) {
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\Dokumenty", 1000), 0);
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\Raporty", 1000), 0);
  const int32_t id = IdOf("Dokumenty");
  // The duplicate check ignores case and finds the key itself.
  EXPECT_EQ(reg->ModKey("\\GLOBAL\\Dokumenty", "DOKUMENTY"), 5);
  EXPECT_EQ(reg->ModKey("\\GLOBAL\\Dokumenty", "raporty"), 5);
  EXPECT_EQ(reg->ModKey("\\GLOBAL\\Brak", "Inny"), 2);
  // The slash is cleaned to x as in NewKey. The row keeps its identifier, and LastKeyID reports
  // it.
  EXPECT_EQ(reg->ModKey("\\GLOBAL\\Dokumenty", "Dok/Nowe"), 0);
  EXPECT_EQ(reg->LastKeyID(), id);
  EXPECT_EQ(Text("SELECT NAME FROM Rejestr WHERE ID = :I", {{"I", OraValue::Int(id)}}), "DokxNowe");
}

TEST_F(RejestrModuleTest, DeletingAKeyTakesEverythingBelowIt) {
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\T\\K1\\K2", 1000), 0);
  for (const char* path : {"\\GLOBAL\\T", "\\GLOBAL\\T\\K1", "\\GLOBAL\\T\\K1\\K2"})
    ASSERT_EQ(reg->NewValue(path, 1000, "v", "I", int32_t{1}, ""), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL", 1000, "zostaje", "I", int32_t{1}, ""), 0);
  // Counted before the deletion: six rows must go, the keys T, K1 and K2 and the value v in each.
  // zostaje lies beside T and remains.
  const int64_t before = Int("SELECT COUNT(*) FROM Rejestr");

  EXPECT_EQ(reg->DelKey("\\GLOBAL\\T", true), 0);
  // After a deletion LastKeyID points to the parent of the removed key.
  EXPECT_EQ(reg->LastKeyID(), IdOf("GLOBAL"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Rejestr"), before - 6);
  EXPECT_EQ(RowsNamed("zostaje"), 1);
  EXPECT_EQ(reg->DelKey("\\GLOBAL\\T", true), 2);
  EXPECT_EQ(reg->DelValue("\\GLOBAL", "zostaje"), 0);
  EXPECT_EQ(reg->DelValue("\\GLOBAL", "zostaje"), 2);
}

TEST_F(RejestrModuleTest, CommentsLevelsAndListings) {
  ASSERT_EQ(reg->CheckAndCreatePath("\\GLOBAL\\A\\Pod", 500), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL\\A", 500, "V1", "S", std::string("x"), "opis"), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL\\A", 500, "V2", "I", int32_t{1}, ""), 0);
  ASSERT_EQ(reg->NewValue("\\GLOBAL\\A\\Pod", 500, "Glebiej", "I", int32_t{1}, ""), 0);

  EXPECT_EQ(reg->ReadKomentarz("\\GLOBAL\\A", "V1"), "opis");
  EXPECT_TRUE(reg->ModKomentarz("\\GLOBAL\\A", "V1", "nowy opis"));
  EXPECT_EQ(reg->ReadKomentarz("\\GLOBAL\\A", "V1"), "nowy opis");
  EXPECT_FALSE(reg->ModKomentarz("\\GLOBAL\\A", "Brak", "x"));

  int32_t level = 0;
  // The level is read by full path, so a value can be asked for as well as a key.
  EXPECT_TRUE(reg->GetSecurityLevel("\\GLOBAL\\A\\V1", level));
  EXPECT_EQ(level, 500);
  EXPECT_EQ(reg->ModSLevel("\\GLOBAL\\A", 100), 0);
  EXPECT_EQ(Int("SELECT SECURITYLEVEL FROM Rejestr WHERE NAME = 'A'"), 100);
  EXPECT_EQ(reg->ModSLevel("\\GLOBAL\\Brak", 100), 2);

  std::vector<std::string> names;
  EXPECT_TRUE(reg->ReadKeys("\\GLOBAL\\A", &names));
  // Despite its name ReadKeys lists the values directly in the key: the subkey Pod and the deeper
  // Glebiej are missing.
  EXPECT_EQ(names, (std::vector<std::string>{"V1", "V2"}));
  EXPECT_FALSE(reg->ReadKeys("\\GLOBAL\\Brak", &names));
  EXPECT_FALSE(reg->ReadKeys("\\GLOBAL\\A", nullptr));

  ASSERT_EQ(reg->CheckAndCreatePath("\\WORKSTATIONS\\KASA1", 1000), 0);
  ASSERT_EQ(reg->CheckAndCreatePath("\\WORKSTATIONS\\KASA2\\Siec", 1000), 0);
  ASSERT_EQ(reg->NewValue("\\WORKSTATIONS", 1000, "Domyslna", "S", std::string("KASA1"), ""), 0);
  // The direct children are listed, the value Domyslna among them, but not Siec one level down.
  EXPECT_EQ(reg->GetWorkstationNames(), (std::vector<std::string>{"KASA1", "KASA2", "Domyslna"}));
}

TEST(RejestrLevelTest, SecurityLevelDescriptions) {
  struct Case {
    int32_t level;
    const char* full;
    const char* brief;
  } cases[] = {
      {100, "Użytkownik", "u"}, {500, "Serwis", "s"}, {1000, "Administrator", "a"},
      {1001, "Tylko do odczytu", " -  "}, {200, "-", " .  "},
  };
  // 1001 and 200 lie outside the three regular levels: 1001 has its own text, 200 only a
  // placeholder. The brief forms keep their blanks exactly.
  for (const Case& c : cases) {
    EXPECT_EQ(TdmAccRejestr::GetSecurityLevelDesc(c.level, true), c.full);
    EXPECT_EQ(TdmAccRejestr::GetSecurityLevelDesc(c.level, false), c.brief);
  }
}

}  // namespace
