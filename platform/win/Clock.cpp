/*
 * Serves time from one replaceable clock. The free functions at the end ask CurrentClock() on each
 * call, so a newly installed clock takes effect at once; with none installed they reach a machine
 * clock built on std::chrono. FakeClock instead keeps a wall time and a tick count as plain
 * numbers under one mutex and changes them only on request.
 */
#include "platform/win/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace tarv::win {

namespace {

class RealClock : public Clock {
 public:
  uint64_t TickCountMs() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }

  int64_t PerformanceCounter() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  }

  // Must match the nanosecond unit of PerformanceCounter: a difference of 2,500,000 counts divided
  // by this is 2.5 ms.
  int64_t PerformanceFrequency() override { return 1000000000; }

  TDateTime Now() override {
    auto now = std::chrono::system_clock::now();
    auto ms_total = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Floor division so instants before 1970 would still split correctly.
    int64_t secs = ms_total / 1000;
    int64_t ms = ms_total % 1000;
    // C++ division truncates toward zero: -1500 gives secs -1 and ms -500, which become -2 and 500
    // here.
    if (ms < 0) {
      ms += 1000;
      --secs;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          // A leap second (tm_sec 60) has no TDateTime; hold it at :59.
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms));
  }

  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Not owned: an installed clock must stay alive until it is replaced. Null stands for the system
// clock.
std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

Clock& CurrentClock() {
  // Pairs with the release store in SetCurrentClock, so a thread that sees the pointer also sees
  // the clock fully constructed.
  Clock* c = g_current.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

void SetCurrentClock(Clock* clock) { g_current.store(clock, std::memory_order_release); }

FakeClock::FakeClock(TDateTime start) : wall_ms_(DateTimeToMs(start)) {}

uint64_t FakeClock::TickCountMs() {
  std::lock_guard<std::mutex> lock(mu_);
  return tick_us_ / 1000;
}

int64_t FakeClock::PerformanceCounter() {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int64_t>(tick_us_);
}

TDateTime FakeClock::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return MsToDateTime(wall_ms_);
}

void FakeClock::AdvanceMs(int64_t ms) {
  if (ms <= 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  wall_ms_ += ms;
  // The early return leaves only positive steps, so the cast to unsigned cannot wrap; 5 ms adds
  // 5000.
  tick_us_ += static_cast<uint64_t>(ms) * 1000;
}

void FakeClock::SetNow(TDateTime now) {
  std::lock_guard<std::mutex> lock(mu_);
  wall_ms_ = DateTimeToMs(now);
}

}  // namespace tarv::win

TDateTime Now() { return tarv::win::CurrentClock().Now(); }

TDateTime Date() { return DateOf(tarv::win::CurrentClock().Now()); }

uint64_t GetTickCount64() { return tarv::win::CurrentClock().TickCountMs(); }

void Sleep(uint32_t ms) { tarv::win::CurrentClock().SleepMs(ms); }
