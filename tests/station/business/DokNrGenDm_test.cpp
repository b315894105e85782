/*
 * Exercises document numbering against a test database, from the text patterns through to the
 * counter rows the numbers are stored in. A number is taken in two steps: a proposal reads the
 * counter and adds one, then a store reads the row again, writes it and returns the number that
 * counts; GetNewDokNr does both in one call. TDokNrGen returns the formatted text and exposes its
 * TdmDokNR module as DM, while some tests drive that module directly. Results are checked through
 * the returned text, the rows and the logs, and refused calls also through the session having no
 * pending work. Documents without a date get the year of the fixture's clock, 2025 unless a test
 * moves it.
 */
#include "station/business/DokNrGenDm.h"

#include <gtest/gtest.h>

#include <string>

#include "station/business/DokNrGen.h"
#include "tests/station/business/DokNrTestDb.h"

namespace tarv::test {
namespace {

// The formatter walks the pattern once. %n is the number, %d and %m are day and month without
// padding, %r is a two-digit year, and %s is the station padded to four digits but not cut, so
// 65535 keeps five. An unknown code disappears together with the character after the percent sign:
// "A%xB%Dn%" loses %x, %D and the lone last percent and gives "ABn". That character may be several
// bytes long in UTF-8 and is dropped whole. An empty pattern gives the bare number.
TEST(DokNrFormat, PlaceholdersAndWidths) {
  struct Case {
    const char* pattern;
    int32_t number;
    TDateTime date;
    uint16_t station;
    // The last expected text is split into two literals because a hex escape takes in as many hex
    // digits as follow; joined, the 7 would become part of the escape.
    const char* expected;
  } cases[] = {
      {"%n/%s/%r", 17, EncodeDate(2026, 5, 4), 3, "17/0003/26"},
      {"%d.%m.%n", 5, EncodeDate(2026, 5, 4), 3, "4.5.5"},
      {"%d-%m", 1, EncodeDate(2025, 12, 31), 0, "31-12"},
      {"%r|%r", 1, EncodeDate(2000, 1, 1), 0, "00|00"},
      {"%r", 1, EncodeDate(2009, 1, 1), 0, "09"},
      {"%s", 1, EncodeDate(2025, 1, 1), 0, "0000"},
      {"%s", 1, EncodeDate(2025, 1, 1), 65535, "65535"},
      {"", 42, EncodeDate(2025, 1, 1), 9, "42"},
      {"A%xB%Dn%", 7, EncodeDate(2025, 1, 1), 9, "ABn"},
      {"%%n", 7, EncodeDate(2025, 1, 1), 9, "n"},
      {"%\xC5\x84-%n", 7, EncodeDate(2025, 1, 1), 9, "-7"},
      {"Nr \xC5\x82%n", 7, EncodeDate(2025, 1, 1), 9, "Nr \xC5\x82" "7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDokNr(c.pattern, c.number, c.date, c.station), c.expected) << c.pattern;
}

// No counter rows exist at the start, so the first request for a type has to insert one. The kind
// written to the row depends on the type: 36 and 60 count per year (0), while 14, 28 and 50 count
// on without a yearly restart (1).
TEST_F(DokNrTest, FirstNumberOfATypeCreatesItsCounter) {
  struct Case {
    int32_t typ;
    int rodzaj;
  } cases[] = {{36, 0}, {14, 1}, {28, 1}, {50, 1}, {60, 0}};
  TDokNrGen gen(session.get());
  for (const Case& c : cases) {
    int32_t nr = 0;
    ASSERT_EQ(gen.GetNewDokNr(c.typ, 2, nr), 1) << c.typ;
    EXPECT_EQ(nr, 1) << c.typ;
    EXPECT_EQ(Int("select RODZAJ from DokNrGnr where DokTyp = :T", {{"T", OraValue::Int(c.typ)}}), c.rodzaj);
    // Rows lists state, year and last number for each row, joined with semicolons. State 0 is the
    // current row and 1 an archived year, so this reads as one current row for 2025 that has given
    // out number 1.
    EXPECT_EQ(Rows(c.typ, 2), "0 2025 1") << c.typ;
    EXPECT_EQ(gen.DM->DokRodzaj(), c.rodzaj == 0 ? dokRodzaj_ROK : dokRodzaj_CIAGLY);
  }
  // A second request must find the row made above and move it from 1 to 2, not insert another.
  int32_t again = 0;
  ASSERT_EQ(gen.GetNewDokNr(36, 2, again), 1);
  EXPECT_EQ(Rows(36, 2), "0 2025 2");
  EXPECT_NE(NumberingLog().find("GetDokNr TypDok=36 Nr=2"), std::string::npos) << NumberingLog();
  EXPECT_NE(NumberingLog().find("ReleaseOK Nr= 2"), std::string::npos);
}

TEST_F(DokNrTest, ContinuousTypesIgnoreTheKindTheirRowSays) {
  // The arguments after the number are year, state and kind, so this row is current, belongs to
  // 2024 and claims the yearly kind 0. The type decides instead: 14 goes from 41 to 42.
  AddCounter(14, 0, 41, 2024, 0, 0);
  TDokNrGen gen(session.get());
  std::string nr;
  ASSERT_EQ(gen.GetNewDokNr(14, 0, nr), 1);
  EXPECT_EQ(gen.DM->DokRodzaj(), dokRodzaj_CIAGLY);
  // The row says yearly, so its last year is archived, but the type keeps
  // counting on.
  EXPECT_EQ(nr, "42/0000/25");
  EXPECT_EQ(Rows(14), "0 2025 42; 1 2024 41");
}

TEST_F(DokNrTest, FirstDocumentOfANewYearArchivesTheOldYear) {
  // The row is a year behind the clock, so the proposal is 1 and not 346.
  AddCounter(36, 0, 345, 2024);
  TDokNrGen gen(session.get());
  std::string proposed;
  int32_t id = 0;
  ASSERT_EQ(gen.GetDokNr(36, 0, proposed, id), 1);
  EXPECT_EQ(proposed, "1/0000/25");
  // The proposal archived the old year and left the current row alone.
  EXPECT_EQ(Rows(36), "0 2024 345; 1 2024 345");

  std::string stored;
  // The store is what moves the current row to 2025. It finds the archive copy already made by the
  // proposal, so the old year must not be archived a second time; the log counts below check this.
  ASSERT_EQ(gen.ReleaseOK(stored, id), 1);
  EXPECT_EQ(stored, "1/0000/25");
  EXPECT_EQ(Rows(36), "0 2025 1; 1 2024 345");
  ASSERT_EQ(gen.GetNewDokNr(36, 0, stored), 1);
  EXPECT_EQ(stored, "2/0000/25");
  EXPECT_EQ(Rows(36), "0 2025 2; 1 2024 345");
  const std::string log = NumberingLog();
  // The line names the year the number is for; the archive row keeps 2024.
  EXPECT_EQ(Occurrences(log, "Przeniesienie do archiwum TypDok=36 na rok 2025"), 1) << log;
  EXPECT_EQ(Occurrences(log, "na rok 2024"), 0) << log;
  EXPECT_EQ(Occurrences(log, "ReleaseOK ZMIANA ROK Nr= 1"), 1) << log;
}

TEST_F(DokNrTest, YearChangeLogNamesTheYearOfTheDocument) {
  // The clock must be moved before the first numbering call, since it decides both the year of an
  // undated document and the date in the name of the log file read below.
  clock.SetNow(EncodeDateTime(2026, 1, 2, 8, 0, 0, 0));
  AddCounter(40, 0, 345, 2025);
  ComponentPtr<TdmDokNR> dm(Create<TdmDokNR>(nullptr, session.get()));
  // A zero date stands for the current day of the clock, here in 2026.
  ASSERT_TRUE(dm->GetNewDokNR(40, 0, 0));
  EXPECT_EQ(dm->DokBaseNr(), 1);
  EXPECT_EQ(Rows(40), "0 2026 1; 1 2025 345");
  // A document of a past year archives the current row too: the line names
  // the document's year, the row keeps its own.
  AddCounter(41, 0, 12, 2025);
  ASSERT_TRUE(dm->GetNewDokNR(41, 0, EncodeDate(2024, 7, 1)));
  // Three rows result: the current one is untouched at 12, its copy is archived under 2025, and
  // the document got number 1 from a new archive row for 2024. The current row lags behind the
  // clock's 2026 here; when its year equals the clock's, as in the next test, no copy is made.
  EXPECT_EQ(Rows(41), "0 2025 12; 1 2024 1; 1 2025 12");
  const std::string log = LogUtf8("GeneratorDok_2026-01-02.log");
  EXPECT_EQ(Occurrences(log, "Przeniesienie do archiwum TypDok=40 na rok 2026"), 1) << log;
  EXPECT_EQ(Occurrences(log, "Przeniesienie do archiwum TypDok=41 na rok 2024"), 1) << log;
  EXPECT_EQ(Occurrences(log, "na rok 2025"), 0) << log;
}

// A yearly type counts a past document in the archive row of that document's year, so the current
// row stays at 10. For 2024 no row exists: it is created at 0 and gives 1, then 2. For 2023 the
// existing 77 gives 78.
TEST_F(DokNrTest, PastYearDocumentsUseThatYearsArchiveRow) {
  AddCounter(36, 0, 10, 2025);
  AddCounter(36, 0, 77, 2023, 1);
  AddCounter(14, 0, 500, 2025, 0, 1);
  TDokNrGen gen(session.get());
  struct Case {
    int32_t typ;
    TDateTime date;
    const char* expected;
  } cases[] = {
      {36, EncodeDate(2024, 12, 30), "1/0000/24"},  // archive row made with 0
      {36, EncodeDate(2024, 6, 1), "2/0000/24"},
      {36, EncodeDate(2023, 2, 2), "78/0000/23"},
      {14, EncodeDate(2024, 12, 30), "501/0000/24"},  // continuous: its current row
  };
  for (const Case& c : cases) {
    std::string nr;
    ASSERT_EQ(gen.GetNewDokNr(c.typ, 0, nr, c.date), 1);
    EXPECT_EQ(nr, c.expected);
  }
  EXPECT_EQ(Rows(36), "0 2025 10; 1 2023 78; 1 2024 2");
  // The continuous type took 501 from its 2025 row although the text ends in 24: the year in the
  // text follows the document, not the counter.
  EXPECT_EQ(Rows(14), "0 2025 501");
  // Logged once for two documents of 2024, since the second found the row in place.
  EXPECT_EQ(Occurrences(NumberingLog(), "Nowe archiwum TypDok=36 na rok 2024"), 1);
}

TEST_F(DokNrTest, PatternsComeFromTheCounterTheCallerOrTheSettings) {
  // The settings have to be in place before the generator is constructed, as that is when the
  // default pattern and the station number are read.
  SetGlobal("Dokumenty", "DokNrPattern", "%n-%r");
  SetGlobal("SAP", "NrStacji", "7");
  AddCounter(36, 1, 0, 2025, 0, 0, "K/%s/%n");
  TDokNrGen gen(session.get());
  EXPECT_EQ(gen.NrStacji, 7);
  EXPECT_EQ(TdmDokNR::DefPattern(), "%n-%r");
  std::string nr;
  int32_t id = 0;
  // A pattern in the counter row wins over the caller's "X%n". Without one in the row, the
  // caller's is used, and with neither the default from the settings applies. The %s here prints
  // the configured station 7, not the second argument, which only selects the counter.
  ASSERT_EQ(gen.GetDokNrEx(36, 1, "X%n", nr, id), 1);
  EXPECT_EQ(nr, "K/0007/1");
  ASSERT_EQ(gen.GetDokNrEx(36, 2, "X%n", nr, id), 1);
  EXPECT_EQ(nr, "X1");
  ASSERT_EQ(gen.GetNewDokNr(36, 3, nr), 1);
  EXPECT_EQ(nr, "1-25");
  ASSERT_EQ(gen.ReleaseOKEx("%n.%m", nr, id), 1);
  EXPECT_EQ(nr, "2.3");

  // Read once per process: later changes wait for the next load.
  SetGlobal("Dokumenty", "DokNrPattern", "%n");
  TDokNrGen later(session.get());
  EXPECT_EQ(TdmDokNR::DefPattern(), "%n-%r");
}

TEST_F(DokNrTest, MissingSettingsGiveTheStandardPattern) {
  // There are two fallbacks: this one holds until the settings are loaded, and the longer one
  // replaces it when loading finds no pattern. The check therefore has to come before the first
  // generator is built.
  EXPECT_EQ(TdmDokNR::DefPattern(), "%n/%r");  // before any module read them
  TDokNrGen gen(session.get());
  EXPECT_EQ(TdmDokNR::DefPattern(), "%n/%s/%r");
  EXPECT_EQ(gen.NrStacji, 0);
  std::string nr;
  ASSERT_EQ(gen.GetNewDokNr(36, 0, nr), 1);
  EXPECT_EQ(nr, "1/0000/25");
}

TEST_F(DokNrTest, TooLongANumberIsRefusedBeforeItIsStored) {
  AddCounter(36, 0, 9, 2025);
  TDokNrGen gen(session.get());
  std::string nr;
  int32_t id = 0;
  ASSERT_EQ(gen.GetDokNr(36, 0, nr, id), 1);
  // 19 characters and a two-digit number.
  try {
    // The length is checked after formatting and before the write: 19 letters plus "10" make 21
    // characters, so the counter must stay at 9.
    gen.ReleaseOKEx("ABCDEFGHIJKLMNOPQRS%n", nr, id);
    FAIL() << "stored " << nr;
  } catch (const EDokNrGenerator& e) {
    EXPECT_EQ(e.Message(), "Wygenerowano numer dokumentu o długości przekraczjącej 20 znaków.");
  }
  EXPECT_EQ(CurrentNr(36), 9);
  EXPECT_FALSE(session->HasPendingWork());  // the lock went with the failure

  // Twenty characters fit; a proposal already too long is refused too.
  ASSERT_EQ(gen.GetDokNr(36, 0, nr, id), 1);
  ASSERT_EQ(gen.ReleaseOKEx("ABCDEFGHIJKLMNOPQR%n", nr, id), 1);
  EXPECT_EQ(nr, "ABCDEFGHIJKLMNOPQR10");
  // These 21 letters exceed the limit before any number is added, so the proposal itself throws.
  EXPECT_THROW(gen.GetDokNrEx(36, 5, "ABCDEFGHIJKLMNOPQRSTU%n", nr, id), EDokNrGenerator);
}

// With a highest number of 9, the store would go from 9 to 10 and so starts again at 1. Storing
// also resets the limit to 0, which means no limit, so the following number is 2.
TEST_F(DokNrTest, HighestNumberWrapsTheNextStoreOnly) {
  AddCounter(36, 0, 9, 2025);
  ComponentPtr<TdmDokNR> dm(Create<TdmDokNR>(nullptr, session.get()));
  ASSERT_TRUE(dm->GetDokNr(36, 0, "", 0));
  dm->SetMaxDokNR(9);
  ASSERT_TRUE(dm->ReleaseOK());
  EXPECT_EQ(dm->DokBaseNr(), 1);
  EXPECT_EQ(dm->MaxDokNR(), 0);
  ASSERT_TRUE(dm->GetNewDokNR(36, 0, 0));
  EXPECT_EQ(dm->DokBaseNr(), 2);
}

// The counter is a signed 32-bit value, and adding one to 2147483647 would overflow. Such a
// request must throw, leave the row as it was and hold no lock.
TEST_F(DokNrTest, CounterAtTheTopOfItsRangeIsRefusedAndLeftAlone) {
  constexpr int32_t kTop = 2147483647;
  const std::string refused = "Licznik dokumentu ID=1 osiągnął największy numer!";
  AddCounter(36, 0, kTop, 2025);
  ComponentPtr<TdmDokNR> dm(Create<TdmDokNR>(nullptr, session.get()));
  // Runs one call that must be refused. A failure is recorded without leaving the test, and the
  // step name tells the calls apart.
  auto expectRefused = [&](const char* step, auto&& call) {
    try {
      call();
      ADD_FAILURE() << step << ": gave " << dm->DokBaseNr();
    } catch (const EDokNrGenerator& e) {
      EXPECT_EQ(e.Message(), refused) << step;
    }
    EXPECT_EQ(Rows(36), "0 2025 2147483647") << step;
    EXPECT_FALSE(session->HasPendingWork()) << step;
  };
  expectRefused("proposal", [&] { dm->GetDokNr(36, 0, "", 0); });
  expectRefused("proposal and store", [&] { dm->GetNewDokNR(36, 0, 0); });

  // The counter reached the top after a proposal: the store refuses.
  session->ExecSQL("update DokNrGnr set DokBaseNr = :N", {{"N", OraValue::Int(kTop - 1)}}, true);
  // The proposal is still valid here, one below the top giving the top itself. The store reads the
  // row again and so notices that the counter has moved since.
  ASSERT_TRUE(dm->GetDokNr(36, 0, "", 0));
  EXPECT_EQ(dm->DokBaseNr(), kTop);
  session->ExecSQL("update DokNrGnr set DokBaseNr = :N", {{"N", OraValue::Int(kTop)}}, true);
  expectRefused("store", [&] { dm->ReleaseOK(); });
  EXPECT_FALSE(dm->DecDokNR());  // nothing stored, nothing to give back

  // The last number itself is handed out and can be given back.
  session->ExecSQL("update DokNrGnr set DokBaseNr = :N", {{"N", OraValue::Int(kTop - 1)}}, true);
  ASSERT_TRUE(dm->GetNewDokNR(36, 0, 0));
  EXPECT_EQ(dm->DokBaseNr(), kTop);
  ASSERT_TRUE(dm->DecDokNR());
  EXPECT_EQ(CurrentNr(36), kTop - 1);

  // A new year or a highest number brings the counter back to 1.
  AddCounter(37, 0, kTop, 2024);
  // The new year restarts at 1 before the top can matter, and the archive row keeps the old top
  // value.
  ASSERT_TRUE(dm->GetNewDokNR(37, 0, 0));
  EXPECT_EQ(Rows(37), "0 2025 1; 1 2024 2147483647");
  AddCounter(38, 0, kTop - 1, 2025);
  ASSERT_TRUE(dm->GetDokNr(38, 0, "", 0));
  // The type has to be named now, because rows of types 36 and 37 exist as well.
  session->ExecSQL("update DokNrGnr set DokBaseNr = :N where DokTyp = 38", {{"N", OraValue::Int(kTop)}}, true);
  dm->SetMaxDokNR(1000);
  ASSERT_TRUE(dm->ReleaseOK());
  EXPECT_EQ(CurrentNr(38), 1);
}

// A proposal reserves nothing. The second generator stores 1 first, so the first one's store finds
// 1 in the row and returns 2, overwriting the proposed text. Callers must use the text the store
// returns.
TEST_F(DokNrTest, StoreTakesTheNumberAfterWhatOthersTookMeanwhile) {
  TDokNrGen first(session.get());
  auto other = Connect();
  TDokNrGen second(other.get());
  std::string a, b;
  int32_t idA = 0, idB = 0;
  ASSERT_EQ(first.GetDokNr(36, 0, a, idA), 1);
  ASSERT_EQ(second.GetDokNr(36, 0, b, idB), 1);
  EXPECT_EQ(a, b);  // both proposed 1
  ASSERT_EQ(second.ReleaseOK(b, idB), 1);
  ASSERT_EQ(first.ReleaseOK(a, idA), 1);
  EXPECT_EQ(b, "1/0000/25");
  EXPECT_EQ(a, "2/0000/25");
}

TEST_F(DokNrTest, NumbersTakenInACallersTransactionBelongToIt) {
  AddCounter(36, 0, 5, 2025);
  TDokNrGen gen(session.get());
  auto other = Connect();
  TDokNrGen otherGen(other.get());

  // With a transaction already open, the generator leaves the commit to the caller, so the row
  // stays locked after number 6 is taken.
  session->StartTransaction();
  int32_t nr = 0;
  ASSERT_EQ(gen.GetNewDokNr(36, 0, nr), 1);
  EXPECT_EQ(nr, 6);
  EXPECT_TRUE(session->HasPendingWork());
  // Nobody else stores a number until the caller ends its transaction.
  tarv::ora::SetLockWaitTimeoutMs(50);
  std::string otherNr;
  try {
    otherGen.GetNewDokNr(36, 0, otherNr);
    ADD_FAILURE() << "stored " << otherNr << " beside an open transaction";
  } catch (const EOraError& e) {
    // Oracle's code 54 means that the resource is busy. The short wait set above lets this come
    // quickly instead of holding up the test.
    EXPECT_EQ(e.ErrorCode(), 54);
  }
  // The wait limit is not tied to one session, so it is put back for the steps and tests that
  // follow.
  tarv::ora::SetLockWaitTimeoutMs(60000);
  session->Rollback();
  EXPECT_EQ(CurrentNr(36), 5);

  // Handed out again; outside a transaction it commits by itself.
  ASSERT_EQ(gen.GetNewDokNr(36, 0, nr), 1);
  EXPECT_EQ(nr, 6);
  EXPECT_FALSE(session->HasPendingWork());
  // Reading through the other session shows the number was really committed, as uncommitted work
  // would not be visible there.
  EXPECT_EQ(FirstValue(*other, "select DokBaseNr from DokNrGnr where DokTyp = 36 and STAN = 0").v,
            OraValue::Int(6).v);

  // A counter created inside the transaction goes with it as well.
  session->StartTransaction();
  ASSERT_EQ(gen.GetNewDokNr(37, 0, nr), 1);
  session->Rollback();
  EXPECT_EQ(Rows(37), "");
  session->StartTransaction();
  ASSERT_EQ(gen.GetNewDokNr(37, 0, nr), 1);
  session->Commit();
  EXPECT_EQ(Rows(37), "0 2025 1");
}

// Giving a number back lowers the counter by one, which is right only while the counter still
// holds the number this module stored. In the third case the module stored 6 and the other station
// 7; lowering to 6 would hand out 7 twice.
TEST_F(DokNrTest, GivingBackOnlyTakesBackTheLastNumberHandedOut) {
  AddCounter(36, 0, 5, 2025);
  auto other = Connect();
  TDokNrGen otherGen(other.get());
  struct Case {
    const char* name;
    bool release;        // the module stored its number
    bool otherTakesOne;  // another station took one after it
    bool expected;
  } cases[] = {
      {"own last number", true, false, true},
      {"a proposal only", false, false, false},
      {"another took one since", true, true, false},
  };
  for (const Case& c : cases) {
    // A new module for each case keeps the number remembered from the previous case out of this
    // one.
    ComponentPtr<TdmDokNR> dm(Create<TdmDokNR>(nullptr, session.get()));
    ASSERT_TRUE(dm->GetDokNr(36, 0, "", 0));
    if (c.release) {
      ASSERT_TRUE(dm->ReleaseOK());
    }
    std::string nr;
    if (c.otherTakesOne) {
      ASSERT_EQ(otherGen.GetNewDokNr(36, 0, nr), 1);
    }
    // Read after the other station has taken its number, so that the comparison covers the
    // give-back alone.
    const int64_t before = CurrentNr(36);
    EXPECT_EQ(dm->DecDokNR(), c.expected) << c.name;
    EXPECT_EQ(CurrentNr(36), c.expected ? before - 1 : before) << c.name;
    EXPECT_FALSE(session->HasPendingWork()) << c.name;
    // Never twice.
    EXPECT_FALSE(dm->DecDokNR()) << c.name;
  }
  // Only the first case gives a number back. The logged 5 is the counter after the step down from
  // 6.
  EXPECT_EQ(Occurrences(NumberingLog(), "GetDokNr dekrementacja numeru ID=1 Nr=5"), 1);
}

// This variant also needs the type, the second counter key and the year to match the number the
// module took. One wrong part refuses the call but leaves the number available, so the correct
// call after two refusals still succeeds.
TEST_F(DokNrTest, GivingBackByTypeAndYearTakesOnlyTheOwnLastNumber) {
  AddCounter(36, 0, 0, 2025);
  ComponentPtr<TdmDokNR> dm(Create<TdmDokNR>(nullptr, session.get()));
  EXPECT_FALSE(dm->DecDokNrByTypAndData(36, 0, 2025));  // nothing taken: stays at 0
  ASSERT_TRUE(dm->GetNewDokNR(36, 0, 0));
  EXPECT_FALSE(dm->DecDokNrByTypAndData(36, 0, 2024));
  EXPECT_FALSE(dm->DecDokNrByTypAndData(36, 1, 2025));
  EXPECT_TRUE(dm->DecDokNrByTypAndData(36, 0, 2025));
  EXPECT_EQ(CurrentNr(36), 0);
  EXPECT_FALSE(dm->DecDokNrByTypAndData(36, 0, 2025));
  EXPECT_EQ(CurrentNr(36), 0);

  ASSERT_TRUE(dm->GetNewDokNR(36, 0, 0));
  auto otherSession = Connect();
  TDokNrGen other(otherSession.get());
  int32_t nr = 0;
  ASSERT_EQ(other.GetNewDokNr(36, 0, nr), 1);
  // The module holds 1 but the counter is already at 2, so even the matching key is refused.
  EXPECT_FALSE(dm->DecDokNrByTypAndData(36, 0, 2025));
  EXPECT_EQ(CurrentNr(36), 2);
}

// The store depends on the row found by the proposal and does not create it again. After the
// failure the module forgets the counter, so its ID is 0 and nothing can be given back.
TEST_F(DokNrTest, CounterRowGoneBeforeTheStore) {
  TDokNrGen gen(session.get());
  std::string nr;
  int32_t id = 0;
  ASSERT_EQ(gen.GetDokNr(36, 0, nr, id), 1);
  session->ExecSQL("delete from DokNrGnr", {}, true);
  try {
    gen.ReleaseOK(nr, id);
    FAIL();
  } catch (const EDokNrGenerator& e) {
    EXPECT_EQ(e.Message(), "Nie znaleziono rekordu dla identyfiaktora ID=" + std::to_string(id) + "!");
  }
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_FALSE(gen.DM->DecDokNR());
  EXPECT_EQ(gen.DM->DokID(), 0);
}

TEST_F(DokNrTest, FailedStoreIsLoggedAndRaised) {
  AddCounter(36, 0, 5, 2025);
  // The trigger rejects only updates, so reading the row and working out number 6 succeed and the
  // failure falls exactly on the write. The database error must reach the caller, appear in both
  // logs and leave the counter at 5.
  session->ExecSQL(
      "CREATE NATIVE TRIGGER DOKNR_BU BEFORE UPDATE ON DokNrGnr BEGIN SELECT RAISE(ABORT, 'zapis odrzucony'); END");
  TDokNrGen gen(session.get());
  std::string nr;
  EXPECT_THROW(gen.GetNewDokNr(36, 0, nr), EOraError);
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_EQ(CurrentNr(36), 5);
  const std::string line = "Blad zapisu numeru dok. DOKID = 1 DOKBASENR = 6 Err: ";
  EXPECT_NE(LogUtf8("tarv_err.log").find(line), std::string::npos) << LogUtf8("tarv_err.log");
  EXPECT_NE(LogUtf8("tarv_err.log").find("zapis odrzucony"), std::string::npos);
  EXPECT_NE(NumberingLog().find(line), std::string::npos);
}

// These two counters have no pattern and no year: the text is the bare number and the year column
// stays null. They restart at 1 after a fixed last number, 9999 or 99999. Member pointers let both
// run through the same steps.
TEST_F(DokNrTest, PlainCountersWrap) {
  struct Case {
    const char* name;
    int32_t typ;
    int (TDokNrGen::*get)(int32_t, std::string&, int32_t&);
    int (TDokNrGen::*release)(std::string&, int32_t);
    int32_t last;
  } cases[] = {
      {"Trelmo", kDokTypTrelmo, &TDokNrGen::GetDokNrTrelmo, &TDokNrGen::ReleaseOKTrelmo, 9999},
      {"Weskol", kDokTypWeskol, &TDokNrGen::GetDokNrWeskol, &TDokNrGen::ReleaseOKWeskol, 99999},
  };
  TDokNrGen gen(session.get());
  for (const Case& c : cases) {
    std::string nr;
    int32_t id = 0;
    ASSERT_EQ((gen.*c.get)(4, nr, id), 1) << c.name;
    EXPECT_EQ(nr, "1");
    ASSERT_EQ((gen.*c.release)(nr, id), 1);
    EXPECT_EQ(nr, "1");
    // Placing the counter one below its last number makes the next proposal the last valid one, so
    // the wrap follows without thousands of calls.
    session->ExecSQL("update DokNrGnr set DokBaseNr = :N where ID = :ID",
                     {{"N", OraValue::Int(c.last - 1)}, {"ID", OraValue::Int(id)}}, true);
    ASSERT_EQ((gen.*c.get)(4, nr, id), 1);
    EXPECT_EQ(nr, std::to_string(c.last));
    ASSERT_EQ((gen.*c.release)(nr, id), 1);
    ASSERT_EQ((gen.*c.get)(4, nr, id), 1);
    EXPECT_EQ(nr, "1") << c.name;
    ASSERT_EQ((gen.*c.release)(nr, id), 1);
    EXPECT_EQ(nr, "1") << c.name;
    EXPECT_EQ(Rows(c.typ, 4), "0 null 1");
    // A counter written far above its range, up to the top of 32 bits,
    // starts again at 1 too.
    session->ExecSQL("update DokNrGnr set DokBaseNr = 2147483647 where ID = :ID", {{"ID", OraValue::Int(id)}},
                     true);
    ASSERT_EQ((gen.*c.get)(4, nr, id), 1);
    EXPECT_EQ(nr, "1") << c.name;
    ASSERT_EQ((gen.*c.release)(nr, id), 1);
    EXPECT_EQ(nr, "1") << c.name;
    EXPECT_EQ(Rows(c.typ, 4), "0 null 1");
    // An ID without a row is an error here too, and must leave no open work behind.
    EXPECT_THROW((gen.*c.release)(nr, 999999), EDokNrGenerator);
    EXPECT_FALSE(session->HasPendingWork());
  }
}

// The database itself enforces the uniqueness. A second current row for the same counter fails
// even with another year, and so does a second archive row for 2023. Another second key or another
// archive year is accepted.
TEST_F(DokNrTest, OneCurrentRowPerCounterAndOneArchiveRowPerYear) {
  AddCounter(36, 0, 1, 2025);
  AddCounter(36, 0, 1, 2023, 1);
  EXPECT_THROW(AddCounter(36, 0, 2, 2024), EOraError);
  EXPECT_THROW(AddCounter(36, 0, 2, 2023, 1), EOraError);
  AddCounter(36, 1, 1, 2025);
  AddCounter(36, 0, 1, 2022, 1);
  // The row added under key 1 is missing from this list because Rows looks at key 0 when none is
  // given.
  EXPECT_EQ(Rows(36), "0 2025 1; 1 2022 1; 1 2023 1");
}

}  // namespace
}  // namespace tarv::test
