// Loyalty points: the rule priorities and the points they give, card
// balances, prize issues and their cancellation, on a fresh station database.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "platform/vcl/controls/Forms.h"
#include "station/business/KeltPktDm.h"
#include "tests/station/business/DokNrTestDb.h"

namespace tarv::test {
namespace {

// A fake clock that runs a hook at every wait (a second station letting go
// of its lock, say).
class WaitHookClock : public tarv::win::FakeClock {
 public:
  using FakeClock::FakeClock;
  // The base class runs first and the count goes up before the hook, so the hook gets 1 at the
  // first wait, 2 at the second. Without a hook the clock only counts.
  void SleepMs(uint32_t ms) override {
    FakeClock::SleepMs(ms);
    ++waits;
    if (onWait) onWait(waits);
  }
  int waits = 0;
  std::function<void(int)> onWait;
};

// Fixture with a points module on the test's session, two products to earn points on, and message
// boxes caught instead of shown. Tests put rules and cards in by plain SQL, act through dm, then
// check the tables, the log and the caught boxes.
class KeltPktTest : public DokNrTest {
 protected:
  void SetUp() override {
    DokNrTest::SetUp();
    // Answers every box with OK and keeps it as "caption: text" in boxes. The lambda holds this,
    // so TearDown has to take the hook out before the fixture is gone.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
      boxes.push_back(caption + ": " + text);
      EXPECT_EQ(flags, MB_OK | MB_ICONERROR);
      return IDOK;
    });
    // This ID comes back as UZYTKOWNIKID in the stored prize document.
    CurrentUserDesc.ID = 7;
    dm = CreateOwnerless<TdmKeltPkt>(session.get());
    // Product 1 of group 10, kind 1 (fuel); product 2 of group 20, kind 2.
    Exec("insert into PozTow (ID, Nazwa, TypPozTow, GrupaID) values (1, 'ON', 1, 10)");
    Exec("insert into PozTow (ID, Nazwa, TypPozTow, GrupaID) values (2, 'Kawa', 2, 20)");
    Exec("insert into GrupyPozTow (ID, Nazwa) values (10, 'Paliwa')");
  }
  // The module works on the base fixture's session, so it goes before the base tears down.
  void TearDown() override {
    dm.reset();
    // AppGlobalRegAccess is a bare pointer into settings, which dies with the fixture; left set,
    // it would dangle into the next test. A test that never called UseSettings has nothing to
    // reset here.
    if (AppGlobalRegAccess == settings.get()) AppGlobalRegAccess = nullptr;
    CurrentUserDesc = {};
    SetMessageBoxHook({});
    DokNrTest::TearDown();
  }

  void Exec(const std::string& sql, const SqlParams& params = {}) { session->ExecSQL(sql, params, true); }
  // Stores a date of 0 as NULL, which is how a test asks for a rule with no start or no end. The
  // parameters after typ default to an active rule without dates.
  void AddRule(int32_t table, int32_t rec, int32_t n, int32_t typ, TDateTime od = 0, TDateTime doo = 0,
               int32_t akt = 1) {
    Exec("insert into KELTPKT (KELTPKTID, KELTPKTAKT, TABLEID, RECID, PUNKTY, TYPPKT, DATAOD, DATADO) "
         "values (0, :A, :T, :R, :N, :K, :OD, :DO)",
         {{"A", OraValue::Int(akt)},
          {"T", OraValue::Int(table)},
          {"R", OraValue::Int(rec)},
          {"N", OraValue::Int(n)},
          {"K", OraValue::Int(typ)},
          {"OD", od == 0 ? OraValue::Null() : OraValue::Real(od)},
          {"DO", doo == 0 ? OraValue::Null() : OraValue::Real(doo)}});
  }
  // Writes the card straight to the table, with the number exactly as given; the trimming of typed
  // numbers belongs to the module under test.
  void AddCard(const std::string& nr, int32_t kontrah, int32_t punkty) {
    Exec("insert into KeltPktKarta (KELTPKTKARTAID, KONTRAHID, NRKARTY, PUNKTY) values (0, :K, :N, :P)",
         {{"K", OraValue::Int(kontrah)}, {"N", OraValue::Text(nr)}, {"P", OraValue::Int(punkty)}});
  }
  // Looks the card up by its number alone, whoever owns it.
  int64_t Balance(const std::string& nr) {
    return Int("select PUNKTY from KeltPktKarta where NRKARTY = :N", {{"N", OraValue::Text(nr)}});
  }
  // Must run before ReadParams, which takes the priorities from these settings. ASSERT_TRUE leaves
  // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. The global
  // pointer is set last, once all values are written.
  void UseSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    settings = CreateGlobalRegAccess();
    settings->SetDBSession(session.get());
    for (const auto& [ident, value] : values) ASSERT_TRUE(settings->WriteString("Sprzedaz\\KonfKeltPunkty", ident, value));
    AppGlobalRegAccess = settings.get();
  }
  // A second station holding the database's write lock until Release.
  void HoldLock() {
    other = Connect();
    other->StartTransaction();
    // Matches no row, so no balance changes, yet as a write inside an open transaction it takes
    // the lock.
    other->ExecSQL("update KeltPktKarta set PUNKTY = PUNKTY where 1 = 0");
  }
  // Does nothing if no lock was ever taken, and may be called again after the hook has already let
  // go.
  void Release() {
    if (other) other->Rollback();
  }
  std::string KeltLog() const { return LogUtf8("KeltPKT2025-03-01.log"); }

  ComponentPtr<TdmKeltPkt> dm;
  std::unique_ptr<TRegAccess> settings;
  ComponentPtr<TOraSession> other;
  std::vector<std::string> boxes;
};

