/*
 * Supplies an empty hook, so a call to it changes nothing.
 */
#include "common/KeltoGenWatchDogThread.h"

void WatchDogNotify() {}
