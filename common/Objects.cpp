/*
 * Raises run-time errors as exceptions and keeps owned object pointers in a growable array, plain
 * or sorted by key. Insertions end in AtInsert, which makes room; AtDelete and Delete only take a
 * pointer out, while the Free methods also destroy the object. In the sorted kind Search gives
 * Insert its position, so a key must not change while its item is inside.
 */
#include "common/Objects.h"

#include <algorithm>

ERunError::ERunError(int code) : Exception("Runtime error " + std::to_string(code)), code_(code) {}

void Abstract() { throw ERunError(211); }

void Dispose(TObject* object) {
  if (object == nullptr) return;
  object->Done();
  delete object;
}

// ---------------------------------------------------------------- collection

TPtrCollection::TPtrCollection(int32_t aLimit, int32_t aDelta) : delta_(aDelta) { SetLimit(aLimit); }

// Qualified: a descendant's FreeItem is gone by now.
TPtrCollection::~TPtrCollection() {
  for (int32_t i = 0; i < count_; ++i) TPtrCollection::FreeItem(items_[i]);
}

void TPtrCollection::Done() {
  FreeAll();
  SetLimit(0);
  TObject::Done();
}

// Code -1 (bad index) becomes runtime error 213, code -2 (no room) 214.
void TPtrCollection::Error(int32_t code, int32_t /*info*/) { throw ERunError(212 - code); }

void TPtrCollection::FreeItem(TObject* item) {
  if (item == nullptr) return;
  try {
    item->Done();
  } catch (...) {
    // An item that fails to clean up must not stop its owner's clean-up.
  }
  delete item;
}

int32_t TPtrCollection::IndexOf(TObject* item) {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return -1;
}

bool TPtrCollection::Insert(TObject* item) {
  const int32_t before = count_;
  AtInsert(count_, item);
  return count_ > before;
}

void TPtrCollection::SetLimit(int32_t aLimit) {
  // Never below count_, so no item is cut off; this is why Done empties the collection before it
  // asks for 0.
  aLimit = std::clamp(aLimit, count_, std::max(count_, MaxCollectionSize));
  if (aLimit == limit_) return;
  std::unique_ptr<TObject*[]> items;
  if (aLimit > 0) {
    // Allocated before the old array is let go, so a failed allocation leaves the collection
    // unchanged.
    items = std::make_unique<TObject*[]>(static_cast<size_t>(aLimit));
    std::copy_n(items_.get(), count_, items.get());
  }
  items_ = std::move(items);
  limit_ = aLimit;
}

TObject* TPtrCollection::At(int32_t index) {
  if (index < 0 || index >= count_) {
    Error(-1, 0);
    return nullptr;
  }
  return items_[index];
}

void TPtrCollection::AtDelete(int32_t index) {
  if (index < 0 || index >= count_) {
    Error(-1, 0);
    return;
  }
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
}

void TPtrCollection::AtFree(int32_t index) {
  TObject* item = At(index);
  AtDelete(index);
  // Freed last, when the array no longer holds the pointer.
  FreeItem(item);
}

void TPtrCollection::AtInsert(int32_t index, TObject* item) {
  if (index < 0 || index > count_) {
    Error(-1, 0);
    return;
  }
  if (count_ == limit_) {
    // A negative step counts as none: it could not make room.
    if (delta_ <= 0 || limit_ + delta_ > MaxCollectionSize) {
      Error(-2, 0);
      return;
    }
    SetLimit(limit_ + delta_);
    if (count_ == limit_) {
      Error(-2, 0);
      return;
    }
  }
  // Copies from the end because the ranges overlap: inserting at 1 into A B C moves C, then B.
  std::copy_backward(items_.get() + index, items_.get() + count_, items_.get() + count_ + 1);
  items_[index] = item;
  ++count_;
}

void TPtrCollection::Delete(TObject* item) { AtDelete(IndexOf(item)); }

void TPtrCollection::Free(TObject* item) {
  // An item that is not in the collection gives index -1 and raises the error here, before it
  // could be freed.
  Delete(item);
  FreeItem(item);
}

void TPtrCollection::FreeAll() {
  for (int32_t i = 0; i < count_; ++i) FreeItem(items_[i]);
  count_ = 0;
}

// --------------------------------------------------------- sorted collection

TSortedPtrCollection::TSortedPtrCollection(int32_t aLimit, int32_t aDelta) : TPtrCollection(aLimit, aDelta) {}

// Binary search that also moves left on an equal key, so index ends at the first match or, without
// one, at the insertion point. With Duplicates and keys 10 20 20 30, looking for 20 tries
// positions 1 and 0 and gives 1; looking for 25 gives 3. Without Duplicates a hit sets low above
// high and ends the loop at once.
bool TSortedPtrCollection::Search(const void* key, int32_t& index) {
  bool found = false;
  int32_t low = 0;
  int32_t high = Count() - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int c = Compare(KeyOf(Items()[mid]), key);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        if (!Duplicates) low = mid;
      }
    }
  }
  index = low;
  return found;
}

int32_t TSortedPtrCollection::IndexOf(TObject* item) {
  int32_t index = -1;
  if (!Search(KeyOf(item), index)) return -1;
  // Search stops at the first equal key, so the object itself is found by walking on from there.
  if (Duplicates)
    while (index < Count() && Items()[index] != item) ++index;
  return index < Count() ? index : -1;
}

bool TSortedPtrCollection::Insert(TObject* item) {
  int32_t index = 0;
  // Search must run even with Duplicates, as it sets index; a new item then lands before its
  // equals.
  if (Search(KeyOf(item), index) && !Duplicates) return false;
  const int32_t before = Count();
  AtInsert(index, item);
  return Count() > before;
}
