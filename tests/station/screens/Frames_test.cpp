// The sales-screen frames and their manager: which frame is shown, enabled
// and active after each step, the focus and key rules, the modal run on the
// fake clock, grid and font sizing, and the manager's log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/DebugUt.h"
#include "common/LangManager.h"
#include "platform/vcl/controls/DBGrids.h"
#include "station/screens/FrmManager.h"
#include "station/screens/SearchDBGrid.h"
#include "station/screens/frameCtxToolBase.h"
#include "station/screens/frameSprzBase.h"
#include "tests/support/LogFolderTest.h"

using ::testing::HasSubstr;

namespace {

// A sales frame as the station program builds one: two edits, a main grid,
// Esc answering 2 and counters of the actions run.
class TestFrame : public TfrmSprzBase {
 public:
  // The tab order (edit2, edit1, grid) differs from the order of creation, so a test can tell
  // which of the two the frame follows. The controls are owned by the frame and are freed with it.
  explicit TestFrame(TComponent* owner) : TfrmSprzBase(owner) {
    edit1 = new TEdit(this);
    edit1->SetParent(this);
    edit1->TabOrder = 2;
    edit2 = new TEdit(this);
    edit2->SetParent(this);
    edit2->TabOrder = 1;
    grid = new TSearchDBGrid(this);
    grid->SetParent(this);
    grid->TabOrder = 3;
    grid->Height = 150;
    acEscape->OnExecute = [this](TComponent*) {
      ++escapes;
      // A non-zero ModalResult ends ShowFrameModal, which returns this value; the scan test gets
      // its 2 from here.
      ModalResult = 2;
    };
  }
  TSearchDBGrid* GetMainGrid() override { return grid; }
  void acEnterExecute(TComponent*) override { ++enters; }
  // A resize changes FontOffset only while Scaling is false, so clearing the flag is what turns
  // the adjustment on.
  void EnableScaling() { Scaling = false; }

  TEdit* edit1;
  TEdit* edit2;
  TSearchDBGrid* grid;
  int enters = 0;
  int escapes = 0;
};

// Builds a small sales screen: a main form 1366 wide, a side panel of 200, and a host panel where
// the manager places frames. M is the manager's main frame, and A, B and F wait hidden. The form
// owns all the frames and the map holds bare pointers, so a test that frees a frame must also
// erase its entry.
class FrameTest : public tarv::test::LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
    // TearDown runs the matching finalizers in the reverse of this order.
    AppGlobalsInitialization();
    LangManagerInitialization();
    BarCodeReaderInitialization();
    frameSprzBaseInitialization();
    form = CreateOwnerless<TSalesMainForm>();
    form->Width = 1366;
    // Grid sizing and FontOffset read the width of this global form; the pointer does not own it.
    MainSalesForm = form.get();
    side = Create<TPanel>(form.get());
    side->SetParent(form.get());
    side->Width = 200;
    form->SideControl = side;
    host = Create<TPanel>(form.get());
    host->SetParent(form.get());
    // The manager's constructor takes the main frame, so M has to exist and sit in the host first.
    frames["M"] = Make("frmMain");
    frames["M"]->SetParent(host);
    FrameManager = new TFrameManager(host, frames["M"], form.get());
    // The program makes its frames hidden and shows them through the manager.
    for (const char* n : {"A", "B", "F"}) {
      frames[n] = Make(std::string("frm") + n);
      frames[n]->SetVisible(false);
      frames[n]->SetEnabled(false);
    }
    FrameManager->ShowFrame(frames["M"]);
  }
  void TearDown() override {
    // The tool panel test points this at a local variable. If a fatal assertion ends that test
    // early, the pointer is stale and must be cleared before any frame is freed.
    CtxToolArea = nullptr;
    FrameManager->FillFrame = nullptr;  // freed with the others
    // The focused control is about to be freed with the form, so the screen lets go of it first.
    Screen().SetActiveControl(nullptr);
    // Frees the frames and panels while the manager still exists; it is deleted only afterwards.
    form.reset();
    delete FrameManager;
    FrameManager = nullptr;
    MainSalesForm = nullptr;
    CtxToolArea = nullptr;
    frameSprzBaseFinalization();
    BarCodeReaderFinalization();
    LangManagerFinalization();
    AppGlobalsFinalization();
    LogFolderTest::TearDown();
  }

  // The form owns the result, so callers must not delete it. The name matters too: FindComponent
  // and the manager's error texts use it.
  TestFrame* Make(const std::string& name) {
    auto* f = Create<TestFrame>(form.get());
    f->SetName(name);
    return f;
  }

  // Names of the frames (of M, A, B, F) for which pred holds, in that order.
  template <class Pred>
  std::string Which(Pred pred) {
    std::string out;
    for (const char* n : {"M", "A", "B", "F"}) {
      if (pred(*frames[n])) out += n;
    }
    return out;
  }
  // Looks the active frame up by pointer and returns its key, or "-" if there is none or it is not
  // in the map, as with a frame made directly through Make.
  std::string ActiveName() {
    for (const auto& [n, f] : frames) {
      if (FrameManager->ActiveFrame() == f) return n;
    }
    return "-";
  }
  // Finds the log by the start of its name, because the rest is a date. Without a log it returns
  // an empty string, so a substring check simply fails.
  std::string FrameLog() {
    for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("tarvsprzFrameMan")) return LogUtf8(name);
    }
    return "";
  }

  ComponentPtr<TSalesMainForm> form;
  TPanel* side = nullptr;
  TPanel* host = nullptr;
  std::map<std::string, TestFrame*> frames;
};

