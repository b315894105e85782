/*
 * Loads three smart card libraries at run time and looks up a fixed list of their functions, which
 * callers then fetch by name as untyped addresses. One process-wide State holds the module
 * handles, the addresses and the loaded flag. SmartCardInitialization has to run before
 * SmartCardEntryPoint can find anything, and SmartCardFinalization empties the state again.
 */
#include "station/terminal/SmartCard.h"

#include <array>
#include <map>

#include "common/InstallSettings.h"
#include "platform/win/DynLib.h"

namespace {

// The values index both kLibrarySettings and State::modules, so their order must match the
// settings table. kLibraries is the count and stays last.
enum Library { kWinscard, kSpen, kSyn, kLibraries };

struct LibrarySetting {
  const char* setting;
  const char* fallback;
};
constexpr std::array<LibrarySetting, kLibraries> kLibrarySettings{{
    {"SmartCardLibrary", "/usr/lib/x86_64-linux-gnu/libpcsclite.so.1"},
    {"SmartCardSpenLibrary", ""},
    {"SmartCardSynLibrary", ""},
}};

// The library member selects the module in which the name is looked up.
struct EntryPoint {
  Library library;
  const char* name;
};
constexpr EntryPoint kEntryPoints[] = {
    {kSpen, "SCardWriteDisplay"},
    {kSpen, "SCardWriteDisplayNoCard"},
    {kSpen, "SCardGetKey"},
    {kSpen, "SCardGetKeyWithoutCard"},
    {kSyn, "SCard2WBPWriteData"},
    {kSyn, "SCard2WBPPresentPIN"},
    {kSyn, "SCard2WBPReadData"},
    {kSyn, "SCard2WBPChangePIN"},
    {kWinscard, "SCardEstablishContext"},
    {kWinscard, "SCardReleaseContext"},
    {kWinscard, "SCardListReaderGroupsW"},
    {kWinscard, "SCardListReadersW"},
    {kWinscard, "SCardListCardsW"},
    {kWinscard, "SCardListInterfacesW"},
    {kWinscard, "SCardGetProviderIdW"},
    {kWinscard, "SCardGetCardTypeProviderNameW"},
    {kWinscard, "SCardIntroduceReaderGroupW"},
    {kWinscard, "SCardForgetReaderGroupW"},
    {kWinscard, "SCardIntroduceReaderW"},
    {kWinscard, "SCardForgetReaderW"},
    {kWinscard, "SCardAddReaderToGroupW"},
    {kWinscard, "SCardRemoveReaderFromGroupW"},
    {kWinscard, "SCardIntroduceCardTypeW"},
    {kWinscard, "SCardSetCardTypeProviderNameW"},
    {kWinscard, "SCardForgetCardTypeW"},
    {kWinscard, "SCardFreeMemory"},
    {kWinscard, "SCardLocateCardsW"},
    {kWinscard, "SCardGetStatusChangeW"},
    {kWinscard, "SCardCancel"},
    {kWinscard, "SCardConnectW"},
    {kWinscard, "SCardReconnect"},
    {kWinscard, "SCardDisconnect"},
    {kWinscard, "SCardBeginTransaction"},
    {kWinscard, "SCardEndTransaction"},
    {kWinscard, "SCardStatusW"},
    {kWinscard, "SCardTransmit"},
    {kWinscard, "SCardControl"},
    {kWinscard, "SCardGetAttrib"},
    {kWinscard, "SCardSetAttrib"},
    {kWinscard, "SCardIsValidContext"},
    {kWinscard, "SCardLocateCardsByATRW"},
    {kWinscard, "SCardAccessStartedEvent"},
    {kWinscard, "SCardReleaseStartedEvent"},
};

struct State {
  std::array<HMODULE, kLibraries> modules{};
  std::map<std::string, void*> procs;
  bool loaded = false;
};

State& S() {
  static State state;
  return state;
}

}  // namespace

// Addresses are looked up only when all modules are present. After a failure the modules that did
// load stay held, and another call tries just the missing ones.
bool LoadSmartCardLibraries() {
  State& s = S();
  for (int i = 0; i < kLibraries; ++i) {
    // A held module is not loaded a second time, so the single FreeLibrary per slot matches it.
    if (s.modules[i] == nullptr) {
      s.modules[i] = LoadLibrary(InstallSetting(kLibrarySettings[i].setting, kLibrarySettings[i].fallback));
    }
  }
  for (HMODULE m : s.modules) {
    if (m == nullptr) return false;
  }
  for (const EntryPoint& e : kEntryPoints) s.procs[e.name] = GetProcAddress(s.modules[e.library], e.name);
  return true;
}

// Addresses fetched earlier must not be called after this, as their code may be unmapped. The
// cleared handles let a later load start afresh.
void FreeSmartCardLibraries() {
  State& s = S();
  s.procs.clear();
  for (HMODULE& m : s.modules) {
    FreeLibrary(m);
    m = nullptr;
  }
  s.loaded = false;
}

bool SmartCardLibrariesLoaded() { return S().loaded; }

// Gives nullptr for a name outside the table, before loading, and for a function its library does
// not export, so callers have to test the result.
void* SmartCardEntryPoint(const std::string& name) {
  auto it = S().procs.find(name);
  return it == S().procs.end() ? nullptr : it->second;
}

// Built once from the table rather than from the loaded addresses, so the names are available, in
// table order, even when no library was loaded.
const std::vector<std::string>& SmartCardEntryPointNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const EntryPoint& e : kEntryPoints) out.push_back(e.name);
    return out;
  }();
  return names;
}

// Records the outcome that SmartCardLibrariesLoaded reports; a failed load raises no error here.
void SmartCardInitialization() { S().loaded = LoadSmartCardLibraries(); }

void SmartCardFinalization() { FreeSmartCardLibraries(); }
