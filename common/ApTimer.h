#pragma once
// Polled deadlines counted in ticks of 55 ms, the grain the station code was
// tuned for. Ticks come from the process clock (platform/win/Clock.h), so a
// FakeClock drives every timer in tests.
// Thread use: all functions are re-entrant; an EventTimer is guarded by its
// owner.
#include <cstdint>

// One day in ticks; also the longest a timer may run.
inline constexpr int64_t kTicksPerDay = 1573040;

struct EventTimer {
  int64_t StartTics = 0;   // tick count when started
  int64_t ExpireTics = 0;  // tick count at which it expires
};

// The current tick: the monotonic millisecond count divided by 55.
int64_t CurrentTicks();

// Secs * 1675 div 92 in 32-bit arithmetic, truncating towards zero.
int32_t SecsToTicks(int32_t secs);

// Starts t for ticks ticks; counts above one day are cut to one day, negative
// counts are kept (the timer is expired from the start).
void StartTimer(EventTimer& t, int64_t ticks);
void StartTimerSecs(EventTimer& t, int32_t secs);

// True once the current tick has passed ExpireTics (or, should the tick count
// ever go back, when the end lies within one day after the current tick).
bool TimerExpired(const EventTimer& t);

// Blocks the calling thread for at least ms milliseconds of the process clock.
void DelayMs(uint32_t ms);
