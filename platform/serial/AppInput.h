#pragma once
// The application as the station's device readers see it, without a window
// system: key messages on their way to the screen, the application coming to
// the foreground or leaving it, timers, and calls carried to the main thread.
// A window system (or a test) drives it through KeyDown/KeyUp/TypeText,
// Activate/Deactivate/Minimize and ProcessMessages; the readers listen
// through ApplicationEvents and Timer objects.
//
// Key messages go to every ApplicationEvents object, the last created first;
// a listener marks a message handled to keep the key from the screen. A key
// that nobody handled is translated with the keyboard state (US layout,
// 8-bit characters) and added to ScreenText, the stand-in for the focused
// control.
//
// Timers tick on the process clock (platform/win/Clock.h): ProcessMessages
// fires each enabled timer whose interval has passed, once, however late, and
// starts its next interval; setting a timer's interval or enabling it starts
// a fresh interval.
//
// Thread use: everything but Synchronize and WaitAndRunSynchronized belongs to
// the main thread, the thread that first used Application(). Listener and
// timer objects belong to the main thread too.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarv::serial {

inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;

// Virtual-key codes; letters and digits are their upper-case ASCII codes.
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_NUMPAD0 = 0x60;
inline constexpr uint32_t VK_OEM_5 = 0xDC;  // \ and |

struct Message {
  uint32_t message = 0;
  uint32_t wParam = 0;  // the virtual key of a key message
  int64_t lParam = 0;
};

// One listener. While it lives it receives the application's events; an
// empty handler is skipped.
class ApplicationEvents {
 public:
  ApplicationEvents();
  ~ApplicationEvents();
  ApplicationEvents(const ApplicationEvents&) = delete;
  ApplicationEvents& operator=(const ApplicationEvents&) = delete;

  std::function<void(Message& msg, bool& handled)> OnMessage;
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;
  std::function<void()> OnMinimize;
};

// A repeating timer, enabled and at 1000 ms when created.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::function<void()> OnTimer;

 private:
  friend class Application;
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  uint64_t due_ = 0;  // process-clock tick of the next firing
};

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // A key pressed or released, as the window system would post it. KeyDown
  // returns true when the key reached the screen. Shift and caps lock keep
  // their state for the translation.
  bool KeyDown(uint32_t vk);
  void KeyUp(uint32_t vk);
  // Types ASCII text key by key, pressing shift around the characters that
  // need it; '\r' is the Enter key. Characters without a key are skipped.
  void TypeText(std::string_view text);
  // The characters a key gives with the current keyboard state: none for a
  // key without characters (shift, arrows...), one otherwise.
  std::string TranslateKey(uint32_t vk) const;

  // The application comes to the foreground, leaves it, or is minimised (it
  // then leaves the foreground too). Listeners hear of a change only.
  void Activate();
  void Deactivate();
  void Minimize();
  bool Active() const { return active_; }

  // What reached the focused control.
  const std::string& ScreenText() const { return screen_; }
  void ClearScreen() { screen_.clear(); }

  // The main thread's step: runs the calls carried to it, then fires the
  // timers that are due. Returns how many calls and timers ran.
  int ProcessMessages();

  // Runs fn on the main thread and waits until it ran: at once when called on
  // the main thread, else at the main thread's next ProcessMessages. When
  // abandon becomes true before the call started, it is dropped and the
  // result is false.
  bool Synchronize(std::function<void()> fn, const std::atomic<bool>& abandon);
  // For the main thread: waits up to realTimeoutMs milliseconds of real time
  // for a call to arrive, then runs what is queued. False when none came.
  bool WaitAndRunSynchronized(uint32_t realTimeoutMs);
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Back to a fresh application for the next test: in the foreground, no
  // key pressed, nothing on the screen. Listeners and timers stay.
  void ResetForTest();

 private:
  friend Application& TheApplication();
  friend class ApplicationEvents;
  friend class Timer;
  Application();

  struct Call {
    std::function<void()> fn;
    bool started = false;
    bool done = false;
  };

  void Broadcast(void (*pick)(ApplicationEvents&));
  int RunQueuedCalls();

  std::thread::id mainThread_;
  std::vector<ApplicationEvents*> listeners_;
  std::vector<Timer*> timers_;
  bool active_ = true;
  bool shiftDown_ = false;
  bool capsLock_ = false;
  std::string screen_;

  std::mutex callMu_;
  std::condition_variable callCv_;
  std::deque<std::shared_ptr<Call>> calls_;
};

// The process's application.
Application& TheApplication();

}  // namespace tarv::serial
