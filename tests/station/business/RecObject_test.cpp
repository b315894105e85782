/*
 * Checks a record object that loads a counterparty row by key through the access pool and writes
 * it back, and the data module that tells whether tax numbers are already taken. The record tests
 * start from row 7, which the fixture puts into the table, and compare what is read back. The Data
 * stamp that Update sets depends on the DoCentrali settings, which one test varies case by case.
 */
#include "station/business/RecObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "station/business/eKontrah_dm.h"
#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

class RecObjectTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    TRecKontrahent k{};
    k.ID = 7;
    k.Nazwa.Set("Transport Łódź");
    k.Data = EncodeDate(2024, 5, 1);
    PutRow(kPoolTableKontrahent, k);
  }
  // A missing row is reported as a failure with its key, yet the test goes on with the zeroed
  // record.
  TRecKontrahent Row(int32_t id) {
    TRecKontrahent k{};
    EXPECT_TRUE(GetRow(kPoolTableKontrahent, id, k)) << id;
    return k;
  }
};

TEST_F(RecObjectTest, ReadsThroughThePoolAndGivesTheAccessBack) {
  {
    // The inner scope ends the object's life, so the holder count can be compared before and after
    // it gives the access back.
    ObjectPtr<TKontrahRecObject> rec(new TKontrahRecObject(7));
    EXPECT_EQ(rec->loaded, 1);
    EXPECT_EQ(rec->key, 7);
    EXPECT_EQ(rec->Kontrah->Nazwa.Get(), "Transport Łódź");
    EXPECT_EQ(rec->GetRecordSize(), static_cast<int32_t>(sizeof(TRecKontrahent)));
    EXPECT_EQ(DBAccessPool->Holders(kPoolTableKontrahent, kPoolModeNormal), 1);
    ASSERT_NE(rec->dmEKontrah, nullptr);
  }
  EXPECT_EQ(DBAccessPool->Holders(kPoolTableKontrahent, kPoolModeNormal), -1);

  // A missing row leaves a zeroed record with the key.
  ObjectPtr<TKontrahRecObject> none(new TKontrahRecObject(99));
  EXPECT_EQ(none->Kontrah->ID, 99);
  EXPECT_TRUE(none->Kontrah->Nazwa.Empty());
}

TEST_F(RecObjectTest, InsertStampsTheFarFutureAndTakesTheNewKey) {
  // Key 0 starts a new record; Insert then sets key to 8, the next after the fixture's 7.
  ObjectPtr<TKontrahRecObject> rec(new TKontrahRecObject(0));
  rec->Kontrah->Nazwa.Set("Nowy");
  rec->Insert();
  EXPECT_EQ(rec->key, 8);
  const TRecKontrahent stored = Row(8);
  EXPECT_EQ(stored.Nazwa.Get(), "Nowy");
  EXPECT_EQ(stored.Data, EncodeDate(2080, 1, 1));

  rec->Delete();
  TRecKontrahent gone{};
  EXPECT_FALSE(GetRow(kPoolTableKontrahent, 8, gone));
}

