#pragma once
// The one source of time for the whole system: tick count, performance
// counter, wall clock and sleeping. Production code reads CurrentClock();
// tests install a FakeClock so nothing ever sleeps for real.
// Thread use: CurrentClock() may be called from any thread; SetCurrentClock is
// meant for test set-up while no other thread reads the clock. FakeClock
// itself is thread-safe.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/vcl/SysUtils.h"

namespace tarv::win {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; 64-bit and monotonic, never wraps.
  virtual uint64_t TickCountMs() = 0;
  // High-resolution counter and its ticks per second (fixed for the process).
  virtual int64_t PerformanceCounter() = 0;
  virtual int64_t PerformanceFrequency() = 0;
  // Local wall time, millisecond grain.
  virtual TDateTime Now() = 0;
  // Blocks the calling thread for at least ms milliseconds (a fake clock
  // advances itself instead).
  virtual void SleepMs(uint32_t ms) = 0;
};

// The real clock of the machine.
Clock& SystemClock();
// The clock in force for the process: the system clock unless a test set one.
Clock& CurrentClock();
// Installs clock as the process clock; nullptr restores the system clock.
void SetCurrentClock(Clock* clock);

// A clock that moves only when told to (or by SleepMs). Wall time and ticks
// advance together.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TDateTime start = EncodeDateTime(2025, 3, 1, 12, 0, 0, 0));
  uint64_t TickCountMs() override;
  int64_t PerformanceCounter() override;  // microseconds
  int64_t PerformanceFrequency() override { return 1000000; }
  TDateTime Now() override;
  void SleepMs(uint32_t ms) override {
    slept_ += ms;
    AdvanceMs(ms);
  }

  // A negative or zero step does nothing: ticks never run backwards.
  void AdvanceMs(int64_t ms);
  // Moves the wall clock only (a clock adjustment); ticks keep their pace.
  void SetNow(TDateTime now);
  uint64_t TotalSleptMs() const { return slept_.load(); }

 private:
  mutable std::mutex mu_;
  int64_t wall_ms_;        // ms since 1899-12-30
  uint64_t tick_us_ = 0;   // microseconds since start
  std::atomic<uint64_t> slept_{0};
};

// Installs a clock for the lifetime of the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetCurrentClock(&clock); }
  ~ScopedClock() { SetCurrentClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace tarv::win

// The class library's names for the same readings.
TDateTime Now();
TDateTime Date();
// The Windows millisecond tick count, here 64-bit and monotonic.
uint64_t GetTickCount64();
void Sleep(uint32_t ms);
