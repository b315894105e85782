// Queries against a real schema file: parameters, fields, macros, condition
// replacement, FilterSQL, writing rows back, locks, prepared statements.
#include "platform/ora/OraQuery.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/platform/ora/ComponentFixture.h"

using tarv::test::ComponentTest;

namespace {

class OraQueryTest : public ComponentTest {
 protected:
  // Walks the data set from the first row and leaves it at the end, so a test that then needs a
  // current row has to move to one again.
  std::vector<int64_t> Ids(TOraDataSet* q) {
    std::vector<int64_t> out;
    for (q->First(); !q->Eof(); q->Next()) out.push_back(q->FieldByName("ID")->AsLargeInt());
    return out;
  }
};

}  // namespace

TEST_F(OraQueryTest, ParametersOfEveryTypeRoundTrip) {
  db->ExecSQL(
      "CREATE TABLE TYPY (ID NUMBER(10) PRIMARY KEY, I NUMBER(18), F FLOAT, C NUMBER(14,4), D DATE, "
      "S VARCHAR2(100), B NUMBER(1), L BLOB)");
  auto* ins = Make<TOraSQL>("INSERT INTO TYPY (ID, I, F, C, D, S, B, L) VALUES (:ID, :I, :F, :C, :D, :S, :B, :L)");
  const TDateTime when = EncodeDateTime(2025, 3, 1, 10, 20, 30, 600);
  ins->ParamByName("ID")->SetAsInteger(1);
  ins->ParamByName("I")->SetAsLargeInt(-1234567890123);
  // The sum is not exactly 0.3 in binary, so the later equality check shows that the double comes
  // back without passing through a shortened decimal text.
  ins->ParamByName("F")->SetAsFloat(0.1 + 0.2);
  // The raw value counts ten-thousandths: 1234567 is 123.4567, which uses all four decimals of
  // NUMBER(14,4).
  ins->ParamByName("C")->SetAsCurrency(Currency::FromRaw(1234567));
  ins->ParamByName("D")->SetAsDateTime(when);
  ins->ParamByName("S")->SetAsString("łódź 'x' --y");
  ins->ParamByName("B")->SetAsBoolean(true);
  // The zero byte would end a C string and 255 is not valid UTF-8, so the blob has to travel by
  // length and as bytes.
  ins->ParamByName("L")->SetAsBlob({0, 1, 2, 255});
  ins->Execute();
  // Second row: NULL in every column, the empty string included.
  for (int i = 0; i < ins->ParamCount(); ++i) ins->Params()[i]->Clear();
  // Clear set all the parameters to NULL; the key is filled in again because the row needs one. S
  // then gets an empty string, which must be stored as NULL like the rest.
  ins->ParamByName("ID")->SetAsInteger(2);
  ins->ParamByName("S")->SetAsString("");
  ins->Execute();

  auto* q = Make<TOraQuery>("SELECT * FROM TYPY ORDER BY ID");
  q->Open();
  EXPECT_EQ(q->FieldByName("I")->AsLargeInt(), -1234567890123);
  EXPECT_EQ(q->FieldByName("F")->AsFloat(), 0.1 + 0.2);
  EXPECT_EQ(q->FieldByName("C")->AsCurrency(), Currency::FromRaw(1234567));
  EXPECT_EQ(q->FieldByName("D")->AsDateTime(), EncodeDateTime(2025, 3, 1, 10, 20, 31, 0)) << "whole seconds";
  EXPECT_EQ(q->FieldByName("D")->DataType(), TFieldType::ftDateTime);
  EXPECT_EQ(q->FieldByName("S")->AsString(), "łódź 'x' --y");
  EXPECT_TRUE(q->FieldByName("B")->AsBoolean());
  EXPECT_EQ(q->FieldByName("L")->AsBytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
  q->Next();
  // Starts at 1 to skip ID, the one column of the second row with a value.
  for (int i = 1; i < q->FieldCount(); ++i) {
    EXPECT_TRUE(q->Fields()[i]->IsNull()) << q->Fields()[i]->FieldName();
    EXPECT_EQ(q->Fields()[i]->AsString(), "") << q->Fields()[i]->FieldName();
  }
}

TEST_F(OraQueryTest, FieldsByNameIgnoreCaseAndTheFirstOfTwoNamesWins) {
  AddKontrahent("Alfa");
  auto* q = Make<TOraQuery>("SELECT K.ID, K.NIP, 'x' AS nip, K.NAZWA FROM KONTRAHENT K");
  q->Open();
  ASSERT_EQ(q->FieldCount(), 4);
  // Compares the field objects themselves: the lookup finds column 1, K.NIP, and not the later
  // column with the same name in lower case. That second column can still be reached by its
  // position.
  EXPECT_EQ(q->FieldByName("nip"), q->Fields()[1]);
  EXPECT_EQ(q->FieldByName("Nip")->AsString(), "") << "NULL reads as empty text";
  EXPECT_EQ(q->Fields()[2]->AsString(), "x");
  EXPECT_EQ(q->FieldByName("nazwa")->AsString(), "Alfa");
  EXPECT_THROW(q->FieldByName("Brak"), Exception);
}

TEST_F(OraQueryTest, MacrosSwitchFragmentsPerRun) {
  AddKontrahent("A", 7);
  AddKontrahent("B", 8);
  AddKontrahent("C", 7, 0);
  // The data give each macro an effect: A is row 1 with central 7, B is row 2 with 8, and C is row
  // 3 with 7 but inactive. The fixed condition removes C, the first macro removes B, and the
  // second sets the order.
  auto* q = Make<TOraQuery>("SELECT ID FROM KONTRAHENT WHERE AKTYWNY = 1 &Centrala &Order");
  q->MacroByName("centrala")->Value = "AND CENTRALAID = :CID";
  q->MacroByName("Order")->Value = "ORDER BY ID DESC";
  q->ParamByName("CID")->SetAsInteger(7);  // a parameter of a macro is a parameter of the query

  q->Open();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1}));
  q->Close();
  q->MacroByName("Centrala")->Active = false;
  q->Open();
  // With the first macro off, B returns and the order is still descending. The value of CID stays
  // set although the text no longer uses it.
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{2, 1})) << "an inactive macro is replaced by nothing";
  q->Close();
  q->MacroByName("Order")->Value = "ORDER BY ID";
  q->Open();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1, 2}));
  q->Close();

  // A new text keeps the macros and parameters whose names survive.
  q->SQL = "SELECT ID FROM KONTRAHENT WHERE 1 = 1 &Centrala ORDER BY ID";
  // The macro was switched off under the old text and is still off under the new one. Its value
  // and the 7 in CID survive as well, so switching it on is enough to run the query.
  EXPECT_FALSE(q->MacroByName("Centrala")->Active);
  q->MacroByName("Centrala")->Active = true;
  EXPECT_EQ(q->ParamByName("CID")->AsInteger(), 7);
  q->Open();
  // The new text has no condition on AKTYWNY, so the inactive C with central 7 now belongs to the
  // result.
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1, 3}));
  // FindMacro answers a name that is not in the text with nullptr, where MacroByName throws.
  EXPECT_EQ(q->FindMacro("Order"), nullptr);
  EXPECT_THROW(q->MacroByName("Order"), Exception);
}

