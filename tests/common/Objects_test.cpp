/*
 * Runs the pointer collections with items that report their own clean-up: a Probe adds to a shared
 * Tracker when Done runs and again when its destructor runs, so a test can tell an item that was
 * detached from one that was disposed of. Keys turns a collection into the ints its probes hold,
 * to compare their order, and RunErrorOf turns a thrown run error into its code, 0 meaning none.
 * Each Tracker is declared before the collection that uses it, because destructors at the end of a
 * test still write to it.
 */
#include "common/Objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Tracker {
  int done = 0;
  int destroyed = 0;
};

// An item that counts its Done calls and destructions.
class Probe : public TObject {
 public:
  Probe(int key, Tracker* tracker, bool failInDone = false) : key(key), tracker_(tracker), fail_(failInDone) {}
  ~Probe() override {
    if (tracker_) ++tracker_->destroyed;
  }
  void Done() override {
    if (tracker_) ++tracker_->done;
    // Throws after the call is counted, so a failing probe still adds to done and a test can see
    // that Done was reached.
    if (fail_) throw Exception("clean-up failed");
  }
  int key;

 private:
  Tracker* tracker_;
  bool fail_;
};

class IntSorted : public TSortedPtrCollection {
 public:
  using TSortedPtrCollection::TSortedPtrCollection;
  // KeyOf hands out the address of the probe's int, so the two pointers here point to ints, and a
  // key passed to Search has to be an int as well.
  int Compare(const void* a, const void* b) override {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Comparing instead of subtracting keeps the sign right for ints far apart, where x - y would
    // overflow.
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const void* KeyOf(TObject* item) override { return &static_cast<Probe*>(item)->key; }
};

std::vector<int> Keys(TPtrCollection& c) {
  std::vector<int> keys;
  // Every item has to be a Probe and not null, as the cast is unchecked.
  for (int32_t i = 0; i < c.Count(); ++i) keys.push_back(static_cast<Probe*>(c.At(i))->key);
  return keys;
}

int RunErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ERunError& e) {
    EXPECT_EQ(e.Message(), "Runtime error " + std::to_string(e.Code()));
    return e.Code();
  }
  return 0;
}

TEST(PtrCollection, IndexAndOverflowErrors) {
  Tracker tracker;
  TPtrCollection c(3, 0);  // no growth step
  for (int k : {1, 2, 3}) c.Insert(new Probe(k, &tracker));
  Probe outsider(9, nullptr);
  // The collection is full at Limit 3. AtInsert(4) gives 213 and AtInsert(3) gives 214, so the
  // index is checked before the room.
  const struct {
    const char* what;
    std::function<void()> action;
    int code;
  } cases[] = {
      {"At(Count)", [&] { c.At(3); }, 213},
      {"At(-1)", [&] { c.At(-1); }, 213},
      {"AtDelete(-1)", [&] { c.AtDelete(-1); }, 213},
      {"AtDelete(Count)", [&] { c.AtDelete(3); }, 213},
      {"AtFree(Count)", [&] { c.AtFree(3); }, 213},
      {"AtInsert(-1)", [&] { c.AtInsert(-1, nullptr); }, 213},
      {"AtInsert(Count + 1)", [&] { c.AtInsert(4, nullptr); }, 213},
      {"Delete(not stored)", [&] { c.Delete(&outsider); }, 213},
      {"Insert into full without Delta", [&] { c.Insert(nullptr); }, 214},
      {"AtInsert(Count) into full", [&] { c.AtInsert(3, nullptr); }, 214},
      {"Abstract", [] { Abstract(); }, 211},
  };
  for (const auto& e : cases) EXPECT_EQ(RunErrorOf(e.action), e.code) << e.what;
  EXPECT_EQ(Keys(c), (std::vector<int>{1, 2, 3}));  // no failed call changed anything
  EXPECT_EQ(tracker.done, 0);
  EXPECT_EQ(ERunError(213).ClassName(), "ERunError");
}

TEST(PtrCollection, EmptyCollectionWithoutGrowthOverflows) {
  TPtrCollection c(0, 0);
  EXPECT_EQ(RunErrorOf([&] { c.Insert(nullptr); }), 214);
  EXPECT_EQ(c.Count(), 0);
}

