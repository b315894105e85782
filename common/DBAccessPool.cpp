/*
 * Shares one access object per table number in each of two sorted lists, normal and read-only, by
 * counting holders. Acquiring raises the count of an existing entry or asks MakeAccess for an
 * object and inserts a new one. Releasing lowers the count and, at zero, closes the data set and
 * frees entry and object together. One lock covers both lists; AcquireFrom takes it itself, while
 * ReleaseAt expects its caller to hold it.
 */
#include "common/DBAccessPool.h"

#include <mutex>

#include "platform/ora/DataSet.h"

TDBAccessPool* DBAccessPool = nullptr;

namespace {

std::mutex& PoolLock() {
  static std::mutex m;
  return m;
}

// Owns its access object, so freeing the entry frees the object too. Count starts at 1 for the
// caller whose acquire created the entry.
class TPoolEntry : public TObject {
 public:
  TPoolEntry(uint16_t tableNo, TKeltDBAccess* access) : TableNo(tableNo), Access(access) {}
  ~TPoolEntry() override { DisposeAccess(); }
  void Done() override { DisposeAccess(); }

  uint16_t TableNo;
  uint16_t Count = 1;
  TKeltDBAccess* Access;

 private:
  void DisposeAccess() noexcept {
    // Clearing Access first keeps Done followed by the destructor from disposing the same object
    // twice.
    TKeltDBAccess* access = Access;
    Access = nullptr;
    try {
      Dispose(access);
    } catch (...) {
    }
  }
};

// The number itself is stored in the pointer, so a key must never be dereferenced.
const void* TableKey(uint16_t tableNo) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(tableNo)); }

// Closes the access object's data set; false when closing raised.
bool CloseDataSet(TKeltDBAccess* access) {
  if (access->ClassName == "TOracleDAccess") return true;
  try {
    if (TDataSet* ds = access->DataSet()) ds->Close();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TKeltDBAccess::Read(void*) { return false; }
bool TKeltDBAccess::Insert(void*) { return false; }
bool TKeltDBAccess::Update(void*) { return false; }
bool TKeltDBAccess::Delete(void*) { return false; }

// Entries in table-number order.
class TDBAccessPool::TEntryList : public TSortedPtrCollection {
 public:
  TEntryList() : TSortedPtrCollection(16, 16) {}
  int Compare(const void* key1, const void* key2) override {
    const auto a = reinterpret_cast<uintptr_t>(key1);
    const auto b = reinterpret_cast<uintptr_t>(key2);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  const void* KeyOf(TObject* item) override { return TableKey(static_cast<TPoolEntry*>(item)->TableNo); }
  TPoolEntry* Entry(int32_t index) { return static_cast<TPoolEntry*>(At(index)); }
  int32_t IndexOfAccess(const TKeltDBAccess* access) {
    for (int32_t i = 0; i < Count(); ++i)
      if (Entry(i)->Access == access) return i;
    return -1;
  }
};

TDBAccessPool::TDBAccessPool() : normal_(new TEntryList), readOnly_(new TEntryList) {}

TDBAccessPool::~TDBAccessPool() { Done(); }

// Acquire and release dereference the lists, so neither may be called after this.
void TDBAccessPool::Done() {
  Dispose(normal_);
  normal_ = nullptr;
  Dispose(readOnly_);
  readOnly_ = nullptr;
}

TKeltDBAccess* TDBAccessPool::MakeAccess(uint16_t, int32_t) { return nullptr; }

TKeltDBAccess* TDBAccessPool::AcquireFrom(TEntryList& list, uint16_t TableNo, int32_t Mode) {
  std::lock_guard lock(PoolLock());
  int32_t index = 0;
  if (list.Search(TableKey(TableNo), index)) {
    TPoolEntry* entry = list.Entry(index);
    // An entry kept after a failed close goes from 0 back to 1 here.
    ++entry->Count;
    return entry->Access;
  }
  // Runs with the non-recursive pool lock held, so an override must not call back into the pool.
  TKeltDBAccess* access = MakeAccess(TableNo, Mode);
  if (!access) return nullptr;
  list.AtInsert(index, new TPoolEntry(TableNo, access));
  return access;
}

void TDBAccessPool::ReleaseAt(TEntryList& list, int32_t index) {
  TPoolEntry* entry = list.Entry(index);
  // The test keeps a count of 0 from wrapping to 65535; releasing such an entry again just retries
  // the close.
  if (entry->Count > 0) --entry->Count;
  // Only the last holder closes and frees: the others still use the object.
  if (entry->Count == 0 && CloseDataSet(entry->Access)) list.AtFree(index);
}

TKeltDBAccess* TDBAccessPool::Acquire(uint16_t TableNo) { return AcquireFrom(*normal_, TableNo, kPoolModeNormal); }

TKeltDBAccess* TDBAccessPool::AcquireReadOnly(uint16_t TableNo) {
  return AcquireFrom(*readOnly_, TableNo, kPoolModeReadOnly);
}

void TDBAccessPool::Release(TKeltDBAccess* Access) {
  std::lock_guard lock(PoolLock());
  const int32_t index = normal_->IndexOfAccess(Access);
  if (index >= 0) ReleaseAt(*normal_, index);
}

void TDBAccessPool::ReleaseReadOnly(TKeltDBAccess* Access) {
  std::lock_guard lock(PoolLock());
  const int32_t index = readOnly_->IndexOfAccess(Access);
  if (index >= 0) ReleaseAt(*readOnly_, index);
}

void TDBAccessPool::ReleaseReadOnlyID(uint16_t TableNo) {
  std::lock_guard lock(PoolLock());
  int32_t index = 0;
  if (readOnly_->Search(TableKey(TableNo), index)) ReleaseAt(*readOnly_, index);
}

int32_t TDBAccessPool::Holders(uint16_t TableNo, int32_t Mode) {
  std::lock_guard lock(PoolLock());
  TEntryList& list = Mode == kPoolModeReadOnly ? *readOnly_ : *normal_;
  int32_t index = 0;
  return list.Search(TableKey(TableNo), index) ? list.Entry(index)->Count : -1;
}
