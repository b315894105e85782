#pragma once
// TTimer: a component that calls OnTimer every Interval milliseconds of the
// process clock while it is enabled. Nothing fires by itself: the message
// loop (or a test, after moving the fake clock) calls ProcessTimers, which
// runs every timer that is due, as the window system's timer messages would.
//
// Thread use: the main (window) thread only.
#include <cstdint>

#include "platform/vcl/Classes.h"
#include "platform/vcl/controls/Controls.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  uint32_t Interval() const { return interval_; }
  // Restarts the countdown of an enabled timer.
  void SetInterval(uint32_t ms);
  bool Enabled() const { return enabled_; }
  // Enabling starts a new countdown from now, as disabling and enabling
  // again does in the class library.
  void SetEnabled(bool value);
  TNotifyEvent OnTimer;

  // Fires every enabled timer whose interval has passed since it started or
  // last fired; returns how many fired.
  static int ProcessTimers();

 private:
  void Restart();
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  uint64_t due_ = 0;
};

// One pass of the message loop: the posted messages, then the timers that
// are due.
void ProcessMessages();
