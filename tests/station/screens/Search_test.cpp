// The search edit and the search grid on a real query: when they search,
// what they find, the filter they set and the keys they take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/controls/ExtCtrls.h"
#include "platform/win/Clock.h"
#include "station/screens/SearchDBGrid.h"
#include "station/screens/SearchEdit.h"
#include "tests/platform/ora/ComponentFixture.h"

namespace {

// The protected switches the station program sets.
class TestSearchEdit : public TSearchEdit {
 public:
  using TSearchEdit::TSearchEdit;
  void AllowFilter() { UseFilter = true; }
};

class TestSearchDBGrid : public TSearchDBGrid {
 public:
  using TSearchDBGrid::TSearchDBGrid;
  void AllowFilter() { UseFilter = true; }
};

// One query feeds the edit and the grid, so the tests read every effect of a search on it: the
// current row for a locate, the row count and FilterSQL for a filter.
class SearchTest : public tarv::test::ComponentTest {
 protected:
  // The names get IDs 1 to 12 in list order, and the tests count on that: Delta is row 7, with NIP
  // 7257 and KWOTA 70.
  void SetUp() override {
    ComponentTest::SetUp();
    for (const char* name : {"Alfa", "Abecadło", "Beta 50% rabat", "Beta 500", "Gamma_1", "Gammax1", "Delta",
                             "Epsilon", "Zeta", "Eta", "Theta", "Jota"}) {
      AddKontrahent(name);
    }
    db->ExecSQL("UPDATE KONTRAHENT SET NIP = '725' || ID, KWOTA = ID * 10");
    db->Commit();
    query = Make<TOraQuery>("SELECT ID, NAZWA, NIP, KWOTA FROM KONTRAHENT ORDER BY ID");
    query->Open();
    source = Create<TDataSource>(module.get());
    source->DataSet = query;
  }
  // Focus is released before the base class teardown, so the screen no longer points at a control
  // of this test when that runs.
  void TearDown() override {
    Screen().SetActiveControl(nullptr);
    ComponentTest::TearDown();
  }

  std::string Current() { return query->FieldByName("NAZWA")->AsString(); }
  // Walks the whole query from its first row and leaves it at the end, so Current() tells nothing
  // about a search after this call.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (query->First(); !query->Eof(); query->Next()) out.push_back(Current());
    return out;
  }
  TestSearchEdit* MakeEdit(const std::string& field = "NAZWA") {
    auto* e = Create<TestSearchEdit>(module.get());
    e->DataSource = source;
    e->SearchFieldName = field;
    return e;
  }
  TestSearchDBGrid* MakeGrid(const std::string& field = "NAZWA") {
    auto* g = Create<TestSearchDBGrid>(module.get());
    g->DataSource = source;
    g->SearchFieldName = field;
    g->SpeedSearch = true;
    return g;
  }
  // Moving the fake clock alone runs nothing: a timer that has come due fires when the messages
  // are processed.
  void Tick(int64_t ms) {
    clock.AdvanceMs(ms);
    ProcessMessages();
  }

  // Must stay above the scoped clock: members are built in order and destroyed in reverse, so the
  // clock outlives the scope that refers to it.
  tarv::win::FakeClock clock;
  tarv::win::ScopedClock scoped{clock};
  TOraQuery* query = nullptr;
  TDataSource* source = nullptr;
};

TEST_F(SearchTest, EditLocatesFromTheMinimumLengthAndFiltersOnlyPastIt) {
  auto* e = MakeEdit();
  e->SetMinSearchString(3);
  e->SetText("de");  // not focused: searches at once
  EXPECT_EQ(Current(), "Alfa");
  e->SetText("del");
  EXPECT_EQ(Current(), "Delta");
  EXPECT_EQ(query->RecordCount(), 12);

  e->SetFilter(true);
  e->SetText("bet");  // filter mode is off until the station program allows it
  EXPECT_EQ(query->RecordCount(), 12);
  EXPECT_EQ(Current(), "Beta 50% rabat");

  e->AllowFilter();
  e->SetText("eta");
  EXPECT_EQ(query->RecordCount(), 12) << "exactly the minimum length does not filter yet";
  // The fourth character passes the minimum of 3. The trailing blank counts: Zeta, Eta and Theta
  // end in "eta" and drop out, while both Beta names have a blank after it.
  e->SetText("eta ");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta 50% rabat", "Beta 500"}));
  e->SetText("et");  // too short: the filter stays
  EXPECT_EQ(query->RecordCount(), 2);
  e->ClearSearch();
  EXPECT_EQ(query->RecordCount(), 12);
  EXPECT_TRUE(query->FilterSQL.Empty());
}

