/*
 * Defines the shared engine pointer, which starts out null.
 */
#include "station/print/PrintEngine.h"

TPrintEngine* PrintEngine = nullptr;