TEST_F(OraQueryTest, ConditionIsReplacedForTheFollowingRuns) {
  AddKontrahent("A", 7);
  AddKontrahent("B", 8);
  AddKontrahent("C", 7, 0);
  auto* q = Make<TOraQuery>("SELECT ID FROM KONTRAHENT WHERE AKTYWNY = 1 ORDER BY ID");
  // Removes the condition on AKTYWNY but keeps ORDER BY. The text before the first change is what
  // RestoreSQL later returns to, and SQLSaved tells that there is one.
  q->DeleteWhere();
  q->AddWhere("CENTRALAID = :CID");
  EXPECT_TRUE(q->SQLSaved());
  q->ParamByName("CID")->SetAsInteger(7);
  q->Open();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1, 3})) << "the old condition is gone, the new one bound";
  q->Close();
  // A second AddWhere narrows the first: of rows 1 and 3 with central 7, the one above 1 remains.
  q->AddWhere("ID > :Od");
  q->ParamByName("Od")->SetAsInteger(1);
  q->Open();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{3}));
  q->Close();
  q->RestoreSQL();
  q->Open();
  // The original condition is back and both added ones are gone, so the active rows 1 and 2
  // return.
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1, 2}));
  q->Close();
  // This change is pending when the text is replaced. If it were carried over, the last result
  // would be row 2 alone instead of all three.
  q->AddWhere("CENTRALAID = 8");
  q->SQL = "SELECT ID FROM KONTRAHENT ORDER BY ID";  // a new text drops the change
  EXPECT_FALSE(q->SQLSaved());
  q->Open();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(OraQueryTest, FilterSqlNarrowsAnOpenQueryByItsOutputColumns) {
  AddKontrahent("Karta");
  AddKontrahent("Gotówka");
  AddKontrahent("karta flotowa");
  // WIELKA exists as an output column and not in the table, so the filter has to be applied around
  // the query's result and not added to its own condition.
  auto* q = Make<TOraQuery>("SELECT K.*, UPPER(K.NAZWA) AS WIELKA FROM KONTRAHENT K ORDER BY ID DESC");
  q->Open();
  ASSERT_EQ(q->RecordCount(), 3);
  const int fields = q->FieldCount();

  // LIKE with NULL is not true for any row, hence the count of 0.
  q->FilterSQL = "WIELKA LIKE :pattern";  // re-opens at once, the pattern still NULL
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(q->RecordCount(), 0);
  q->ParamByName("pattern")->SetAsString("%KARTA%");
  // The query runs again with the new pattern. Rows 1 and 3 match in capitals, and the query's own
  // descending order puts 3 first.
  q->Refresh();
  EXPECT_EQ(Ids(q), (std::vector<int64_t>{3, 1})) << "the query's own order stays";
  EXPECT_EQ(q->FieldCount(), fields);
  EXPECT_NE(q->FindField("WIELKA"), nullptr);

  // A filtered row is still written back to its table.
  q->First();
  // The current row is number 3, 'karta flotowa'. Post has to find its table although the filter
  // has wrapped the query.
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("KARTA 2");
  q->Post();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"Karta", "Gotówka", "KARTA 2"}));

  // Clearing the filter runs the open query again at once, as setting it did.
  q->FilterSQL.Clear();
  EXPECT_EQ(q->RecordCount(), 3);
}

