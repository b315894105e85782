/*
 * Exercises registry views on a fresh station database per test: typed reads and writes, key
 * paths, defaults, error codes, logs and locking. The fixture's view is rooted at \GLOBAL and
 * shares its session with the SQL helpers, so a test can write through the view and then check the
 * raw Rejestr rows. Views made by the create functions start without a session unless a main data
 * module exists. The thread tests rely on that state: a read without a session calls the error
 * handler, which gives them a place to pause inside the view's lock.
 */
#include "common/RegAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/dmMainODAC.h"
#include "tests/common/RegistryTestDb.h"

namespace fs = std::filesystem;

namespace {

class RegAccessTest : public tarv::test::RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    view = std::make_unique<TRegAccess>();
    view->SetDBSession(session.get());
    // Relative paths in the tests, such as DoCentrali, are looked up under this root.
    view->SetDefaultPath("\\GLOBAL", false);
  }
  void TearDown() override {
    // The view was given a plain pointer to the session, so it goes before the base class drops
    // the session. Clearing the probe keeps one test's answer from reaching the next.
    view.reset();
    tarv::reg::SetDebuggerProbe(nullptr);
    RegistryDbTest::TearDown();
  }

  std::unique_ptr<TRegAccess> view;
};

// What every typed read gives for one stored value; nullopt: the default.
struct Expect {
  std::optional<bool> asBool;
  std::optional<int32_t> asInt;
  std::optional<double> asFloat;
  std::optional<TDateTime> asDate;
  std::optional<std::string> asString;
};