TEST(PtrCollection, GrowsByDeltaUpToTheHardLimit) {
  TPtrCollection c(2, 3);
  EXPECT_EQ(c.Limit(), 2);
  // The third insert finds Limit 2 used up and adds Delta once: 2 + 3 = 5.
  for (int i = 0; i < 3; ++i) c.Insert(nullptr);
  EXPECT_EQ(c.Limit(), 5);
  c.SetLimit(1);  // never below Count
  EXPECT_EQ(c.Limit(), 3);

  TPtrCollection big(16376, 10);
  for (int i = 0; i < 16376; ++i) big.Insert(nullptr);
  // 16386 would pass the maximum, though 16380 items would still fit.
  EXPECT_EQ(RunErrorOf([&] { big.Insert(nullptr); }), 214);
  EXPECT_EQ(big.Count(), 16376);
  // 20000 is cut to the maximum, 16380. Four more items fill it, 16376 + 4, and the fifth has
  // nowhere to go.
  big.SetLimit(20000);
  EXPECT_EQ(big.Limit(), MaxCollectionSize);
  for (int i = 0; i < 4; ++i) big.Insert(nullptr);
  EXPECT_EQ(RunErrorOf([&] { big.Insert(nullptr); }), 214);
  EXPECT_EQ(big.Count(), MaxCollectionSize);
}

TEST(PtrCollection, NegativeDeltaCannotGrow) {
  // A step of -4 counts as no growth instead of shrinking the array: Count and Limit both stay 1.
  TPtrCollection c(1, -4);
  c.Insert(nullptr);
  EXPECT_EQ(RunErrorOf([&] { c.Insert(nullptr); }), 214);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Limit(), 1);
}

