// Plug-in libraries that break the contract, one way per build:
// BROKEN_NO_FREE hands out objects but cannot take them back;
// BROKEN_THROWS lets an exception escape the register export.
#include <stdexcept>

class TPlugin;

#if defined(BROKEN_NO_FREE)
extern "C" TPlugin* KeltoRegisterPlugin() { return nullptr; }
#elif defined(BROKEN_THROWS)
extern "C" TPlugin* KeltoRegisterPlugin() { throw std::runtime_error("no database"); }
extern "C" void KeltoRegisterPluginFree() {}
#else
#error "pick a way to break"
#endif