TEST_F(SearchTest, TypedWildcardsAreTakenLiterally) {
  auto* e = MakeEdit();
  e->SetFilter(true);
  e->AllowFilter();
  // Taken as a pattern, "0%" would also find Beta 500, and "a_" below would also find Gammax1.
  e->SetText("0%");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta 50% rabat"}));
  e->SetText("a_");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Gamma_1"}));
  e->SetText("ł");  // upper-cased beyond ASCII on both sides
  EXPECT_EQ(Names(), (std::vector<std::string>{"Abecadło"}));
}

TEST_F(SearchTest, EditSearchesDigitsOnlyWhenAsked) {
  auto* e = MakeEdit("NIP");
  e->SetSzukajTylkoCyfry(true);
  e->SetFilter(true);
  e->AllowFilter();
  // The digits left are 7257. NIP is '725' followed by the ID, so they fit row 7 alone.
  e->SetText("AB-72 57");
  EXPECT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(Current(), "Delta");
  EXPECT_EQ(query->FieldByName("NIP")->AsString(), "7257");
  EXPECT_EQ(DigitsOnly("AB-12 3"), "123");
}

TEST_F(SearchTest, FocusedEditWaitsForAPauseInTyping) {
  auto* e = MakeEdit();
  e->SetFocus();
  e->Type("del");
  EXPECT_EQ(Current(), "Alfa");
  // One millisecond short of the 700 ms pause. The "t" then starts the wait anew, so nothing is
  // searched although 1398 ms have passed since "del"; the last tick completes 700 ms after the
  // "t".
  Tick(699);
  e->Type("t");  // restarts the wait
  Tick(699);
  EXPECT_EQ(Current(), "Alfa");
  Tick(1);
  EXPECT_EQ(Current(), "Delta");
  EXPECT_FALSE(e->SzukajTO()->Enabled());
}

TEST_F(SearchTest, EditKeepsOnlyKeysThatFitTheField) {
  struct Case {
    const char* field;
    std::string typed;
    std::string kept;
  };
  const Case cases[] = {
      {"ID", "1a2,.", "12"},
      {"KWOTA", "1a2,.x", "12,."},
      {"NAZWA", "1a2,.x", "1a2,.x"},
      {"BRAK", "1a", "1a"},  // unknown field: no filtering
  };
  for (const Case& c : cases) {
    auto* e = MakeEdit(c.field);
    e->SetMinSearchString(99);  // no search, only typing
    e->Type(c.typed);
    // Backspace has to pass the key filter of each field: for ID, "1a2,." leaves "12" and then
    // "1".
    e->Type(VK_BACK);
    std::string expected = c.kept;
    expected.pop_back();
    EXPECT_EQ(e->Text(), expected) << c.field;
  }
}