// ------------------------------------------------------------ manager rules

struct ManagerCase {
  // Also becomes the suffix of the generated test's name, so it may hold only characters that
  // GoogleTest accepts there.
  const char* name;
  std::vector<std::string> steps;  // "show A", "hide A", "close A"
  bool fill;
  const char* active;
  // Letters in the fixed order M, A, B, F that Which produces; "AM" would never match.
  const char* visible;
  const char* enabled;
};

class FrameManagerRules : public FrameTest, public ::testing::WithParamInterface<ManagerCase> {};

TEST_P(FrameManagerRules, ShowHideAndCloseLeaveOneActiveFrame) {
  const ManagerCase& c = GetParam();
  if (c.fill) FrameManager->FillFrame = frames["F"];
  for (const std::string& step : c.steps) {
    // The last character of a step is the frame's key. An unknown letter would make the map insert
    // a null pointer, so steps may use only M, A, B and F.
    TestFrame* f = frames[step.substr(step.size() - 1)];
    if (step.starts_with("show")) FrameManager->ShowFrame(f);
    if (step.starts_with("hide")) FrameManager->HideFrame(f);
    // Passing false keeps the closed frame alive, which the checks below need because they still
    // read its state.
    if (step.starts_with("close")) FrameManager->CloseFrame(f, false);
  }
  EXPECT_EQ(ActiveName(), c.active);
  EXPECT_EQ(Which([](const TControl& f) { return f.Visible(); }), c.visible);
  EXPECT_EQ(Which([](const TControl& f) { return f.Enabled(); }), c.enabled);
  // The active frame has the focus, and only it runs its actions.
  if (TfrmSprzBase* active = FrameManager->ActiveFrame()) {
    EXPECT_EQ(Screen().ActiveControl(), active);
    EXPECT_TRUE(active->acEnter->Enabled());
  }
  // Esc is checked on every frame, not just the active one, so a locked frame whose action stayed
  // enabled is caught.
  for (const auto& [n, f] : frames) EXPECT_EQ(f->acEscape->Enabled(), f->Enabled()) << n;
}

// In each row M stays visible and only the active frame is enabled. For "show A, show B, close A,
// hide B", B was shown over A and A over M; A is no longer listed when B is hidden, so the manager
// falls back to M and only M is visible.
INSTANTIATE_TEST_SUITE_P(
    Steps, FrameManagerRules,
    ::testing::Values(
        ManagerCase{"ShowOne", {"show A"}, false, "A", "MA", "A"},
        ManagerCase{"ShowAnotherHidesAndLocksTheFirst", {"show A", "show B"}, false, "B", "MB", "B"},
        ManagerCase{"ShowTheMainFrameHidesNothing", {"show A", "show M"}, false, "M", "MA", "M"},
        ManagerCase{"ShowTheActiveAgain", {"show A", "show A"}, false, "A", "MA", "A"},
        ManagerCase{"HideReturnsToThePrevious", {"show A", "show B", "hide B"}, false, "A", "MA", "A"},
        ManagerCase{"HideWithThePreviousClosedReturnsToMain", {"show A", "show B", "close A", "hide B"}, false, "M",
                    "M", "M"},
        ManagerCase{"HideAnInactiveFrameKeepsTheActive", {"show A", "show B", "hide A"}, false, "B", "MB", "B"},
        ManagerCase{"CloseTheActiveReturnsToThePrevious", {"show A", "show B", "close B"}, false, "A", "MA", "A"},
        ManagerCase{"ClosingAFrameNotListedDoesNothing", {"show A", "close B"}, false, "A", "MA", "A"},
        ManagerCase{"TheFillFrameWhenNothingElseShows", {"show A", "hide A"}, true, "F", "MF", "F"},
        ManagerCase{"NoFillFrameWhileAnotherShows", {"show A", "show B", "hide B"}, true, "A", "MA", "A"}),
    [](const ::testing::TestParamInfo<ManagerCase>& param) { return std::string(param.param.name); });

