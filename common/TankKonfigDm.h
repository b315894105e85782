#pragma once
// What is left of the station's tank settings module: flags that hold a
// dispenser blocked for a while, a cache of registry values with a lifetime,
// and the work log "ZodoZodoPraca.log" with the process's memory use.
//
// At load (TankKonfigDmInitialization) the unlock delay becomes 3 s and the
// two flag lists and the cache (switched off) are created. At unload
// (TankKonfigDmFinalization) a "Stop aplikacji" entry with the working-set
// size goes to the work log, then everything is freed.
//
// Thread use: the flag lists and the cache take no lock; their users guard
// them. LogWorkInfo may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/ApTimer.h"
#include "platform/vcl/SysUtils.h"

class TObject;

// The station program's dispenser list (outside this system): its
// dispensers, each with its dispenser number.
class IDispenserList {
 public:
  virtual ~IDispenserList() = default;
  virtual int32_t Count() const = 0;
  virtual int32_t DispNrAt(int32_t index) const = 0;
  virtual TObject* DispAt(int32_t index) const = 0;
};

class TspTankEventFlag {
 public:
  int32_t DispNr = 0;
  EventTimer Ev;
  // The dispenser's object in the station program; nullptr when none.
  TObject* App = nullptr;
};

// Owns its flags.
class TankFlgListObjectList {
 public:
  // A flag for DispNr running for the unit's unlock delay (2 s when that is
  // not above 0), linked to the last dispenser with that number in
  // AppDispList; added only when there is such a dispenser.
  void AddAutoOdblokuj(int32_t DispNr);
  // Replaces every flag of DispNr with one whose timer is zero and that has
  // no dispenser object.
  void AddWykonanKomendeZablokujDystr(int32_t DispNr);
  // Removes every flag of aDispNr; true when there was any.
  bool FindBlckedDisp(int32_t aDispNr);
  // The flag at index; nullptr out of range.
  TspTankEventFlag* GetspTankEventFlag(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

  IDispenserList* AppDispList = nullptr;

 private:
  std::vector<std::unique_ptr<TspTankEventFlag>> items_;
};

// The unlock delay in seconds of AddAutoOdblokuj.
extern int32_t TankUnlockDelaySecs;
// The two flag lists of the station program; nothing in the plug-ins adds to
// them.
extern std::unique_ptr<TankFlgListObjectList> TankFlgList1;
extern std::unique_ptr<TankFlgListObjectList> TankFlgList2;

// A cached value; std::monostate is Null.
using TRegCacheValue = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string>;

class TRecRegCache {
 public:
  std::string Nazwa;
  TRegCacheValue value;
  int32_t TTL = 0;  // seconds; 0 never expires
  TDateTime DataTTL = 0;  // when stored
};

// Values read from the registry, by name. Does nothing while switched off.
class TRecRegCacheLst {
 public:
  // VariableName := aVariableName; the live cached value, else
  // oAdd(aReadedValue, 0).
  TRegCacheValue oRead(const std::string& aVariableName, const TRegCacheValue& aReadedValue);
  // The value of the entry named exactly VariableName; Null when switched
  // off or none. An entry at least TTL seconds old (TTL >= 1) is removed and
  // gives Null.
  TRegCacheValue oGet();
  // Returns readedValue; stores it for VariableName, stamped now, when
  // switched on and no live value is held.
  TRegCacheValue oAdd(const TRegCacheValue& readedValue, int32_t aTTL);
  // Removes the first entry with that name, any letter case (switched on only).
  void ClearItem(const std::string& aVariableName);
  // Whether oGet gives Null.
  bool IsEmpty();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

  bool isON = false;
  // The name of the last oRead.
  std::string VariableName;

 private:
  std::vector<std::unique_ptr<TRecRegCache>> items_;
};

extern std::unique_ptr<TRecRegCacheLst> RegCacheLst;

// The process's resident memory in bytes; 0, with the reason in
// "PumoraCzasPracy.log", when it cannot be read.
uint64_t GetWorkingSetSize();
// Writes Text ("Praca" when empty) + "  mem:" + GetWorkingSetSize() to the
// work log at once, creating the log on first use. Never throws.
void LogWorkInfo(const std::string& Text);

void TankKonfigDmInitialization();
void TankKonfigDmFinalization();

// Test hook: read the process status from another file (empty restores
// /proc/self/status).
void SetProcessStatusFileForTest(const std::string& path);
