#include "common/ApTimer.h"

#include "platform/win/Clock.h"

int64_t CurrentTicks() {
  return static_cast<int64_t>(tarv::win::CurrentClock().TickCountMs() / 55u);
}

int32_t SecsToTicks(int32_t secs) {
  // The product wraps as 32-bit arithmetic does; done unsigned to stay defined.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(secs) * 1675u);
  return product / 92;
}

void StartTimer(EventTimer& t, int64_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  t.StartTics = CurrentTicks();
  t.ExpireTics = t.StartTics + ticks;
}

void StartTimerSecs(EventTimer& t, int32_t secs) { StartTimer(t, SecsToTicks(secs)); }

bool TimerExpired(const EventTimer& t) {
  const int64_t now = CurrentTicks();
  if (t.ExpireTics < now) return true;
  return now < t.StartTics && t.ExpireTics < now + kTicksPerDay;
}

void DelayMs(uint32_t ms) {
  // There is no per-thread message queue on Linux to keep serviced while
  // waiting, so this is a plain wait in 1 ms steps on the monotonic count.
  auto& clock = tarv::win::CurrentClock();
  const uint64_t start = clock.TickCountMs();
  while (clock.TickCountMs() - start < ms) clock.SleepMs(1);
}
