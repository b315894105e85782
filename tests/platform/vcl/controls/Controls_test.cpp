// Focus, typing and timers of the headless controls.
#include "platform/vcl/controls/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/controls/ActnList.h"
#include "platform/vcl/controls/Buttons.h"
#include "platform/vcl/controls/ExtCtrls.h"
#include "platform/win/Clock.h"

namespace {

// Gives each test a fake clock installed as the process clock and a form that owns the controls,
// which is why the tests hold plain pointers. The member order matters: scoped refers to clock,
// and form, declared last, is destroyed first, while the fake clock is still installed.
class ControlsTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the shared Screen() lets go of the focused control
  // while that control still exists.
  void TearDown() override { Screen().SetActiveControl(nullptr); }
  tarv::win::FakeClock clock;
  tarv::win::ScopedClock scoped{clock};
  ComponentPtr<TComponent> form = CreateOwnerless<TComponent>();
};

TEST_F(ControlsTest, FocusMovesWithExitBeforeEnterAndFollowsVisibility) {
  std::vector<std::string> events;
  auto* panel = Create<TWinControl>(form.get());
  auto* a = Create<TEdit>(form.get());
  auto* b = Create<TEdit>(form.get());
  a->SetParent(panel);
  b->SetParent(panel);
  a->OnEnter = [&](TComponent*) { events.push_back("enter a"); };
  a->OnExit = [&](TComponent*) { events.push_back("exit a"); };
  b->OnEnter = [&](TComponent*) { events.push_back("enter b"); };
  Screen().OnActiveControlChange = [&](TComponent*) { events.push_back("change"); };

  a->SetFocus();
  b->SetFocus();
  // The first SetFocus gives "enter a" and "change"; the second gives "exit a", "enter b" and
  // "change". The screen is told last, once per move.
  EXPECT_EQ(events, (std::vector<std::string>{"enter a", "change", "exit a", "enter b", "change"}));
  EXPECT_TRUE(b->Focused());

  panel->SetVisible(false);  // hiding a parent takes the focus away
  EXPECT_EQ(Screen().ActiveControl(), nullptr);
  // The edit was not hidden itself; its parent's state is enough to refuse the focus.
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  // Screen() outlives this test and the handler refers to the local events, so it has to go before
  // the list does; TearDown still changes the active control afterwards.
  Screen().OnActiveControlChange = nullptr;
}

TEST_F(ControlsTest, TypingGoesThroughKeyPressAndChangesTheText) {
  auto* e = Create<TEdit>(form.get());
  int changes = 0;
  e->OnChange = [&](TComponent*) { ++changes; };
  e->OnKeyPress = [](TComponent*, char32_t& key) {
    // The key comes by reference, so setting it to 0 swallows the character before it reaches the
    // text.
    if (key == 'x') key = 0;
  };
  e->Type("łxa");
  // One key press is a whole character, not a byte: ł takes two bytes in UTF-8 but arrives as a
  // single char32_t and is later removed by one backspace.
  EXPECT_EQ(e->Text(), "ła");
  e->Type(VK_BACK);
  e->Type(VK_BACK);
  e->Type(VK_BACK);  // nothing left: no change
  EXPECT_EQ(e->Text(), "");
  // Four changes: ł, a and two backspaces. The swallowed x and the third backspace count for
  // nothing.
  EXPECT_EQ(changes, 4);
  // Setting the text it already has is not a change.
  e->SetText("");
  EXPECT_EQ(changes, 4);
}

TEST_F(ControlsTest, TimersFireOnTheProcessClockAndRestartWhenEnabled) {
  auto* t = Create<TTimer>(form.get());
  int fired = 0;
  t->SetInterval(700);
  t->OnTimer = [&](TComponent*) { ++fired; };
  clock.AdvanceMs(699);
  ProcessMessages();
  EXPECT_EQ(fired, 0);
  // One millisecond of the first countdown is left here. Had it survived the switch, the next 699
  // ms would have fired the timer.
  t->SetEnabled(false);
  t->SetEnabled(true);  // a new countdown from now
  clock.AdvanceMs(699);
  ProcessMessages();
  EXPECT_EQ(fired, 0);
  clock.AdvanceMs(1);
  ProcessMessages();
  EXPECT_EQ(fired, 1);
  clock.AdvanceMs(700);
  ProcessMessages();
  EXPECT_EQ(fired, 2);

  // A handler that frees another due timer: the freed one never fires.
  auto* other = Create<TTimer>(form.get());
  other->SetInterval(700);
  bool otherFired = false;
  other->OnTimer = [&](TComponent*) { otherFired = true; };
  // Both timers are due in the same pass. ProcessTimers returns how many fired, so 1 means that t
  // ran and other was dropped although it was already due.
  t->OnTimer = [&](TComponent*) { FreeComponent(other); };
  clock.AdvanceMs(700);
  EXPECT_EQ(TTimer::ProcessTimers(), 1);
  EXPECT_FALSE(otherFired);
}

