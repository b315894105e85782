#pragma once
// Shared libraries loaded at run time (the system's optional outside
// libraries). Only absolute paths are loaded, never a bare name looked up
// through the search path.
//
// Thread use: any thread.
#include <string>

using HMODULE = void*;

// The library at path; nullptr when path is not absolute or it cannot be
// loaded.
HMODULE LoadLibrary(const std::string& path);
// The entry point name of module; nullptr when missing.
void* GetProcAddress(HMODULE module, const std::string& name);
void FreeLibrary(HMODULE module);
