/*
 * Checks how user and actor rights are decoded, changed in bulk and written back. A stored value
 * becomes a set of 101 words of 32 bits; a group number picks the word and a mask picks the bits
 * in it. The fixture puts rows into a station database, runs a change through TRightsSupport on
 * the same session and reads the stored bytes again. Triggers stand in for failing rows and for
 * another program's writes. They show that an ordinary row failure is passed over, while a storage
 * error ends the change.
 */
#include "counterparty/RightsSupport.h"

#include <gtest/gtest.h>

#include "tests/counterparty/StationTestDb.h"

namespace tarv::test {
namespace {

TEST(RightsSetTest, StoredValuesArePaddedOrCutTo404Bytes) {
  EXPECT_EQ(ReadRightsSet({}), TRightsSet{});
  // The first four bytes form word 0 with the lowest byte first; the fifth starts word 1, whose
  // other three bytes are padded with zeros to give 0xFF.
  const TRightsSet shortSet = ReadRightsSet({0x01, 0x02, 0x03, 0x04, 0xFF});
  EXPECT_EQ(shortSet[0], 0x04030201u) << "little-endian words";
  EXPECT_EQ(shortSet[1], 0xFFu);
  std::vector<uint8_t> longValue(500, 0);
  // Byte 400 is the lowest byte of word 100, the last one, since 400 / 4 = 100. Byte 404 would
  // belong to a word 101 and is dropped.
  longValue[400] = 0x80;
  longValue[404] = 0xFF;  // beyond the set
  const TRightsSet cut = ReadRightsSet(longValue);
  EXPECT_EQ(cut[100], 0x80u);
  const std::vector<uint8_t> written = WriteRightsSet(cut);
  EXPECT_EQ(written.size(), 404u);
  EXPECT_EQ(ReadRightsSet(written), cut);
}

class RightsSupportTest : public StationDbTest {
 protected:
  void SetUp() override {
    StationDbTest::SetUp();
    rights.reset(Create<TRightsSupport>(nullptr));
    rights->SetSession(session.get());
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the object works on the base fixture's session, so it goes before
    // that fixture is torn down.
    rights.reset();
    StationDbTest::TearDown();
  }
  // Without a value the column is stored as NULL; with 0 it is a full set of zero bytes. Both read
  // as 0, but only the first has no stored bytes.
  void User(int id, std::optional<uint32_t> word5) {
    std::vector<uint8_t> set;
    if (word5) {
      TRightsSet s{};
      s[5] = *word5;
      set = WriteRightsSet(s);
    }
    Exec("insert into Uzytkownik (ID, NAZWISKO, UPRAWNIENIA) values (:I, :N, :U)",
         {{"I", OraValue::Int(id)}, {"N", OraValue::Text("U" + std::to_string(id))},
          {"U", word5 ? OraValue::Bytes(set) : OraValue::Null()}});
  }
  // Returns no bytes for NULL, so a caller can tell an untouched empty field from a written set of
  // zeros.
  std::vector<uint8_t> Stored(const char* table, int id) {
    const OraValue v = FirstValue(*session, std::string("select UPRAWNIENIA from ") + table + " where ID = :I",
                                  {{"I", OraValue::Int(id)}});
    const auto* b = std::get_if<std::vector<uint8_t>>(&v.v);
    return b ? *b : std::vector<uint8_t>{};
  }
  uint32_t Word5(int id) { return ReadRightsSet(Stored("Uzytkownik", id))[5]; }

