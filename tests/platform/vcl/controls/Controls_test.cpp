// Focus, typing and timers of the headless controls.
#include "platform/vcl/controls/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/controls/ExtCtrls.h"
#include "platform/win/Clock.h"

namespace {

class ControlsTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(events, (std::vector<std::string>{"enter a", "change", "exit a", "enter b", "change"}));
  EXPECT_TRUE(b->Focused());

  panel->SetVisible(false);  // hiding a parent takes the focus away
  EXPECT_EQ(Screen().ActiveControl(), nullptr);
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  Screen().OnActiveControlChange = nullptr;
}

TEST_F(ControlsTest, TypingGoesThroughKeyPressAndChangesTheText) {
  auto* e = Create<TEdit>(form.get());
  int changes = 0;
  e->OnChange = [&](TComponent*) { ++changes; };
  e->OnKeyPress = [](TComponent*, char32_t& key) {
    if (key == 'x') key = 0;
  };
  e->Type("łxa");
  EXPECT_EQ(e->Text(), "ła");
  e->Type(VK_BACK);
  e->Type(VK_BACK);
  e->Type(VK_BACK);  // nothing left: no change
  EXPECT_EQ(e->Text(), "");
  EXPECT_EQ(changes, 4);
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
  t->OnTimer = [&](TComponent*) { FreeComponent(other); };
  clock.AdvanceMs(700);
  EXPECT_EQ(TTimer::ProcessTimers(), 1);
  EXPECT_FALSE(otherFired);
}

}  // namespace
