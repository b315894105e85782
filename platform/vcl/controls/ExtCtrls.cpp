/*
 * Keeps every live timer in one process-wide list, which the constructor joins and the destructor
 * leaves. ProcessMessages delivers posted messages before it looks at the timers, so a message
 * handler can still stop a timer in the same pass.
 */
#include "platform/vcl/controls/ExtCtrls.h"

#include <algorithm>
#include <vector>

#include "platform/win/Clock.h"

namespace {

std::vector<TTimer*>& Timers() {
  static std::vector<TTimer*> timers;
  return timers;
}

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  Timers().push_back(this);
  Restart();
}

TTimer::~TTimer() {
  auto& timers = Timers();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::Restart() { due_ = tarv::win::CurrentClock().TickCountMs() + interval_; }

void TTimer::SetInterval(uint32_t ms) {
  interval_ = ms;
  Restart();
}

void TTimer::SetEnabled(bool value) {
  enabled_ = value;
  if (value) Restart();
}

int TTimer::ProcessTimers() {
  const uint64_t now = tarv::win::CurrentClock().TickCountMs();
  // A handler may free or start timers: work on a copy and check each one is
  // still there before firing it.
  const std::vector<TTimer*> due = [&] {
    std::vector<TTimer*> list;
    for (TTimer* t : Timers()) {
      // An interval of 0 keeps even an enabled timer from firing.
      if (t->enabled_ && t->interval_ > 0 && t->due_ <= now) list.push_back(t);
    }
    return list;
  }();
  int fired = 0;
  for (TTimer* t : due) {
    const auto& timers = Timers();
    if (std::find(timers.begin(), timers.end(), t) == timers.end() || !t->enabled_) continue;
    // Counted from now, so missed intervals are not made up: a 1000 ms timer first checked after
    // 3500 ms fires once and is next due at 4500. Set before OnTimer, so a SetInterval inside the
    // handler has the last word.
    t->due_ = now + t->interval_;
    ++fired;
    if (t->OnTimer) t->OnTimer(t);
  }
  return fired;
}

void ProcessMessages() {
  DispatchPostedMessages();
  TTimer::ProcessTimers();
}
