/*
 * Checks foreign-currency stock kept as receipt batches, from which issues draw the oldest first,
 * with link rows that record how much a batch gave to an issue row. Positions are collected in
 * memory, then ZapiszRozchod stores them as an issue inside the transaction the test opened, or
 * ZapiszPrzychod stores them as new batches and commits by itself. After an issue the positions in
 * memory are rewritten to match the rows stored; after a failed one they and the tables stay as
 * they were. A fake clock counts the waiting when a batch is locked.
 */
#include "station/business/Waluta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Clock.h"
#include "tests/station/business/WalutaTestDb.h"

namespace tarv::test {
namespace {

using WalutaTest = WalutaDbTest;

// Day is the day of January 2025 that sets a batch's age, and used is the part drawn earlier, so
// 50 with 50 used leaves Zostalo at 0.
struct Batch {
  int32_t kasa, waluta;
  double kurs, ilosc;
  int day;
  double used = 0;
};
// Quantity comes before rate here, the reverse of Batch. Rate 0 asks an issue to take the rates of
// the batches it draws on.
struct Pos {
  int32_t waluta;
  double ilosc, kurs;
  int32_t poz;
};

// Drawing 150 from batches of 100 and 80 empties the first and takes 50 from the second, leaving 0
// and 30. At rate 0 that makes two issue rows, one per rate; at an explicit 4.5, drawing 120 makes
// one row with two links.
TEST_F(WalutaTest, IssueTakesTheTillsOldestBatchesOfTheCurrency) {
  struct Case {
    const char* name;
    std::vector<Batch> batches;
    std::vector<Pos> positions;
    const char* zostalo;    // of every batch afterwards
    const char* issues;     // WalutaID Kurs Ilosc of each issue row
    // Numbers follow the order of the batches in the case, not the generated identifiers, which
    // the case cannot know beforehand.
    const char* links;      // batch number (1-based) and quantity of each new link
    const char* positionsAfter;
    const char* error;      // nullptr: succeeds
  } cases[] = {
      {"rate 0 splits by the rates of the batches used",
       {{1, 1, 4.10, 100, 2}, {1, 1, 4.20, 80, 3}},
       {{1, 150, 0, 1}},
       "0; 30",
       "1 4.1 100; 1 4.2 50",
       "1 100; 2 50",
       "1@4.1:100/1; 1@4.2:50/1",
       nullptr},
      {"the oldest batch goes first whatever order it was made in",
       {{1, 1, 4.20, 80, 3}, {1, 1, 4.10, 100, 2}},
       {{1, 120, 0, 1}},
       "60; 0",
       "1 4.1 100; 1 4.2 20",
       "2 100; 1 20",
       "1@4.1:100/1; 1@4.2:20/1",
       nullptr},
      {"an explicit rate is kept on one issue row",
       {{1, 1, 4.10, 100, 2}, {1, 1, 4.20, 80, 3}},
       {{1, 120, 4.5, 1}},
       "0; 60",
       "1 4.5 120",
       "1 100; 2 20",
       "1@4.5:120/1",
       nullptr},
      {"positions of one currency and line at equal rates share an issue row",
       {{1, 1, 4.10, 100, 2}, {1, 1, 4.20, 80, 3}},
       {{1, 50, 0, 1}, {1, 30, 4.10, 1}},
       "20; 80",
       "1 4.1 80",
       "1 50; 1 30",
       "1@4.1:80/1",
       nullptr},
      {"other lines keep their own issue rows",
       {{1, 1, 4.10, 100, 2}},
       {{1, 30, 0, 1}, {1, 20, 0, 2}},
       "50",
       "1 4.1 30; 1 4.1 20",
       "1 30; 1 20",
       "1@4.1:30/1; 1@4.1:20/2",
       nullptr},
      {"other tills, other currencies and used-up batches are never touched",
       {{2, 1, 3.0, 100, 1}, {1, 2, 5.0, 100, 1}, {1, 1, 3.5, 50, 1, 50}, {1, 1, 4.0, 100, 4}},
       {{1, 60, 0, 1}},
       "100; 100; 0; 40",
       "1 4 60",
       "4 60",
       "1@4:60/1",
       nullptr},
      {"quantities keep four decimals",
       {{1, 1, 4.1234, 10.5, 2}, {1, 1, 4.3, 1, 3}},
       {{1, 10.5001, 0, 1}},
       "0; 0.9999",
       "1 4.1234 10.5; 1 4.3 0.0001",
       "1 10.5; 2 0.0001",
       "1@4.1234:10.5/1; 1@4.3:0.0001/1",
       nullptr},
      {"a shortage leaves every batch as it was",
       {{1, 1, 4.10, 100, 2}, {1, 1, 4.20, 30, 3}},
       {{1, 150, 0, 1}},
       "100; 30",
       "",
       "",
       "1@0:150/1",
       "WalutaObca.ZapiszRozchód Brak Waluty do rozchodowania"},
      {"a later position short undoes the earlier ones",
       {{1, 1, 4.10, 100, 2}},
       {{1, 50, 0, 1}, {2, 10, 0, 2}},
       "100",
       "",
       "",
       "1@0:50/1; 2@0:10/2",
       "WalutaObca.ZapiszRozchód Brak Waluty do rozchodowania"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, and a batch left over from one would be drawn on by the next.
    for (const char* table : {"WalutaPrzychRozch", "WalutaRozch", "WalutaPrzych"})
      session->ExecSQL(std::string("delete from ") + table, {}, true);
    std::vector<int64_t> ids;
    for (const Batch& b : c.batches) ids.push_back(AddBatch(b.kasa, b.waluta, b.kurs, b.ilosc, b.day, b.used));

    auto w = NewWaluta(1);
    for (const Pos& p : c.positions) w->DodajPozycje(p.waluta, Qty(p.ilosc), p.kurs, p.poz, false);
    session->StartTransaction();
    if (c.error) {
      try {
        w->ZapiszRozchod();
        ADD_FAILURE() << "no error";
      } catch (const EWaluta& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
    } else {
      w->ZapiszRozchod();
    }
    // Committed after an error too, so that anything a failed issue left half done would show up
    // in the checks below.
    session->Commit();

    EXPECT_EQ(Zostalo(), c.zostalo);
    EXPECT_EQ(Rows("select WalutaID, Kurs, Ilosc from WalutaRozch order by WalutaRozchID"), c.issues);
    std::string links;
    // Links to issue 0 are the ones AddBatch laid down for used quantities; the filter keeps them
    // out of the result.
    auto st = session->Prepare(
        "select WalutaPrzychID, Ilosc from WalutaPrzychRozch where WalutaRozchID <> 0 order by WalutaPrzychRozchID");
    st->Execute();
    while (st->Next()) {
      const int64_t batch = std::get<int64_t>(st->Column(0).v);
      const size_t n = std::find(ids.begin(), ids.end(), batch) - ids.begin() + 1;
      links += (links.empty() ? "" : "; ") + std::to_string(n) + " " + Num(st->Column(1));
    }
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(Positions(*w), c.positionsAfter);
    ExpectBatchesBalance();
  }
}

TEST_F(WalutaTest, IssueRowsCarryTheDocumentAndTheLinksPointAtThem) {
  AddBatch(1, 1, 4.10, 100, 2);
  auto w = NewWaluta(1, 77);
  w->DodajPozycje(1, Qty(40), 0, 3, true);
  session->StartTransaction();
  w->ZapiszRozchod();
  session->Commit();
  EXPECT_EQ(Issues(), "1 4.1 40 77 109 1 3 7");
  EXPECT_EQ(Text("select Data from WalutaRozch"), Text("select :D from DUAL",
                                                         {{"D", OraValue::Real(EncodeDateTime(2025, 3, 1, 9, 0, 0, 0))}}));
  EXPECT_EQ(Int("select count(*) from WalutaPrzychRozch L, WalutaRozch R where L.WalutaRozchID = R.WalutaRozchID"), 1);
  // A second issue of the same document, line and rate grows that row.
  w->Nowy();
  w->SetKasaID(1);
  w->SetDokID(77);
  w->SetTypDokID(kTypDokPrzesMK);
  // Rate 4.10 equals the stored rate of the first issue, so 10 is added to its 40 and the batch
  // falls from 60 to 50.
  w->DodajPozycje(1, Qty(10), 4.10, 3, false);
  session->StartTransaction();
  w->ZapiszRozchod();
  session->Commit();
  EXPECT_EQ(Rows("select Ilosc from WalutaRozch"), "50");
  EXPECT_EQ(Zostalo(), "50");
  ExpectBatchesBalance();
}

// Sleeping is where the issue waits between attempts: the other session
// lets go of its lock after a chosen number of waits.
class ReleasingClock : public tarv::win::FakeClock {
 public:
  using FakeClock::FakeClock;
  // The counter is raised before the comparison, so it starts at 1 and a releaseAfter of 0 is not
  // reached. Equality makes the release happen once, after the base clock has counted the time.
  void SleepMs(uint32_t ms) override {
    FakeClock::SleepMs(ms);
    if (++sleeps == releaseAfter && release) release();
  }
  int sleeps = 0;
  int releaseAfter = 0;
  std::function<void()> release;
};

// Each wait is 250 ms, so the limit of 40 waits is 10 seconds. One more attempt follows the last
// wait, which is why a lock let go at the fortieth still succeeds.
TEST_F(WalutaTest, ABusyBatchIsRetriedFromTheSavepointFortyTimes) {
  struct Case {
    const char* name;
    int releaseAfter;  // 0: never
    bool succeeds;
  } cases[] = {
      {"free after the first wait", 1, true},
      {"free after the last wait", 40, true},
      {"held past the last wait", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"WalutaPrzychRozch", "WalutaRozch", "WalutaPrzych"})
      session->ExecSQL(std::string("delete from ") + table, {}, true);
    const int64_t first = AddBatch(1, 1, 4.10, 100, 2);
    AddBatch(1, 1, 4.20, 80, 3);

    auto other = Connect();
    // Setting Zostalo to itself changes no value but locks the oldest batch, the one the issue has
    // to take first.
    other->ExecSQL("update WalutaPrzych set Zostalo = Zostalo where WalutaPrzychID = :ID",
                   {{"ID", OraValue::Int(first)}});  // holds the batch, uncommitted
    ReleasingClock waits(EncodeDateTime(2025, 3, 1, 9, 5, 3, 0));
    waits.releaseAfter = c.releaseAfter;
    waits.release = [&] { other->Rollback(); };
    tarv::win::SetCurrentClock(&waits);

    auto w = NewWaluta(1);
    w->DodajPozycje(1, Qty(150), 0, 1, false);
    session->StartTransaction();
    std::string error;
    try {
      w->ZapiszRozchod();
    } catch (const EWaluta& e) {
      error = e.Message();
    }
    session->Commit();
    // The local clock ends with this pass, so the fixture's clock must be current again before
    // that.
    tarv::win::SetCurrentClock(&clock);
    other->Rollback();

    if (c.succeeds) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(waits.TotalSleptMs(), 250u * c.releaseAfter);
      EXPECT_EQ(Zostalo(), "0; 30");
      EXPECT_EQ(Rows("select Kurs, Ilosc from WalutaRozch order by WalutaRozchID"), "4.1 100; 4.2 50");
      EXPECT_EQ(Positions(*w), "1@4.1:100/1; 1@4.2:50/1");
    } else {
      EXPECT_EQ(error,
                "WalutaObca.ZapiszRozchód ORA-00054: resource busy and acquire with NOWAIT specified or timeout "
                "expired");
      EXPECT_EQ(waits.TotalSleptMs(), 40u * 250u);
      EXPECT_EQ(Zostalo(), "100; 80");
      EXPECT_EQ(Issues(), "");
      EXPECT_EQ(Positions(*w), "1@0:150/1");
    }
    ExpectBatchesBalance();
  }
}

TEST_F(WalutaTest, AFailedIssueKeepsTheCallersEarlierWork) {
  AddBatch(1, 1, 4.10, 100, 2);
  auto w = NewWaluta(1);
  w->DodajPozycje(1, Qty(50), 0, 1, false);
  // Currency 2 has no batch, so this position fails after the first one has drawn its 50.
  w->DodajPozycje(2, Qty(1), 0, 1, false);
  session->StartTransaction();
  session->ExecSQL("insert into Kasa (ID, Nazwa) values (3, 'Nowa')");
  EXPECT_THROW(w->ZapiszRozchod(), EWaluta);
  // The issue undid its own work only, so the till inserted before it is still there to commit.
  session->Commit();
  EXPECT_EQ(Text("select Nazwa from Kasa where ID = 3"), "Nowa");
  EXPECT_EQ(Zostalo(), "100");
  EXPECT_EQ(Issues(), "");
}

TEST_F(WalutaTest, AnyOtherDatabaseErrorIsNotRetried) {
  AddBatch(1, 1, 4.10, 100, 2);
  // Makes the insert of the issue row fail with ORA-20000, a code other than the ORA-00054 that is
  // worth waiting for.
  session->ExecSQL(
      "CREATE NATIVE TRIGGER WalutaRozch_NoInsert BEFORE INSERT ON WalutaRozch BEGIN SELECT RAISE(ABORT, "
      "'zablokowane'); END");
  auto w = NewWaluta(1);
  w->DodajPozycje(1, Qty(10), 0, 1, false);
  session->StartTransaction();
  try {
    w->ZapiszRozchod();
    ADD_FAILURE() << "no error";
  } catch (const EWaluta& e) {
    EXPECT_EQ(e.Message().rfind("WalutaObca.ZapiszRozchód ORA-20000", 0), 0u) << e.Message();
  }
  session->Commit();
  EXPECT_EQ(clock.TotalSleptMs(), 0u);
  EXPECT_EQ(Zostalo(), "100");
}

TEST_F(WalutaTest, ReceiptWritesOneBatchPerPositionAndReadsBack) {
  auto w = NewWaluta(2, 31, 5);
  w->DodajPozycje(1, Qty(100), 4.10, 1, true);
  w->DodajPozycje(1, Qty(20), 4.10, 1, true);  // the same position grows
  w->DodajPozycje(2, Qty(5.5), 3.95, 2, true);
  w->DodajPozycje(9, Qty(1), 1.0, 3, true);  // no such currency: no name
  EXPECT_EQ(Positions(*w), "1@4.1:120/1 EUR; 2@3.95:5.5/2 USD; 9@1:1/3");
  w->ZapiszPrzychod();  // commits on its own
  EXPECT_EQ(Rows("select WalutaID, Kurs, Ilosc, Zostalo, DokID, TypDokID, KasaID, PozDokID, UserID from "
                 "WalutaPrzych order by WalutaPrzychID"),
            "1 4.1 120 120 31 5 2 1 7; 2 3.95 5.5 5.5 31 5 2 2 7; 9 1 1 1 31 5 2 3 7");

  // Starts with till 0; loading replaces it with till 2 from the stored batches, while a load that
  // finds nothing leaves the till as it was, as 4 shows below.
  auto back = NewWaluta(0, 31, 5);
  back->WczytajWalutePrzych(true);
  EXPECT_EQ(back->KasaID(), 2);
  EXPECT_EQ(Positions(*back), "1@4.1:120/1 EUR; 2@3.95:5.5/2 USD; 9@1:1/3");
  // The query is left closed and without its filter, so the next load does not inherit the
  // document chosen here.
  EXPECT_TRUE(back->squWalutaPrzych->FilterSQL.Empty());
  EXPECT_FALSE(back->squWalutaPrzych->Active());
  auto none = NewWaluta(4, 32, 5);
  none->WczytajWalutePrzych(false);
  EXPECT_EQ(Positions(*none), "");
  EXPECT_EQ(none->KasaID(), 4);
}

TEST_F(WalutaTest, PositionsAreEditedAndRemovedByCurrencyRateAndLine) {
  auto w = NewWaluta(1);
  w->DodajPozycje(1, Qty(10), 4.1, 1, false);
  w->DodajPozycje(1, Qty(10), 4.2, 1, false);
  w->DodajPozycje(1, Qty(10), 4.1, 2, false);
  // Editing sets the quantity, 10 becoming 3, and does not add to it.
  w->EdytujPozycje(1, Qty(3), 4.1, 1, false);
  // No position has this currency, rate and line, so the edit adds one.
  w->EdytujPozycje(2, Qty(4), 1.5, 1, true);
  EXPECT_EQ(Positions(*w), "1@4.1:3/1; 1@4.2:10/1; 1@4.1:10/2; 2@1.5:4/1 USD");
  w->UsunPozycje(1, 4.2, 1);
  w->UsunPozycje(1, 4.2, 1);  // gone already
  EXPECT_EQ(Positions(*w), "1@4.1:3/1; 1@4.1:10/2; 2@1.5:4/1 USD");
  w->Nowy();
  EXPECT_EQ(Positions(*w), "");
  EXPECT_EQ(w->DokID(), 0);
  EXPECT_EQ(w->KasaID(), 0);
  EXPECT_EQ(w->TypDokID(), 0);
}

TEST_F(WalutaTest, ReplacingAReceiptIsRefusedOnceAnIssueDrewOnIt) {
  auto w = NewWaluta(1, 31, 5);
  w->DodajPozycje(1, Qty(100), 4.10, 1, false);
  w->ZapiszPrzychod();
  w->EdytujPozycje(1, Qty(90), 4.10, 1, false);
  w->UsunZapiszPrzychod();  // nothing drawn yet: replaced
  EXPECT_EQ(Rows("select Ilosc, Zostalo from WalutaPrzych"), "90 90");

  auto issue = NewWaluta(1, 32);
  issue->DodajPozycje(1, Qty(10), 0, 1, false);
  session->StartTransaction();
  issue->ZapiszRozchod();
  session->Commit();

  w->EdytujPozycje(1, Qty(80), 4.10, 1, false);
  // The batch has given 10 of its 90, so replacing it would take away the batch the issue's link
  // points to.
  EXPECT_THROW(w->UsunZapiszPrzychod(), EWaluta);
  EXPECT_EQ(Rows("select Ilosc, Zostalo from WalutaPrzych"), "90 80");
  ExpectBatchesBalance();
}

TEST_F(WalutaTest, AFailingReceiptInsertSaysWhy) {
  session->ExecSQL(
      "CREATE NATIVE TRIGGER WalutaPrzych_NoInsert BEFORE INSERT ON WalutaPrzych BEGIN SELECT RAISE(ABORT, "
      "'zablokowane'); END");
  auto w = NewWaluta(1, 31, 5);
  w->DodajPozycje(1, Qty(1), 4.10, 1, false);
  try {
    w->ZapiszPrzychod();
    ADD_FAILURE() << "no error";
  } catch (const EWaluta& e) {
    EXPECT_EQ(e.Message().rfind("WalutaObca.ZapiszPrzychód ORA-20000", 0), 0u) << e.Message();
  }
}

// Each product is rounded half to even and then summed: 0.0005 times 0.5 is 0.00025, which becomes
// 2 ten-thousandths, so two such positions make 4 and not the 5 of an unrounded sum.
TEST_F(WalutaTest, ValueSumsQuantityTimesRateToFourDecimals) {
  struct Case {
    std::vector<Pos> positions;
    int64_t raw;  // ten-thousandths
  } cases[] = {
      {{}, 0},
      {{{1, 100, 4.1, 1}, {1, 50, 4.2, 1}}, 6200000},
      {{{1, 1, 4.12346, 1}}, 41235},        // the rate first to four decimals
      {{{1, 0.0005, 0.5, 1}}, 2},          // 0.00025: the half goes to the even
      {{{1, 0.0015, 0.5, 1}}, 8},          // 0.00075
      {{{1, 0.0005, 0.5, 1}, {1, 0.0005, 0.5, 2}}, 4},  // rounded after each position
      {{{1, 3, 0, 1}}, 0},
  };
  for (const Case& c : cases) {
    auto w = NewWaluta(1);
    for (const Pos& p : c.positions) w->DodajPozycje(p.waluta, Qty(p.ilosc), p.kurs, p.poz, false);
    EXPECT_EQ(w->GetWartoscWaluty().Raw(), c.raw) << Positions(*w);
  }
  // Nowy was not called on this object, so no positions were set up; its value is 0 rather than an
  // error.
  auto closed = CreateOwnerless<TdmWalutaObca>();
  EXPECT_EQ(closed->GetWartoscWaluty().Raw(), 0);
}

}  // namespace
}  // namespace tarv::test
