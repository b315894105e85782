#pragma once
// The smart-card libraries, bound at load and freed at unload: the system's
// smart-card library (pcsc-lite here) and the two card-reader libraries.
// Each is loaded from an absolute path of the installation settings:
//   SmartCardLibrary      default /usr/lib/x86_64-linux-gnu/libpcsclite.so.1
//   SmartCardSpenLibrary  the keypad-display reader's library, no default
//   SmartCardSynLibrary   the memory-card reader's library, no default
// The entry points are resolved only when all three loaded; a missing one
// stays empty. Nothing in the system calls them yet.
//
// Thread use: load and unload steps only; lookups from any thread after.
#include <string>
#include <vector>

// Loads each library still unloaded; true when all three are loaded (then
// every entry point is resolved). Nothing is reported when one is missing.
bool LoadSmartCardLibraries();
void FreeSmartCardLibraries();

// Whether the load step bound all three.
bool SmartCardLibrariesLoaded();
// The resolved entry point of name; nullptr when missing or not resolved.
void* SmartCardEntryPoint(const std::string& name);
// Every entry point the system binds, by library.
const std::vector<std::string>& SmartCardEntryPointNames();

void SmartCardInitialization();
void SmartCardFinalization();