TEST_F(FrameTest, ShownFramesArePlacedBesideTheSideControlAndKeepTheirChain) {
  TestFrame* a = frames["A"];
  TestFrame* b = frames["B"];
  FrameManager->ShowFrame(a);
  FrameManager->ShowFrame(b);
  EXPECT_EQ(b->PrevActiveFrame, a);
  EXPECT_EQ(a->PrevActiveFrame, frames["M"]);
  EXPECT_EQ(b->Parent(), host);
  EXPECT_EQ(b->Align, alClient);
  // One more than the side panel's width of 200.
  EXPECT_EQ(b->Left, 201);
  EXPECT_EQ(b->ControlObj, form.get());
  EXPECT_EQ(host->Controls().back(), b);  // brought to the front

  // Showing the active frame again leaves its chain alone.
  FrameManager->ShowFrame(b);
  // If b became its own predecessor, hiding it would have no earlier frame to return to.
  EXPECT_EQ(b->PrevActiveFrame, a);
  // M, A and B: F was never shown, and showing b twice does not list it twice.
  EXPECT_EQ(FrameManager->Frames().size(), 3u);
}

TEST_F(FrameTest, AReleasedFrameIsFreedByTheMessageLoop) {
  FrameManager->ShowFrame(frames["A"]);
  // With true, the frame leaves the manager at once but the object is destroyed only when messages
  // are processed.
  FrameManager->CloseFrame(frames["A"], true);
  EXPECT_NE(form->FindComponent("frmA"), nullptr);  // the caller may still use it
  EXPECT_EQ(FrameManager->ActiveFrame(), frames["M"]);
  ProcessMessages();
  EXPECT_EQ(form->FindComponent("frmA"), nullptr);
  // The map would otherwise keep a pointer to the freed frame.
  frames.erase("A");
  ProcessMessages();  // nothing left to deliver
}

TEST_F(FrameTest, FramesWithoutAManagerRefuseToShowOrHide) {
  // Kept aside because TearDown uses and deletes the manager, so it must be back in place when the
  // test ends.
  TFrameManager* manager = FrameManager;
  FrameManager = nullptr;
  try {
    frames["A"]->ShowFrame();
    ADD_FAILURE() << "no error";
  } catch (const EFrameManager& e) {
    EXPECT_EQ(e.Message(), "frmA.ShowFrame - FrameManager not assigned!");
  }
  try {
    frames["A"]->HideFrame();
    ADD_FAILURE() << "no error";
  } catch (const EFrameManager& e) {
    EXPECT_EQ(e.Message(), "frmA.HideFrame - FrameManager not assigned!");
  }
  // Unlike showing and hiding, closing without a manager returns quietly.
  frames["A"]->CloseFrame();  // nothing to close with
  FrameManager = manager;
}

TEST_F(FrameTest, ManagerErrorsAreLoggedAndRaisedAgain) {
  // A was never shown, so the manager does not list it and has nothing to hide.
  EXPECT_THROW(FrameManager->HideFrame(frames["A"]), EFrameManager);
  EXPECT_THAT(FrameLog(), HasSubstr("HideFrame Frame frmA not found\r\n"));

  // A frame that cannot take the focus is still shown; the error goes up.
  host->SetVisible(false);
  EXPECT_THROW(FrameManager->ShowFrame(frames["B"]), EInvalidOperation);
  // Visibility is set before the focus is tried, so the failed focus does not undo it.
  EXPECT_TRUE(frames["B"]->Visible());
  EXPECT_THAT(FrameLog(), HasSubstr("ShowFrame Cannot focus a disabled or invisible window\r\n"));
  // The day is part of the file name, so this check depends on the test's date being 2025-03-01.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(logDir) / "tarvsprzFrameMan2025-03-01.log"));
}