TEST_F(OraQueryTest, PostedRowsAreWrittenToTheirTable) {
  AddKontrahent("Alfa");
  AddKontrahent("Beta");
  // A computed column and a joined one: neither is written.
  auto* q = Make<TOraQuery>(
      "SELECT K.*, NVL(K.CENTRALAID, 0) AS NVLCENTRALAID, G.GK_NR FROM KONTRAHENT K "
      "LEFT JOIN GRUPY G ON G.GK_NAZWA = K.NAZWA ORDER BY K.ID");
  q->Open();

  // Opening leaves the first row current, so this edits Alfa.
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("Alfa 2");
  q->FieldByName("KWOTA")->SetAsCurrency(Currency::FromRaw(15000));
  q->Post();

  q->Append();
  // The 0 makes the trigger assign an identifier. After Post the data set holds the stored row,
  // with 3 in place of the 0 and the default in AKTYWNY.
  q->FieldByName("ID")->SetAsInteger(0);
  q->FieldByName("NAZWA")->SetAsString("Gamma");
  q->Post();
  EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3) << "the identifier the trigger assigned comes back";
  EXPECT_EQ(q->FieldByName("AKTYWNY")->AsInteger(), 1) << "so do column defaults";

  q->First();
  q->Next();
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("never stored");
  // Cancel drops the new name before the delete, which then removes Beta from both the data set
  // and the table.
  q->Cancel();
  q->Delete();
  EXPECT_EQ(q->RecordCount(), 2);

  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"Alfa 2", "Gamma"}));
  // The raw 15000 is 1.5, and a hundred times that is 150.
  EXPECT_EQ(Int(*db, "SELECT KWOTA * 100 FROM KONTRAHENT WHERE ID = 1"), 150);
}