// Covers the order of container events: entering goes from the container to the control, leaving
// goes from the control to the container.
TEST_F(ControlsTest, FocusEntersAndLeavesContainersAndAHandlerMayMoveItOn) {
  std::vector<std::string> events;
  const auto track = [&](TWinControl* c, const std::string& name) {
    c->OnEnter = [&events, name](TComponent*) { events.push_back("enter " + name); };
    c->OnExit = [&events, name](TComponent*) { events.push_back("exit " + name); };
  };
  auto* left = Create<TWinControl>(form.get());
  auto* right = Create<TWinControl>(form.get());
  auto* a = Create<TEdit>(form.get());
  auto* b = Create<TEdit>(form.get());
  auto* c = Create<TEdit>(form.get());
  a->SetParent(left);
  b->SetParent(left);
  c->SetParent(right);
  track(left, "left");
  track(right, "right");
  track(a, "a");
  track(b, "b");
  track(c, "c");

  a->SetFocus();
  b->SetFocus();  // inside the same container
  c->SetFocus();
  // Moving from a to b stays inside left, so left gets no event. Moving to c leaves b and then
  // left before right and c are entered.
  EXPECT_EQ(events, (std::vector<std::string>{"enter left", "enter a", "exit a", "enter b", "exit b", "exit left",
                                              "enter right", "enter c"}));

  // Leaving `right` sends the focus back to a: b is never entered.
  events.clear();
  // Replaces the handler set by track, so it has to log the exit itself. Its SetFocus runs inside
  // the move from c to b, and this inner move wins: the outer one stops without entering b.
  right->OnExit = [&](TComponent*) {
    events.push_back("exit right");
    a->SetFocus();
  };
  b->SetFocus();
  EXPECT_EQ(events, (std::vector<std::string>{"exit c", "exit right", "enter left", "enter a"}));
  EXPECT_EQ(Screen().ActiveControl(), a);
  Screen().SetActiveControl(nullptr);  // while the handlers' list still exists
}

TEST_F(ControlsTest, PostedMessagesArriveInTheLoopUnlessTheControlIsGone) {
  // Inherits the constructors so that Create can build it, and records each message instead of
  // handling it.
  struct Receiver : TWinControl {
    using TWinControl::TWinControl;
    void WndProc(uint32_t Msg) override { got.push_back(Msg); }
    std::vector<uint32_t> got;
  };
  auto* kept = Create<Receiver>(form.get());
  auto* gone = Create<Receiver>(form.get());
  kept->PostMessage(1);
  gone->PostMessage(2);
  kept->PostMessage(3);
  // Posting only queues: nothing is delivered before ProcessMessages runs.
  EXPECT_TRUE(kept->got.empty());
  // Message 2 is still queued for this control, so the loop has to drop it and yet deliver 3,
  // which was posted after it.
  FreeComponent(gone);
  ProcessMessages();
  EXPECT_EQ(kept->got, (std::vector<uint32_t>{1, 3}));
  // A result of 0 shows that the queue was drained and the dropped message is not waiting for a
  // later round.
  EXPECT_EQ(DispatchPostedMessages(), 0);
}

TEST_F(ControlsTest, ActionsRunOnlyWhenEnabledAndLinkedButtonsFollowThem) {
  auto* list = Create<TActionList>(form.get());
  auto* action = Create<TAction>(form.get());
  action->SetActionList(list);
  action->SetCaption("Enter");
  action->ShortCut = ShortCut(VK_RETURN, ssCtrl);
  int runs = 0;
  action->OnExecute = [&](TComponent*) { ++runs; };
  auto* button = Create<TSpeedButton>(form.get());
  // Linking takes over the caption the action already has; later changes of caption and enabled
  // state follow through the same link.
  button->SetAction(action);
  EXPECT_EQ(button->Caption, "Enter");
  EXPECT_EQ(action->ShortCut, VK_RETURN | scCtrl);

  button->SendClick();
  EXPECT_EQ(runs, 1);
  action->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(action->Execute());
  // The button was disabled through its action, so the click runs nothing and the count stays at
  // 1.
  button->SendClick();
  EXPECT_EQ(runs, 1);
  action->SetCaption("OK");
  EXPECT_EQ(button->Caption, "OK");

  // Either side may go first.
  FreeComponent(action);
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
  auto* second = Create<TAction>(form.get());
  second->SetActionList(list);
  button->SetAction(second);
  FreeComponent(button);
  // The action was still linked to the freed button, so this change must no longer try to reach
  // it.
  second->SetEnabled(false);
  FreeComponent(list);
  EXPECT_EQ(second->ActionList(), nullptr);
}

}  // namespace