// ------------------------------------------------------------ focus and keys

TEST_F(FrameTest, EnterAndEscRunTheActionsAndEveryKeyIsConsumed) {
  TestFrame* a = frames["A"];
  FrameManager->ShowFrame(a);
  struct {
    uint16_t key;
    bool escapeEnabled;
    int enters, escapes;
  } cases[] = {{VK_RETURN, true, 1, 0}, {VK_ESCAPE, true, 0, 1}, {VK_ESCAPE, false, 0, 0}, {'A', true, 0, 0}};
  for (const auto& c : cases) {
    a->enters = a->escapes = 0;
    // Set in each row, because the disabled state from the third row would otherwise carry over to
    // the last.
    a->acEscape->SetEnabled(c.escapeEnabled);
    uint16_t key = c.key;
    a->SendKeyDown(key, 0);
    // The key is passed by reference and 0 means consumed. That holds for a plain letter and for
    // Esc while its action is disabled.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(a->enters, c.enters) << c.key;
    EXPECT_EQ(a->escapes, c.escapes) << c.key;
  }
}

TEST_F(FrameTest, TabOutOfTheFrameWrapsToItsFirstControl) {
  TestFrame* a = frames["A"];
  FrameManager->ShowFrame(a);
  // Belongs to the form and not to the frame, so focusing it counts as leaving the frame.
  auto* outside = Create<TEdit>(form.get());
  outside->SetParent(form.get());
  struct {
    const char* name;
    TShiftState shift;
    bool wraps;
  } cases[] = {{"Tab", 0, true}, {"Shift+Tab", ssShift, false}, {"Ctrl+Tab", ssCtrl, false}};
  for (const auto& c : cases) {
    // Puts the focus back inside the frame, since the previous row may have left it outside.
    a->edit1->SetFocus();
    EXPECT_EQ(a->stCaption->Color, FrameActiveColor) << c.name;
    uint16_t key = VK_TAB;
    // The key press only tells the frame that Tab was used; the focus moves in the next statement.
    // The frame then pulls it back for a plain Tab and lets it go for Shift+Tab and Ctrl+Tab.
    a->SendKeyDown(key, c.shift);
    outside->SetFocus();  // where the window system moves the focus
    if (c.wraps) {
      // edit2 comes first in tab order; the header panel and caption take no tab.
      EXPECT_EQ(Screen().ActiveControl(), a->edit2) << c.name;
      EXPECT_EQ(a->stCaption->Color, FrameActiveColor) << c.name;
    } else {
      EXPECT_EQ(Screen().ActiveControl(), outside) << c.name;
      EXPECT_EQ(a->stCaption->Color, FrameInactiveColor) << c.name;
      EXPECT_EQ(a->stCaption->Font.Color, FrameInactiveTextColor) << c.name;
    }
  }
}

TEST_F(FrameTest, TheFrameRemembersItsFocusedControlAndGivesItBack) {
  TestFrame* a = frames["A"];
  FrameManager->ShowFrame(a);
  a->edit1->SetFocus();
  EXPECT_EQ(a->FrameActiveControl(), a->edit1);
  FrameManager->ShowFrame(frames["B"]);  // a is disabled: b's focus is not a's
  EXPECT_EQ(a->FrameActiveControl(), a->edit1);
  FrameManager->HideFrame(frames["B"]);
  // The remembered control gets the focus directly; a frame with nothing remembered takes the
  // focus itself.
  EXPECT_EQ(Screen().ActiveControl(), a->edit1);
}