TEST_F(OraQueryTest, KeyFieldsChosenPerQueryAddressTheRow) {
  db->ExecSQL("INSERT INTO GRUPY VALUES ('A', '1')");
  db->ExecSQL("INSERT INTO GRUPY VALUES ('B', '1')");
  db->Commit();
  // Keyed by the previous name, as the station's groups are.
  auto* byName = Make<TOraQuery>("SELECT * FROM GRUPY ORDER BY GK_NAZWA");
  // The key itself is edited here, so the update has to look for the old name A. Searching for the
  // new name A2 would find no row.
  byName->KeyFields = "GK_NAZWA";
  byName->Open();
  byName->Edit();
  byName->FieldByName("GK_NAZWA")->SetAsString("A2");
  byName->FieldByName("GK_NR")->SetAsString("9");
  byName->Post();
  EXPECT_EQ(Text(*db, "SELECT GK_NR FROM GRUPY WHERE GK_NAZWA = 'A2'"), "9");
  EXPECT_EQ(Text(*db, "SELECT GK_NR FROM GRUPY WHERE GK_NAZWA = 'B'"), "1") << "only the keyed row";

  // Without a key the whole old row addresses it (NULLs included).
  db->ExecSQL("INSERT INTO GRUPY VALUES ('C', NULL)");
  db->Commit();
  auto* noKey = Make<TOraQuery>("SELECT * FROM GRUPY WHERE GK_NAZWA = 'C'");
  noKey->Open();
  noKey->Edit();
  // The old GK_NR is NULL, and an equals sign does not match NULL in SQL. The condition built from
  // the old row has to test such a column in another way for the update to find it.
  noKey->FieldByName("GK_NR")->SetAsString("3");
  noKey->Post();
  EXPECT_EQ(Text(*db, "SELECT GK_NR FROM GRUPY WHERE GK_NAZWA = 'C'"), "3");

  // The name is not checked when it is assigned; the refusal comes from Post, when the statement
  // is needed.
  byName->KeyFields = "NO_SUCH";
  byName->Edit();
  EXPECT_THROW(byName->Post(), Exception);
  byName->Cancel();

  // Over a subquery the table to write must be named.
  auto* sub = Make<TOraQuery>("SELECT * FROM (SELECT * FROM GRUPY) WHERE GK_NAZWA = 'B'");
  sub->Open();
  sub->Edit();
  sub->FieldByName("GK_NR")->SetAsString("5");
  EXPECT_THROW(sub->Post(), Exception);
  // The failed Post left the edit pending, so naming the table and the key is enough for the same
  // change to be posted again.
  sub->UpdatingTable = "GRUPY";
  sub->KeyFields = "GK_NAZWA";
  sub->Post();
  EXPECT_EQ(Text(*db, "SELECT GK_NR FROM GRUPY WHERE GK_NAZWA = 'B'"), "5");
}

// One query posts many rows with the statements it made once: each change
// of its fields, its text, its table or the fields a row assigns is seen.
TEST_F(OraQueryTest, RowsPostedOneAfterAnotherFollowWhatChangedBetween) {
  auto* q = Make<TOraQuery>("SELECT ID, NAZWA, KWOTA FROM KONTRAHENT");
  q->Open();
  // The three rows assign different fields: the name, then name and amount, then the name again. A
  // statement kept from Beta would write KWOTA for Gamma too, so the insert has to follow the
  // fields each row sets.
  q->Append();
  q->FieldByName("NAZWA")->SetAsString("Alfa");
  q->Post();
  q->Append();
  q->FieldByName("NAZWA")->SetAsString("Beta");
  q->FieldByName("KWOTA")->SetAsCurrency(Currency::FromRaw(20000));
  q->Post();
  EXPECT_GT(q->FieldByName("ID")->AsInteger(), 0) << "the identifier read back by position";
  q->Append();
  q->FieldByName("NAZWA")->SetAsString("Gamma");
  q->Post();
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM KONTRAHENT WHERE NAZWA = 'Gamma' AND KWOTA IS NULL"), 1)
      << "a field the row left alone is not written again";
  EXPECT_EQ(Int(*db, "SELECT KWOTA * 100 FROM KONTRAHENT WHERE NAZWA = 'Beta'"), 200);

  q->Close();
  // The third column is now NIP where KWOTA was. An insert remembered from the old text would send
  // the value to the wrong column.
  q->SQL = "SELECT ID, NAZWA, NIP FROM KONTRAHENT";
  q->Open();
  q->Append();
  q->FieldByName("NAZWA")->SetAsString("Delta");
  q->FieldByName("NIP")->SetAsString("123");
  q->Post();
  EXPECT_EQ(Text(*db, "SELECT NIP FROM KONTRAHENT WHERE NAZWA = 'Delta'"), "123");

  q->Close();
  q->SQL = "SELECT * FROM GRUPY";
  q->Open();
  q->Append();
  q->FieldByName("GK_NAZWA")->SetAsString("G");
  q->Post();
  EXPECT_EQ(Int(*db, "SELECT COUNT(*) FROM GRUPY WHERE GK_NAZWA = 'G'"), 1);
  // The table changes while the query stays open, so the insert made for GRUPY a moment ago must
  // not serve the next row.
  q->UpdatingTable = "KONTRAHENT";
  q->Append();
  q->FieldByName("GK_NAZWA")->SetAsString("H");
  EXPECT_THROW(q->Post(), Exception) << "the table named now has none of the fields";
  q->Cancel();
}

