// Data set behaviour common to every component, through the in-memory table:
// fields, values as text, navigation, the edit cycle and Locate.
#include "platform/ora/VirtualTable.h"

#include <gtest/gtest.h>

namespace {

// A table of payment forms as the system keeps one in memory.
class VirtualTableTest : public ::testing::Test {
 protected:
  // Fields come before Open: an open table refuses AddField, and a table without fields refuses to
  // open.
  void SetUp() override {
    id = vt->AddField("ID", TFieldType::ftInteger);
    name = vt->AddField("Nazwa", TFieldType::ftString, 20);
    amount = vt->AddField("Kwota", TFieldType::ftCurrency);
    vt->Open();
  }
  // Leaves the new row current. An empty n ends up as NULL, since text fields treat the empty
  // string that way.
  void Add(int i, const std::string& n, double kwota) {
    vt->Append();
    id->SetAsInteger(i);
    name->SetAsString(n);
    amount->SetAsFloat(kwota);
    vt->Post();
  }
  // Moves the cursor: afterwards the table is at Eof with its last row current, so a test that
  // depends on the position has to set it again.
  std::vector<int> Ids() {
    std::vector<int> out;
    for (vt->First(); !vt->Eof(); vt->Next()) out.push_back(id->AsInteger());
    return out;
  }

  ComponentPtr<TVirtualTable> vt = CreateOwnerless<TVirtualTable>();
  // These point at the table's field objects and work on whichever row is current, so one pointer
  // gives different values as the cursor moves.
  TField* id = nullptr;
  TField* name = nullptr;
  TField* amount = nullptr;
};

}  // namespace

TEST_F(VirtualTableTest, FieldsByNameIgnoreCaseAndTheFirstDuplicateWins) {
  auto t = CreateOwnerless<TVirtualTable>();
  TField* first = t->AddField("Kod", TFieldType::ftString);
  t->AddField("KOD", TFieldType::ftInteger);
  EXPECT_EQ(t->FieldByName("kod"), first);
  EXPECT_EQ(t->FindField("Missing"), nullptr);
  try {
    t->FieldByName("Missing");
    // FAIL returns from the test, so a lookup that throws nothing cannot pass by missing the catch
    // block. FindField answers the same missing name with a null pointer instead.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Field 'Missing' not found");
  }
}

TEST_F(VirtualTableTest, ValuesReadAsTextTheWayTheClassLibraryShowsThem) {
  auto t = CreateOwnerless<TVirtualTable>();
  struct Case {
    TFieldType type;
    OraValue value;
    const char* text;
  };
  // Decimals take a comma, a whole number in a float field shows no fraction, and a date at
  // midnight shows no time part.
  const Case cases[] = {
      {TFieldType::ftString, OraValue::Null(), ""},
      {TFieldType::ftInteger, OraValue::Null(), ""},
      {TFieldType::ftInteger, OraValue::Int(-42), "-42"},
      {TFieldType::ftFloat, OraValue::Real(2.5), "2,5"},
      {TFieldType::ftFloat, OraValue::Real(0.1), "0,1"},
      {TFieldType::ftFloat, OraValue::Real(3), "3"},
      {TFieldType::ftBoolean, OraValue::Int(1), "True"},
      {TFieldType::ftDateTime, OraValue::Real(EncodeDate(2025, 3, 1)), "2025-03-01"},
      {TFieldType::ftDateTime, OraValue::Real(EncodeDateTime(2025, 3, 1, 7, 5, 9, 0)), "2025-03-01 07:05:09"},
      {TFieldType::ftUnknown, OraValue::Text("łódź"), "łódź"},
  };
  // One column per case, named after its index, so a single row holds every value. The checks on
  // F1 below rely on case 1 staying the NULL integer.
  for (size_t i = 0; i < std::size(cases); ++i) t->AddField("F" + std::to_string(i), cases[i].type);
  t->Open();
  t->Append();
  for (size_t i = 0; i < std::size(cases); ++i) t->Fields()[static_cast<int>(i)]->SetValue(cases[i].value);
  t->Post();
  for (size_t i = 0; i < std::size(cases); ++i) {
    TField* f = t->Fields()[static_cast<int>(i)];
    EXPECT_EQ(f->AsString(), cases[i].text) << f->FieldName();
  }
  EXPECT_EQ(t->FieldByName("F1")->AsInteger(), 0) << "NULL reads as 0";
  EXPECT_TRUE(t->FieldByName("F1")->IsNull());
}