// ------------------------------------------------------------------ accrual

struct Rule {
  // In the order of AddRule's parameters, which the brace lists of the cases rely on. In the cases
  // below, table 2 points rec at a product, 3 at a group and 102 at a product kind. typ 0 gives n
  // points per whole unit, 1 gives one point per n units, and 2 gives one point per n of the
  // amount.
  int32_t table, rec, n, typ;
  TDateTime od = 0, doo = 0;
  int32_t akt = 1;
};

// One sale and the points it should earn: sumLevel2 and sumLevel3 say whether the second and third
// priority level still add once an earlier level has given points.
struct AccrualCase {
  const char* name;
  std::vector<Rule> rules;
  bool sumLevel2, sumLevel3;
  int32_t product;
  double ilosc, kwota;
  int32_t expected;
};

class KeltPktAccrualTest : public KeltPktTest, public ::testing::WithParamInterface<AccrualCase> {};

TEST_P(KeltPktAccrualTest, AddsThePointsOfTheRulesByPriority) {
  const AccrualCase& c = GetParam();
  for (const Rule& r : c.rules) AddRule(r.table, r.rec, r.n, r.typ, r.od, r.doo, r.akt);
  ASSERT_NO_FATAL_FAILURE(UseSettings({{"KeltPktPrior2sum", c.sumLevel2 ? "1" : "0"},
                                       {"KeltPktPrior3Sum", c.sumLevel3 ? "1" : "0"}}));
  // Settings first, then ReadParams, then ClearPkt, so that the sum starts from zero under the
  // priorities of this case.
  dm->ReadParams();
  dm->ClearPkt();
  dm->AddToPKt(c.product, Currency::FromDouble(c.ilosc), Currency::FromDouble(c.kwota));
  EXPECT_EQ(dm->OblSumePkt(), c.expected);
  // Both queries must be closed again after a sale line, also when the product is unknown.
  EXPECT_FALSE(dm->oqGetPkt->Active());
  EXPECT_FALSE(dm->oqPozTow->Active());
}

// The day the fixture's clock stands on, so that kMarch1 + 1 is a rule starting tomorrow.
const TDateTime kMarch1 = EncodeDate(2025, 3, 1);