TEST_F(SearchTest, GridBuildsItsSearchFromTypedKeys) {
  auto* g = MakeGrid();
  auto* edit = MakeEdit();
  // Keeps the linked edit from searching by itself, so the row changes below come from the grid.
  edit->SetMinSearchString(99);
  g->SearchEdit = edit;
  char32_t key = 'g';
  g->SendKeyPress(key);
  EXPECT_EQ(key, 0u) << "consumed";
  key = 'a';
  g->SendKeyPress(key);
  EXPECT_EQ(Current(), "Gamma_1");
  EXPECT_EQ(edit->Text(), "ga");

  // Back to Alfa, so that a search for the remaining "g" would show as a jump to Gamma_1.
  query->First();
  key = VK_BACK;
  g->SendKeyPress(key);
  EXPECT_EQ(g->CurrentSearchString(), "g");
  EXPECT_EQ(edit->Text(), "g");
  EXPECT_EQ(Current(), "Alfa") << "Backspace does not search";

  uint16_t down = VK_DOWN;
  g->SendKeyDown(down, 0);
  EXPECT_EQ(g->CurrentSearchString(), "") << "arrows start a new search";
  key = 'e';
  g->SendKeyPress(key);
  // An arrow with Shift and a plain letter key must both leave the search text alone. The key-down
  // of a letter comes before its key press, so a reset there would lose the text at every
  // character.
  uint16_t shifted = VK_DOWN;
  g->SendKeyDown(shifted, ssShift);
  uint16_t letter = 'E';
  g->SendKeyDown(letter, 0);
  EXPECT_EQ(g->CurrentSearchString(), "e");
  g->SendClick();
  EXPECT_EQ(g->CurrentSearchString(), "");
  EXPECT_EQ(g->GetDialogCode(), 129);
}

TEST_F(SearchTest, GridOverAnIntegerFieldTakesDigitsOnly) {
  auto* g = MakeGrid("ID");
  char32_t key = 'x';
  // A refused key is consumed as well, but adds nothing to the search text.
  g->SendKeyPress(key);
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(g->CurrentSearchString(), "");
  key = '7';
  g->SendKeyPress(key);
  EXPECT_EQ(Current(), "Delta");
}

TEST_F(SearchTest, GridFilterModeKeepsItsTextAcrossFocus) {
  auto* g = MakeGrid();
  auto* edit = MakeEdit();
  g->SearchEdit = edit;
  g->AllowFilter();
  g->SetFilter(true);
  // The filter looks for "ta" anywhere in the name, which seven of the twelve names contain.
  for (char32_t c : std::u32string(U"ta")) g->SendKeyPress(c);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta 50% rabat", "Beta 500", "Delta", "Zeta", "Eta", "Theta",
                                               "Jota"}));
  uint16_t up = VK_UP;
  g->SendKeyDown(up, 0);
  EXPECT_EQ(g->CurrentSearchString(), "ta") << "no reset in filter mode";
  // The edit's text changes while the grid lacks the focus; the grid takes it over in place of its
  // own "ta" when it gets the focus.
  edit->SetText("zet");
  g->SetFocus();
  EXPECT_EQ(g->CurrentSearchString(), "zet");
  g->SetFilter(false);
  EXPECT_TRUE(query->FilterSQL.Empty());
}

TEST_F(SearchTest, WheelMovesByRowsOrPages) {
  struct Case {
    bool down;
    TShiftState shift;
    int moved;
  };
  // With 5 visible rows Ctrl moves 4 and Shift moves 2. With both held, turning down takes the
  // Ctrl step and turning up the Shift step. Alt changes nothing.
  const Case cases[] = {
      {true, 0, 1},           {true, ssShift, 2},         {true, ssCtrl, 4},
      {true, ssCtrl | ssShift, 4}, {false, ssCtrl, -4},     {false, ssCtrl | ssShift, -2},
      {false, ssAlt, -1},
  };
  auto* g = MakeGrid();
  g->VisibleRowCount = 5;
  for (const Case& c : cases) {
    // From row 6 the longest moves end on rows 10 and 2, so neither end of the 12 rows cuts a move
    // short.
    query->First();
    query->Next();
    query->Next();
    query->Next();
    query->Next();
    query->Next();  // row 6
    EXPECT_TRUE(g->SendMouseWheel(c.down, c.shift));
    EXPECT_EQ(query->RecNo(), 6 + c.moved) << c.down << " " << int(c.shift);
  }
  query->First();
  EXPECT_FALSE(g->SendMouseWheel(false, 0)) << "nothing moved";
  g->OnMouseWheelDown = [](TComponent*, TShiftState, bool& handled) { handled = true; };
  EXPECT_TRUE(g->SendMouseWheel(true, 0));
  EXPECT_EQ(query->RecNo(), 1) << "the user handler took the turn";
  query->Close();
  // The handler goes first, so the closed query alone decides this result.
  g->OnMouseWheelDown = nullptr;
  EXPECT_FALSE(g->SendMouseWheel(true, 0));
}

}  // namespace
