/*
 * Checks that the pool shares one counted access object per table and mode, and frees it with its
 * last holder. A fake pool supplies the objects, and a journal records what the factory was asked
 * for, how many closings were tried and how many objects were destroyed. Tests compare these
 * records with the holder counts. A count of -1 means the pool has no entry, while 0 means it
 * keeps an object nobody holds.
 */
#include "common/DBAccessPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ora/DataSet.h"

namespace {

struct Journal {
  // A plain vector, unlike the counters below, so the thread test relies on the pool making its
  // factory calls one at a time.
  std::vector<std::pair<uint16_t, int32_t>> asked;  // factory calls
  std::atomic<int> closed{0};
  std::atomic<int> disposed{0};
};

class OneRowDataSet : public TDataSet {
 public:
  explicit OneRowDataSet(Journal& j) : TDataSet(nullptr), j_(j) {}
  bool failClose = false;

 protected:
  void OpenCursor(std::vector<FieldDef>& defs, std::vector<Row>& rows) override {
    defs.push_back({"ID", TFieldType::ftInteger, 0});
    rows.push_back({OraValue::Int(1)});
  }
  void CloseCursor() override {
    // Counted before the throw, so closed tells how many closings were tried and not how many
    // succeeded.
    ++j_.closed;
    if (failClose) throw Exception("close failed");
  }

 private:
  Journal& j_;
};

class FakeAccess : public TKeltDBAccess {
 public:
  // ds is built from the parameter j because j_ is declared after it and is not yet set. Opening
  // the data set here gives the pool something to close at the last release.
  FakeAccess(Journal& j, std::string className) : TKeltDBAccess(std::move(className)), ds(j), j_(j) { ds.Open(); }
  ~FakeAccess() override { ++j_.disposed; }
  TDataSet* DataSet() override { return &ds; }
  OneRowDataSet ds;

 private:
  Journal& j_;
};

// Table 99 has no access object; table 64 is reached through the access
// class whose data set the pool leaves open.
class FakePool : public TDBAccessPool {
 public:
  Journal j;