TEST_F(VirtualTableTest, FieldsConvertWhatTheyAreGiven) {
  vt->Append();
  name->SetAsString("a name longer than twenty characters");
  id->SetAsString("17");
  // The comma is read as the decimal sign. 12,34567 rounds to 12.3457, held as 123457
  // ten-thousandths.
  amount->SetAsString("12,34567");
  EXPECT_EQ(name->AsString(), "a name longer than t") << "text fields keep Size characters";
  EXPECT_EQ(id->AsInteger(), 17);
  EXPECT_EQ(amount->AsCurrency(), Currency::FromRaw(123457)) << "currency keeps four decimals";
  EXPECT_THROW(id->SetAsString("x1"), EConvertError);
  name->SetAsString("");
  EXPECT_TRUE(name->IsNull()) << "the empty string is NULL";
  vt->Cancel();
}

TEST_F(VirtualTableTest, NavigationReportsBothEnds) {
  EXPECT_TRUE(vt->IsEmpty());
  EXPECT_TRUE(vt->Eof());
  EXPECT_TRUE(vt->Bof());
  // Record numbers count from 1, so 0 means there is no current row.
  EXPECT_EQ(vt->RecNo(), 0);
  Add(1, "a", 1);
  Add(2, "b", 2);
  Add(3, "c", 3);
  vt->First();
  EXPECT_TRUE(vt->Bof());
  EXPECT_FALSE(vt->Eof());
  vt->Next();
  vt->Next();
  EXPECT_EQ(vt->RecNo(), 3);
  EXPECT_FALSE(vt->Eof());
  // Standing on the last row is not yet Eof: two moves reached row 3 with Eof still false, and
  // only this third one, which finds no row, sets it.
  vt->Next();
  EXPECT_TRUE(vt->Eof()) << "Next past the last row";
  EXPECT_EQ(id->AsInteger(), 3) << "the last row stays current";
  // Last sets Eof at once, unlike arriving at the same row through Next. Prior then steps from row
  // 3 to row 2.
  vt->Last();
  EXPECT_TRUE(vt->Eof());
  vt->Prior();
  EXPECT_EQ(id->AsInteger(), 2);
  EXPECT_EQ(vt->RecordCount(), 3);
}

TEST_F(VirtualTableTest, EditCycle) {
  Add(1, "a", 1);
  Add(3, "c", 3);
  // Insert goes before the current row.
  vt->Last();
  // The cursor is on the row with ID 3, so the new row lands between 1 and 3.
  vt->Insert();
  id->SetAsInteger(2);
  vt->Post();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));

  vt->First();
  vt->Edit();
  name->SetAsString("changed");
  // During an edit the field holds the new text while OldValue still gives the text from before
  // Edit.
  EXPECT_EQ(name->OldValue().v, OraValue::Text("a").v);
  EXPECT_TRUE(vt->Modified());
  vt->Cancel();
  EXPECT_EQ(name->AsString(), "a") << "Cancel drops the change";

  vt->Edit();
  name->SetAsString("changed");
  vt->Next();  // navigation posts the pending edit
  // Next left the cursor on the second row, so the posted text has to be read back from the first.
  vt->First();
  EXPECT_EQ(name->AsString(), "changed");

  vt->Append();
  id->SetAsInteger(9);
  vt->Cancel();
  EXPECT_EQ(vt->RecordCount(), 3) << "a cancelled append leaves no row";

  EXPECT_THROW(vt->Post(), Exception) << "nothing to post";
  EXPECT_THROW(id->SetAsInteger(5), Exception) << "a field is written only in edit or insert mode";

  // Each refused call must also leave the state alone: the table is still browsing after all
  // three, with no edit half begun.
  vt->ReadOnly = true;
  EXPECT_THROW(vt->Edit(), Exception);
  EXPECT_THROW(vt->Append(), Exception);
  EXPECT_THROW(vt->Delete(), Exception);
  EXPECT_EQ(vt->State(), dsBrowse);
}

TEST_F(VirtualTableTest, EditOnAnEmptyTableInserts) {
  // With no current row to change, Edit starts a new one, and Post then adds it like any insert.
  vt->Edit();
  EXPECT_EQ(vt->State(), dsInsert);
  id->SetAsInteger(4);
  vt->Post();
  EXPECT_EQ(Ids(), (std::vector<int>{4}));
}

