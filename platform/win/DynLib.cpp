/*
 * Maps the Windows library calls onto dlopen, dlsym and dlclose, filtering out null handles and
 * non-absolute paths first.
 */
#include "platform/win/DynLib.h"

#include <dlfcn.h>

HMODULE LoadLibrary(const std::string& path) {
  if (path.empty() || path[0] != '/') return nullptr;
  // RTLD_NOW makes an unresolved function fail the load here, not a later call.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(HMODULE module, const std::string& name) {
  return module != nullptr ? dlsym(module, name.c_str()) : nullptr;
}

void FreeLibrary(HMODULE module) {
  if (module != nullptr) dlclose(module);
}