// Stores one value per case and reads it back through each typed reader and its Ex form, which
// must agree. The text 1,5 for instance is true as a bool, 1.5 as a float and the default as an
// integer, while 1.5 with a point is no number at all. Negative floats round to the nearest
// integer with ties going to the even one, so -2.5 gives -2 and -3.5 gives -4; the positive
// fraction 3.25 gives the default.
TEST_F(RegAccessTest, EveryStoredTypeReadAsEveryOtherType) {
  // The time of day matters in the D case: ReadDateTime must return it in full, while the string
  // form is the date alone, 2025-03-01.
  const TDateTime day = EncodeDateTime(2025, 3, 1, 14, 30, 0, 0);
  struct Case {
    const char* name;
    // The name is passed in by the loop, so each case writes a row of its own and never converts
    // the row of an earlier case.
    std::function<bool(TRegAccess&, const std::string&)> store;
    Expect expect;
  } cases[] = {
      {"S 12", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "12"); }, {true, 12, 12.0, {}, "12"}},
      {"S 12a", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "12a"); }, {true, {}, {}, {}, "12a"}},
      {"S 1.5", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "1.5"); }, {true, {}, {}, {}, "1.5"}},
      {"S 1,5", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "1,5"); }, {true, {}, 1.5, {}, "1,5"}},
      {"S empty", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, ""); }, {false, 0, {}, {}, ""}},
      {"S -7", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, " -7"); }, {{}, -7, -7.0, {}, " -7"}},
      {"S 1,23456", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "1,23456"); },
       {true, {}, 1.2346, {}, "1,23456"}},
      {"S tak", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, " tak "); }, {true, {}, {}, {}, " tak "}},
      {"S no", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "no"); }, {false, {}, {}, {}, "no"}},
      {"S maybe", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "maybe"); },
       {{}, {}, {}, {}, "maybe"}},
      {"S 10", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "10"); }, {true, 10, 10.0, {}, "10"}},
      {"S 3000000000", [](TRegAccess& r, auto& n) { return r.WriteString("Konw", n, "3000000000"); },
       {{}, {}, 3e9, {}, "3000000000"}},
      {"I 2", [](TRegAccess& r, auto& n) { return r.WriteInteger("Konw", n, 2); }, {{}, 2, 2.0, {}, "2"}},
      {"I 1", [](TRegAccess& r, auto& n) { return r.WriteInteger("Konw", n, 1); }, {true, 1, 1.0, {}, "1"}},
      {"I 0", [](TRegAccess& r, auto& n) { return r.WriteInteger("Konw", n, 0); }, {false, 0, 0.0, {}, "0"}},
      {"F 3", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, 3.0); }, {{}, 3, 3.0, {}, "3,00000"}},
      {"F 3.25", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, 3.25); }, {{}, {}, 3.25, {}, "3,25000"}},
      {"F -2.5", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, -2.5); }, {{}, -2, -2.5, {}, "-2,50000"}},
      {"F -3.5", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, -3.5); }, {{}, -4, -3.5, {}, "-3,50000"}},
      {"F -2.7", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, -2.7); }, {{}, -3, -2.7, {}, "-2,70000"}},
      {"F 1234.56789", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, 1234.56789); },
       {{}, {}, 1234.56789, {}, "1 234,56790"}},
      {"F 0.5", [](TRegAccess& r, auto& n) { return r.WriteFloat("Konw", n, 0.5); }, {{}, {}, 0.5, {}, ",50000"}},
      {"L true", [](TRegAccess& r, auto& n) { return r.WriteBool("Konw", n, true); }, {true, 1, 1.0, {}, "1"}},
      {"L false", [](TRegAccess& r, auto& n) { return r.WriteBool("Konw", n, false); }, {false, 0, 0.0, {}, "0"}},
      {"D", [day](TRegAccess& r, auto& n) { return r.WriteDateTime("Konw", n, day); },
       {{}, {}, {}, day, "2025-03-01"}},
  };
  // None of these defaults equals an expected result, so a returned default cannot pass for a
  // converted value.
  const int32_t intDefault = -777;
  const double floatDefault = -777.5;
  const TDateTime dateDefault = 12345.5;
  const std::string stringDefault = "<brak>";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "V" + std::to_string(n++);
    ASSERT_TRUE(c.store(*view, name));
    const Expect& e = c.expect;
    // Both defaults are needed: integer 2 has no bool meaning, and with one default alone that
    // could not be told from a real true or false.
    for (bool def : {false, true}) {
      EXPECT_EQ(view->ReadBool("Konw", name, def), e.asBool.value_or(def));
      EXPECT_EQ(view->ReadBoolEx("Konw", name, def), e.asBool.value_or(def));
    }
    EXPECT_EQ(view->ReadInteger("Konw", name, intDefault), e.asInt.value_or(intDefault));
    EXPECT_EQ(view->ReadIntegerEx("Konw", name, intDefault), e.asInt.value_or(intDefault));
    // Text is rounded to four decimals, so 1,23456 reads as 1.2346, while 1234.56789 stored as a
    // float comes back in full.
    EXPECT_DOUBLE_EQ(view->ReadFloat("Konw", name, floatDefault), e.asFloat.value_or(floatDefault));
    EXPECT_DOUBLE_EQ(view->ReadFloatEx("Konw", name, floatDefault), e.asFloat.value_or(floatDefault));
    EXPECT_DOUBLE_EQ(view->ReadDateTime("Konw", name, dateDefault), e.asDate.value_or(dateDefault));
    // A stored float turns into text with five decimals, a decimal comma and a space between
    // thousands: 1234.56789 becomes 1 234,56790, and 0.5 becomes ,50000 without a leading zero.
    EXPECT_EQ(view->ReadString("Konw", name, stringDefault), e.asString.value_or(stringDefault));
    EXPECT_EQ(view->ReadStringEx("Konw", name, stringDefault), e.asString.value_or(stringDefault));
  }
  // A value found but not convertible leaves 0; a missing one the module's code.
  view->ReadInteger("Konw", "V1", 0);
  // V1 is the second case, the text 12a: the integer read returns the default, yet the value
  // counts as found.
  EXPECT_EQ(view->RegError, 0);
  view->ReadInteger("Konw", "Brak", 0);
  EXPECT_EQ(view->RegError, 3);
}