TEST_F(OraQueryTest, StatementsGivenByTheDeveloperReplaceTheGeneratedOnes) {
  int64_t linked = AddKontrahent("Linked", 5);
  AddKontrahent("Local");
  auto* q = Make<TOraQuery>("SELECT ID, NAZWA FROM KONTRAHENT ORDER BY ID");
  // A parameter with the prefix OLD_ takes the field's value from before the edit, and the delete
  // below shows that the case of the prefix does not matter. NAZWA takes the new value, so L is
  // stored as L!.
  q->SQLUpdate = "UPDATE KONTRAHENT SET NAZWA = :NAZWA || '!' WHERE ID = :OLD_ID";
  // Removes only rows linked to the head office: a local row stays in the table.
  q->SQLDelete = "DELETE FROM KONTRAHENT WHERE NVL(CENTRALAID, 0) <> 0 AND ID = :Old_ID";
  q->Open();
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("L");
  q->Post();
  EXPECT_EQ(Text(*db, "SELECT NAZWA FROM KONTRAHENT WHERE ID = :ID", {{"ID", OraValue::Int(linked)}}), "L!");
  // The first call removes Linked from the table. For Local the statement matches no row, and the
  // data set drops it without an error, unlike a generated update that finds no row.
  q->Delete();
  q->Delete();
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"Local"}));
}

TEST_F(OraQueryTest, RefreshingRereadsTheRows) {
  AddKontrahent("B");
  AddKontrahent("C");
  auto* q = Make<TOraQuery>("SELECT K.*, LOWER(NAZWA) AS MALA FROM KONTRAHENT K ORDER BY NAZWA");
  q->Open();
  // Moves to C, which has ID 2 because it was inserted second; the other session changes that row
  // below.
  q->Last();
  auto other = Connect();
  other->ExecSQL("UPDATE KONTRAHENT SET NAZWA = 'Cc' WHERE ID = 2", {}, true);
  const int params = q->ParamCount();
  // Rereads the current row by its key, and this may not leave an extra parameter behind in the
  // caller's query.
  q->RefreshRecord();
  EXPECT_EQ(q->ParamCount(), params) << "the row's key is not a parameter of the query";
  EXPECT_EQ(q->FieldByName("NAZWA")->AsString(), "Cc");
  EXPECT_EQ(q->FieldByName("MALA")->AsString(), "cc") << "computed columns are read again too";

  // A row inserted before the current one: Refresh keeps the current row.
  other->ExecSQL("INSERT INTO KONTRAHENT (ID, NAZWA) VALUES (0, 'A')", {}, true);
  q->Refresh();
  EXPECT_EQ(q->RecordCount(), 3);
  // The new A takes the first place and moves the current row from second to third. It is found
  // again by its key and not by its position.
  EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);

  other->ExecSQL("DELETE FROM KONTRAHENT WHERE ID = 2", {}, true);
  q->RefreshRecord();
  EXPECT_EQ(q->RecordCount(), 2) << "a row gone from the table leaves the data set";
}

TEST_F(OraQueryTest, AChangeToAVanishedRowIsNotReportedAsStored) {
  AddKontrahent("A");
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT");
  q->Open();
  // The delete is committed by another session, while the data set still holds the old copy of the
  // row.
  Connect()->ExecSQL("DELETE FROM KONTRAHENT", {}, true);
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("B");
  // The update matches no row, and Post has to turn that into an exception, since the database
  // itself reports no error for it.
  EXPECT_THROW(q->Post(), Exception);
  EXPECT_EQ(q->State(), dsEdit) << "the edit stays pending for the caller to cancel";
  q->Cancel();
}