// Fractions are dropped before multiplying: 4.9 units at 3 points give 4 * 3 = 12, not 14. A level
// counts as having granted only if it gave points: 9.99 units at one point per 10 give 0, so the
// group rule adds 9 * 1 = 9. With all levels summed, one unit gives 3 + 5 + 100 = 108. The last
// day of a rule still counts, and a rule without an end date applies even if its start lies 100
// days ahead.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeltPktAccrualTest,
    ::testing::Values(
        AccrualCase{"PerUnitOnProduct", {{2, 1, 3, 0}}, false, false, 1, 4.9, 50, 12},
        AccrualCase{"LaterLevelSkippedOnceGranted", {{2, 1, 3, 0}, {3, 10, 5, 0}}, false, false, 1, 2, 0, 6},
        AccrualCase{"LaterLevelAddsWhenAsked", {{2, 1, 3, 0}, {3, 10, 5, 0}}, true, false, 1, 2, 0, 16},
        AccrualCase{"ThirdLevelOnlyWithItsOwnFlag", {{2, 1, 3, 0}, {3, 10, 5, 0}, {102, 1, 100, 0}}, true, false, 1,
                    1, 0, 8},
        AccrualCase{"AllThreeLevels", {{2, 1, 3, 0}, {3, 10, 5, 0}, {102, 1, 100, 0}}, true, true, 1, 1, 0, 108},
        AccrualCase{"ZeroQuotientLetsTheNextLevelIn", {{2, 1, 10, 1}, {3, 10, 1, 0}}, false, false, 1, 9.99, 0, 9},
        AccrualCase{"OnePointPerUnits", {{2, 1, 10, 1}}, false, false, 1, 25.5, 3, 2},
        AccrualCase{"OnePointPerAmount", {{2, 1, 10, 2}}, false, false, 1, 3, 25.99, 2},
        AccrualCase{"ProductKindRule", {{102, 2, 4, 0}}, false, false, 2, 2, 0, 8},
        AccrualCase{"InactiveRuleGivesNothing", {{2, 1, 3, 0, 0, 0, 0}}, false, false, 1, 2, 0, 0},
        AccrualCase{"ZeroRuleGivesNothingAndGrantsNothing", {{2, 1, 0, 0}, {3, 10, 5, 0}}, false, false, 1, 2, 0,
                    10},
        AccrualCase{"RuleOutOfItsDates", {{2, 1, 3, 0, kMarch1 + 1, kMarch1 + 10}}, false, false, 1, 2, 0, 0},
        AccrualCase{"RuleWithinItsDates", {{2, 1, 3, 0, kMarch1, kMarch1}}, false, false, 1, 2, 0, 6},
        AccrualCase{"RuleWithoutEndDateAlwaysApplies", {{2, 1, 3, 0, kMarch1 + 100, 0}}, false, false, 1, 2, 0, 6},
        AccrualCase{"UnknownProduct", {{2, 9, 3, 0}}, false, false, 9, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two levels are swapped, group before product. Two units give 2 * 5 = 10 from the group
// rule, and the product rule, now second and without its sum flag, adds nothing; it would have
// made 16.
TEST_F(KeltPktTest, PrioritiesComeFromTheSettings) {
  AddRule(2, 1, 3, 0);
  AddRule(3, 10, 5, 0);
  ASSERT_NO_FATAL_FAILURE(UseSettings({{"KeltPktPrior1", "3"}, {"KeltPktPrior2", "2"}}));
  dm->ReadParams();
  EXPECT_EQ(dm->PriorSumPkt(0).TableID, 3);
  EXPECT_TRUE(dm->PriorSumPkt(0).AddToEarlier);
  dm->ClearPkt();
  dm->AddToPKt(1, Currency::FromInt(2), Currency());
  EXPECT_EQ(dm->OblSumePkt(), 10);  // the group rule came first
  // The sum runs on over several sale lines until ClearPkt: 10 + 1 * 5 = 15.
  dm->AddToPKt(1, Currency::FromInt(1), Currency());
  EXPECT_EQ(dm->OblSumePkt(), 15);
  dm->ClearPkt();
  EXPECT_EQ(dm->OblSumePkt(), 0);
}

// ------------------------------------------------------------ card balances

TEST_F(KeltPktTest, BalanceUpdateCreatesTheCardTrimmedAndAddsLater) {
  // Two NaglTr rows, one without points and one that already has 40, show that an update fills in
  // KeltPunkty only where it is still 0.
  Exec("insert into NaglTr (NaglTrID, KeltPunkty) values (5, 0)");
  Exec("insert into NaglTr (NaglTrID, KeltPunkty) values (6, 40)");
  dm->SetDaneDoNaliczeniaPkt(" 123 ", 3, 5);
  EXPECT_EQ(dm->UpdatePktNaKarcie(" 123 ", 3, 25, 5), upnkeOK);
  EXPECT_EQ(Text("select NRKARTY || '|' || KONTRAHID from KeltPktKarta"), "123|3");
  EXPECT_EQ(Balance("123"), 25);
  EXPECT_EQ(Int("select KeltPunkty from NaglTr where NaglTrID = 5"), 25);
  // Typed with blanks again, it finds the same card.
  EXPECT_EQ(dm->UpdatePktNaKarcie("123  ", 3, -5, 6), upnkeOK);
  EXPECT_EQ(Balance("123"), 20);
  EXPECT_EQ(Int("select count(*) from KeltPktKarta"), 1);
  EXPECT_EQ(Int("select KeltPunkty from NaglTr where NaglTrID = 6"), 40);  // already holds points
  // A foreign counterparty number does not matter when reading a balance; the trimmed card number
  // decides. An unknown card reads as 0.
  EXPECT_EQ(dm->GetSumePktNaKarcie(" 123", 99), 20);
  EXPECT_EQ(dm->GetSumePktNaKarcie("999", 3), 0);
  EXPECT_FALSE(session->HasPendingWork());
  // The log keeps the number as typed, blanks included, while the table holds it trimmed.
  EXPECT_NE(KeltLog().find("| Zapis pkt dla [ 123 ] pkt:25"), std::string::npos);
  EXPECT_NE(KeltLog().find("| Zapis OK"), std::string::npos);
}

TEST_F(KeltPktTest, BalanceUpdateRefusesMissingCardOrCounterparty) {
  // The existing card shows that a refusal neither changes a balance nor creates a card with an
  // empty number.
  AddCard("123", 3, 10);
  for (const auto& [nr, kontrah] : std::vector<std::pair<std::string, int32_t>>{{"", 3}, {"  ", 3}, {"123", 0}}) {
    EXPECT_EQ(dm->UpdatePktNaKarcie(nr, kontrah, 5, 0), upnkeError) << "[" << nr << "] " << kontrah;
  }
  EXPECT_EQ(Balance("123"), 10);
  EXPECT_EQ(Int("select count(*) from KeltPktKarta"), 1);
}

TEST_F(KeltPktTest, BalanceUpdateOfANewCardWhoseNumberIsTakenFails) {
  // The update looks for number and counterparty together, finds no card of counterparty 4 and so
  // tries to insert one. The failed insert must leave no open transaction behind.
  AddCard("123", 3, 10);
  // Another counterparty's card of that number: the insert is refused.
  EXPECT_EQ(dm->UpdatePktNaKarcie("123", 4, 5, 0), upnkeError);
  EXPECT_EQ(Balance("123"), 10);
  EXPECT_FALSE(session->HasPendingWork());
}

TEST_F(KeltPktTest, BusyCardIsRetriedUntilItsLimit) {
  struct Case {
    int releaseAfter;  // waits before the other station lets go; 0 never
    TUpdatePktNaKarcieError result;
    int waits;
    int64_t balance;
  };
  // Let go at the second wait, the update goes through and 10 + 5 = 15 is stored. Never let go, it
  // gives up after 5 waits and the balance stays 10.
  for (const Case& c : {Case{2, upnkeOK, 2, 15}, Case{0, upnkeError, 5, 10}}) {
    SCOPED_TRACE(c.releaseAfter);
    // Both cases share one database, so each starts from its own fresh card.
    Exec("delete from KeltPktKarta");
    AddCard("123", 3, 10);
    WaitHookClock waiting(Now());
    waiting.onWait = [&](int n) {
      // Waits are numbered from 1, so a releaseAfter of 0 never matches.
      if (n == c.releaseAfter) Release();
    };
    // The global clock now points at a local object, so it has to be set back before the loop body
    // ends.
    tarv::win::SetCurrentClock(&waiting);
    HoldLock();
    const TUpdatePktNaKarcieError r = dm->UpdatePktNaKarcie("123", 3, 5, 0);
    // Frees the lock in the case where the hook never did; the next case could not delete the card
    // otherwise.
    Release();
    tarv::win::SetCurrentClock(&clock);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(waiting.waits, c.waits);
    EXPECT_EQ(Balance("123"), c.balance);
  }
  // ORA-00054 is Oracle's code for a busy resource, logged for a failed attempt.
  EXPECT_NE(KeltLog().find("  Except Edit ORA-00054"), std::string::npos);
}

TEST_F(KeltPktTest, CardRemoval) {
  // Removal needs number and counterparty to match, and finding nothing still counts as success.
  AddCard("123", 3, 10);
  EXPECT_TRUE(dm->KasujKarte("123", 4));  // another counterparty's: nothing to remove
  EXPECT_EQ(Int("select count(*) from KeltPktKarta"), 1);
  EXPECT_TRUE(dm->KasujKarte(" 123", 3));
  EXPECT_EQ(Int("select count(*) from KeltPktKarta"), 0);
  EXPECT_FALSE(session->HasPendingWork());
}

// ------------------------------------------------------------- prize issues

TEST_F(KeltPktTest, PrizeIssueStoresTheDocumentAndSpendsThePoints) {
  AddCard("123", 3, 100);
  // Two prizes at 30 points cost 60, so 100 leaves 40. The document keeps the price of one piece
  // (30) next to the quantity, which a cancellation later multiplies again.
  const int32_t id = dm->ZapiszDokWydania(3, "Jan Kowalski", " 123 ", 4, "Kubek", 2, 30);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Balance("123"), 40);
  EXPECT_EQ(Text("select NRDOK || '|' || STANDOKWYD || '|' || KONTRAHID || '|' || NRKARTY || '|' || UZYTKOWNIKID "
                 "|| '|' || NAGRODAID || '|' || NAZWANAGRODY || '|' || ODBIORCADOK || '|' || ILOSC || '|' || PUNKTY "
                 "from KeltPktWydanie where KELTPKTWYDANIEID = :I",
                 {{"I", OraValue::Int(id)}}),
            "1/0000/25|0|3|123|7|4|Kubek|Jan Kowalski|2|30");
  // An exact match on the time works only because the fake clock stands still between the issue
  // and this query.
  EXPECT_EQ(Int("select count(*) from KeltPktWydanie where DATAWYD = :D", {{"D", OraValue::Real(Now())}}), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_EQ(CurrentNr(36), 1);
  // The next one takes the next number.
  ASSERT_GT(dm->ZapiszDokWydania(3, "Jan Kowalski", "123", 4, "Kubek", 1, 40), 0);
  EXPECT_EQ(Balance("123"), 0);
  EXPECT_EQ(CurrentNr(36), 2);
  EXPECT_NE(KeltLog().find("| Zapisz dok. wydania nagrody [ 123 ] - Kubek Odb:Jan Kowalski KID:3 ilosc:2 pkt:30"),
            std::string::npos);
}

TEST_F(KeltPktTest, PrizeIssueRefusals) {
  struct Case {
    const char* card;
    int32_t kontrah;
    const char* box;
  };
  // 50 points against 2 * 30 = 60 would leave -10, so the first case fails on the balance. The
  // other two fail on the card: an unknown number, and a known number under another counterparty.
  AddCard("123", 3, 50);
  for (const Case& c : {Case{"123", 3, "Uwaga: Nie można wystawić dokumentu. Zbyt mała ilość punktów."},
                        Case{"999", 3, "Uwaga: Nie można wystawić dokumentu. Nie znaleziono karty odbiorcy."},
                        Case{"123", 4, "Uwaga: Nie można wystawić dokumentu. Nie znaleziono karty odbiorcy."}}) {
    SCOPED_TRACE(c.card);
    boxes.clear();
    EXPECT_EQ(dm->ZapiszDokWydania(c.kontrah, "Jan", c.card, 4, "Kubek", 2, 30), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(Balance("123"), 50);
    EXPECT_EQ(Int("select count(*) from KeltPktWydanie"), 0);
    EXPECT_FALSE(session->HasPendingWork());
  }
  // The rolled-back issue gave its number back.
  EXPECT_EQ(CurrentNr(36), 0);
  EXPECT_NE(KeltLog().find("  Ilość pkt. na karcie < 0 ; Anuluje zapis dok."), std::string::npos);
}

TEST_F(KeltPktTest, PrizeIssueGivesUpOnABusyCardAfterSixAttempts) {
  AddCard("123", 3, 100);
  // No hook is set, so this clock only counts the waits and the lock stays held throughout. An
  // issue waits 6 times before giving up, where a plain balance update waits 5.
  WaitHookClock waiting(Now());
  tarv::win::SetCurrentClock(&waiting);
  HoldLock();
  const int32_t id = dm->ZapiszDokWydania(3, "Jan", "123", 4, "Kubek", 1, 30);
  // The lock goes and the fixture's clock returns before the checks, since the local clock must
  // not stay in use.
  Release();
  tarv::win::SetCurrentClock(&clock);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(waiting.waits, 6);
  EXPECT_EQ(Balance("123"), 100);
  EXPECT_EQ(Int("select count(*) from KeltPktWydanie"), 0);
}

TEST_F(KeltPktTest, PrizeIssueOfAFailingStoreShowsTheDatabaseError) {
  AddCard("123", 3, 100);
  // Makes the database itself refuse the document, so the issue fails at its insert. The box must
  // carry the trigger's text, and both the points and the document number must be as before.
  Exec("CREATE NATIVE TRIGGER KELTPKTWYDANIE_FAIL BEFORE INSERT ON KeltPktWydanie "
       "BEGIN SELECT RAISE(ABORT, 'no space'); END");
  EXPECT_EQ(dm->ZapiszDokWydania(3, "Jan", "123", 4, "Kubek", 1, 30), 0);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 tests that the text starts this way.
  EXPECT_EQ(boxes[0].rfind("Uwaga: Wystąpił problem z zapisem dokumentu ! \r\n Opis : ORA-", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("no space"), std::string::npos);
  EXPECT_EQ(Balance("123"), 100);
  EXPECT_EQ(CurrentNr(36), 0);
}

// ------------------------------------------------------------ cancellation

TEST_F(KeltPktTest, CancellingTwiceRefundsOnce) {
  AddCard("123", 3, 100);
  const int32_t id = dm->ZapiszDokWydania(3, "Jan", "123", 4, "Kubek", 2, 30);
  ASSERT_GT(id, 0);
  ASSERT_EQ(Balance("123"), 40);
  // The refund is quantity times points, 2 * 30 = 60, which takes the card from 40 back to 100,
  // and STANDOKWYD goes from 0 to 1.
  EXPECT_TRUE(dm->AnulujDokWydania(id));
  EXPECT_EQ(Balance("123"), 100);
  EXPECT_EQ(Int("select STANDOKWYD from KeltPktWydanie"), 1);
  // A second module, as a second station would.
  auto second = CreateOwnerless<TdmKeltPkt>(session.get());
  // A module that has never seen the document refuses too, so it is the stored state that decides,
  // not something remembered in dm. An unknown document is refused the same way.
  EXPECT_FALSE(second->AnulujDokWydania(id));
  EXPECT_FALSE(dm->AnulujDokWydania(id));
  EXPECT_FALSE(dm->AnulujDokWydania(id + 100));
  EXPECT_EQ(Balance("123"), 100);
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_NE(KeltLog().find("|   Anulowano"), std::string::npos);
}

TEST_F(KeltPktTest, CancellationWhoseRefundFailsChangesNothing) {
  // A document without a counterparty: its points cannot go back.
  Exec("insert into KeltPktWydanie (KELTPKTWYDANIEID, NRDOK, STANDOKWYD, KONTRAHID, NRKARTY, ILOSC, PUNKTY) "
       "values (0, '1/25', 0, 0, '123', 1, 30)");
  // The row went in with ID 0 and the database gave it its real one, so the test has to read that
  // back.
  const int32_t id = static_cast<int32_t>(Int("select max(KELTPKTWYDANIEID) from KeltPktWydanie"));
  EXPECT_FALSE(dm->AnulujDokWydania(id));
  // The state change and the refund stand or fall together: with the refund refused, the document
  // is still uncancelled and can be tried again.
  EXPECT_EQ(Int("select STANDOKWYD from KeltPktWydanie"), 0);
  EXPECT_EQ(Int("select count(*) from KeltPktKarta"), 0);
  EXPECT_FALSE(session->HasPendingWork());
}

TEST_F(KeltPktTest, CancellationCreatesAMissingCard) {
  // This document starts at STANDOKWYD 2 and ends at 3, as one at 0 ends at 1. With no card to
  // refund to, one is created holding 2 * 15 = 30 points.
  Exec("insert into KeltPktWydanie (KELTPKTWYDANIEID, NRDOK, STANDOKWYD, KONTRAHID, NRKARTY, ILOSC, PUNKTY) "
       "values (0, '1/25', 2, 3, '123', 2, 15)");
  const int32_t id = static_cast<int32_t>(Int("select max(KELTPKTWYDANIEID) from KeltPktWydanie"));
  EXPECT_TRUE(dm->AnulujDokWydania(id));
  EXPECT_EQ(Balance("123"), 30);
  EXPECT_EQ(Int("select STANDOKWYD from KeltPktWydanie"), 3);
}

// ------------------------------------------------------------- rule lists

TEST_F(KeltPktTest, RuleListsNameAndShowTheirRules) {
  Exec("insert into PozTow (ID, Nazwa, TypPozTow, GrupaID) values (3, 'Zapałki', 2, 20)");
  Exec("insert into POZTOWAkt (PozTowID, nazwa) values (1, 'ON centrala')");
  // One rule for each form of the text: one point per quantity, one point per amount, and plain
  // points. They also cover both dates, none, a start only, and an inactive rule.
  AddRule(2, 1, 10, 1, kMarch1, kMarch1 + 30);
  AddRule(2, 2, 5, 2);
  AddRule(2, 3, 2, 0, kMarch1, 0, 0);
  AddRule(102, 16, 1, 0, kMarch1, 0);
  AddRule(7, 1, 1, 0);

  // Runs a list from start to end and closes it, so the same query can be opened again with
  // another TableID.
  auto rows = [](TOraQuery* q) {
    std::vector<std::string> out;
    for (q->Open(); !q->Eof(); q->Next()) {
      std::string line = q->FieldByName("NAZWA")->AsString();
      for (const char* f : {"KELTPKTAKT", "DATAOD", "DATADO", "PUNKTY", "TYPPKT", "Waznosc"})
        line += "|" + TdmKeltPkt::PktViewText(q, f);
      out.push_back(line);
    }
    q->Close();
    return out;
  };
  struct Case {
    TOraQuery* view;
    int32_t table;
    std::vector<std::string> rows;  // name|active|from|to|points|kind|validity
  };
  // The names sort the rows, not the order of insertion. An inactive rule reads "Wyłączone"
  // whatever its dates; an active one shows its range if it has both dates, "Bezterminowo" if it
  // has none and "-" with a start only. A rule whose table has no names shows "-" in sqPktView and
  // an empty name in sqPktViewCentrala.
  for (const Case& c : std::vector<Case>{
           {dm->sqPktView,
            2,
            {"Kawa|*|-|-|1 pkt za 5,00 zł||Bezterminowo",
             "ON|*|2025-03-01|2025-03-31|1 pkt za 10,00 jm||2025-03-01 2025-03-31",
             "Zapałki| |2025-03-01|-|2 pkt||Wyłączone"}},
           {dm->sqPktView, 102, {"Komplet|*|2025-03-01|-|1 pkt||-"}},
           {dm->sqPktView, 7, {"-|*|-|-|1 pkt||Bezterminowo"}},
           {dm->sqPktViewCentrala, 7, {"|*|-|-|1 pkt||Bezterminowo"}},
       }) {
    SCOPED_TRACE(c.view->Name() + " " + std::to_string(c.table));
    c.view->ParamByName("TableID")->SetAsInteger(c.table);
    EXPECT_EQ(rows(c.view), c.rows);
  }
  dm->sqPktViewCentrala->ParamByName("TableID")->SetAsInteger(2);
  // The central list takes its names from POZTOWAkt, so product 1 is no longer plain "ON". The 12
  // characters compared are the name and its separator.
  EXPECT_EQ(rows(dm->sqPktViewCentrala).back().substr(0, 12), "ON centrala|");
}

TEST_F(KeltPktTest, PrizeListIsOrderedByName) {
  // Kubek goes in first, so Czapka in front proves the sorting by name.
  Exec("insert into KeltPktNagroda (KELTPKTNAGRODAID, NAGRODAAKT, NAZWANAGRODY, PUNKTY) values (0, 1, 'Kubek', 30)");
  Exec("insert into KeltPktNagroda (KELTPKTNAGRODAID, NAGRODAAKT, NAZWANAGRODY, PUNKTY) values (0, 1, 'Czapka', 50)");
  dm->OpenNagroda();
  // OpenNagroda leaves the list on its first row, which the field members read directly.
  EXPECT_EQ(dm->sqNagrodaNAZWANAGRODY->AsString(), "Czapka");
  EXPECT_EQ(dm->sqNagrodaPUNKTY->AsInteger(), 50);
  EXPECT_EQ(TdmKeltPkt::NagrodaLabel("NAZWANAGRODY"), "Nazwa Nagrody");
}

}  // namespace
}  // namespace tarv::test