// The station's other programs read the letters and columns written here.
TEST_F(RegAccessTest, WritesStoreTheTypeLetterAndItsColumn) {
  const TDateTime day = EncodeDateTime(2025, 3, 1, 14, 30, 0, 0);
  struct Case {
    const char* name;
    std::function<bool(TRegAccess&)> write;
    const char* letter;
    const char* column;
    // This is the value as the Text helper prints it. Doubles go through std::to_string, which
    // writes six decimals, hence 2.750000 for 2.75.
    std::string stored;
  } cases[] = {
      {"Int", [](TRegAccess& r) { return r.WriteInteger("Typy", "Int", -42); }, "I", "DATAI", "-42"},
      {"Flt", [](TRegAccess& r) { return r.WriteFloat("Typy", "Flt", 2.75); }, "F", "DATAF", "2.750000"},
      {"Bool", [](TRegAccess& r) { return r.WriteBool("Typy", "Bool", true); }, "L", "DATAL", "1"},
      {"Str", [](TRegAccess& r) { return r.WriteString("Typy", "Str", "zażółć"); }, "S", "DATAS", "zażółć"},
      {"Date", [day](TRegAccess& r) { return r.WriteDateTime("Typy", "Date", day); }, "D", "DATAD",
       std::to_string(day)},
  };
  // The state each data column must have when the value is of another type. The text column is
  // NULL, the others are 0.
  const std::vector<std::pair<std::string, std::string>> neutral = {
      {"DATAI", "DATAI = 0"}, {"DATAF", "DATAF = 0"}, {"DATAD", "DATAD = 0"},
      {"DATAS", "DATAS IS NULL"}, {"DATAL", "DATAL = 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.write(*view));
    const std::vector<std::pair<std::string, OraValue>> name = {{"N", OraValue::Text(c.name)}};
    EXPECT_EQ(Text("SELECT DATATYPE FROM Rejestr WHERE NAME = :N", name), c.letter);
    EXPECT_EQ(Text(std::string("SELECT ") + c.column + " FROM Rejestr WHERE NAME = :N", name), c.stored);
    std::string others = "SELECT COUNT(*) FROM Rejestr WHERE NAME = :N";
    // Adds one condition for each column other than the written one. For Int these are DATAF,
    // DATAD, DATAS and DATAL, and a count of 1 means that one row meets them all.
    for (const auto& [column, condition] : neutral)
      if (column != c.column) others += " AND " + condition;
    EXPECT_EQ(Int(others, name), 1);
  }
  EXPECT_EQ(Text("SELECT KEYTYPE || SECURITYLEVEL FROM Rejestr WHERE NAME = 'Typy'"), "K1000");

  // From here on new rows get level 100 instead of 1000, the key Glebiej made on the way as well
  // as the value X.
  view->SetUserLevel();
  ASSERT_TRUE(view->WriteInteger("Nowe\\Glebiej", "X", 1));
  EXPECT_EQ(Text("SELECT SECURITYLEVEL FROM Rejestr WHERE NAME = 'Glebiej'"), "100");
  EXPECT_EQ(Text("SELECT SECURITYLEVEL FROM Rejestr WHERE NAME = 'X'"), "100");
}

TEST_F(RegAccessTest, WritingAnotherTypeChangesTheValueInPlace) {
  ASSERT_TRUE(view->WriteString("DoCentrali", "StacjaID", "12"));
  const int64_t id = Int("SELECT ID FROM Rejestr WHERE NAME = 'StacjaID'");
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 14));
  EXPECT_EQ(Text("SELECT ID || DATATYPE || DATAI FROM Rejestr WHERE NAME = 'StacjaID'"), std::to_string(id) + "I14");
  EXPECT_EQ(RowsNamed("StacjaID"), 1);
  EXPECT_EQ(view->ReadString("DoCentrali", "StacjaID", ""), "14");

  // An equal value under another type writes nothing, as the table module does.
  ASSERT_TRUE(view->WriteString("DoCentrali", "Tryb", "abc"));
  // The row of a string already has 0 in DATAI, so writing the integer 0 finds nothing to change.
  // The call still succeeds, and both the letter S and the text stay.
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "Tryb", 0));
  EXPECT_EQ(Text("SELECT DATATYPE FROM Rejestr WHERE NAME = 'Tryb'"), "S");
  EXPECT_EQ(view->ReadString("DoCentrali", "Tryb", ""), "abc");
}

