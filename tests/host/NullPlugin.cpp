// A plug-in library whose register export hands out no object.
#include "common/KeltPlugin.h"

extern "C" TPlugin* KeltoRegisterPlugin() { return nullptr; }
extern "C" void KeltoRegisterPluginFree() {}