// The remembered control may go while the frame lives on: whoever owns it,
// the frame forgets it instead of focusing a freed control when entered.
TEST_F(FrameTest, AFreedControlIsForgottenAsTheOneToFocusAgain) {
  TestFrame* a = frames["A"];
  FrameManager->ShowFrame(a);
  auto* panel = new TPanel(a);
  panel->SetParent(a);
  auto elsewhere = CreateOwnerless<TComponent>();
  // The frame, a panel inside it and an unrelated component each own the edit in turn, so
  // forgetting must not depend on the frame owning the control.
  for (TComponent* owner : std::vector<TComponent*>{a, panel, elsewhere.get()}) {
    auto* edit = new TEdit(owner);
    edit->SetParent(panel);
    edit->SetFocus();
    ASSERT_EQ(a->FrameActiveControl(), edit);
    FreeComponent(edit);
    EXPECT_EQ(a->FrameActiveControl(), nullptr);
    // Entering the frame gives the focus back to the remembered control, so this would bring up a
    // freed pointer had it not been cleared.
    a->FrameEnter(a);
    EXPECT_EQ(a->FrameActiveControl(), nullptr);
  }
  // A control that was remembered and left again no longer reports to the
  // frame when it goes.
  auto* kept = new TEdit(elsewhere.get());
  kept->SetParent(panel);
  kept->SetFocus();
  // Replaces kept as the remembered control, so freeing kept must leave edit1 in place.
  a->edit1->SetFocus();
  EXPECT_EQ(a->FrameActiveControl(), a->edit1);
  FreeComponent(kept);
  EXPECT_EQ(a->FrameActiveControl(), a->edit1);
}

TEST_F(FrameTest, TheControlToFocusAfterShowGetsItWhenTheTimerFires) {
  TestFrame* a = frames["A"];
  // Only stores the wish; the frame itself takes the focus on show and the control gets it 100 ms
  // later.
  a->SetFocusAfterShow(a->edit1);
  a->ShowFrame();
  EXPECT_EQ(Screen().ActiveControl(), a);
  // At 99 ms the timer is not yet due, and the 1 ms added below completes the 100. Moving the
  // clock alone fires nothing: due timers run in ProcessMessages.
  clock.AdvanceMs(99);
  ProcessMessages();
  EXPECT_EQ(Screen().ActiveControl(), a);
  clock.AdvanceMs(1);
  ProcessMessages();
  EXPECT_EQ(Screen().ActiveControl(), a->edit1);
  // The timer fires once; left running, it would pull the focus back to edit1 again and again.
  EXPECT_FALSE(a->TimerFocusAftershow->Enabled());
}

// ------------------------------------------------------------ modal run

TEST_F(FrameTest, AScannedCodeClosesAModalFrameAndReachesTheOtherNotifiers) {
  auto other = CreateOwnerless<TBarCodeNotifier>();
  std::vector<std::string> seen;
  other->SetOnReadBarCode([&](TComponent*, const std::string& code, bool&) { seen.push_back(code); });
  TestFrame* a = Make("frmScan");  // made after `other`: asked first
  // Runs inside ShowFrameModal, whose loop processes messages while it waits for an answer.
  TTimer scan(nullptr);
  scan.SetInterval(50);
  scan.OnTimer = [&](TComponent*) {
    // Stops the timer after one round, so the codes are not dispatched again every 50 ms.
    scan.SetEnabled(false);
    BarCodeDispatcher->DispatchBarCode("", 0);  // an empty code closes nothing
    BarCodeDispatcher->DispatchBarCode("5901234123457", 0);
  };
  const uint64_t start = clock.TickCountMs();
  EXPECT_EQ(a->ShowFrameModal(), 2);
  // Two codes were dispatched but only the non-empty one ran Esc.
  EXPECT_EQ(a->escapes, 1);
  EXPECT_FALSE(a->IsModal);
  // Closing the frame does not use the code up: the notifier asked later sees both.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "5901234123457"}));
  // The end of a modal run also takes the frame off the manager's list.
  EXPECT_FALSE(FrameManager->Listed(a));
  EXPECT_GE(clock.TickCountMs() - start, 50u);

  // Outside a modal run a code leaves the frame alone.
  a->ShowFrame();
  BarCodeDispatcher->DispatchBarCode("5901234123457", 0);
  EXPECT_EQ(a->escapes, 1);
}

TEST_F(FrameTest, ASecondModalRunWaitsForANewAnswer) {
  TestFrame* a = frames["A"];
  TTimer answer(nullptr);
  answer.SetInterval(30);
  int32_t next = 2;
  // The timer keeps running across both runs and answers 2 the first time and 3 the second.
  answer.OnTimer = [&](TComponent*) { a->ModalResult = next++; };
  EXPECT_EQ(a->ShowFrameModal(), 2);
  const uint64_t start = clock.TickCountMs();
  // The 2 from the first run is still in ModalResult. It has to be cleared at the start, or this
  // call would return 2 at once instead of waiting for the timer.
  EXPECT_EQ(a->ShowFrameModal(), 3);
  EXPECT_GE(clock.TickCountMs() - start, 30u);
}

