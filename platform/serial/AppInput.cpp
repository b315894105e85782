/*
 * Plays the part of a window application's message loop: key presses, activation changes, timers
 * and calls handed over from other threads. KeyDown shows a message to the listeners and, unless
 * it ends up handled, adds the key's character to screen_. ProcessMessages runs queued calls and
 * then due timers; Synchronize puts a call in that queue and waits for it. Listeners and timers
 * add themselves to the one Application object when built and leave it when destroyed. The call
 * queue is guarded by a mutex, the lists of listeners and timers are not.
 */
#include "platform/serial/AppInput.h"

#include <algorithm>
#include <chrono>

#include "platform/win/Clock.h"

namespace tarv::serial {

namespace {

struct KeyChars {
  uint32_t vk;
  char plain;
  char shifted;
};

// The US layout's printing keys other than letters.
constexpr KeyChars kKeys[] = {
    {'0', '0', ')'},   {'1', '1', '!'},  {'2', '2', '@'},   {'3', '3', '#'},  {'4', '4', '$'},
    {'5', '5', '%'},   {'6', '6', '^'},  {'7', '7', '&'},   {'8', '8', '*'},  {'9', '9', '('},
    {VK_SPACE, ' ', ' '}, {VK_RETURN, '\r', '\r'}, {VK_TAB, '\t', '\t'}, {VK_BACK, '\b', '\b'},
    {VK_ESCAPE, '\x1b', '\x1b'},
    {0x6A, '*', '*'},  {0x6B, '+', '+'},  {0x6D, '-', '-'},  {0x6E, '.', '.'},  {0x6F, '/', '/'},
    {0xBA, ';', ':'},  {0xBB, '=', '+'},  {0xBC, ',', '<'},  {0xBD, '-', '_'},  {0xBE, '.', '>'},
    {0xBF, '/', '?'},  {0xC0, '`', '~'},  {0xDB, '[', '{'},  {VK_OEM_5, '\\', '|'}, {0xDD, ']', '}'},
    {0xDE, '\'', '"'},
};

// Timers follow this replaceable clock, while the waits on callCv_ run in real time.
uint64_t Ticks() { return win::CurrentClock().TickCountMs(); }

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ------------------------------------------------------------------ listeners

ApplicationEvents::ApplicationEvents() { TheApplication().listeners_.push_back(this); }

ApplicationEvents::~ApplicationEvents() { Erase(TheApplication().listeners_, this); }

Timer::Timer() {
  due_ = Ticks() + interval_;
  TheApplication().timers_.push_back(this);
}

Timer::~Timer() { Erase(TheApplication().timers_, this); }

void Timer::SetInterval(uint32_t ms) {
  interval_ = ms;
  due_ = Ticks() + interval_;
}

void Timer::SetEnabled(bool enabled) {
  // Only the change from off to on starts a new period; enabling a running timer leaves its due
  // time alone.
  if (enabled && !enabled_) due_ = Ticks() + interval_;
  enabled_ = enabled;
}

// ---------------------------------------------------------------- application

Application::Application() : mainThread_(std::this_thread::get_id()) {}

// The object is built at the first call, so the thread that makes that call is recorded as the
// main thread.
Application& TheApplication() {
  static Application app;
  return app;
}

void Application::Broadcast(void (*pick)(ApplicationEvents&)) {
  // A handler may free listeners: walk a copy and skip the ones gone.
  auto snapshot = listeners_;
  // Newest listener first. The live list is searched before the pointer is used, because the copy
  // may still hold destroyed objects.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (std::find(listeners_.begin(), listeners_.end(), *it) != listeners_.end()) pick(**it);
  }
}

bool Application::KeyDown(uint32_t vk) {
  // Updated before the listeners run, so a listener that handles the key does not stop the state
  // from changing.
  if (vk == VK_SHIFT) shiftDown_ = true;
  if (vk == VK_CAPITAL) capsLock_ = !capsLock_;
  Message msg{WM_KEYDOWN, vk, 0};
  bool handled = false;
  auto snapshot = listeners_;
  // The walk does not stop once handled is set: older listeners still see the key, and the flag
  // counts as the last of them leaves it.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (std::find(listeners_.begin(), listeners_.end(), *it) == listeners_.end()) continue;
    if ((*it)->OnMessage) (*it)->OnMessage(msg, handled);
  }
  if (handled) return false;
  screen_ += TranslateKey(vk);
  return true;
}

void Application::KeyUp(uint32_t vk) {
  if (vk == VK_SHIFT) shiftDown_ = false;
  Message msg{WM_KEYUP, vk, 0};
  bool handled = false;
  auto snapshot = listeners_;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (std::find(listeners_.begin(), listeners_.end(), *it) == listeners_.end()) continue;
    if ((*it)->OnMessage) (*it)->OnMessage(msg, handled);
  }
}

