/*
 * Checks a timer that turns a span into performance counter units and expires once the counter has
 * passed its end. Starting it reads the installed clock, so each test installs a clock before
 * creating a timer. Spans of zero or less become one millisecond.
 */
#include "common/WinTimers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/win/Clock.h"

namespace {

using tarv::win::FakeClock;
using tarv::win::ScopedClock;

// A performance counter set by hand, with a chosen frequency.
class SetCounterClock : public tarv::win::Clock {
 public:
  explicit SetCounterClock(int64_t frequency) : frequency(frequency) {}
  uint64_t TickCountMs() override { return 0; }
  int64_t PerformanceCounter() override { return counter; }
  int64_t PerformanceFrequency() override { return frequency; }
  TDateTime Now() override { return 0; }
  void SleepMs(uint32_t) override {}
  int64_t frequency;
  int64_t counter = 0;
};

TEST(WinTimer, StartZeroEndsOneMillisecondAfterItsStart) {
  FakeClock clock;  // counts microseconds
  ScopedClock use(clock);
  clock.AdvanceMs(5);
  TWinTimer t;
  t.Start(0);
  EXPECT_EQ(t.tStart, 5000);
  EXPECT_EQ(t.tEnd, 6000);
  EXPECT_FALSE(t.Expired());
  clock.AdvanceMs(1);
  EXPECT_FALSE(t.Expired());  // expires only once the end is passed
  clock.AdvanceMs(1);
  EXPECT_TRUE(t.Expired());
}

TEST(WinTimer, SpansInCounterUnits) {
  SetCounterClock clock(1000000);
  ScopedClock use(clock);
  // A start other than zero shows that the end is counted from the current counter value.
  clock.counter = 777;
  const struct {
    const char* what;
    void (*start)(TWinTimer&);
    int64_t span;
  } cases[] = {
      {"created", [](TWinTimer&) {}, 1000},
      {"Start(-7)", [](TWinTimer& t) { t.Start(-7); }, 1000},
      {"Start(250)", [](TWinTimer& t) { t.Start(250); }, 250000},
      {"StartSecs(3)", [](TWinTimer& t) { t.StartSecs(3); }, 3000000},
      {"StartSecs(0)", [](TWinTimer& t) { t.StartSecs(0); }, 1000},
      {"StartSecs(-2)", [](TWinTimer& t) { t.StartSecs(-2); }, 1000},
  };
  for (const auto& c : cases) {
    TWinTimer t;
    c.start(t);
    EXPECT_EQ(t.tStart, 777) << c.what;
    EXPECT_EQ(t.tEnd - t.tStart, c.span) << c.what;
  }
}

TEST(WinTimer, FractionalCountsPerMillisecondRoundHalfToEven) {
  SetCounterClock clock(1500);  // 1.5 counts per ms
  ScopedClock use(clock);
  // At 1.5 counts per millisecond, 1 ms is 1.5 and rounds up to 2, while 3 ms is 4.5 and rounds
  // down to 4: ties go to the even number.
  const struct {
    int64_t msec, span;
  } cases[] = {{1, 2}, {3, 4}, {5, 8}, {7, 10}, {2, 3}, {1000, 1500}};
  for (const auto& c : cases) {
    TWinTimer t;
    t.Start(c.msec);
    EXPECT_EQ(t.tEnd - t.tStart, c.span) << c.msec;
  }
}

TEST(WinTimer, EndPastTheCounterRangeWraps) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  SetCounterClock clock(1000);
  ScopedClock use(clock);
  clock.counter = kMax - 2;
  TWinTimer t;
  t.Start(5);
  // From kMax - 2, two counts reach kMax, the third wraps to kMin and two more give kMin + 2.
  EXPECT_EQ(t.tEnd, kMin + 2);
  // A plain comparison of now with tEnd would report expiry at once, since kMax - 2 is far above
  // the wrapped end.
  const struct {
    int64_t now;
    bool expired;
  } cases[] = {{kMax - 2, false}, {kMax, false}, {kMin, false}, {kMin + 2, false}, {kMin + 3, true}, {0, true}};
  for (const auto& c : cases) {
    clock.counter = c.now;
    EXPECT_EQ(t.Expired(), c.expired) << c.now;
  }
}

TEST(WinTimer, SharedThroughItsInterface) {
  FakeClock clock;
  ScopedClock use(clock);
  std::shared_ptr<IWinTimer> timer = NewWinTimer();
  // Both pointers share one timer, so a start through one is seen through the other.
  std::shared_ptr<IWinTimer> other = timer;
  other->StartSecs(2);
  clock.AdvanceMs(2000);
  EXPECT_FALSE(timer->Expired());
  clock.AdvanceMs(1);
  EXPECT_TRUE(timer->Expired());
}

}  // namespace
