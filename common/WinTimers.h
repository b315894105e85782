#pragma once
// Deadlines on the high-resolution performance counter of the process clock
// (platform/win/Clock.h). A timer is shared by reference: hand out
// std::shared_ptr<IWinTimer> from NewWinTimer().
// Thread use: a timer is not synchronised; one owner at a time.
#include <cstdint>
#include <memory>

class IWinTimer {
 public:
  virtual ~IWinTimer() = default;
  // Runs for msec milliseconds; 0 or less counts as 1.
  virtual void Start(int64_t msec) = 0;
  // Runs for sec seconds; 0 or less behaves as Start(1).
  virtual void StartSecs(int64_t sec) = 0;
  // True once the counter has passed the end.
  virtual bool Expired() = 0;
};

class TWinTimer final : public IWinTimer {
 public:
  // Starts at once for 1 ms.
  TWinTimer();

  void Start(int64_t msec) override;
  void StartSecs(int64_t sec) override;
  bool Expired() override;

  // Counter values at the start and at the end.
  int64_t tStart = 0;
  int64_t tEnd = 0;
};

std::shared_ptr<IWinTimer> NewWinTimer();