std::string Application::TranslateKey(uint32_t vk) const {
  if (vk >= 'A' && vk <= 'Z') {
    // Shift and Caps Lock cancel out: with both on, 'A' (65) becomes 65 + 32 = 97, 'a'. The keys
    // in kKeys look at Shift alone.
    bool upper = shiftDown_ != capsLock_;
    return std::string(1, static_cast<char>(upper ? vk : vk + ('a' - 'A')));
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return std::string(1, static_cast<char>('0' + vk - VK_NUMPAD0));
  for (const auto& k : kKeys) {
    if (k.vk == vk) return std::string(1, shiftDown_ ? k.shifted : k.plain);
  }
  return {};
}

void Application::TypeText(std::string_view text) {
  for (char c : text) {
    uint32_t vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') {
      vk = static_cast<uint32_t>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      vk = static_cast<uint32_t>(c);
      shift = true;
    } else {
      // The first match wins, so the order of kKeys matters: '*' is found in the row of '8' and
      // typed with Shift, while '+' is found in the 0x6B row and typed without it.
      for (const auto& k : kKeys) {
        if (k.plain == c || k.shifted == c) {
          vk = k.vk;
          shift = k.plain != c;
          break;
        }
      }
    }
    // A character with no key, such as a line feed, is skipped without a message.
    if (vk == 0) continue;
    if (shift) KeyDown(VK_SHIFT);
    KeyDown(vk);
    KeyUp(vk);
    if (shift) KeyUp(VK_SHIFT);
  }
}

void Application::Activate() {
  if (active_) return;
  // Set before the broadcast, so a handler that calls Activate again returns at once.
  active_ = true;
  Broadcast([](ApplicationEvents& e) {
    if (e.OnActivate) e.OnActivate();
  });
}

void Application::Deactivate() {
  if (!active_) return;
  active_ = false;
  Broadcast([](ApplicationEvents& e) {
    if (e.OnDeactivate) e.OnDeactivate();
  });
}

void Application::Minimize() {
  Broadcast([](ApplicationEvents& e) {
    if (e.OnMinimize) e.OnMinimize();
  });
  Deactivate();
}

int Application::RunQueuedCalls() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard<std::mutex> lock(callMu_);
      if (calls_.empty()) break;
      call = calls_.front();
      calls_.pop_front();
      // Set under the same lock as the removal, so Synchronize sees either a call it can still
      // withdraw or one it must wait for. The call itself runs unlocked and may queue more, which
      // this loop also picks up.
      call->started = true;
    }
    try {
      call->fn();
    } catch (...) {
      // The caller of Synchronize owns its errors; it hears only that the
      // call ran.
    }
    {
      std::lock_guard<std::mutex> lock(callMu_);
      call->done = true;
    }
    callCv_.notify_all();
    ++ran;
  }
  return ran;
}

int Application::ProcessMessages() {
  int ran = RunQueuedCalls();
  auto snapshot = timers_;
  for (Timer* t : snapshot) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
    if (!t->enabled_ || Ticks() < t->due_) continue;
    // Counted from now, so missed periods are not made up: with interval 100 and due 1000, a run
    // at 1350 fires once and is next due at 1450. It is set before the handler, which may change
    // the interval or destroy the timer.
    t->due_ = Ticks() + t->interval_;
    if (t->OnTimer) t->OnTimer();
    ++ran;
  }
  return ran;
}

bool Application::Synchronize(std::function<void()> fn, const std::atomic<bool>& abandon) {
  // The main thread would wait for itself if it queued the call. Here an exception from fn reaches
  // the caller, unlike one from a queued call.
  if (IsMainThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  std::unique_lock<std::mutex> lock(callMu_);
  calls_.push_back(call);
  callCv_.notify_all();
  while (!call->done) {
    // A call that has started is waited for even when abandoned, since fn may use variables of the
    // waiting caller.
    if (!call->started && abandon.load()) {
      calls_.erase(std::remove(calls_.begin(), calls_.end(), call), calls_.end());
      return false;
    }
    // Abandoning sets a flag nobody signals: look at it now and then.
    callCv_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

bool Application::WaitAndRunSynchronized(uint32_t realTimeoutMs) {
  {
    std::unique_lock<std::mutex> lock(callMu_);
    if (!callCv_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [this] { return !calls_.empty(); })) {
      return false;
    }
  }
  // The lock is released first because RunQueuedCalls takes it. A call withdrawn in between leaves
  // nothing to run, and the result is false.
  return RunQueuedCalls() > 0;
}

// Listeners, timers and queued calls stay as they are.
void Application::ResetForTest() {
  active_ = true;
  shiftDown_ = false;
  capsLock_ = false;
  screen_.clear();
}

}  // namespace tarv::serial
