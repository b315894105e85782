#pragma once
// The pool of table-access objects through which printouts and record
// objects read and write single rows: one shared access object per table
// number and mode, counted, created on first use by the pool's factory and
// freed when its last holder gives it back.
//
// The factory and the access objects for real tables belong to the host
// program's data-access layer; inside the plug-ins no pool is constructed and
// the slot DBAccessPool stays nullptr. Tests (and a host) derive a pool with
// a factory and fill the slot.
//
// Thread use: every acquire and release runs under one process-wide lock;
// the access objects themselves are used by one holder at a time.
#include <cstdint>
#include <string>

#include "common/Objects.h"

class TDataSet;

inline constexpr int32_t kPoolModeNormal = 0;
inline constexpr int32_t kPoolModeReadOnly = -2;

// Root of the table-access objects. A descendant reads one table through its
// query and fills the row record it is given (whose first field is the
// 32-bit row id).
class TKeltDBAccess : public TObject {
 public:
  explicit TKeltDBAccess(std::string className = "TKeltDBAccess") : ClassName(std::move(className)) {}

  // The class name as the access layer reports it; the pool never closes
  // the data set of a "TOracleDAccess".
  std::string ClassName;

  // The query positioned on the current row; nullptr when there is none.
  virtual TDataSet* DataSet() { return nullptr; }
  // Row operations on a record buffer; false when not done (the base does
  // none).
  virtual bool Read(void* Rec);
  virtual bool Insert(void* Rec);
  virtual bool Update(void* Rec);
  virtual bool Delete(void* Rec);
};

class TDBAccessPool : public TObject {
 public:
  TDBAccessPool();
  ~TDBAccessPool() override;
  // Frees every entry and its access object.
  void Done() override;

  // The shared access object of the table (mode 0 / mode -2), counted;
  // nullptr when the factory makes none.
  TKeltDBAccess* Acquire(uint16_t TableNo);
  TKeltDBAccess* AcquireReadOnly(uint16_t TableNo);
  // Gives an object back. At the last holder its data set is closed and the
  // object freed; when closing fails the entry stays (count 0) and the next
  // acquire reuses it. An object the pool does not hold is ignored.
  void Release(TKeltDBAccess* Access);
  void ReleaseReadOnly(TKeltDBAccess* Access);
  // The same on the read-only list, found by table number.
  void ReleaseReadOnlyID(uint16_t TableNo);

  // How many holders the table's entry has; -1 when there is no entry.
  int32_t Holders(uint16_t TableNo, int32_t Mode);

 protected:
  // The factory: a new access object for the table in that mode, or nullptr.
  virtual TKeltDBAccess* MakeAccess(uint16_t TableNo, int32_t Mode);

 private:
  class TEntryList;
  TKeltDBAccess* AcquireFrom(TEntryList& list, uint16_t TableNo, int32_t Mode);
  void ReleaseAt(TEntryList& list, int32_t index);

  TEntryList* normal_;
  TEntryList* readOnly_;
};

// The host's pool; nullptr inside the plug-ins.
extern TDBAccessPool* DBAccessPool;
