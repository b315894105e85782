#include "common/WinTimers.h"

#include <cmath>

#include "platform/win/Clock.h"

namespace {

// Counter arithmetic wraps as the 64-bit counter itself would; Expired() knows
// how to read an end that wrapped.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace

TWinTimer::TWinTimer() { Start(1); }

void TWinTimer::Start(int64_t msec) {
  auto& clock = tarv::win::CurrentClock();
  const int64_t frequency = clock.PerformanceFrequency();
  tStart = clock.PerformanceCounter();
  if (msec <= 0) msec = 1;
  // Counts per ms need not be whole; extended precision keeps large spans
  // exact, and llrint rounds halves to even.
  const long double span = static_cast<long double>(frequency) / 1000.0L * static_cast<long double>(msec);
  const long double kMax = 9223372036854775807.0L;
  tEnd = WrapAdd(tStart, span >= kMax ? INT64_MAX : std::llrint(span));
}

void TWinTimer::StartSecs(int64_t sec) {
  auto& clock = tarv::win::CurrentClock();
  const int64_t frequency = clock.PerformanceFrequency();
  tStart = clock.PerformanceCounter();
  if (sec > 0)
    tEnd = WrapAdd(tStart, WrapMul(frequency, sec));
  else
    Start(1);
}

bool TWinTimer::Expired() {
  const int64_t now = tarv::win::CurrentClock().PerformanceCounter();
  if (tStart < tEnd) return now > tEnd;
  // The end wrapped past the counter's range.
  return tEnd < now && now < tStart;
}

std::shared_ptr<IWinTimer> NewWinTimer() { return std::make_shared<TWinTimer>(); }
