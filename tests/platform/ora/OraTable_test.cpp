// Tables opened by name: the filter, the row limit that gives columns
// without rows, editing.
#include "platform/ora/OraTable.h"

#include <gtest/gtest.h>

#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;

namespace {

class OraTableTest : public ComponentTest {
 protected:
  // Each call creates a fresh component that is not yet opened. An empty filter leaves FilterSQL
  // untouched.
  TOraTable* Table(const std::string& name, const std::string& filter = {}) {
    auto* t = Create<TOraTable>(module.get());
    t->Session = db.get();
    t->TableName = name;
    if (!filter.empty()) t->FilterSQL = filter;
    return t;
  }
};

}  // namespace

TEST_F(OraTableTest, RowNumLimitGivesTheColumnsWithoutRows) {
  for (const char* n : {"A", "B", "C"}) AddKontrahent(n);
  struct Case {
    const char* filter;
    int rows;
  };
  // The limit counts rows after the other conditions: NAZWA <> 'A' leaves B and C, and ROWNUM <= 5
  // cuts neither, giving 2. The spelling without spaces and in lower case must work too.
  const Case cases[] = {
      {"ROWNUM <= 0", 0}, {"rownum<=2", 2}, {"ROWNUM < 2", 1},
      {"ROWNUM = 1", 1},  {"NAZWA <> 'A' AND ROWNUM <= 5", 2}, {"NAZWA = 'B'", 1},
  };
  for (const Case& c : cases) {
    auto* t = Table("Kontrahent", c.filter);
    t->Open();
    EXPECT_EQ(t->RecordCount(), c.rows) << c.filter;
    // The column count must be the same for every filter, including the one that lets no row
    // through.
    EXPECT_EQ(t->FieldCount(), 7) << c.filter;
    EXPECT_NE(t->FindField("CentralaID"), nullptr);
  }
  // Columns added later show up on the next open.
  auto* t = Table("KONTRAHENT", "ROWNUM <= 0");
  t->Open();
  t->Close();
  db->ExecSQL("ALTER TABLE KONTRAHENT ADD HALANR NUMBER(11)");
  t->Open();
  // The column was created as HALANR, so the lookup has to ignore case.
  EXPECT_NE(t->FindField("HalaNR"), nullptr);
}

TEST_F(OraTableTest, AMissingTableRaisesAndANameMustBePlain) {
  // Code 942 is Oracle's "table or view does not exist"; it must be raised even though the filter
  // asks for no rows.
  EXPECT_EQ(CodeOf([&] { Table("NO_SUCH", "ROWNUM <= 0")->Open(); }), 942);
  EXPECT_THROW(Table("KONTRAHENT; DROP TABLE GRUPY")->Open(), Exception);
  EXPECT_THROW(Table("")->Open(), Exception);
}

TEST_F(OraTableTest, RowsAreEditedThroughTheTable) {
  AddKontrahent("A");
  auto* t = Table("KONTRAHENT");
  t->Open();
  t->Edit();
  t->FieldByName("NAZWA")->SetAsString("B");
  t->Post();
  // No ID is set for the new row, yet 2 is read back after Post, so the key is filled in along the
  // way.
  t->Append();
  t->FieldByName("NAZWA")->SetAsString("C");
  t->Post();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  // Nothing here calls Commit, so both posts must already be committed by themselves.
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"B", "C"}));
}