TEST(PtrCollection, InsertAndDeleteKeepTheOrder) {
  Tracker tracker;
  TPtrCollection c(1, 1);
  c.Insert(new Probe(2, &tracker));
  c.AtInsert(0, new Probe(1, &tracker));
  c.AtInsert(2, new Probe(4, &tracker));  // Count itself is allowed
  c.AtInsert(2, new Probe(3, &tracker));
  EXPECT_EQ(Keys(c), (std::vector<int>{1, 2, 3, 4}));

  TObject* second = c.At(1);
  EXPECT_EQ(c.IndexOf(second), 1);
  c.AtDelete(1);  // detaches only
  EXPECT_EQ(Keys(c), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(c.IndexOf(second), -1);
  EXPECT_EQ(tracker.done, 0);
  Dispose(second);
  EXPECT_EQ(tracker.done, 1);
  EXPECT_EQ(tracker.destroyed, 1);
}

TEST(PtrCollection, DisposesOfWhatItOwnsExactlyOnce) {
  Tracker tracker;
  auto* c = new TPtrCollection(4, 4);
  auto* kept = new Probe(0, &tracker);
  c->Insert(kept);
  for (int k = 1; k <= 5; ++k) c->Insert(new Probe(k, &tracker));

  c->Delete(kept);
  EXPECT_EQ(tracker.done, 0);
  c->AtFree(0);   // item 1
  c->Free(c->At(0));  // item 2
  EXPECT_EQ(tracker.done, 2);
  EXPECT_EQ(tracker.destroyed, 2);

  c->FreeAll();  // items 3 to 5
  EXPECT_EQ(tracker.done, 5);
  EXPECT_EQ(tracker.destroyed, 5);
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(c->Limit(), 8);  // FreeAll keeps the array

  // Delete left kept alive and owned by the test. Putting it back hands it to the collection
  // again, which makes it the sixth disposal.
  c->Insert(kept);
  Dispose(c);  // Done: FreeAll, then the array goes
  EXPECT_EQ(tracker.done, 6);
  EXPECT_EQ(tracker.destroyed, 6);
}

TEST(PtrCollection, DoneReleasesTheArrayAndTheDestructorNothingMore) {
  Tracker tracker;
  {
    TPtrCollection c(4, 4);
    c.Insert(new Probe(1, &tracker));
    c.Done();
    EXPECT_EQ(c.Limit(), 0);
    EXPECT_EQ(c.Items(), nullptr);
  }
  EXPECT_EQ(tracker.done, 1);
  EXPECT_EQ(tracker.destroyed, 1);
  {
    // Dropped without Done: the items still go, each once.
    TPtrCollection c(4, 4);
    c.Insert(new Probe(2, &tracker));
    // A null item is passed over in the clean-up: both counters go up by one only.
    c.Insert(nullptr);
  }
  EXPECT_EQ(tracker.done, 2);
  EXPECT_EQ(tracker.destroyed, 2);
}

TEST(PtrCollection, AnItemFailingInDoneIsStillFreedAndOthersFollow) {
  Tracker tracker;
  ObjectPtr<TPtrCollection> c(new TPtrCollection(3, 1));
  c->Insert(new Probe(1, &tracker));
  c->Insert(new Probe(2, &tracker, /*failInDone=*/true));
  c->Insert(new Probe(3, &tracker));
  // FreeAll swallows the second probe's exception, deletes that probe all the same and carries on,
  // so both counters reach 3.
  EXPECT_NO_THROW(c->FreeAll());
  EXPECT_EQ(tracker.done, 3);
  EXPECT_EQ(tracker.destroyed, 3);
}

// A collection whose Error only records, as a descendant may choose.
class QuietCollection : public TPtrCollection {
 public:
  using TPtrCollection::TPtrCollection;
  // Codes arrive here as -1 for a bad index and -2 for an overflow, the cases that the base class
  // reports as 213 and 214. Returning instead of throwing sends control back into the failed
  // operation.
  void Error(int32_t code, int32_t) override { codes.push_back(code); }
  std::vector<int32_t> codes;
};

TEST(PtrCollection, FailedOperationsStopWhenErrorReturns) {
  QuietCollection c(1, 0);
  c.Insert(nullptr);
  EXPECT_EQ(c.At(5), nullptr);
  c.AtInsert(1, nullptr);   // full: must not write past the array
  c.AtInsert(7, nullptr);
  c.AtDelete(-1);
  EXPECT_EQ(c.codes, (std::vector<int32_t>{-1, -2, -1, -1}));
  EXPECT_EQ(c.Count(), 1);
}

TEST(SortedPtrCollection, InsertsInKeyOrderAndRefusesEqualKeys) {
  Tracker tracker;
  IntSorted c(2, 2);
  for (int k : {5, 1, 3, 9, 7}) EXPECT_TRUE(c.Insert(new Probe(k, &tracker)));
  EXPECT_EQ(Keys(c), (std::vector<int>{1, 3, 5, 7, 9}));

  auto* again = new Probe(3, &tracker);
  EXPECT_FALSE(c.Insert(again));  // not stored: still ours
  EXPECT_EQ(c.Count(), 5);
  EXPECT_EQ(c.IndexOf(again), 1);  // the stored 3's position
  Dispose(again);

  const struct {
    int key;
    bool found;
    int32_t index;
  } searches[] = {{0, false, 0}, {1, true, 0}, {4, false, 2}, {9, true, 4}, {10, false, 5}};
  for (const auto& s : searches) {
    // Starts at -1, so a Search that finds nothing still has to write the index. For a missing key
    // that is the place to insert it: 4 belongs between 3 at index 1 and 5 at index 2, so the
    // result is 2.
    int32_t index = -1;
    EXPECT_EQ(c.Search(&s.key, index), s.found) << s.key;
    EXPECT_EQ(index, s.index) << s.key;
  }
}

TEST(SortedPtrCollection, IndexOfByKeyCanDetachAnotherItem) {
  Tracker tracker;
  IntSorted c(4, 4);
  auto* stored = new Probe(3, &tracker);
  c.Insert(new Probe(1, &tracker));
  c.Insert(stored);
  Probe outsider(3, nullptr);
  // Delete finds the position by key, so it detaches the stored item.
  c.Delete(&outsider);
  EXPECT_EQ(Keys(c), (std::vector<int>{1}));
  Dispose(stored);
  Probe absent(4, nullptr);
  EXPECT_EQ(c.IndexOf(&absent), -1);
}

TEST(SortedPtrCollection, DuplicatesGoBeforeEqualKeysAndAreFoundByPointer) {
  Tracker tracker;
  IntSorted c(4, 4);
  c.Duplicates = true;
  auto* first = new Probe(3, &tracker);
  auto* second = new Probe(3, &tracker);
  auto* third = new Probe(3, &tracker);
  c.Insert(new Probe(1, &tracker));
  c.Insert(first);
  c.Insert(new Probe(8, &tracker));
  // With 1, 3, 8 stored, the search for 3 stops at index 1 and the new item goes in there, pushing
  // the older one to 2. The third repeats this, so equal keys stand newest first.
  c.Insert(second);
  c.Insert(third);
  EXPECT_EQ(Keys(c), (std::vector<int>{1, 3, 3, 3, 8}));
  EXPECT_EQ(c.At(1), third);
  EXPECT_EQ(c.At(2), second);
  EXPECT_EQ(c.At(3), first);

  int32_t index = -1;
  const int key = 3;
  EXPECT_TRUE(c.Search(&key, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.IndexOf(first), 3);
  EXPECT_EQ(c.IndexOf(third), 1);
  Probe outsider(3, nullptr);
  EXPECT_EQ(c.IndexOf(&outsider), -1);  // the scan runs off the end

  c.Free(second);
  EXPECT_EQ(c.IndexOf(first), 2);
  EXPECT_EQ(tracker.done, 1);
}

}  // namespace