 protected:
  TKeltDBAccess* MakeAccess(uint16_t TableNo, int32_t Mode) override {
    j.asked.emplace_back(TableNo, Mode);
    if (TableNo == 99) return nullptr;
    return new FakeAccess(j, TableNo == 64 ? "TOracleDAccess" : "TKontrahDAccess");
  }
};

// The downcast holds because FakePool's factory creates nothing but FakeAccess objects.
FakeAccess* Fake(TKeltDBAccess* a) { return static_cast<FakeAccess*>(a); }

class DBAccessPoolTest : public ::testing::Test {
 protected:
  ObjectPtr<FakePool> pool{new FakePool};
};

TEST_F(DBAccessPoolTest, OneCountedObjectPerTableFreedByItsLastHolder) {
  TKeltDBAccess* a = pool->Acquire(1);
  for (uint16_t t : {81, 8, 39, 18}) pool->Acquire(t);
  TKeltDBAccess* b = pool->Acquire(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Five tables took part in six acquires; the second request for table 1 was served without the
  // factory.
  EXPECT_EQ(pool->j.asked.size(), 5u);
  EXPECT_EQ(pool->Holders(1, kPoolModeNormal), 2);
  EXPECT_EQ(pool->Holders(39, kPoolModeNormal), 1);

  pool->Release(a);
  EXPECT_EQ(pool->j.closed, 0);
  EXPECT_TRUE(Fake(b)->ds.Active());
  pool->Release(b);
  EXPECT_EQ(pool->j.closed, 1);
  EXPECT_EQ(pool->j.disposed, 1);
  EXPECT_EQ(pool->Holders(1, kPoolModeNormal), -1);

  pool->Acquire(1);
  // The freed object is not remembered, so acquiring table 1 again costs a sixth factory call.
  EXPECT_EQ(pool->j.asked.size(), 6u);
  EXPECT_EQ(pool->Holders(8, kPoolModeNormal), 1);
}

TEST_F(DBAccessPoolTest, ReadOnlyObjectsAreKeptApart) {
  TKeltDBAccess* rw = pool->Acquire(18);
  TKeltDBAccess* ro = pool->AcquireReadOnly(18);
  EXPECT_NE(rw, ro);
  // The second number is the mode handed to the factory: 0 for a normal object, -2 for a read-only
  // one.
  EXPECT_EQ(pool->j.asked, (std::vector<std::pair<uint16_t, int32_t>>{{18, 0}, {18, -2}}));

  pool->Release(ro);  // not on the normal list
  pool->ReleaseReadOnly(rw);
  EXPECT_EQ(pool->Holders(18, kPoolModeNormal), 1);
  EXPECT_EQ(pool->Holders(18, kPoolModeReadOnly), 1);
  pool->ReleaseReadOnly(ro);
  EXPECT_EQ(pool->Holders(18, kPoolModeReadOnly), -1);
  EXPECT_EQ(pool->j.disposed, 1);
}

// Another holder still reads through the shared data set: releasing by
// table number must not close it under them.
TEST_F(DBAccessPoolTest, ReleaseByTableNumberClosesOnlyAtTheLastHolder) {
  TKeltDBAccess* a = pool->AcquireReadOnly(44);
  pool->AcquireReadOnly(44);
  // With two holders the first release must not touch the data set at all; a premature close would
  // be counted and would throw.
  Fake(a)->ds.failClose = true;
  pool->ReleaseReadOnlyID(44);
  EXPECT_TRUE(Fake(a)->ds.Active());
  EXPECT_EQ(pool->j.closed, 0);
  EXPECT_EQ(pool->Holders(44, kPoolModeReadOnly), 1);

  Fake(a)->ds.failClose = false;
  pool->ReleaseReadOnlyID(44);
  EXPECT_EQ(pool->j.closed, 1);
  EXPECT_EQ(pool->j.disposed, 1);
  // Neither a second release of a freed table, nor a table never acquired, nor a null object
  // changes anything.
  pool->ReleaseReadOnlyID(44);
  pool->ReleaseReadOnlyID(45);
  pool->Release(nullptr);
  EXPECT_EQ(pool->j.disposed, 1);
}

TEST_F(DBAccessPoolTest, AnObjectWhoseDataSetWouldNotCloseStaysForReuse) {
  for (bool byTableNumber : {false, true}) {
    SCOPED_TRACE(byTableNumber ? "by table number" : "by object");
    ObjectPtr<FakePool> p(new FakePool);
    TKeltDBAccess* a = p->AcquireReadOnly(1);
    Fake(a)->ds.failClose = true;
    // The failing close leaves the object in the pool with 0 holders. The next acquire returns the
    // same pointer without asking the factory, and the release after that destroys it although
    // failClose is still set.
    byTableNumber ? p->ReleaseReadOnlyID(1) : p->ReleaseReadOnly(a);
    EXPECT_EQ(p->j.disposed, 0);
    EXPECT_EQ(p->Holders(1, kPoolModeReadOnly), 0);

    EXPECT_EQ(p->AcquireReadOnly(1), a);
    EXPECT_EQ(p->j.asked.size(), 1u);
    byTableNumber ? p->ReleaseReadOnlyID(1) : p->ReleaseReadOnly(a);
    EXPECT_EQ(p->j.disposed, 1);
  }
}

TEST_F(DBAccessPoolTest, OracleAccessIsFreedWithoutClosingAndMissingTablesGiveNothing) {
  TKeltDBAccess* a = pool->Acquire(64);
  EXPECT_EQ(a->ClassName, "TOracleDAccess");
  pool->Release(a);
  // The data set was opened by the constructor, so a count of 0 shows that the pool skipped the
  // close for this class.
  EXPECT_EQ(pool->j.closed, 0);
  EXPECT_EQ(pool->j.disposed, 1);

  EXPECT_EQ(pool->Acquire(99), nullptr);
  EXPECT_EQ(pool->AcquireReadOnly(99), nullptr);
  EXPECT_EQ(pool->Holders(99, kPoolModeNormal), -1);
  EXPECT_EQ(pool->Acquire(99), nullptr);
  // One call for table 64 and three for table 99: a null result is not remembered, so each request
  // asks the factory again.
  EXPECT_EQ(pool->j.asked.size(), 4u);
}

TEST_F(DBAccessPoolTest, HoldersOnSeveralThreadsShareOneObject) {
  auto work = [this] {
    for (int i = 0; i < 500; ++i) {
      TKeltDBAccess* a = pool->AcquireReadOnly(1);
      TKeltDBAccess* b = pool->AcquireReadOnly(8);
      pool->ReleaseReadOnly(a);
      pool->ReleaseReadOnlyID(8);
      (void)b;
    }
  };
  // This extra holder keeps the object of table 1 alive throughout, so the threads only compete
  // for its count. Table 8 has no such holder and may be created and freed many times.
  TKeltDBAccess* keep = pool->AcquireReadOnly(1);
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(pool->Holders(1, kPoolModeReadOnly), 1);
  EXPECT_EQ(pool->Holders(8, kPoolModeReadOnly), -1);
  // Each object made has been destroyed, except the one that keep still holds.
  EXPECT_EQ(static_cast<int>(pool->j.asked.size()) - 1, pool->j.disposed.load());
  pool->ReleaseReadOnly(keep);
  EXPECT_EQ(static_cast<int>(pool->j.asked.size()), pool->j.disposed.load());
}

}  // namespace
