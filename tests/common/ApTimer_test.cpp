/*
 * Checks the tick timers and the millisecond delay against replaceable clocks, so no test waits in
 * real time. A test installs its clock for its own scope, starts a timer, moves the clock and asks
 * again whether the timer has expired. The recurring rule is that a timer still runs during its
 * end tick and expires one tick later.
 */
#include "common/ApTimer.h"

#include <gtest/gtest.h>

#include "platform/win/Clock.h"

namespace {

using tarv::win::FakeClock;
using tarv::win::ScopedClock;

// A clock whose millisecond count can be set anywhere, backwards included.
class SetTickClock : public tarv::win::Clock {
 public:
  uint64_t TickCountMs() override { return ms; }
  int64_t PerformanceCounter() override { return 0; }
  int64_t PerformanceFrequency() override { return 1000; }
  TDateTime Now() override { return 0; }
  void SleepMs(uint32_t) override {}
  uint64_t ms = 0;
};

TEST(ApTimer, SecsToTicksUsesTruncatingThirtyTwoBitArithmetic) {
  const struct {
    int32_t secs;
    int32_t ticks;
  } cases[] = {
      {0, 0},     {1, 18},        {5, 91},
      {10, 182},  {900, 16385},   {-5, -91},  // truncates towards zero
      {1282069, 23342017},                    // the last count whose product fits
      {2000000, -10271383},                   // the product wraps
  };
  // The conversion runs at about 18.2 ticks a second, slightly faster than the 55 ms tick: 900 s
  // becomes 16385 ticks, which last 901.175 s.
  for (const auto& c : cases) EXPECT_EQ(SecsToTicks(c.secs), c.ticks) << c.secs;
}

TEST(ApTimer, TickIsMillisecondsDividedBy55) {
  SetTickClock clock;
  ScopedClock use(clock);
  const struct {
    uint64_t ms;
    int64_t tick;
  } cases[] = {{0, 0}, {54, 0}, {55, 1}, {109, 1}, {110, 2}, {55ull * 0x100000000ull, 0x100000000ll}};
  // The last case needs more than 32 bits for the tick, so it fails if the count is narrowed on
  // the way.
  for (const auto& c : cases) {
    clock.ms = c.ms;
    EXPECT_EQ(CurrentTicks(), c.tick) << c.ms;
  }
}

TEST(ApTimer, ZeroTicksExpiresAtTheNextTickNotAtOnce) {
  FakeClock clock;
  ScopedClock use(clock);
  clock.AdvanceMs(30);  // mid-tick: tick 0 runs until 55 ms
  EventTimer t;
  // The end tick equals the current tick 0. At 54 ms the tick is still 0, and at 55 ms it becomes
  // 1, which is past the end.
  StartTimer(t, 0);
  EXPECT_FALSE(TimerExpired(t));
  clock.AdvanceMs(24);
  EXPECT_FALSE(TimerExpired(t));
  clock.AdvanceMs(1);
  EXPECT_TRUE(TimerExpired(t));
}

TEST(ApTimer, StartTimerCapsAtOneDayButKeepsNegativeCounts) {
  FakeClock clock;
  ScopedClock use(clock);
  // Puts the current tick at 1000, the StartTics expected below.
  clock.AdvanceMs(55 * 1000);
  const struct {
    int64_t ticks;
    int64_t span;
  } cases[] = {
      {2000000, kTicksPerDay}, {kTicksPerDay + 1, kTicksPerDay}, {kTicksPerDay, kTicksPerDay},
      {100, 100},              {-5, -5},
  };
  for (const auto& c : cases) {
    EventTimer t;
    StartTimer(t, c.ticks);
    EXPECT_EQ(t.StartTics, 1000);
    EXPECT_EQ(t.ExpireTics - t.StartTics, c.span) << c.ticks;
  }
  EventTimer negative;
  StartTimer(negative, -5);
  // The end is tick 995 while the current tick is 1000, so the timer has expired as soon as it
  // starts.
  EXPECT_TRUE(TimerExpired(negative));
}

TEST(ApTimer, CappedTimerEndsOneDayOfTicksAfterItsStart) {
  FakeClock clock;
  ScopedClock use(clock);
  EventTimer t;
  StartTimer(t, 2000000);
  clock.AdvanceMs(kTicksPerDay * 55);
  EXPECT_FALSE(TimerExpired(t));
  clock.AdvanceMs(55);
  EXPECT_TRUE(TimerExpired(t));
}

TEST(ApTimer, StartTimerSecsConvertsSeconds) {
  FakeClock clock;
  ScopedClock use(clock);
  EventTimer t;
  StartTimerSecs(t, 5);
  EXPECT_EQ(t.ExpireTics - t.StartTics, 91);
  // Reaches tick 91, the end tick itself, where the timer still runs; the next advance makes it
  // 92.
  clock.AdvanceMs(91 * 55);
  EXPECT_FALSE(TimerExpired(t));
  clock.AdvanceMs(55);
  EXPECT_TRUE(TimerExpired(t));
}

TEST(ApTimer, TimerStartedAfterTheCurrentTickUsesTheDayRule) {
  SetTickClock clock;
  ScopedClock use(clock);
  const struct {
    int64_t start, expire, now;
    bool expired;
  } cases[] = {
      {1000, 1100, 1050, false},
      {1000, 1100, 1100, false},
      {1000, 1100, 1101, true},
      // The tick count went back below the start: the end lies within a day.
      {1000, 1100, 500, true},
      {1000, 1100, 0, true},
      // ... or further than a day ahead of the current tick.
      {2000000, 2000000 + kTicksPerDay, 100, false},
      {2000000, 1573140, 100, false},  // exactly a day ahead
      {2000000, 1573139, 100, true},
  };
  for (const auto& c : cases) {
    // A current tick below the start switches to the distance to the end. From tick 100, an end at
    // 1573140 is 1573040 ticks ahead, a full day, and still runs; 1573139 is one tick less and
    // counts as expired.
    clock.ms = static_cast<uint64_t>(c.now) * 55;
    EXPECT_EQ(TimerExpired(EventTimer{c.start, c.expire}), c.expired)
        << c.start << " " << c.expire << " " << c.now;
  }
}

TEST(ApTimer, DelayMsWaitsOnTheClockInMillisecondSteps) {
  FakeClock clock;
  ScopedClock use(clock);
  DelayMs(0);
  EXPECT_EQ(clock.TotalSleptMs(), 0u);
  DelayMs(100);
  EXPECT_EQ(clock.TotalSleptMs(), 100u);
  EXPECT_EQ(clock.TickCountMs(), 100u);
}

TEST(ApTimer, DelayMsIgnoresWallClockJumps) {
  // The wall clock jumps an hour ahead on every sleep; only the monotonic
  // count decides when the wait is over.
  class JumpingClock : public FakeClock {
   public:
    void SleepMs(uint32_t ms) override {
      AdvanceMs(ms);
      // TDateTime counts days, so 1/24 is one hour.
      SetNow(Now() + 1.0 / 24);
    }
  } clock;
  ScopedClock use(clock);
  DelayMs(20);
  EXPECT_EQ(clock.TickCountMs(), 20u);
}

}  // namespace
