#pragma once
// Events as the station's device code uses them to wake a polling task or to
// tell that a port's line is free: signalled or not, manual-reset (stays
// signalled until reset) or auto-reset (one waiter takes the signal).
// Waits are measured on the process clock (platform/win/Clock.h), so a test
// with a FakeClock ends a wait by advancing the clock, not by sleeping.
//
// Thread use: every call may come from any thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace tarv::serial {

class Event {
 public:
  Event(bool manualReset, bool initialState, std::string name = {});
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is signalled (true; an auto-reset event is then
  // reset) or until timeoutMs milliseconds of the process clock have passed
  // (false). A timeout of 0 only looks.
  bool WaitFor(uint32_t timeoutMs);
  const std::string& Name() const { return name_; }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool manualReset_;
  bool signalled_;
  std::string name_;
};

}  // namespace tarv::serial