// The class library's loop "while not Eof: if ... Delete else Next" must
// visit every row once, also when the last row is deleted.
TEST_F(VirtualTableTest, DeletingInALoopVisitsEveryRowOnce) {
  for (int i = 1; i <= 6; ++i) Add(i, "", 0);
  int visits = 0;
  vt->First();
  while (!vt->Eof()) {
    ++visits;
    // Delete makes the following row current by itself, so a Next after it would skip a row.
    // Deleting ID 6, the last row, has to set Eof; otherwise the loop would go round again and
    // visits would pass 6.
    if (id->AsInteger() % 2 == 0)
      vt->Delete();
    else
      vt->Next();
  }
  EXPECT_EQ(visits, 6);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));
  // Deleting the last row makes the one before it current, so three calls remove 5, 3 and 1. The
  // fourth finds nothing to delete and throws.
  vt->Last();
  vt->Delete();
  vt->Delete();
  vt->Delete();
  EXPECT_TRUE(vt->IsEmpty());
  EXPECT_THROW(vt->Delete(), Exception);
}

TEST_F(VirtualTableTest, LocateWithAndWithoutOptions) {
  Add(10, "Gotówka", 1.5);
  Add(20, "Karta płatnicza", 2);
  Add(30, "karta flotowa", 3);
  vt->Append();
  id->SetAsInteger(40);  // name NULL
  vt->Post();
  struct Case {
    const char* fields;
    std::vector<OraArg> values;
    TLocateOptions options;
    int found;  // ID of the row found, 0: none
  };
  // Text must match whole and in case unless an option relaxes it. When several rows match, the
  // first in table order wins: "karta" with both options fits 20 and 30 and finds 20. Ignoring
  // case covers Polish letters too (GOTÓW finds Gotówka), the text "30" matches an integer field,
  // and an empty string finds the NULL name in row 40.
  const Case cases[] = {
      {"ID", {20}, {}, 20},
      {"id", {"30"}, {}, 30},
      {"Kwota", {1.5}, {}, 10},
      {"Nazwa", {"karta flotowa"}, {}, 30},
      {"Nazwa", {"KARTA FLOTOWA"}, {}, 0},
      {"Nazwa", {"KARTA FLOTOWA"}, {loCaseInsensitive}, 30},
      {"Nazwa", {"Karta"}, {}, 0},
      {"Nazwa", {"Karta"}, {loPartialKey}, 20},
      {"Nazwa", {"karta"}, {loCaseInsensitive, loPartialKey}, 20},
      {"Nazwa", {"GOTÓW"}, {loCaseInsensitive, loPartialKey}, 10},
      {"Nazwa", {""}, {}, 40},
      {"ID;Nazwa", {30, "karta flotowa"}, {}, 30},
      {"ID;Nazwa", {20, "karta flotowa"}, {}, 0},
  };
  for (const Case& c : cases) {
    // Starting each case on ID 10 gives a miss a known row to stay on.
    vt->First();
    bool hit = vt->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(hit, c.found != 0) << c.fields;
    EXPECT_EQ(id->AsInteger(), c.found != 0 ? c.found : 10) << c.fields << ": a miss keeps the current row";
  }
  EXPECT_THROW(vt->Locate("ID;Nazwa", {1}), Exception) << "one value per key field";
  EXPECT_THROW(vt->Locate("Nope", {1}), Exception);
}

TEST_F(VirtualTableTest, RowsAndFieldsOutliveClose) {
  Add(1, "a", 1);
  EXPECT_THROW(vt->AddField("X", TFieldType::ftString), Exception) << "fields are defined while closed";
  // Close only takes the values out of reach. The same rows and the same field objects are there
  // after the next Open, while Clear drops the rows and DeleteFields the fields.
  vt->Close();
  EXPECT_THROW(id->AsInteger(), Exception) << "no values while closed";
  vt->Open();
  EXPECT_EQ(id, vt->FieldByName("ID")) << "the field object lives on";
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  vt->Clear();
  EXPECT_TRUE(vt->IsEmpty());
  vt->Close();
  vt->DeleteFields();
  EXPECT_EQ(vt->FieldCount(), 0);
  EXPECT_THROW(vt->Open(), Exception) << "a table needs fields";
}
