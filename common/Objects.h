#pragma once
// Old-style objects and the pointer collections built on them.
//
// An old-style object is created with its constructor (the historic Init) and
// disposed through its virtual Done followed by delete: Dispose(), or an
// ObjectPtr that does it. Done is where a descendant's virtual clean-up runs;
// the C++ destructor only releases what Done left behind.
//
// The collections own their items: Done, FreeAll, AtFree and Free dispose of
// them; AtDelete and Delete only detach. Index and overflow errors surface as
// ERunError 213 and 214, as the historic run-time errors did.
// Thread use: none of this locks; a shared collection is guarded by its owner.
#include <cstdint>
#include <memory>

#include "platform/vcl/SysUtils.h"

// A stopped run-time error: 211 abstract call, 213 index out of range,
// 214 collection overflow. Message "Runtime error <code>".
class ERunError : public Exception {
 public:
  explicit ERunError(int code);
  int Code() const { return code_; }
  std::string ClassName() const override { return "ERunError"; }

 private:
  int code_;
};

// Stops with run-time error 211; the body of a slot a descendant leaves out.
[[noreturn]] void Abstract();

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  // The virtual destructor of the old object model; does nothing here.
  virtual void Done() {}
};

// Done, then delete; nothing for nullptr.
void Dispose(TObject* object);

struct ObjectDisposer {
  void operator()(TObject* object) const { Dispose(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectDisposer>;

inline constexpr int32_t MaxCollectionSize = 16380;

class TPtrCollection : public TObject {
 public:
  // Init: no items, Delta := aDelta, then room for aLimit items.
  TPtrCollection(int32_t aLimit, int32_t aDelta);
  // Disposes of items Done did not get to (the base FreeItem rules).
  ~TPtrCollection() override;
  TPtrCollection(const TPtrCollection&) = delete;
  TPtrCollection& operator=(const TPtrCollection&) = delete;

  // FreeAll, then releases the item array.
  void Done() override;
  // Stops with 212 - code: -1 index out of range (213), -2 overflow (214).
  virtual void Error(int32_t code, int32_t info);
  // Done and delete; errors in the item's Done are swallowed.
  virtual void FreeItem(TObject* item);
  // Position of that very pointer, -1 when absent.
  virtual int32_t IndexOf(TObject* item);
  // Adds at the end; true when the item was stored (and is now owned).
  virtual bool Insert(TObject* item);
  // Room for aLimit items, never below Count nor above MaxCollectionSize.
  virtual void SetLimit(int32_t aLimit);

  // Out of range: Error(-1, 0) and nullptr.
  TObject* At(int32_t index);
  void AtDelete(int32_t index);
  void AtFree(int32_t index);
  // 0 to Count is allowed; a full collection grows by Delta or fails with
  // Error(-2, 0) when Delta is 0 or the growth would pass MaxCollectionSize.
  void AtInsert(int32_t index, TObject* item);
  void Delete(TObject* item);
  void Free(TObject* item);
  void FreeAll();

  int32_t Count() const { return count_; }
  int32_t Limit() const { return limit_; }
  int32_t Delta() const { return delta_; }
  void SetDelta(int32_t delta) { delta_ = delta; }
  TObject* const* Items() const { return items_.get(); }

 private:
  std::unique_ptr<TObject*[]> items_;
  int32_t count_ = 0;
  int32_t limit_ = 0;
  int32_t delta_ = 0;
};

// Kept in the order of Compare over KeyOf. Keys are whatever a descendant
// makes them (a pointer to a name, a number cast to a pointer...).
class TSortedPtrCollection : public TPtrCollection {
 public:
  TSortedPtrCollection(int32_t aLimit, int32_t aDelta);

  // Whether several items may share a key; false after construction.
  bool Duplicates = false;

  // Negative, 0 or positive as key1 sorts before, with or after key2.
  virtual int Compare(const void* key1, const void* key2) = 0;
  virtual const void* KeyOf(TObject* item) = 0;
  // Binary search. True when an item with key is stored; index is then the
  // first such item with Duplicates (some such item without), else the
  // position where key belongs.
  virtual bool Search(const void* key, int32_t& index);

  // Found by key: without Duplicates the position of whichever item holds an
  // equal key, even when item itself is not stored; with Duplicates the
  // position of that very pointer at or after the first equal key.
  int32_t IndexOf(TObject* item) override;
  // Without Duplicates an item whose key is already stored is not inserted
  // (false; it stays the caller's). With Duplicates it goes before the
  // stored equal items.
  bool Insert(TObject* item) override;
};