// ------------------------------------------------------------ sizes and fonts

struct GridCase {
  int formWidth;
  // 0 sizes the grid by the width of the main form; 1 and 2 size it by the grid's own height.
  int gridFontMode;
  int gridHeight;
  int fontSize;
  int rowHeight;
};

class GridSizing : public FrameTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridSizing, FollowsTheMainFormWidthOrTheGridHeight) {
  const GridCase& c = GetParam();
  // Width, mode and height are read during the resize, so all three must be set before SendResize.
  form->Width = c.formWidth;
  GridFontMode = c.gridFontMode;
  TestFrame* a = frames["A"];
  a->grid->Height = c.gridHeight;
  a->paHeader->SendResize();  // the header's resize sizes the main grid
  EXPECT_EQ(a->grid->Font.Size, c.fontSize);
  EXPECT_EQ(a->grid->DefaultRowHeight, c.rowHeight);
  if (c.gridFontMode >= 1) {
    EXPECT_EQ(a->grid->Font.Name, "Arial");
    EXPECT_EQ(a->grid->Font.Charset, EASTEUROPE_CHARSET);
  }
}

// In mode 0 the pair 1366 and 1365 marks the step from size 16 to 12. The auto-size rows agree
// with height / 24 for the font and height / 16 for the row: 540 gives 22.5 and 33.75, kept as 22
// and 34, and a low grid counted as 480 gives 20 and 30.
INSTANTIATE_TEST_SUITE_P(Widths, GridSizing,
                         ::testing::Values(GridCase{1600, 0, 300, 17, 30}, GridCase{1366, 0, 300, 16, 30},
                                           GridCase{1365, 0, 300, 12, 30}, GridCase{1152, 0, 300, 12, 30},
                                           GridCase{1100, 0, 300, 10, 16},
                                           // auto-size: a low grid counts as 480 px
                                           GridCase{1366, 1, 150, 20, 30}, GridCase{1100, 2, 199, 20, 30},
                                           // halves to the even number: 12.5 -> 12, 18.75 -> 19
                                           GridCase{1366, 1, 300, 12, 19}, GridCase{1366, 1, 540, 22, 34}));

TEST_F(FrameTest, GridsKeepTheirSizeWithoutAMainForm) {
  // With no form there is no width to go by, so size and row height must stay at the defaults of a
  // new grid.
  MainSalesForm = nullptr;
  TestFrame* a = frames["A"];
  a->RealignControls();
  EXPECT_EQ(a->grid->Font.Size, TFont{}.Size);
  EXPECT_EQ(a->grid->DefaultRowHeight, TDBGrid(nullptr).DefaultRowHeight);
}

// A frame with a plain grid and a panel-owned grid, for the font rules.
class FontFrame : public TestFrame {
 public:
  explicit FontFrame(TComponent* owner) : TestFrame(owner) {
    plain = new TDBGrid(this);
    plain->SetParent(this);
    // Chosen to give a font size of 24.5, a tie that shows the rounding to even.
    plain->Height = 245;
    panel = new TPanel(this);
    panel->SetParent(this);
    // Owned by the panel and not by the frame, so a walk over only the frame's own components
    // would pass it by.
    panelGrid = new TDBGrid(panel);
    panelGrid->SetParent(panel);
  }
  TDBGrid* plain;
  TPanel* panel;
  TDBGrid* panelGrid;
};