TEST_F(RegAccessTest, RelativePathsRootAndDeletes) {
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 7));
  // A leading backslash, a forward slash or another letter case leads to the same row as the
  // relative path used for the write.
  EXPECT_EQ(view->ReadInteger("\\DoCentrali", "StacjaID", 0), 7);
  EXPECT_EQ(view->ReadInteger("/docentrali", "STACJAID", 0), 7);
  ASSERT_TRUE(view->WriteInteger("", "NaKorzeniu", 1));
  // An empty path stands for the root itself, so the parent of the new value is the GLOBAL key,
  // whose own parent is 0.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Rejestr V JOIN Rejestr K ON V.PARENTKEYID = K.ID "
                "WHERE V.NAME = 'NaKorzeniu' AND K.NAME = 'GLOBAL' AND K.PARENTKEYID = 0"),
            1);
  EXPECT_EQ(view->ReadInteger("", "NaKorzeniu", 0), 1);

  EXPECT_TRUE(view->KeyExists("DoCentrali"));
  EXPECT_TRUE(view->PathExists("DoCentrali\\StacjaID"));
  EXPECT_TRUE(view->ValueExists("DoCentrali", "StacjaID"));
  // Keys and values are not told apart here: ValueExists finds the key DoCentrali at the root,
  // just as PathExists finds the value StacjaID by its full path.
  EXPECT_TRUE(view->ValueExists("", "DoCentrali"));
  EXPECT_FALSE(view->ValueExists("DoCentrali", "Brak"));
  EXPECT_EQ(view->ReadKeys("DoCentrali"), (std::vector<std::string>{"StacjaID"}));
  // A missing key gives nullopt and not an empty list, so callers can tell the two apart.
  EXPECT_EQ(view->ReadKeys("Brak"), std::nullopt);

  EXPECT_TRUE(view->DelValue("DoCentrali", "StacjaID"));
  EXPECT_FALSE(view->DelValue("DoCentrali", "StacjaID"));
  EXPECT_TRUE(view->DelValue("", "NaKorzeniu"));
  // Written again so that the DelKey below has a child to remove. The row count after it shows
  // that the value went together with its key.
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 8));
  EXPECT_EQ(view->ReadInteger("DoCentrali", "StacjaID", 0), 8);
  EXPECT_TRUE(view->DelKey("\\DoCentrali"));
  EXPECT_FALSE(view->KeyExists("DoCentrali"));
  EXPECT_EQ(RowsNamed("StacjaID"), 0);

  // Full paths, without the root.
  EXPECT_TRUE(view->CreateKey("\\GLOBAL", "Raporty"));
  // CreateKey fails when the parent is missing, whereas the Write methods create the whole path.
  EXPECT_FALSE(view->CreateKey("\\GLOBAL\\Brak", "Raporty"));
  EXPECT_TRUE(view->ModKey("\\GLOBAL\\Raporty", "Wydruki"));
  EXPECT_TRUE(view->KeyExists("Wydruki"));
  EXPECT_FALSE(view->ModKomentarz("Wydruki", "X", "opis"));
}

TEST_F(RegAccessTest, UpperCasedStringsAndDefaults) {
  ASSERT_TRUE(view->WriteString("Tekst", "Nazwa", "zażółć gęślą"));
  // Upper casing covers the Polish letters and works on the returned text, defaults included. The
  // next read shows that the stored text is unchanged.
  EXPECT_EQ(view->ReadString("Tekst", "Nazwa", "", true), "ZAŻÓŁĆ GĘŚLĄ");
  EXPECT_EQ(view->ReadString("Tekst", "Nazwa", ""), "zażółć gęślą");
  EXPECT_EQ(view->ReadString("Tekst", "Brak", "domyślna", true), "DOMYŚLNA");
  EXPECT_EQ(view->ReadStringEx("Tekst", "Brak", "domyślna", true), "DOMYŚLNA");
}

