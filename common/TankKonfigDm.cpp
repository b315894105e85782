/*
 * Keeps timed dispenser flags, a switchable cache of values, and a log of the process's memory
 * use, with one load and unload pair around them. The cache works on a current name: oRead sets
 * VariableName, and oGet, IsEmpty and oAdd then act on the entry of that name. The work log has
 * its own lock and is created on first use, whereas the flag lists and the cache exist only
 * between load and unload.
 */
#include "common/TankKonfigDm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/DISPLOG.h"
#include "common/DebugUt.h"
#include "platform/win/Clock.h"

int32_t TankUnlockDelaySecs = 3;
std::unique_ptr<TankFlgListObjectList> TankFlgList1;
std::unique_ptr<TankFlgListObjectList> TankFlgList2;
std::unique_ptr<TRecRegCacheLst> RegCacheLst;

namespace {

constexpr const char* kDefaultStatusFile = "/proc/self/status";

std::string& StatusFile() {
  static std::string path = kDefaultStatusFile;
  return path;
}

struct WorkLog {
  std::mutex lock;
  std::unique_ptr<TTARVlog> log;
};

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialization.
WorkLog& TheWorkLog() {
  static WorkLog w;
  return w;
}

bool IsNull(const TRegCacheValue& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace

// ------------------------------------------------------------- flag lists

void TankFlgListObjectList::AddAutoOdblokuj(int32_t DispNr) {
  auto flag = std::make_unique<TspTankEventFlag>();
  flag->DispNr = DispNr;
  StartTimerSecs(flag->Ev, TankUnlockDelaySecs > 0 ? TankUnlockDelaySecs : 2);
  if (AppDispList != nullptr) {
    for (int32_t i = 0; i < AppDispList->Count(); ++i) {
      if (AppDispList->DispNrAt(i) == DispNr) flag->App = AppDispList->DispAt(i);
    }
  }
  // Earlier flags of the same number stay in the list, so repeated calls add up, unlike in
  // AddWykonanKomendeZablokujDystr.
  if (flag->App != nullptr) items_.push_back(std::move(flag));
}

void TankFlgListObjectList::AddWykonanKomendeZablokujDystr(int32_t DispNr) {
  // Called for the removal, not for its result: afterwards the number has exactly one flag, the
  // one added below.
  FindBlckedDisp(DispNr);
  auto flag = std::make_unique<TspTankEventFlag>();
  flag->DispNr = DispNr;
  items_.push_back(std::move(flag));
}

bool TankFlgListObjectList::FindBlckedDisp(int32_t aDispNr) {
  const size_t before = items_.size();
  // Erasing frees the flags, so pointers to them obtained from GetspTankEventFlag are no longer
  // valid after this.
  std::erase_if(items_, [&](const auto& f) { return f->DispNr == aDispNr; });
  return items_.size() != before;
}

TspTankEventFlag* TankFlgListObjectList::GetspTankEventFlag(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// ------------------------------------------------------------------ cache

TRegCacheValue TRecRegCacheLst::oRead(const std::string& aVariableName, const TRegCacheValue& aReadedValue) {
  VariableName = aVariableName;
  TRegCacheValue cached = oGet();
  // A value stored through here gets a lifetime of 0 and so stays until ClearItem removes it; a
  // caller that wants expiry has to use oAdd with a lifetime.
  return IsNull(cached) ? oAdd(aReadedValue, 0) : cached;
}

TRegCacheValue TRecRegCacheLst::oGet() {
  if (!isON) return {};
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return e->Nazwa == VariableName; });
  if (it == items_.end()) return {};
  const TRecRegCache& entry = **it;
  if (entry.TTL >= 1) {
    const int64_t ageMs = DateTimeToMs(tarv::win::CurrentClock().Now()) - DateTimeToMs(entry.DataTTL);
    // Age is checked only when an entry is looked up; no timer clears the list. With a TTL of 5,
    // an age of 4999 ms still returns the value and 5000 ms removes the entry. The product is
    // computed in 64 bits so that a large TTL cannot overflow. After the erase, the reference
    // named entry is dead.
    if (ageMs >= int64_t{entry.TTL} * 1000) {
      items_.erase(it);
      return {};
    }
  }
  return entry.value;
}

TRegCacheValue TRecRegCacheLst::oAdd(const TRegCacheValue& readedValue, int32_t aTTL) {
  // IsEmpty calls oGet, which also removes an expired entry of this name, so the new entry does
  // not land behind a stale one that lookups would find first.
  if (isON && IsEmpty()) {
    auto entry = std::make_unique<TRecRegCache>();
    entry->Nazwa = VariableName;
    entry->value = readedValue;
    entry->TTL = aTTL;
    entry->DataTTL = tarv::win::CurrentClock().Now();
    items_.push_back(std::move(entry));
  }
  return readedValue;
}

void TRecRegCacheLst::ClearItem(const std::string& aVariableName) {
  if (!isON) return;
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return SameText(e->Nazwa, aVariableName); });
  if (it != items_.end()) items_.erase(it);
}

bool TRecRegCacheLst::IsEmpty() { return IsNull(oGet()); }

// --------------------------------------------------------------- work log

uint64_t GetWorkingSetSize() {
  std::string error;
  {
    std::ifstream in(StatusFile());
    if (!in) {
      error = std::strerror(errno);
    } else {
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        uint64_t kb = 0;
        std::string unit;
        // The line "VmRSS: 1234 kB" gives 1234 * 1024 = 1263616 bytes. Another unit or an
        // unreadable number ends the search and is logged as an error below.
        if (fields >> kb >> unit && unit == "kB") return kb * 1024;
        break;
      }
      error = "No resident set size in " + StatusFile();
    }
  }
  WriteLog("PumoraCzasPracy.log", error, 7);
  return 0;
}

void LogWorkInfo(const std::string& Text) {
  try {
    WorkLog& w = TheWorkLog();
    // Held across both the creation and the write, so two threads making the first call cannot
    // each create a log.
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.log) {
      w.log = TTARVlog::New("ZodoZodoPraca.log");
      w.log->SetMaxFileCount(7);
      w.log->SetSaveGapEv(10);
    }
    w.log->Put((Text.empty() ? std::string("Praca") : Text) + "  mem:" + std::to_string(GetWorkingSetSize()), true);
  } catch (...) {
  }
}

// ------------------------------------------------------------ load/unload

void TankKonfigDmInitialization() {
  TankUnlockDelaySecs = 3;
  TankFlgList1 = std::make_unique<TankFlgListObjectList>();
  TankFlgList2 = std::make_unique<TankFlgListObjectList>();
  RegCacheLst = std::make_unique<TRecRegCacheLst>();
}

void TankKonfigDmFinalization() {
  // Must come before the log is released: LogWorkInfo creates the log whenever none is held, so a
  // later call would open it again.
  LogWorkInfo("\r\n\r\nStop aplikacji\r\n\r\n");
  RegCacheLst.reset();
  {
    WorkLog& w = TheWorkLog();
    std::lock_guard<std::mutex> guard(w.lock);
    w.log.reset();
  }
  TankFlgList1.reset();
  TankFlgList2.reset();
}

void SetProcessStatusFileForTest(const std::string& path) {
  StatusFile() = path.empty() ? kDefaultStatusFile : path;
}