TEST_F(FrameTest, ChangeFontsOnlyForALanguageOtherThanPL) {
  struct {
    const char* language;  // nullptr: no text manager
    bool changes;
  } cases[] = {{nullptr, false}, {"", false}, {"PL", false}, {"EN", true}, {"DE", true}};
  CurrentFontName = "Verdana";
  CurrentFontCharset = 204;
  GridFontMode = 1;
  for (const auto& c : cases) {
    // The text manager is replaced before the frame is made, since the language is consulted
    // during creation.
    LangManager.reset();
    if (c.language != nullptr) {
      LangManager = std::make_unique<TLangManager>(nullptr);
      LangManager->Language = c.language;
    }
    // The grids of FontFrame do not exist while its base constructors run, so the font change must
    // come after the whole constructor for the checks on plain and panelGrid to hold.
    auto* f = Create<FontFrame>(form.get());  // ChangeFonts runs as it is made
    const std::string lang = c.language != nullptr ? c.language : "none";
    const TFont untouched;
    // The frame has Arial of its own when nothing changes, so it is not compared with a default
    // font as the controls are.
    EXPECT_EQ(f->Font.Name, c.changes ? "Verdana" : "Arial") << lang;
    EXPECT_EQ(f->edit1->Font.Name, c.changes ? "Verdana" : untouched.Name) << lang;
    EXPECT_EQ(f->edit1->Font.Charset, c.changes ? 204 : untouched.Charset) << lang;
    EXPECT_EQ(f->plain->TitleFont.Name, c.changes ? "Verdana" : untouched.Name) << lang;
    EXPECT_EQ(f->plain->Font.Size, c.changes ? 24 : untouched.Size) << lang;  // 24.5 rounds to even
    EXPECT_EQ(f->grid->TitleFont.Charset, c.changes ? 204 : untouched.Charset) << lang;
    EXPECT_EQ(f->grid->Font.Size, untouched.Size) << lang;  // search grids keep their size
    EXPECT_EQ(f->panelGrid->TitleFont.Name, c.changes ? "Verdana" : untouched.Name) << lang;
    FreeComponent(f);
  }
}

TEST_F(FrameTest, ApplyFontNameMakesANewNameCurrent) {
  auto* f = Create<FontFrame>(form.get());
  // Sets the global CurrentFontName as well as the fonts below the frame, so later users of that
  // global see the new name.
  ApplyFontName(f, "Tahoma CE");
  EXPECT_EQ(CurrentFontName, "Tahoma CE");
  EXPECT_EQ(f->edit2->Font.Name, "Tahoma CE");
  EXPECT_EQ(f->stCaption->Font.Name, "Tahoma CE");  // nested in the header
  EXPECT_EQ(f->panelGrid->TitleFont.Name, "Tahoma CE");
  EXPECT_EQ(f->plain->TitleFont.Name, TFont{}.Name);  // owned by the frame, not a panel
}

TEST_F(FrameTest, FontOffsetFollowsTheMainFormOnceScalingIsCleared) {
  TestFrame* a = frames["A"];
  FontOffset = 7;
  // This width gives 30 once scaling is on, so an offset still at 7 shows that the resize left it
  // alone.
  form->Width = 1800;
  a->SendResize();  // the base frame never scales
  EXPECT_EQ(FontOffset, 7);

  struct {
    int width;
    int offset;
  } cases[] = {{1000, 0}, {1152, 0}, {1153, 7}, {1599, 7}, {1600, 15}, {1799, 15}, {1800, 30}};
  // Up to 1152 the offset is 0, from 1600 it is 15 and from 1800 it is 30. Between 1153 and 1599
  // it comes out as the 7 it was set to before the resize.
  a->EnableScaling();
  for (const auto& c : cases) {
    FontOffset = 7;
    form->Width = c.width;
    a->SendResize();
    EXPECT_EQ(FontOffset, c.offset) << c.width;
  }
}

// ------------------------------------------------------------ tool panel

TEST_F(FrameTest, TheToolPanelShowsBesideTheFrameWithItsActions) {
  TCtxToolArea area;
  area.Panel = Create<TPanel>(form.get());
  // Set before the frame is shown, so that its tool panel has an area to be placed in.
  CtxToolArea = &area;
  TestFrame* a = frames["A"];
  FrameManager->ShowFrame(a);
  TfrmCtxToolBase* tool = a->FrameToolControl();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Parent(), area.Panel);
  EXPECT_EQ(tool->Align, alClient);
  EXPECT_EQ(tool->btnEnter->Caption, "Enter");
  EXPECT_EQ(tool->btnEscape->Caption, "Esc");
  tool->btnEscape->SendClick();
  EXPECT_EQ(a->escapes, 1);
  FrameManager->ShowFrame(frames["B"]);  // a is locked: so are its buttons
  // The buttons follow the frame's actions, so locking the frame disables them without touching
  // the panel.
  EXPECT_FALSE(tool->btnEnter->Enabled());
  tool->btnEnter->SendClick();
  EXPECT_EQ(a->enters, 0);
  // The area is a local variable, so the global must not outlive this test.
  CtxToolArea = nullptr;
}

