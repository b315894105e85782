/*
 * Tests the fake clock and how the global time functions follow whichever clock is installed. A
 * fake clock keeps a wall time, a tick count and a total of slept time: advancing moves the first
 * two, sleeping moves all three, and setting the time moves the wall time alone. ScopedClock
 * installs a clock for one block, and the system clock is compared with the C library.
 */
#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

using tarv::win::CurrentClock;
using tarv::win::FakeClock;
using tarv::win::ScopedClock;
using tarv::win::SystemClock;

TEST(FakeClockTest, StartsAtTheGivenTimeAndMovesOnlyWhenTold) {
  FakeClock clock;
  EXPECT_EQ(DateTimeToMs(clock.Now()), DateTimeToMs(EncodeDateTime(2025, 3, 1, 12, 0, 0, 0)));
  EXPECT_EQ(clock.TickCountMs(), 0u);
  EXPECT_EQ(clock.PerformanceCounter(), 0);

  FakeClock other(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999));
  // One millisecond carries through every field, from the last instant of 2024 into 2025.
  other.AdvanceMs(1);
  EXPECT_EQ(DateTimeToMs(other.Now()), DateTimeToMs(EncodeDate(2025, 1, 1)));
}

TEST(FakeClockTest, AdvanceSleepAndSetNow) {
  FakeClock clock(EncodeDateTime(2025, 3, 1, 23, 59, 0, 0));
  clock.AdvanceMs(1500);
  EXPECT_EQ(clock.TickCountMs(), 1500u);
  // 1500 ms read as 1500000, so the counter steps in microseconds; the whole-number division by
  // the frequency below leaves 1 second.
  EXPECT_EQ(clock.PerformanceCounter(), 1500000);
  EXPECT_EQ(clock.PerformanceCounter() / clock.PerformanceFrequency(), 1);
  EXPECT_EQ(clock.TotalSleptMs(), 0u);  // advancing is not sleeping

  // 1500 + 58500 = 60000 ms, exactly the minute between 23:59 and midnight, so the date changes
  // too.
  clock.SleepMs(58500);
  EXPECT_EQ(clock.TotalSleptMs(), 58500u);
  EXPECT_EQ(clock.TickCountMs(), 60000u);
  EXPECT_EQ(DateTimeToMs(clock.Now()), DateTimeToMs(EncodeDate(2025, 3, 2)));

  // A clock adjustment moves the wall time only, either way.
  clock.SetNow(EncodeDate(2020, 1, 1));
  EXPECT_EQ(DateTimeToMs(clock.Now()), DateTimeToMs(EncodeDate(2020, 1, 1)));
  EXPECT_EQ(clock.TickCountMs(), 60000u);
  clock.AdvanceMs(250);
  EXPECT_EQ(DateTimeToMs(clock.Now()), DateTimeToMs(EncodeDateTime(2020, 1, 1, 0, 0, 0, 250)));

  // Ticks never run backwards.
  clock.AdvanceMs(-1000);
  // 60000 + 250 = 60250; the step of -1000 leaves that reading as it was.
  EXPECT_EQ(clock.TickCountMs(), 60250u);
}

// Four threads sleep 1000 times 1 ms each, so a lost update would leave the totals below 4000.
// Reading Now() in between mixes readers with the writers.
TEST(FakeClockTest, ConcurrentAdvancesAllCount) {
  FakeClock clock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        clock.SleepMs(1);
        (void)clock.Now();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(clock.TickCountMs(), 4000u);
  EXPECT_EQ(clock.TotalSleptMs(), 4000u);
}

TEST(ClockTest, GlobalReadingsFollowTheInstalledClock) {
  FakeClock fake(EncodeDateTime(2025, 3, 1, 18, 30, 15, 123));
  {
    // The inner block ends the installation before the last check, which expects the system clock
    // to be back.
    ScopedClock scoped(fake);
    EXPECT_EQ(&CurrentClock(), &fake);
    EXPECT_EQ(DateTimeToMs(Now()), DateTimeToMs(EncodeDateTime(2025, 3, 1, 18, 30, 15, 123)));
    // Date() drops the time of day: 18:30:15.123 becomes midnight of the same day.
    EXPECT_EQ(DateTimeToMs(Date()), DateTimeToMs(EncodeDate(2025, 3, 1)));
    Sleep(5000);
    EXPECT_EQ(GetTickCount64(), 5000u);
    EXPECT_EQ(fake.TotalSleptMs(), 5000u);
  }
  EXPECT_EQ(&CurrentClock(), &SystemClock());
}

TEST(ClockTest, SystemClockGivesLocalTimeAndMonotonicTicks) {
  // Read the wall clock between two readings of the C library's local time;
  // it must fall between them (whole seconds, so the bounds are widened by one).
  std::time_t before = std::time(nullptr);
  TDateTime now = SystemClock().Now();
  std::time_t after = std::time(nullptr);
  auto localMs = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0. It may also report second 60 for a
    // leap second, which is lowered to 59 to make an encodable time.
    return DateTimeToMs(EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                       tm.tm_sec > 59 ? 59 : tm.tm_sec, 0));
  };
  EXPECT_GE(DateTimeToMs(now), localMs(before));
  // time() drops the fraction, so now may be up to 999 ms past the later reading.
  EXPECT_LT(DateTimeToMs(now), localMs(after) + 1000);

  uint64_t t1 = SystemClock().TickCountMs();
  int64_t p1 = SystemClock().PerformanceCounter();
  SystemClock().SleepMs(0);
  // Equal readings are allowed, since a sleep of 0 ms may end within the same tick.
  EXPECT_GE(SystemClock().TickCountMs(), t1);
  EXPECT_GE(SystemClock().PerformanceCounter(), p1);
  EXPECT_GT(SystemClock().PerformanceFrequency(), 0);
}