  ComponentPtr<TRightsSupport> rights;
};

TEST_F(RightsSupportTest, AddingAndRemovingFollowTheMaskRule) {
  // Adding joins the mask to the word. Removing acts only if the whole mask is set: 0x11 holds
  // just 0x10 of 0x30 and stays, while 0x31 holds all of it and becomes 0x01.
  struct Case {
    const char* name;
    std::optional<uint32_t> before;
    bool add;
    uint32_t mask;
    uint32_t after;
  } cases[] = {
      {"add to an empty field", std::nullopt, true, 0x30, 0x30},
      {"add bits already set", 0x31, true, 0x30, 0x31},
      {"add beside other bits", 0x01, true, 0x30, 0x31},
      {"remove a mask only partly set", 0x11, false, 0x30, 0x11},
      {"remove a mask wholly set", 0x31, false, 0x30, 0x01},
      {"remove from an empty field", std::nullopt, false, 0x30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // User 1 is inserted anew for each case, so the row of the previous case has to go first.
    Exec("delete from Uzytkownik");
    User(1, c.before);
    EXPECT_TRUE(c.add ? rights->AddRightToAllUsers(5, static_cast<int32_t>(c.mask))
                      : rights->RemoveRightFromAllUsers(5, static_cast<int32_t>(c.mask)));
    EXPECT_EQ(Word5(1), c.after);
    EXPECT_EQ(Stored("Uzytkownik", 1).size(), 404u) << "every row is written back whole";
  }
}

TEST_F(RightsSupportTest, OnlyTheRightsColumnIsWrittenAndAFailingRowDoesNotStopTheOthers) {
  User(1, 0);
  User(2, 0);
  User(3, 0);
  Exec("create native trigger UZ_NO_2 before update on Uzytkownik when new.ID = 2 begin "
       "select raise(abort, 'zablokowany'); end;");
  // Another program renames user 3 while the rights change is under way.
  Exec("create native trigger UZ_OTHER after update on Uzytkownik when new.ID = 1 begin "
       "update Uzytkownik set NAZWISKO = 'Zmieniony' where ID = 3; end;");
  // The result is false because row 2 was refused, yet rows 1 and 3 are changed.
  EXPECT_FALSE(rights->AddRightToAllUsers(5, 4));
  EXPECT_EQ(Word5(1), 4u);
  EXPECT_EQ(Word5(2), 0u);
  EXPECT_EQ(Word5(3), 4u);
  // The rename happens while row 1 is written, before row 3's turn. Writing back a name read
  // earlier would restore U3.
  EXPECT_EQ(Rows("select NAZWISKO from Uzytkownik order by ID"), (std::vector<std::string>{"U1", "U2", "Zmieniony"}))
      << "the change made meanwhile survives";
}

// A row the database could not store for its own state ends the change, so
// that the upgrade step runs it again; a repeat completes it.
TEST_F(RightsSupportTest, ARowTheDatabaseCouldNotStoreEndsTheChange) {
  User(1, 0);
  User(2, 0);
  User(3, 0);
  Exec("create native trigger UZ_FULL before update on Uzytkownik when new.ID = 2 begin "
       "select raise(abort, 'ORA-01653: unable to extend table'); end;");
  // Caught by hand instead of with EXPECT_THROW because the code, 1653 from the message text, is
  // checked too.
  try {
    rights->AddRightToAllUsers(5, 4);
    ADD_FAILURE() << "the change went on";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1653);
  }
  EXPECT_EQ(Word5(3), 0u) << "no row after it";
  Exec("drop trigger UZ_FULL");
  // Repeating is harmless for a row that already has the bit, since adding 4 to 4 leaves 4.
  EXPECT_TRUE(rights->AddRightToAllUsers(5, 4));
  for (int id : {1, 2, 3}) EXPECT_EQ(Word5(id), 4u) << id;
}

TEST_F(RightsSupportTest, AGroupOutsideTheSetIsRejectedBeforeAnyRowChanges) {
  User(1, 0x7);
  Exec("insert into Aktor (ID, NAZWA) values (1, 'A')");
  // Groups run from 0 to 100, so -1 and 101 are the nearest values outside.
  for (int32_t group : {-1, 101, 1000}) {
    SCOPED_TRACE(group);
    EXPECT_THROW(rights->AddRightToAllUsers(group, 1), Exception);
    EXPECT_THROW(rights->RemoveRightFromAllActors(group, 1), Exception);
  }
  EXPECT_EQ(Word5(1), 7u);
  // The actor's field is still NULL, so the refused calls did not even write back a set of zeros.
  EXPECT_TRUE(Stored("Aktor", 1).empty());
  EXPECT_TRUE(rights->AddRightToAllActors(100, 1));
  EXPECT_EQ(ReadRightsSet(Stored("Aktor", 1))[100], 1u);
}

}  // namespace
}  // namespace tarv::test