class OwnButtonsTool : public TfrmCtxToolBase {
 public:
  // The flag is set after the base constructor has run, so the default buttons must be bound later
  // than that for it to count.
  explicit OwnButtonsTool(TComponent* owner) : TfrmCtxToolBase(owner) { NoDefaultActions = true; }
};

// Esc placed above Enter by its designer.
class EscFirstTool : public TfrmCtxToolBase {
 public:
  explicit EscFirstTool(TComponent* owner) : TfrmCtxToolBase(owner) { btnEnter->Top = 60; }
};

TEST_F(FrameTest, ToolPanelLayoutAndButtonsByLayoutModeAndOwner) {
  // Both rows keep Esc above Enter, as the class places them. Mode 1 leaves Enter at 60 with
  // height 50; mode 2 makes both 55 high and 90 wide and stacks them without a gap, so Enter
  // starts at 55.
  struct {
    int layout;
    bool flat;
    int enterTop, escapeTop, height, width;
  } cases[] = {{1, false, 60, 0, 50, 0}, {2, true, 55, 0, 55, 90}};
  for (const auto& c : cases) {
    // Both globals are read while the tool is made, so they are set before Create.
    ScreenLayoutMode = c.layout;
    FlatButtons = c.flat;
    // The owner decides the binding: the tool takes its actions from the sales frame that owns it.
    auto* tool = Create<EscFirstTool>(frames["A"]);
    EXPECT_EQ(tool->btnEnter->Flat, c.flat);
    EXPECT_EQ(tool->btnEnter->Top, c.enterTop);
    EXPECT_EQ(tool->btnEscape->Top, c.escapeTop);
    EXPECT_EQ(tool->btnEnter->Height, c.height);
    EXPECT_EQ(tool->btnEscape->Width, c.width);
    EXPECT_EQ(tool->btnEscape->ParentFont, c.layout != 2);
    EXPECT_EQ(tool->btnEscape->Action(), frames["A"]->acEscape);
    EXPECT_TRUE(tool->btnEnter->Visible());
  }
  // Not on a sales frame, or bound by its own class: no default buttons.
  auto* loose = Create<TfrmCtxToolBase>(form.get());
  EXPECT_FALSE(loose->btnEnter->Visible());
  EXPECT_FALSE(loose->btnEscape->Visible());
  auto* own = Create<OwnButtonsTool>(frames["A"]);
  EXPECT_FALSE(own->btnEscape->Visible());
  EXPECT_EQ(own->btnEscape->Action(), nullptr);
}

// ------------------------------------------------------------ screen-control manager

TEST(ScreenControlChangeManagerTest, TakesTheScreensEventAndGivesItBack) {
  int previous = 0;
  // Installed before the initialization below, which replaces it with the manager's own handler
  // and must keep it for later.
  Screen().OnActiveControlChange = [&](TComponent*) { ++previous; };
  BarCodeReaderInitialization();
  frameSprzBaseInitialization();
  auto form = CreateOwnerless<TComponent>();
  auto* frame = Create<TfrmSprzBase>(form.get());
  auto* edit = new TEdit(frame);
  edit->SetParent(frame);
  auto* inner = new TPanel(frame);
  inner->SetParent(frame);
  auto* deep = new TEdit(inner);
  deep->SetParent(inner);
  edit->SetFocus();
  EXPECT_EQ(frame->FrameActiveControl(), edit);
  // An edit inside a panel counts as the frame's own, so the search for the frame goes up through
  // the parents.
  deep->SetFocus();
  EXPECT_EQ(frame->FrameActiveControl(), deep);
  // The earlier handler is not called while the manager holds the event, despite two focus
  // changes.
  EXPECT_EQ(previous, 0);
  // The frame goes before the finalizers, while the manager and the bar code reader it works with
  // still exist.
  form.reset();
  frameSprzBaseFinalization();
  BarCodeReaderFinalization();
  EXPECT_EQ(ScreenControlChangeManager, nullptr);
  // Calling an empty std::function throws, so the test stops here if the handler was not given
  // back.
  ASSERT_TRUE(Screen().OnActiveControlChange);
  Screen().OnActiveControlChange(nullptr);
  EXPECT_EQ(previous, 1);
  // The handler refers to the local counter, so it must be removed before the test returns and
  // before the focus change below.
  Screen().OnActiveControlChange = nullptr;
  Screen().SetActiveControl(nullptr);
}

}  // namespace
