/*
 * Drives the application object through keys, activation, timers and calls from other threads, on
 * a clock that moves only when a test advances it. Typed text becomes key messages that the
 * listeners hear, and a key that none of them marks as handled puts its character on the screen.
 * Advancing the clock fires nothing by itself: a due timer ticks in ProcessMessages, so the timer
 * checks advance first and process after. The application is shared by all the tests, which is why
 * the fixture resets it before and after each one.
 */
#include "platform/serial/AppInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Clock.h"

using namespace tarv::serial;
using tarv::win::FakeClock;
using tarv::win::ScopedClock;

namespace {

class AppInputTest : public ::testing::Test {
 protected:
  void SetUp() override { app.ResetForTest(); }
  void TearDown() override { app.ResetForTest(); }

  // Declared before scoped, and so destroyed after it: the clock must exist for as long as it is
  // installed.
  FakeClock clock;
  ScopedClock scoped{clock};
  Application& app = TheApplication();
};

TEST_F(AppInputTest, KeysTranslateWithShiftAndCapsLock) {
  struct Case {
    std::vector<uint32_t> down;  // keys held first
    uint32_t vk;
    std::string chars;
  } cases[] = {
      {{}, 'A', "a"},
      {{VK_SHIFT}, 'A', "A"},
      {{VK_CAPITAL}, 'A', "A"},
      {{VK_CAPITAL, VK_SHIFT}, 'A', "a"},
      {{}, '3', "3"},
      {{VK_SHIFT}, '3', "#"},
      {{VK_SHIFT}, VK_OEM_5, "|"},
      {{}, VK_RETURN, "\r"},
      {{}, VK_NUMPAD0 + 7, "7"},
      {{}, VK_SHIFT, ""},
      {{}, 0x25, ""},  // an arrow key
  };
  for (const auto& c : cases) {
    // Releases the keys held by the previous case; Caps Lock or Shift would otherwise carry over.
    app.ResetForTest();
    for (uint32_t vk : c.down) app.KeyDown(vk);
    EXPECT_EQ(app.TranslateKey(c.vk), c.chars) << c.vk;
  }
}

TEST_F(AppInputTest, HandledKeysStayOffTheScreenAndListenersHearTheLastCreatedFirst) {
  std::vector<std::string> heard;
  ApplicationEvents first;
  ApplicationEvents second;
  first.OnMessage = [&](Message& msg, bool& handled) {
    if (msg.message != WM_KEYDOWN) return;
    heard.push_back("first");
    if (msg.wParam == 'X') handled = true;
  };
  // The plus sign would show that a message arrived already handled. It never appears, because
  // this listener runs before the one that handles X.
  second.OnMessage = [&](Message& msg, bool& handled) {
    if (msg.message != WM_KEYDOWN) return;
    heard.push_back("second" + std::string(handled ? "+" : ""));
  };
  app.TypeText("axb");
  EXPECT_EQ(app.ScreenText(), "ab");
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "first", "second", "first", "second", "first"}));

  // Shift comes as a key of its own, with no character.
  heard.clear();
  app.ClearScreen();
  app.TypeText("|");
  // The bar needs Shift, so two key-down messages reach two listeners each.
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(app.ScreenText(), "|");
}

TEST_F(AppInputTest, ActivationIsHeardOnChangeOnlyAndMinimiseLeavesTheForeground) {
  std::string heard;
  ApplicationEvents ev;
  ev.OnActivate = [&] { heard += "A"; };
  ev.OnDeactivate = [&] { heard += "D"; };
  ev.OnMinimize = [&] { heard += "M"; };
  // The application is already active after the reset, so this call is silent, as is the second
  // Deactivate. Minimize reports M first and then D.
  app.Activate();
  app.Deactivate();
  app.Deactivate();
  app.Activate();
  app.Minimize();
  EXPECT_EQ(heard, "DAMD");
  EXPECT_FALSE(app.Active());
}

TEST_F(AppInputTest, TimersFireOnceWhenDueAndRestartOnChange) {
  int ticks = 0;
  Timer timer;
  timer.SetInterval(250);
  timer.OnTimer = [&] { ++ticks; };
  clock.AdvanceMs(249);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 0);
  clock.AdvanceMs(1);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 1);

  // Late by four intervals: one tick, the next a whole interval later.
  clock.AdvanceMs(1000);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 2);
  // The late tick came at 1250 ms, so the next is due at 1500 and nothing happens at 1499.
  clock.AdvanceMs(249);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 2);

  // A new interval counts from the change.
  timer.SetInterval(800);
  clock.AdvanceMs(799);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 2);
  clock.AdvanceMs(1);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 3);

  timer.SetEnabled(false);
  clock.AdvanceMs(5000);
  app.ProcessMessages();
  EXPECT_EQ(ticks, 3);
}

TEST_F(AppInputTest, SynchronizeRunsOnTheMainThreadOrIsDroppedWhenAbandoned) {
  std::atomic<bool> abandon{false};
  std::thread::id ranOn;
  bool result = false;
  std::thread task([&] { result = app.Synchronize([&] { ranOn = std::this_thread::get_id(); }, abandon); });
  ASSERT_TRUE(app.WaitAndRunSynchronized(5000));
  // The join comes before the checks because the other thread writes result.
  task.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  bool ran = false;
  std::thread dropped([&] { result = app.Synchronize([&] { ran = true; }, abandon); });
  abandon = true;
  dropped.join();
  // Gives a call left in the queue its chance to run; the abandoned one must be gone.
  app.ProcessMessages();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);

  // On the main thread the call runs at once.
  app.Synchronize([&] { ran = true; }, abandon);
  // The abandon flag is still set here, but a call made on the main thread does not wait and runs
  // regardless.
  EXPECT_TRUE(ran);
}

}  // namespace