TEST_F(RegAccessTest, WithoutAUsableSessionReadsGiveDefaultsAndWritesFail) {
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 7));
  struct Setup {
    const char* name;
    std::function<std::unique_ptr<TRegAccess>()> make;
  } setups[] = {
      {"no session", [] { return CreateGlobalRegAccess(); }},
      {"disconnected",
       [this] {
         auto v = CreateGlobalRegAccess();
         v->SetDBSession(session.get());
         // This also cuts off the fixture's own view, which uses the same session, hence the
         // Connect after the loop.
         session->Disconnect();
         return v;
       }},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<TRegAccess> v = s.make();
    ASSERT_NE(v, nullptr);
    // One exception from any call fails the block, since callers count on defaults and false
    // instead. The default d comes back as D because upper casing applies to it even when nothing
    // can be read.
    EXPECT_NO_THROW({
      EXPECT_TRUE(v->ReadBool("DoCentrali", "StacjaID", true));
      EXPECT_EQ(v->ReadInteger("DoCentrali", "StacjaID", -1), -1);
      EXPECT_EQ(v->ReadFloat("DoCentrali", "StacjaID", -1.5), -1.5);
      EXPECT_EQ(v->ReadDateTime("DoCentrali", "StacjaID", 3.25), 3.25);
      EXPECT_EQ(v->ReadString("DoCentrali", "StacjaID", "d", true), "D");
      EXPECT_NE(v->RegError, 0);
      EXPECT_FALSE(v->WriteBool("DoCentrali", "StacjaID", true));
      EXPECT_FALSE(v->WriteInteger("DoCentrali", "StacjaID", 1));
      EXPECT_FALSE(v->WriteFloat("DoCentrali", "Nowa", 1));
      EXPECT_FALSE(v->WriteDateTime("Nowy", "Nowa", 1));
      EXPECT_FALSE(v->WriteString("Nowy", "Nowa", "x"));
      EXPECT_NE(v->RegError, 0);
      EXPECT_FALSE(v->KeyExists("DoCentrali"));
      EXPECT_FALSE(v->DelValue("DoCentrali", "StacjaID"));
      EXPECT_FALSE(v->DelKey("DoCentrali"));
      EXPECT_EQ(v->ReadKeys("DoCentrali"), std::nullopt);
      EXPECT_FALSE(v->CheckDefaultPathOK());
    });
  }
  session->Connect();
  // The old 7 and the absence of a Nowy row show that the failed writes left nothing behind, not
  // even the start of a new path.
  EXPECT_EQ(view->ReadInteger("DoCentrali", "StacjaID", 0), 7);
  EXPECT_EQ(RowsNamed("Nowy"), 0);
}

TEST_F(RegAccessTest, BusyValueIsNeitherChangedNorCreatedAgain) {
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 7));
  auto other = Connect();
  // An update that changes no data still takes a lock and keeps it until the Rollback below, and
  // that lock blocks the write to Rejestr from the other session.
  other->ExecSQL("UPDATE TablesVer SET MINVERSION = MINVERSION");
  // With zero a blocked statement fails at once instead of holding up the test. The 60000 set
  // right after the write lets later statements wait for locks once more.
  tarv::ora::SetLockWaitTimeoutMs(0);
  EXPECT_FALSE(view->WriteInteger("DoCentrali", "StacjaID", 8));
  tarv::ora::SetLockWaitTimeoutMs(60000);
  EXPECT_EQ(view->RegError, 5);
  // The pauses between attempts run on the fake clock, so the 300 ms cost no real time.
  EXPECT_EQ(clock.TotalSleptMs(), 300u);
  other->Rollback();
  EXPECT_EQ(view->ReadInteger("DoCentrali", "StacjaID", 0), 7);
  EXPECT_EQ(RowsNamed("StacjaID"), 1);
}

TEST_F(RegAccessTest, GlobalAndWorkstationViews) {
  auto global = CreateGlobalRegAccess();
  auto local = CreateLocalRegAccess("KASA1");
  auto own = view->CreateOwnLocalReg("KASA2");
  ASSERT_TRUE(global && local && own);
  EXPECT_EQ(global->pDefaultPath(), "\\GLOBAL");
  EXPECT_EQ(local->pDefaultPath(), "\\WORKSTATIONS\\KASA1");
  EXPECT_EQ(view->CreateOwnGlobalReg()->pDefaultPath(), "\\GLOBAL");
  // Each view starts unbound, even the one made from the fixture's view, which has a session. The
  // caller must therefore set the session before the first access.
  for (TRegAccess* v : {global.get(), local.get(), own.get()}) {
    EXPECT_EQ(v->DBSession(), nullptr);
    v->SetDBSession(session.get());
    EXPECT_EQ(v->DBSession(), session.get());
  }
  // The workstation root does not exist until the first write creates it. The write with an empty
  // path does the same for KASA2, which is why both names are listed at the end.
  EXPECT_FALSE(local->CheckDefaultPathOK());
  ASSERT_TRUE(local->WriteString("Siec", "Adres", "10.0.0.1"));
  ASSERT_TRUE(own->WriteBool("", "Aktywna", true));
  EXPECT_TRUE(local->CheckDefaultPathOK());
  // The .. step does not lead out of \GLOBAL: the address just written for KASA1 is not found and
  // the default comes back.
  EXPECT_EQ(global->ReadString("\\..\\WORKSTATIONS\\KASA1\\Siec", "Adres", "brak"), "brak");
  EXPECT_EQ(view->GetWorkstationNames(), (std::vector<std::string>{"KASA1", "KASA2"}));
}

