#pragma once
// The watchdog notification hook of the two-session module. No watchdog
// thread is ever started inside the plug-ins, so the hook has nothing to wake.
// Thread use: callable from any thread.

// Called whenever the module's watchdog timer has expired; does nothing.
void WatchDogNotify();
