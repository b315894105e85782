#include "platform/serial/Event.h"

#include <algorithm>
#include <chrono>

#include "platform/win/Clock.h"

namespace tarv::serial {

Event::Event(bool manualReset, bool initialState, std::string name)
    : manualReset_(manualReset), signalled_(initialState), name_(std::move(name)) {}

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  signalled_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mu_);
  return signalled_;
}

bool Event::WaitFor(uint32_t timeoutMs) {
  auto& clock = win::CurrentClock();
  const uint64_t deadline = clock.TickCountMs() + timeoutMs;
  // The system clock can be waited on directly; another clock moves when its
  // owner says so, which a short real wait notices.
  const bool realClock = &clock == &win::SystemClock();
  std::unique_lock<std::mutex> lock(mu_);
  while (!signalled_) {
    uint64_t now = clock.TickCountMs();
    if (now >= deadline) return false;
    uint64_t slice = realClock ? deadline - now : std::min<uint64_t>(deadline - now, 1);
    cv_.wait_for(lock, std::chrono::milliseconds(slice));
  }
  if (!manualReset_) signalled_ = false;
  return true;
}

}  // namespace tarv::serial