TEST_F(RegAccessTest, CheckedRootThatIsMissing) {
  EXPECT_TRUE(view->SetDefaultPath("\\GLOBAL", true));
  EXPECT_TRUE(view->DefaultPathOK);
  EXPECT_FALSE(view->SetDefaultPath("\\WORKSTATIONS\\KASA9", true));
  // After a failed check the view's own path is empty, while the object behind Reg() keeps the
  // path that was refused.
  EXPECT_EQ(view->DefaultPath, "");
  EXPECT_EQ(view->Reg()->DefaultPath, "\\WORKSTATIONS\\KASA9");
  EXPECT_FALSE(view->DefaultPathOK);
  // The method does more than return the DefaultPathOK field, which is still false at this point.
  EXPECT_TRUE(view->CheckDefaultPathOK());
  EXPECT_EQ(Occurrences(RegLog(), " Nie znaleziono ścieżki [\\WORKSTATIONS\\KASA9]\r\n Skontaktuj się"), 1);
}

TEST_F(RegAccessTest, ReadTimingsAreLoggedOnlyUnderADebugger) {
  ASSERT_TRUE(view->WriteInteger("DoCentrali", "StacjaID", 7));
  // The date in the file name comes from the fixture's fake clock.
  const fs::path timers = fs::path(logDir) / "RegAccessTimers2025-03-01.log";
  tarv::reg::SetDebuggerProbe([] { return false; });
  view->ReadInteger("DoCentrali", "StacjaID", 0);
  EXPECT_FALSE(fs::exists(timers));
  tarv::reg::SetDebuggerProbe([] { return true; });
  view->ReadInteger("DoCentrali", "StacjaID", 0);
  view->ReadString("", "Brak", "");
  const std::string log = tarv::test::ReadFileBytes(timers);
  // The fake clock stands still during a read, hence 0ms. A relative path is logged with a leading
  // backslash, but an empty one stays empty, which leaves two spaces before Brak in the next
  // check.
  EXPECT_NE(log.find(" | 0ms - \\DoCentrali StacjaID\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" | 0ms -  Brak\r\n"), std::string::npos) << log;
}

TEST_F(RegAccessTest, TheErrorHandlerIsSharedByEveryView) {
  std::vector<std::string> messages;
  auto other = CreateGlobalRegAccess();
  // Set through one view and triggered through another, which has no session and so reports an
  // error on its first read.
  view->SetOnError([&](const std::string& m, const std::exception*) { messages.push_back(m); });
  other->ReadInteger("DoCentrali", "StacjaID", 0);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), " Session = nil /GLOBAL/DoCentrali StacjaID");
}

TEST_F(RegAccessTest, ViewsBindToTheHostMainSessionWhenThereIsOne) {
  // While this global is set, a new view takes its session without a SetDBSession call. The
  // finalization below resets it, so later tests get unbound views again.
  dmMainODAC = Create<TdmMainODAC>(nullptr);
  auto v = CreateGlobalRegAccess();
  EXPECT_EQ(v->DBSession(), dmMainODAC->OraSession);
  DmMainODACFinalization();
  EXPECT_EQ(dmMainODAC, nullptr);
}

// ---------------------------------------------------------------- threads

