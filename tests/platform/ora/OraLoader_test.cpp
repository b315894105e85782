// The bulk loader: rows put through the callback, loaded inside the caller's
// transaction.
#include "platform/ora/OraLoader.h"

#include <gtest/gtest.h>

#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;

namespace {

// The base SetUp has to run first, because it supplies the db and module that the table and the
// loader are built on.
class OraLoaderTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    // The default on OPIS separates two outcomes: a column left out of the insert would read x,
    // while one written as NULL reads as a dash in Rows.
    db->ExecSQL("CREATE TABLE PRODVJQ (EAN VARCHAR2(13), NRGRUPY NUMBER(3), OPIS VARCHAR2(24) DEFAULT 'x')");
    loader = Create<TOraLoader>(module.get());
    loader->Session = db.get();
    loader->TableName = "PRODVJQ";
    loader->LoadMode = lmDML;
  }
  std::vector<std::string> Rows(TOraSession& s) {
    // NVL makes NULL cells visible in the joined text, so a row with group 3 and no OPIS reads
    // 5900000000001/3/-.
    auto st = s.Prepare("SELECT EAN || '/' || NVL(NRGRUPY, -1) || '/' || NVL(OPIS, '-') FROM PRODVJQ ORDER BY EAN");
    st->Execute();
    std::vector<std::string> out;
    while (st->Next()) out.push_back(std::get<std::string>(st->Column(0).v));
    st->Close();
    return out;
  }
  TOraLoader* loader = nullptr;
};

}  // namespace

TEST_F(OraLoaderTest, LoadsRowsInTheCallersTransaction) {
  // The first argument picks the column by index from 0 or by name in either case; the second is
  // the row number, counted from 1.
  loader->OnPutData = [](TOraLoader* l) {
    l->PutColumnData(0, 2, "5900000000002");
    l->PutColumnData("nrgrupy", 2, 7);
    l->PutColumnData(0, 1, "5900000000001");  // rows in any order, loaded by number
    l->PutColumnData(1, 1, 3);
  };
  db->StartTransaction();
  db->ExecSQL("DELETE FROM PRODVJQ");
  EXPECT_EQ(loader->Load(), 2);
  ASSERT_EQ(loader->Columns.size(), 3u) << "taken from the table";
  EXPECT_EQ(Rows(*db), (std::vector<std::string>{"5900000000001/3/-", "5900000000002/7/-"}))
      << "a cell not put is NULL";
  // A new session sees committed rows alone, so the empty list shows that the load is still
  // pending in db.
  EXPECT_EQ(Rows(*Connect()), std::vector<std::string>{}) << "nothing committed by the loader";
  db->Rollback();
  EXPECT_EQ(Rows(*db), std::vector<std::string>{});

  db->StartTransaction();
  loader->Load();
  db->Commit();
  EXPECT_EQ(Rows(*Connect()).size(), 2u);
}

TEST_F(OraLoaderTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  // With one column listed, index 1 is past the end, and OPIS is refused although the table has
  // it.
  loader->Columns = {{"EAN", TFieldType::ftString, 13}};
  loader->OnPutData = [](TOraLoader* l) { l->PutColumnData(0, 0, "1"); };
  EXPECT_THROW(loader->Load(), Exception) << "rows are numbered from 1";
  loader->OnPutData = [](TOraLoader* l) { l->PutColumnData(1, 1, "1"); };
  EXPECT_THROW(loader->Load(), Exception) << "no such column";
  loader->OnPutData = [](TOraLoader* l) { l->PutColumnData("OPIS", 1, "1"); };
  EXPECT_THROW(loader->Load(), Exception) << "not a loaded column";
  EXPECT_FALSE(db->HasPendingWork());
  loader->TableName = "PRODVJQ WHERE 1=1";
  EXPECT_THROW(loader->Load(), Exception);
}