TEST_F(RecObjectTest, UpdateStampsOnlyWhenCounterpartiesGoToTheHeadOffice) {
  struct Case {
    const char* what;
    // An empty optional leaves the setting as the case before left it, so the order of the cases
    // matters.
    std::optional<bool> on;         // DoCentrali/Kontrahenci
    std::optional<TDateTime> last;  // DoCentrali/ExpOstatniKontrah
    TDateTime data;
  };
  const std::vector<Case> cases = {
      {"no setting", {}, {}, EncodeDate(2024, 5, 1)},
      {"on, no last export", true, {}, EncodeDateTime(2080, 1, 1, 0, 0, 1, 0)},
      {"switched off", false, EncodeDate(2025, 2, 3), EncodeDate(2024, 5, 1)},
      {"on, last export", true, EncodeDateTime(2025, 2, 3, 10, 20, 30, 0), EncodeDateTime(2025, 2, 3, 10, 20, 31, 0)},
  };
  // Settings stay from one case to the next.
  for (const Case& c : cases) {
    if (c.on) SetGlobalBool("DoCentrali", "Kontrahenci", *c.on);
    if (c.last) ASSERT_TRUE(appGlobalView->WriteDateTime("DoCentrali", "ExpOstatniKontrah", *c.last));
    ObjectPtr<TKontrahRecObject> rec(new TKontrahRecObject(7));
    // The cases before may have stored another stamp, so the date is put back; otherwise the
    // switched-off case would find 2080 from the case above it.
    rec->Kontrah->Data = EncodeDate(2024, 5, 1);
    rec->Update();
    // The expected stamp is the last export plus one second, which is about 1.2e-5 days, so a
    // tolerance of 1e-9 absorbs floating-point error without hiding a missing second.
    EXPECT_NEAR(Row(7).Data, c.data, 1e-9) << c.what;
  }
  // Without a settings view nothing is stamped.
  AppGlobalRegAccess = nullptr;
  // The settings still say on from the last case, so the unchanged date comes from the missing
  // view.
  ObjectPtr<TKontrahRecObject> rec(new TKontrahRecObject(7));
  rec->Kontrah->Data = EncodeDate(2024, 6, 1);
  rec->Update();
  EXPECT_EQ(Row(7).Data, EncodeDate(2024, 6, 1));
}

TEST_F(RecObjectTest, UniquenessOfTaxNumbers) {
  // ID, NIP, Regon, KodPoczt, Rodzaj, TypOdbiorcy
  Exec("insert into Kontrahent (ID, NIP, Regon, KodPoczt, Rodzaj, TypOdbiorcy) values (1, '111', 'R1', '00-001', 2, 2)");
  Exec("insert into Kontrahent (ID, NIP, Regon, KodPoczt, Rodzaj, TypOdbiorcy) values (2, '222', NULL, NULL, 1, 1)");
  // With NIP, REGON and postcode all NULL, this row is what two empty arguments match.
  Exec("insert into Kontrahent (ID, NIP, Regon, KodPoczt, Rodzaj, TypOdbiorcy) values (3, NULL, NULL, NULL, 2, 2)");
  auto dm = CreateOwnerless<TdmEKontrah>();
  struct Case {
    // Picks IsUniqueVantor, where second is the postcode, or IsUnique, where it is the REGON.
    bool vantor;
    int32_t id;
    std::string nip, second;
    bool credit;
    bool unique;
  };
  const std::vector<Case> cases = {
      {false, 0, "111", "R1", false, false},   // same NIP and REGON
      {false, 1, "111", "R1", false, true},    // its own row is left out
      {false, 0, "111", "R2", false, true},    // another REGON
      {false, 0, "111", "", false, true},      // an empty REGON matches only NULL
      {false, 0, "222", "", false, true},      // kind 1: only counted on credit
      {false, 0, "222", "", true, false},
      {false, 0, "", "", false, false},        // both empty: row 3
      {false, 3, "", "", false, true},
      {false, 0, "' or 1=1 --", "", true, true},  // values are bound, not spliced
      {true, 0, "111", "00-001", false, false},
      {true, 0, "111", "00-002", false, true},
      {true, 1, "111", "00-001", false, true},
      {true, 0, "222", "", true, false},
  };
  for (const Case& c : cases) {
    const bool got = c.vantor ? dm->IsUniqueVantor(c.id, c.nip, c.second, c.credit)
                              : dm->IsUnique(c.id, c.nip, c.second, c.credit);
    EXPECT_EQ(got, c.unique) << c.vantor << " " << c.id << " [" << c.nip << "] [" << c.second << "] " << c.credit;
  }
  EXPECT_FALSE(dm->quKontrah->Active());
}

}  // namespace
}  // namespace tarv::test