// A meeting point with a safety limit, so a broken lock fails the test
// instead of hanging it.
class Meeting {
 public:
  explicit Meeting(int parties) : left_(parties) {}
  // Returns true once all parties have arrived, false if that takes over 20 seconds. With two
  // parties the first brings left_ from 2 to 1 and waits, and the second brings it to 0, wakes the
  // first and passes straight through. The count is not reset, so an object serves for one
  // meeting.
  bool ArriveAndWait() {
    std::unique_lock lock(mu_);
    if (--left_ == 0) cv_.notify_all();
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return left_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int left_;
};

// Derives from the view to reach its lock, so that a test can ask from outside whether a read is
// still in progress.
class LockProbe : public TRegAccess {
 public:
  // The answer holds only for the moment of the call. A free lock is taken briefly and given back
  // at once, so the probe itself leaves nothing locked.
  bool HeldByAnotherThread() {
    if (!sc_Rejestry.try_lock()) return true;
    sc_Rejestry.unlock();
    return false;
  }
};

// Both reads below run without a session, so each one reports to the
// handler while it holds its view's lock.
TEST_F(RegAccessTest, TwoViewsRunInParallel) {
  Meeting meeting(2);
  std::atomic<int> met{0};
  // The handler runs inside the lock of the reading view. If the two views shared a lock, the
  // second thread could not get here while the first one waits, the meeting would time out and met
  // would stay below 2.
  SetRegErrorHandler([&](const std::string&, const std::exception*) {
    // One read may report several times. The flag is kept per thread, so a single thread cannot
    // take both places at the meeting.
    thread_local bool arrived = false;
    if (arrived) return;
    arrived = true;
    if (meeting.ArriveAndWait()) ++met;
  });
  auto a = CreateGlobalRegAccess();
  auto b = CreateGlobalRegAccess();
  std::thread ta([&] { a->ReadInteger("X", "Y", 0); });
  std::thread tb([&] { b->ReadInteger("X", "Y", 0); });
  ta.join();
  tb.join();
  EXPECT_EQ(met.load(), 2);
}

TEST_F(RegAccessTest, OneViewFromTwoThreadsIsSerialised) {
  LockProbe view1;
  std::mutex mu;
  std::condition_variable cv;
  bool firstInside = false;
  bool release = false;
  std::vector<std::string> calls;  // who reported, in order
  SetRegErrorHandler([&](const std::string&, const std::exception*) {
    // Each thread gets its name at its first report and keeps it: the one that arrives while
    // firstInside is still false is first, a later one is second.
    thread_local std::string who;
    std::unique_lock lock(mu);
    if (who.empty()) who = firstInside ? "second" : "first";
    calls.push_back(who);
    cv.notify_all();
    // Only the very first report stops here; later ones from the same thread find firstInside set
    // and pass. The wait gives up mu, so a second read that got past the view's lock could still
    // enter itself in calls.
    if (who == "first" && !firstInside) {
      firstInside = true;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    }
  });
  std::thread first([&] { view1.ReadInteger("X", "Y", 0); });
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return firstInside; }));
  }
  // The first read is inside the view's lock while it reports.
  EXPECT_TRUE(view1.HeldByAnotherThread());
  std::thread second([&] { view1.ReadInteger("X", "Y", 0); });
  {
    // Give the second read time to get past the lock, were it not waiting
    // on it: it must not report while the first still holds the view.
    std::unique_lock lock(mu);
    // With a working lock this wait runs its full 200 ms and ends early only if the second read
    // reports. calls has an entry by now, because firstInside is set after the first push_back.
    cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return calls.back() == "second"; });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second"), 0) << "the second read ran inside the first";
    release = true;
  }
  // The first read can now finish and let the second one in. Both threads are joined before calls
  // is read without mu.
  cv.notify_all();
  first.join();
  second.join();
  EXPECT_FALSE(view1.HeldByAnotherThread());
  // Every report of the first read comes before any of the second.
  ASSERT_FALSE(calls.empty());
  // The order first, first, second passes, while first, second, first leaves one first after this
  // position and fails.
  const auto firstOfSecond = std::find(calls.begin(), calls.end(), "second");
  EXPECT_NE(firstOfSecond, calls.end());
  EXPECT_EQ(std::count(firstOfSecond, calls.end(), "first"), 0);
}

}  // namespace