TEST_F(OraQueryTest, PostsCommitOnTheirOwnOnlyOutsideAnExplicitTransaction) {
  AddKontrahent("A");
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT");
  q->Open();

  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("auto");
  q->Post();
  EXPECT_FALSE(db->HasPendingWork());
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));

  // An explicit transaction overrules the query's own commit, so the caller can still undo the
  // post together with the rest of its work.
  db->StartTransaction();
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("in transaction");
  q->Post();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"})) << "it only joins the transaction";
  db->Rollback();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));

  q->AutoCommit = false;
  // Rereads the row after the rollback, so the next edit starts from 'auto', the name the table
  // really holds.
  q->Refresh();
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("pending");
  q->Post();
  // With AutoCommit off, the post opens work that waits for the session's own Commit, even without
  // StartTransaction.
  EXPECT_TRUE(db->HasPendingWork());
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"auto"}));
  db->Commit();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"pending"}));
}

TEST_F(OraQueryTest, RowLockFailsAtOnceWhileAnotherSessionHoldsIt) {
  AddKontrahent("A");
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT");
  q->Open();
  auto other = Connect();
  // Two queries on two sessions are needed, because a session does not wait for or fail on its own
  // locks.
  auto* theirs = Create<TOraQuery>(module.get());
  theirs->Session = other.get();
  theirs->SQL = "SELECT * FROM KONTRAHENT";
  theirs->Open();
  theirs->Lock();  // held until their commit

  EXPECT_EQ(CodeOf([&] { q->Lock(); }), 54);
  // The pessimistic mode takes the lock in Edit, so the conflict shows before the user has typed
  // anything.
  q->LockMode = lmPessimistic;
  EXPECT_EQ(CodeOf([&] { q->Edit(); }), 54);
  EXPECT_EQ(q->State(), dsBrowse) << "a failed lock leaves the row unedited";
  // The optimistic mode lets Edit through and meets the lock in Post, which leaves the edit to be
  // cancelled.
  q->LockMode = lmOptimistic;
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("B");
  EXPECT_EQ(CodeOf([&] { q->Post(); }), 54);
  q->Cancel();

  other->Commit();
  q->LockMode = lmPessimistic;
  q->Edit();
  EXPECT_TRUE(db->HasPendingWork()) << "the lock is held";
  q->FieldByName("NAZWA")->SetAsString("B");
  q->Post();
  EXPECT_FALSE(db->HasPendingWork()) << "the committing post ends the lock";
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(OraQueryTest, ASmartQueryLocksBeforeEachWrite) {
  AddKontrahent("A");
  auto* q = Make<TSmartQuery>("SELECT * FROM KONTRAHENT");
  // The statement's :ID is filled from the current row, and NOWAIT makes a held lock fail with 54
  // instead of waiting.
  q->SQLLock = "SELECT * FROM KONTRAHENT WHERE ID = :ID FOR UPDATE NOWAIT";
  q->Open();
  auto other = Connect();
  other->ExecSQL("UPDATE KONTRAHENT SET NIP = '1'");  // pending: holds the lock
  // The refused delete keeps the row in the data set, so the same row can be edited next.
  EXPECT_EQ(CodeOf([&] { q->Delete(); }), 54);
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("B");
  EXPECT_EQ(CodeOf([&] { q->Post(); }), 54);
  other->Rollback();
  // The edit is still pending after the refusal, and the same Post succeeds once the other session
  // has let go of the row.
  q->Post();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"B"}));
}

// Values of every kind travel as bound values through every generated
// statement: text that looks like SQL is stored and found as it is.
TEST_F(OraQueryTest, ValuesAreBoundNeverWrittenIntoStatements) {
  // The quote and bracket would close a literal, the semicolon would start a second statement and
  // the dashes would hide the rest. :ID and &M look like a parameter and a macro and must not be
  // expanded either.
  const std::string nasty = "x'); DELETE FROM KONTRAHENT; -- :ID &M";
  AddKontrahent("keep");
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT ORDER BY ID");
  // Keyed by NAZWA, the text itself becomes the search value in the update, lock, reread and
  // delete, and not just a stored one.
  q->KeyFields = "NAZWA";
  q->Open();
  q->Append();
  q->FieldByName("NAZWA")->SetAsString(nasty);
  q->Post();
  q->Edit();
  q->FieldByName("NIP")->SetAsString(nasty);
  q->Post();
  q->Lock();
  q->RefreshRecord();
  EXPECT_EQ(q->FieldByName("NIP")->AsString(), nasty);
  ASSERT_TRUE(q->Locate("NAZWA", {nasty}));
  q->FilterSQL = "NAZWA = :N";
  q->ParamByName("N")->SetAsString(nasty);
  q->Refresh();
  ASSERT_EQ(q->RecordCount(), 1);
  q->Delete();
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"keep"}));
}

