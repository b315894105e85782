/*
 * Tests signalling, timing out and waking for serial events, with a FakeClock installed through
 * ScopedClock in each test. Where a time-out must elapse, a second thread advances that clock
 * while the main thread waits. The wake-up test leaves the clock still, so its wait can end only
 * through Set.
 */
#include "platform/serial/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/Clock.h"

using tarv::serial::Event;
using tarv::win::FakeClock;
using tarv::win::ScopedClock;

namespace {

TEST(SerialEvent, ManualResetStaysSignalledAutoResetServesOneWait) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Event manual(true, true, "EventCOM1");
  EXPECT_TRUE(manual.WaitFor(0));
  EXPECT_TRUE(manual.WaitFor(0));
  manual.Reset();
  EXPECT_FALSE(manual.WaitFor(0));
  EXPECT_EQ(manual.Name(), "EventCOM1");

  Event automatic(false, false);
  automatic.Set();
  EXPECT_TRUE(automatic.WaitFor(0));
  EXPECT_FALSE(automatic.IsSet());
  EXPECT_FALSE(automatic.WaitFor(0));
}

TEST(SerialEvent, TimeOutRunsOnTheProcessClock) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Event ev(false, false);
  // Another thread moves the clock a millisecond at a time; the wait ends
  // when 250 of them have passed, however long that takes for real.
  std::atomic<bool> stop{false};
  const uint64_t t0 = clock.TickCountMs();
  std::thread ticker([&] {
    while (!stop) {
      clock.AdvanceMs(1);
      std::this_thread::yield();
    }
  });
  bool signalled = ev.WaitFor(250);
  // The ticker is still running here, so more than 250 fake milliseconds may have passed; hence a
  // lower bound only.
  const uint64_t t1 = clock.TickCountMs();
  stop = true;
  ticker.join();
  EXPECT_FALSE(signalled);
  EXPECT_GE(t1 - t0, 250u);
}

TEST(SerialEvent, SetWakesAWaiter) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Event ev(false, false);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = ev.WaitFor(100000) ? 1 : 0; });
  // This may run before the waiter starts waiting; the auto-reset event keeps the signal until one
  // wait takes it, so both orders give 1.
  ev.Set();
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_FALSE(ev.IsSet());
}

}  // namespace