TEST_F(OraQueryTest, APreparedStatementServesEveryRunUntilTheTextChanges) {
  AddKontrahent("A");
  AddKontrahent("B");
  // Asks SQLite for the statements still prepared on the connection, so that one left behind or
  // prepared a second time changes the count.
  auto statements = [&] {
    std::vector<sqlite3_stmt*> out;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db->Handle(), nullptr); s; s = sqlite3_next_stmt(db->Handle(), s))
      out.push_back(s);
    return out;
  };
  // Statements held by the session itself are counted beforehand, so the checks measure the
  // difference this query makes.
  const size_t base = statements().size();
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT WHERE ID = :ID &M");
  q->Open();
  q->Close();
  EXPECT_EQ(statements().size(), base) << "an unprepared query keeps no statement";

  q->Prepare();
  EXPECT_TRUE(q->Prepared());
  ASSERT_EQ(statements().size(), base + 1);
  sqlite3_stmt* prepared = statements().front();
  for (int id : {1, 2, 1}) {
    q->ParamByName("ID")->SetAsInteger(id);
    q->Open();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), id);
    q->Close();
    EXPECT_EQ(statements().size(), base + 1);
    // The same handle at an unchanged count shows that a new value for ID is bound to the kept
    // statement and the text is not prepared again.
    EXPECT_EQ(statements().front(), prepared) << "the same statement runs again";
  }
  // The macro changes the text that is sent, so the kept statement no longer fits and is replaced.
  // ID still holds 1 from the last run, which is A, so one row matches.
  q->MacroByName("M")->Value = "AND NAZWA = 'A'";
  q->Open();
  EXPECT_EQ(q->RecordCount(), 1);
  q->Close();
  EXPECT_EQ(statements().size(), base + 1) << "a changed text replaces the statement";
  q->Unprepare();
  EXPECT_FALSE(q->Prepared());
  EXPECT_EQ(statements().size(), base);
}

TEST_F(OraQueryTest, ExecSqlRunsAnyStatementAndOpenOnlyQueries) {
  AddKontrahent("A");
  AddKontrahent("B");
  auto* q = Make<TOraQuery>("UPDATE KONTRAHENT SET AKTYWNY = :A");
  q->ParamByName("A")->SetAsInteger(0);
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 2);
  EXPECT_EQ(Int(*Connect(), "SELECT SUM(AKTYWNY) FROM KONTRAHENT"), 0) << "committed on its own";
  EXPECT_THROW(q->Open(), Exception);
  EXPECT_FALSE(q->Active());

  // Created without Make so that the query has no session assigned.
  auto* orphan = Create<TOraQuery>(module.get());
  orphan->SQL = "SELECT * FROM KONTRAHENT";
  EXPECT_THROW(orphan->Open(), Exception) << "no session";
  auto* broken = Make<TOraQuery>("SELECT NO_SUCH FROM KONTRAHENT");
  EXPECT_EQ(CodeOf([&] { broken->Open(); }), 904);
  // After the failed Open the data set counts as closed, as it did after opening an UPDATE.
  EXPECT_FALSE(broken->Active());
}

TEST_F(OraQueryTest, ReadOnlyQueriesRefuseEdits) {
  AddKontrahent("A");
  auto* q = Make<TOraQuery>("SELECT * FROM KONTRAHENT");
  q->ReadOnly = true;
  q->Open();
  EXPECT_THROW(q->Edit(), Exception);
  // ReadOnly is looked at when the edit starts, so it can be switched while the query stays open.
  q->ReadOnly = false;  // made writable for one edit, as the system does
  q->Edit();
  q->FieldByName("NAZWA")->SetAsString("B");
  q->Post();
  q->ReadOnly = true;
  EXPECT_EQ(CommittedNames(), (std::vector<std::string>{"B"}));
}
