// The steps after the codes: card messages and their addressing, card
// holders, vehicle-driver links, discounts and the suppliers' products.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "tests/counterparty/KontrTestDb.h"

namespace tarv::test {
namespace {

// Head-office key of the message that the tests send. The station keeps it in CentralaID, next to
// its own key for the row.
constexpr int64_t kMsg = 77;

// Head-office counterparty 9001 in group 40 with card 500 and its holder;
// the station has both, linked (counterparty 1, card 11).
class KartyTest : public KontrTest {
 protected:
  // Head-office and station keys differ on purpose (9001 and 1, 500 and 11), so a step that
  // forgets to translate a key writes a row that the checks do not find.
  void SetUp() override {
    KontrTest::SetUp();
    // Group 40 is what a message addressed to a group has to match.
    HoKontrah(9001, "Acme", {{"GrupaID", I(40)}});
    Ho("KodKreskowyAkt", {{"KodKreskowyID", I(500)}, {"TableID", I(1)}, {"RecID", I(9001)}, {"Kod", T("K500")},
                          {"Aktywny", I(1)}, {"DataH", D(Changed())}});
    // The address cases are built around this holder: a man born in 1980, living at Lipowa, whose
    // row changed two hours ago.
    Ho("Odbiorca", {{"OdbiorcaID", I(600)}, {"KodKreskID", I(500)}, {"Imie", T("Jan")}, {"Nazwisko", T("Nowak")},
                    {"Plec", T("M")}, {"DataUrodzenia", D(EncodeDate(1980, 5, 5))}, {"Miejsce", T("Lipowa")},
                    {"DataH", D(Changed(120))}});
    // The card's only transaction has gross 100, 110 before discount and quantity 20. The bounds
    // in the cases lie on either side of these numbers.
    Ho("TransNaKarte", {{"TransNaKarteID", I(1)}, {"KodKreskowyID", I(500)}, {"Data", D(Changed(300))},
                        {"Brutto", R(100)}, {"BruttoBezRabatu", R(110)}, {"Ilosc", R(20)}});
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    St("KodKreskowy", {{"ID", I(11)}, {"TableID", I(1)}, {"RecID", I(1)}, {"KodKresk", T("K500")},
                       {"CentralaID", I(500)}});
  }
  // A message to every card, no bound set; extra columns override.
  void Message(int64_t id, Cols extra) {
    // Each case starts from a message that reaches everyone and changes only what it tests, so a
    // message that stays away can be blamed on that one filter. Plec A lets holders of either sex
    // through.
    Cols cols = {{"OdbiorcaKomunikatID", I(id)}, {"Aktywny", I(1)},  {"Komunikat", T("Promocja")},
                 {"DataUrOd", D(0)},            {"DataUrDo", D(0)}, {"DataMod", D(0)},
                 {"Plec", T("A")},              {"DataH", D(Changed())}};
    Merge(cols, extra);
    Ho("OdbiorcaKomunikat", cols);
  }
  // Rows of other cards are not counted, so a message that landed on the wrong card shows up as 0.
  int64_t StationMessages(int64_t cid = kMsg) {
    return StInt("select count(*) from OdbiorcaKomunikat where CentralaID = :C and KodKreskowyID = 11", {{"C", I(cid)}});
  }
};

// The name becomes part of the test's name, so GoogleTest needs it unique and made of letters,
// digits or underscores. The message field lists only the columns that differ from a message to
// every card.
struct TargetCase {
  const char* name;
  Cols message;
  bool reaches;
};

class MessageTargetTest : public KartyTest, public ::testing::WithParamInterface<TargetCase> {};

// The argument 0 means no single counterparty is asked for. A message that is filtered out is a
// normal result, so IsOK has to stay true in both kinds of case.
TEST_P(MessageTargetTest, ReachesTheCardOnlyThroughItsAddressingAndFilters) {
  Message(kMsg, GetParam().message);
  auto w = Worker();
  w->PobierzKomunikaty(0);
  EXPECT_EQ(StationMessages(), GetParam().reaches ? 1 : 0);
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

// The holder's birth year, 1980, lies between these two dates. As transaction dates, 1970 to 1990
// is a window without any transaction, while 1970 to 2030 contains the one on the card.
const TDateTime kBefore = EncodeDate(1970, 1, 1);
const TDateTime kAfter = EncodeDate(1990, 1, 1);

// Each bound is tried against the fixture's numbers. Gross 100 passes a lower bound of 50 but
// fails 150, and fails an upper bound of 80; 110 before discount lies between 100 and 120;
// quantity 20 is over 10. With a window that ends in 1990 nothing is bought, so even the low bound
// of 50 is missed. DataMod in 2030 is later than the holder's last change, which shuts the holder
// out.
INSTANTIATE_TEST_SUITE_P(
    Addressing, MessageTargetTest,
    ::testing::Values(
        TargetCase{"EveryCard", {}, true}, TargetCase{"ByCard", {{"KodKreskowyID", I(500)}}, true},
        TargetCase{"ByOtherCard", {{"KodKreskowyID", I(501)}}, false},
        TargetCase{"InactiveByCard", {{"KodKreskowyID", I(500)}, {"Aktywny", I(0)}}, false},
        TargetCase{"InactiveToEveryCard", {{"Aktywny", I(0)}}, false},
        TargetCase{"ByCounterparty", {{"KontrahentID", I(9001)}}, true},
        TargetCase{"ByOtherCounterparty", {{"KontrahentID", I(9002)}}, false},
        TargetCase{"ByGroup", {{"GrupaKontrahentID", I(40)}}, true},
        TargetCase{"ByOtherGroup", {{"GrupaKontrahentID", I(41)}}, false},
        TargetCase{"SexOfTheHolder", {{"Plec", T("M")}}, true}, TargetCase{"OtherSex", {{"Plec", T("K")}}, false},
        TargetCase{"ThisStation", {{"StacjaID", I(7)}}, true}, TargetCase{"OtherStation", {{"StacjaID", I(8)}}, false},
        TargetCase{"BornInTheWindow", {{"DataUrOd", D(kBefore)}, {"DataUrDo", D(kAfter)}}, true},
        TargetCase{"BornBeforeTheWindow", {{"DataUrOd", D(kAfter)}}, false},
        TargetCase{"BornAfterTheWindow", {{"DataUrDo", D(kBefore)}}, false},
        TargetCase{"SamePlace", {{"Miejsce", T("Lipowa")}}, true},
        TargetCase{"OtherPlace", {{"Miejsce", T("Brzozowa")}}, false},
        TargetCase{"HolderChangedBeforeDataMod", {{"DataMod", D(EncodeDate(2030, 1, 1))}}, false},
        TargetCase{"GrossAboveTheLowerBound",
                   {{"DataTOd", D(kBefore)}, {"DataTDo", D(EncodeDate(2030, 1, 1))}, {"BruttoOd", R(50)}},
                   true},
        TargetCase{"GrossBelowTheLowerBound",
                   {{"DataTOd", D(kBefore)}, {"DataTDo", D(EncodeDate(2030, 1, 1))}, {"BruttoOd", R(150)}},
                   false},
        TargetCase{"GrossAboveTheUpperBound",
                   {{"DataTOd", D(kBefore)}, {"DataTDo", D(EncodeDate(2030, 1, 1))}, {"BruttoDo", R(80)}},
                   false},
        TargetCase{"GrossBeforeDiscountInBounds",
                   {{"DataTOd", D(kBefore)},
                    {"DataTDo", D(EncodeDate(2030, 1, 1))},
                    {"BruttoBezRabatuOd", R(100)},
                    {"BruttoBezRabatuDo", R(120)}},
                   true},
        TargetCase{"QuantityAboveTheUpperBound",
                   {{"DataTOd", D(kBefore)}, {"DataTDo", D(EncodeDate(2030, 1, 1))}, {"IloscDo", R(10)}},
                   false},
        TargetCase{"NoTransactionInTheWindow",
                   {{"DataTOd", D(kBefore)}, {"DataTDo", D(kAfter)}, {"BruttoOd", R(50)}},
                   false}),
    [](const ::testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

TEST_F(KartyTest, AChangedMessageReplacesItsRowsAndExpiredOnesGo) {
  // This row has the same head-office key as the message below, so the new text must replace it
  // and not stand beside it.
  St("OdbiorcaKomunikat", {{"OdbiorcaKomunikatID", I(1)}, {"CentralaID", I(kMsg)}, {"KodKreskowyID", I(11)},
                           {"Komunikat", T("stary")}});
  // No head-office message has key 5, so this row can go only because its DataDo is a day in the
  // past.
  St("OdbiorcaKomunikat", {{"OdbiorcaKomunikatID", I(2)}, {"CentralaID", I(5)}, {"KodKreskowyID", I(11)},
                           {"DataDo", D(Changed(60 * 24))}});
  Message(kMsg, {{"Komunikat", T("nowy")}});
  auto w = Worker();
  w->PobierzKomunikaty(0);
  EXPECT_EQ(StRows("select CentralaID, Komunikat from OdbiorcaKomunikat"),
            (std::vector<std::vector<std::string>>{{"77", "nowy"}}));
}

TEST_F(KartyTest, AFailingMessageUndoesOnlyItselfAndEarlierErrorsStay) {
  // The trigger refuses one text only, so message 77 can be written and 78 cannot, in the same
  // run.
  db->St("create native trigger ODBKOM_FAIL before insert on OdbiorcaKomunikat when new.Komunikat = 'zly' "
         "begin select raise(abort, 'komunikat'); end;");
  Message(kMsg, {});
  Message(kMsg + 1, {{"Komunikat", T("zly")}});
  auto w = Worker();
  // The worker starts with an error already noted. The step must add to it and must not set IsOK
  // back to true when it ends.
  w->IsOK = false;
  w->AddErrorMsg("wcześniej");
  // The caller's transaction is open with a row of its own in it. A full rollback for the bad
  // message would take that row away, so the step may undo only the message's own writes.
  db->station->StartTransaction();
  Insert(*db->station, "TermPlat", {{"Termin", I(14)}});
  w->PobierzKomunikaty(9001);
  db->station->Commit();
  EXPECT_EQ(StInt("select count(*) from TermPlat"), 1) << "the caller's work stays";
  EXPECT_EQ(StationMessages(), 1);
  EXPECT_EQ(StationMessages(kMsg + 1), 0);
  EXPECT_FALSE(w->IsOK);
  // Searching backwards from position 0 matches only at the start of the text. That proves the
  // order: the earlier error first, then the failed message by its head-office key, 78.
  EXPECT_EQ(w->ErrorMsg().rfind("| wcześniej| OdbKom: 78 ", 0), 0u) << w->ErrorMsg();
}

// Only the holder step is called, yet the message arrives as well. A holder new to the station
// could not have been matched by earlier message runs, so this step has to fetch the messages
// itself.
TEST_F(KartyTest, ANewHolderIsLinkedToItsCardAndGetsItsMessages) {
  Message(kMsg, {{"KontrahentID", I(9001)}});
  auto w = Worker();
  w->PobierzOdbiorca(0);
  // The holder's card 500 is stored as the station's card 11.
  EXPECT_EQ(StRows("select CID, KodKreskID, Nazwisko from Odbiorca"),
            (std::vector<std::vector<std::string>>{{"600", "11", "Nowak"}}));
  EXPECT_EQ(StationMessages(), 1);
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

TEST_F(KartyTest, AFailingHolderIsNotedAndTheOthersAreWritten) {
  // The second holder has the same card as the first, so the surname is what the trigger can tell
  // them apart by.
  Ho("Odbiorca", {{"OdbiorcaID", I(601)}, {"KodKreskID", I(500)}, {"Nazwisko", T("Zly")}, {"DataH", D(Changed(100))}});
  db->St("create native trigger ODB_FAIL before insert on Odbiorca when new.Nazwisko = 'Zly' "
         "begin select raise(abort, 'odbiorca'); end;");
  auto w = Worker();
  w->PobierzOdbiorca(0);
  EXPECT_EQ(StText("select Nazwisko from Odbiorca"), "Nowak");
  // The step returns normally after a failed holder, so its caller learns of the failure only from
  // IsOK and the error text.
  EXPECT_FALSE(w->IsOK);
  EXPECT_NE(w->ErrorMsg().find("BLAD Pobieram z centrali odbiorcow 601: "), std::string::npos) << w->ErrorMsg();
}

// ------------------------------------------------------------------ links

class LinkTest : public KontrTest {
 protected:
  // Vehicle 200 and driver 300 are the only ones with a station twin. Any other key in a link
  // cannot be translated.
  void SetUp() override {
    KontrTest::SetUp();
    St("Auto", {{"ID", I(21)}, {"CentralaID", I(200)}});
    St("BOKierowca", {{"ID", I(31)}, {"CentralaID", I(300)}});
  }
  void HoLink(int64_t autoID, int64_t kierowca, int aktywny) {
    Ho("AutoKierowca",
       {{"AutoID", I(autoID)}, {"KierowcaID", I(kierowca)}, {"Aktywny", I(aktywny)}, {"DataH", D(Changed())}});
  }
  std::vector<std::vector<std::string>> Links() {
    return StRows("select AutoID, KierowcaID from PAutoKierowca order by AutoID");
  }
};

TEST_F(LinkTest, OnlyActiveLinksOfKnownVehiclesAndDriversAreInserted) {
  HoLink(200, 300, 1);
  HoLink(200, 301, 1);  // driver not at the station
  HoLink(201, 300, 0);  // inactive
  auto w = Worker();
  w->PobierzPowiazaniaAutoKierowca(0);
  // The link is stored with the station's own keys, 21 and 31, and the two unusable links leave no
  // row.
  EXPECT_EQ(Links(), (std::vector<std::vector<std::string>>{{"21", "31"}}));
}

TEST_F(LinkTest, AnInactiveLinkDeletesTheStationOne) {
  // The station row is given no head-office key, so the step has to find it by the translated pair
  // of vehicle and driver.
  St("PAutoKierowca", {{"AutoID", I(21)}, {"KierowcaID", I(31)}});
  HoLink(200, 300, 0);
  auto w = Worker();
  w->PobierzPowiazaniaAutoKierowca(0);
  EXPECT_TRUE(Links().empty());
}

// ----------------------------------------------------------------- limits

using Rows = std::vector<std::vector<std::string>>;

// The station has counterparty 1, vehicle 21 and driver 31 of the head
// office's 9001, 200 and 300.
class LimityTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    St("Auto", {{"ID", I(21)}, {"CentralaID", I(200)}});
    St("BOKierowca", {{"ID", I(31)}, {"CentralaID", I(300)}});
  }
  void HoLimit(int64_t id, Cols extra = {}) {
    Cols cols = {{"LimityID", I(id)}, {"Aktywny", I(1)},   {"KontrahID", I(9001)},   {"AutoID", I(200)},
                 {"KierowcaID", I(300)}, {"TypPozTow", I(1)}, {"GrupaPozTowID", I(0)}, {"PozTowID", I(0)},
                 {"Limit_Mies", R(500)},  {"DataH", D(Changed())}};
    // Extra values only replace columns that are already in the list, and names are compared
    // exactly. A column that is not listed there is dropped without an error, unlike in Merge.
    for (auto& e : extra) {
      for (auto& c : cols) {
        if (c.first == e.first) c.second = e.second;
      }
    }
    Ho("Limity", cols);
  }
  // A station limit of counterparty 1, vehicle 21 and driver 31.
  void StLimit(int64_t id, Cols extra) {
    Cols cols = {{"ID", I(id)},        {"KontrahID", I(1)},     {"AutoID", I(21)},   {"KierowcaID", I(31)},
                 {"TypPozTow", I(1)}, {"GrupaPozTowID", I(0)}, {"PozTowID", I(0)}, {"Limit_Mies", R(100)}};
    for (auto& e : extra) cols.push_back(e);
    St("Limity", cols);
  }
  // Sorting by ID puts a row that was there before, such as 5, ahead of a newly inserted one,
  // which gets 1000.
  Rows Limits() {
    return StRows("select ID, CentralaID, KontrahID, AutoID, KierowcaID, Limit_Mies from Limity order by ID");
  }
};

// The head office's monthly limit is 500 and the station's is 100, so the last column of the
// expected rows tells whether the station's row was overwritten.
struct LimitCase {
  const char* name;
  Cols hoLimit;          // head-office limit 1 of 9001, 200 and 300
  Cols stationLimit;     // station limit 5, or none when empty
  Rows expected;
};

class LimitCopyTest : public LimityTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitCopyTest, CopiesAdoptsOrDeletesTheStationLimit) {
  const LimitCase& c = GetParam();
  HoLimit(1, c.hoLimit);
  // An empty list means no station row at all. A case that wants an unlinked row must therefore
  // name at least one column, such as CentralaID 0.
  if (!c.stationLimit.empty()) StLimit(5, c.stationLimit);
  auto w = Worker();
  w->PobierzLimity(0);
  EXPECT_EQ(Limits(), c.expected);
}

// A linked row is found by its head-office key. An unlinked one is taken over when counterparty,
// vehicle, driver, product type, product group and product all agree, and it then gets the
// head-office key 1. An inactive limit looks for its row in the same two ways, deletes what it
// finds and never inserts.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitCopyTest,
    ::testing::Values(
        LimitCase{"NewIsInsertedWithStationIdentifiers", {}, {}, {{"1000", "1", "1", "21", "31", "500"}}},
        LimitCase{"LinkedIsUpdated", {}, {{"CentralaID", I(1)}}, {{"5", "1", "1", "21", "31", "500"}}},
        LimitCase{"UnlinkedOfTheSameSixIdentifiersIsAdopted", {}, {{"CentralaID", I(0)}},
                  {{"5", "1", "1", "21", "31", "500"}}},
        LimitCase{"UnlinkedOfAnotherProductTypeStays",
                  {},
                  {{"TypPozTow", I(2)}},
                  {{"5", "", "1", "21", "31", "100"}, {"1000", "1", "1", "21", "31", "500"}}},
        LimitCase{"InactiveDeletesItsTwin", {{"Aktywny", I(0)}}, {{"CentralaID", I(1)}}, {}},
        LimitCase{"InactiveDeletesTheRowItWouldAdopt", {{"Aktywny", I(0)}}, {{"CentralaID", I(0)}}, {}},
        LimitCase{"InactiveWithoutTwinWritesNothing", {{"Aktywny", I(0)}}, {}, {}}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

TEST_F(LimityTest, AFailingStepLogsItsLineWithoutTheMessageAndNotesTheMessage) {
  HoLimit(1);
  db->St("create native trigger LIMITY_FAIL before insert on Limity begin select raise(abort, 'limit zly'); end;");
  auto w = Worker();
  // This step passes its exception on, unlike the message and holder steps, which note the error
  // and carry on. A caller has to be ready for both.
  EXPECT_THROW(w->PobierzLimity(0), Exception);
  EXPECT_FALSE(w->IsOK);
  const std::string log = WorkerLog();
  // The line end directly after the text shows that nothing is added to the log line. The
  // database's message is found only in the worker's error text, checked below.
  EXPECT_NE(log.find(" BLAD Pobieram z centrali limity\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("limit zly"), std::string::npos) << log;
  EXPECT_NE(w->ErrorMsg().find("| BLAD Pobieram z centrali limity "), std::string::npos) << w->ErrorMsg();
  EXPECT_NE(w->ErrorMsg().find("limit zly"), std::string::npos) << w->ErrorMsg();
  EXPECT_TRUE(Limits().empty());
}

// ------------------------------------------------------------------- tags

// Feature 70 (station 7) with entry 80 "VIP"; the station has counterparty
// 1 (9001) and group 4 (40).
class TagiTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    // The feature and its entry exist at the head office for every case. What differs is how much
    // of them the station already has.
    Ho("Cechy", {{"CechaID", I(70)}, {"Nazwa", T("Segment")}, {"Aktywny", I(1)}, {"Typ", I(4)}});
    Ho("Slowniki", {{"SlownikiID", I(80)}, {"CechaID", I(70)}, {"Nazwa", T("VIP")}, {"Kod", T("V")},
                    {"Aktywny", I(1)}});
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    St("GrupyKontrah", {{"GK_ID", I(4)}, {"GK_Nazwa", T("Flota")}, {"CentralaID", I(40)}});
  }
  // Table 1 makes RecID a counterparty and table 101 makes it a counterparty group. The step must
  // choose the station table for the key by this number.
  void HoTag(int64_t id, int64_t tableID, int64_t recID, Cols extra = {}) {
    Cols cols = {{"SlownikiPowiazaniaID", I(id)}, {"SlownikiID", I(80)}, {"TableID", I(tableID)},
                 {"RecID", I(recID)},             {"Aktywny", I(1)},     {"Opcje", I(3)},
                 {"DataH", D(Changed())}};
    Merge(cols, extra);
    Ho("SlownikiPowiazania", cols);
  }
};

// The two expected lists are checked separately, because a step may write an entry without a link,
// or leave both tables as they were.
struct TagCase {
  const char* name;
  int64_t tableID, recID;                               // of head-office link 90
  Cols hoExtra;                                         // more columns of link 90
  std::vector<std::pair<std::string, Cols>> station;  // station rows before the step
  Rows entries;                                         // SlownikID, CechaID, Nazwa, Aktywny, CentralaID
  Rows links;  // SlownikiPowiazaniaID, SlownikiID, TableID, RecID, Aktywny, CentralaID, Opcje
};

class TagCopyTest : public TagiTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagCopyTest, LinksTheStationEntryToTheStationRecord) {
  const TagCase& c = GetParam();
  HoTag(90, c.tableID, c.recID, c.hoExtra);
  // The station rows go in before the worker is created, so it finds them as an earlier run would
  // have left them.
  for (const auto& [table, cols] : c.station) St(table, cols);
  auto w = Worker();
  w->PobierzTagiKontrahenta(0);
  EXPECT_EQ(StRows("select SlownikID, CechaID, Nazwa, Aktywny, CentralaID from Slownik order by SlownikID"),
            c.entries);
  EXPECT_EQ(StRows("select SlownikiPowiazaniaID, SlownikiID, TableID, RecID, Aktywny, CentralaID, Opcje "
                   "from SlownikiPowiazania order by SlownikiPowiazaniaID"),
            c.links);
}

// Station feature 7 and entry 5 point to 70 and 80 through CentralaID. A case that leaves the
// entry out makes the step create it, and one that leaves out both gives it no feature to create
// it under.
const std::pair<std::string, Cols> kCecha{"Cecha", {{"CechaID", I(7)}, {"Typ", I(4)}, {"CentralaID", I(70)}}};
const std::pair<std::string, Cols> kSlownik{
    "Slownik", {{"SlownikID", I(5)}, {"CechaID", I(7)}, {"Nazwa", T("VIP")}, {"Aktywny", I(1)}, {"CentralaID", I(80)}}};

// Rows created by the step get key 1000. In the first case the new entry has Aktywny 0, the value
// of the link, although entry 80 is active at the head office. Without the feature neither entry
// nor link is written, and without the counterparty only the link is left out. Station link 11 is
// reused both when it is linked to 90 and when it merely joins the same entry and record, so no
// second link appears.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagCopyTest,
    ::testing::Values(
        TagCase{"AMissingEntryIsCreatedUnderItsFeature",
                1, 9001, {{"Aktywny", I(0)}}, {kCecha},
                {{"1000", "7", "VIP", "0", "80"}},
                {{"1000", "1000", "1", "1", "0", "90", "3"}}},
        TagCase{"AMissingEntryOfAMissingFeatureSkipsTheLink", 1, 9001, {}, {}, {}, {}},
        TagCase{"AKnownEntryLinksACounterparty", 1, 9001, {}, {kCecha, kSlownik},
                {{"5", "7", "VIP", "1", "80"}},
                {{"1000", "5", "1", "1", "1", "90", "3"}}},
        TagCase{"AKnownEntryLinksAGroup", 101, 40, {}, {kCecha, kSlownik},
                {{"5", "7", "VIP", "1", "80"}},
                {{"1000", "5", "101", "4", "1", "90", "3"}}},
        TagCase{"AMissingCounterpartySkipsTheLink", 1, 9002, {}, {kCecha, kSlownik},
                {{"5", "7", "VIP", "1", "80"}}, {}},
        TagCase{"ALinkedLinkIsUpdated", 1, 9001, {{"Aktywny", I(0)}},
                {kCecha, kSlownik,
                 {"SlownikiPowiazania", {{"SlownikiPowiazaniaID", I(11)}, {"SlownikiID", I(5)}, {"TableID", I(1)},
                                         {"RecID", I(1)}, {"Aktywny", I(1)}, {"CentralaID", I(90)}}}},
                {{"5", "7", "VIP", "1", "80"}},
                {{"11", "5", "1", "1", "0", "90", "3"}}},
        TagCase{"AnUnlinkedLinkOfTheSameEntryAndRecordIsAdopted", 1, 9001, {},
                {kCecha, kSlownik,
                 {"SlownikiPowiazania", {{"SlownikiPowiazaniaID", I(11)}, {"SlownikiID", I(5)}, {"TableID", I(1)},
                                         {"RecID", I(1)}, {"Aktywny", I(1)}}}},
                {{"5", "7", "VIP", "1", "80"}},
                {{"11", "5", "1", "1", "1", "90", "3"}}}),
    [](const ::testing::TestParamInfo<TagCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------- payment terms

TEST_F(KontrTest, PaymentTermsTheStationLacksAreAddedOnce) {
  // The station already has 14, so the first run has only 30 to add.
  for (int termin : {14, 30}) Ho("TermPlat", {{"Termin", I(termin)}});
  St("TermPlat", {{"Termin", I(14)}});
  auto w = Worker();
  w->PobierzTermPlat();
  // The second run finds both terms in place. If it inserted without looking, the list below would
  // hold more than two rows.
  w->PobierzTermPlat();
  EXPECT_EQ(StRows("select Termin from TermPlat order by Termin"), (Rows{{"14"}, {"30"}}));
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

// ------------------------------------------------------ one counterparty

TDateTime Old() { return EncodeDate(2001, 1, 1); }

// Two head-office counterparties, 9001 (group 40) and 9002 (group 41), with
// a vehicle, a driver and a card each, all known at the station; every
// head-office row below is older than the watermark.
class JedenKontrahentTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    for (int64_t k : {1, 2}) {
      // For k = 1 this gives 9001 with group 40, vehicle 200 and driver 300, known at the station
      // as 1, 4, 21 and 31. For k = 2 each of these numbers is one higher.
      const int64_t ho = 9000 + k;
      HoKontrah(ho, "Firma" + std::to_string(k), {{"GrupaID", I(39 + k)}, {"DataH", D(Old())}});
      Ho("AutoAkt", {{"AutoID", I(199 + k)}, {"KontrahentID", I(ho)}, {"DataH", D(Old())}});
      Ho("KierowcaAkt", {{"KierowcaID", I(299 + k)}, {"KontrahentID", I(ho)}, {"DataH", D(Old())}});
      StKontrah(k, "Firma" + std::to_string(k), {{"CentralaID", I(ho)}});
      St("GrupyKontrah", {{"GK_ID", I(3 + k)}, {"CentralaID", I(39 + k)}});
      St("Auto", {{"ID", I(20 + k)}, {"KontrahID", I(k)}, {"CentralaID", I(199 + k)}});
      St("BOKierowca", {{"ID", I(30 + k)}, {"KontrahID", I(k)}, {"CentralaID", I(299 + k)}});
    }
    // The watermark of 2020 is later than the 2001 of the rows, so a normal download would skip
    // them all. A row can arrive only if the step drops the time condition for a single
    // counterparty.
    db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", EncodeDate(2020, 1, 1));
  }

 public:
  using KontrTest::Ho;
  using KontrTest::St;
};

// The functions in a case are called from outside the fixture's class, which is why the fixture
// makes Ho and St public.
struct OneCase {
  const char* name;
  // Writes the rows of counterparty k (1: 9001, 2: 9002).
  std::function<void(JedenKontrahentTest&, int64_t k)> rows;
  std::function<void(TdmImpExpKontr&)> step;
  const char* downloaded;  // station query of the head-office keys written
  Rows expected;           // the rows of 9001 only
};

class OneCounterpartyTest : public JedenKontrahentTest, public ::testing::WithParamInterface<OneCase> {};

TEST_P(OneCounterpartyTest, TakesOnlyTheRowsOfThatCounterpartyWhateverTheirChangeTime) {
  const OneCase& c = GetParam();
  // Both counterparties get the same kind of rows. Those of 9002 are there to be left alone, and
  // any of them in the result means that the step's condition is too wide.
  for (int64_t k : {1, 2}) c.rows(*this, k);
  auto w = Worker();
  c.step(*w);
  EXPECT_EQ(StRows(c.downloaded), c.expected);
}

// The table number says whose code it is: 1 for a counterparty, 80 for a driver and 81 for a
// vehicle. RecID is the head-office key in that table.
void HoKod(JedenKontrahentTest& t, int64_t id, int64_t tableID, int64_t recID) {
  t.Ho("KodKreskowyAkt", {{"KodKreskowyID", I(id)}, {"TableID", I(tableID)}, {"RecID", I(recID)},
                          {"Kod", T("K" + std::to_string(id))}, {"Aktywny", I(1)}, {"DataH", D(Old())}});
}

// Codes of drivers and vehicles carry no counterparty, so those steps must reach 9001 through the
// owner of driver 300 or vehicle 200. In each case the keys for k = 1 are expected, for example
// code 500, and those for k = 2, here 501, must be missing.
INSTANTIATE_TEST_SUITE_P(
    Conditions, OneCounterpartyTest,
    ::testing::Values(
        OneCase{"CounterpartyCodes", [](JedenKontrahentTest& t, int64_t k) { HoKod(t, 499 + k, 1, 9000 + k); },
                [](TdmImpExpKontr& w) { w.PobierzKontrahKod(9001); },
                "select CentralaID from KodKreskowy order by 1", {{"500"}}},
        OneCase{"DriverCodes", [](JedenKontrahentTest& t, int64_t k) { HoKod(t, 509 + k, 80, 299 + k); },
                [](TdmImpExpKontr& w) { w.PobierzKierowcaKod(9001); },
                "select CentralaID from KodKreskowy order by 1", {{"510"}}},
        OneCase{"VehicleCodes", [](JedenKontrahentTest& t, int64_t k) { HoKod(t, 519 + k, 81, 199 + k); },
                [](TdmImpExpKontr& w) { w.PobierzAutoKod(9001); },
                "select CentralaID from KodKreskowy order by 1", {{"520"}}},
        OneCase{"CardHolders",
                [](JedenKontrahentTest& t, int64_t k) {
                  // The card has to exist on both sides before its holder is read: the head
                  // office's card leads to the counterparty, and the station's gives the key 11
                  // that is stored with the holder.
                  HoKod(t, 499 + k, 1, 9000 + k);
                  t.St("KodKreskowy", {{"ID", I(10 + k)}, {"TableID", I(1)}, {"RecID", I(k)},
                                       {"KodKresk", T("K" + std::to_string(499 + k))}, {"CentralaID", I(499 + k)}});
                  t.Ho("Odbiorca", {{"OdbiorcaID", I(599 + k)}, {"KodKreskID", I(499 + k)},
                                    {"Nazwisko", T("N" + std::to_string(k))}, {"DataH", D(Old())}});
                },
                [](TdmImpExpKontr& w) { w.PobierzOdbiorca(9001); }, "select CID, KodKreskID from Odbiorca",
                {{"600", "11"}}},
        OneCase{"VehicleDriverLinks",
                [](JedenKontrahentTest& t, int64_t k) {
                  // The link names no counterparty either. It belongs to 9001 only through its
                  // vehicle and driver.
                  t.Ho(
                      "AutoKierowca",
                      {{"AutoID", I(199 + k)}, {"KierowcaID", I(299 + k)}, {"Aktywny", I(1)}, {"DataH", D(Old())}});
                },
                [](TdmImpExpKontr& w) { w.PobierzPowiazaniaAutoKierowca(9001); },
                "select AutoID, KierowcaID from PAutoKierowca", {{"21", "31"}}},
        OneCase{"Limits",
                [](JedenKontrahentTest& t, int64_t k) {
                  t.Ho(
                      "Limity", {{"LimityID", I(k)}, {"Aktywny", I(1)}, {"KontrahID", I(9000 + k)},
                                 {"AutoID", I(199 + k)}, {"KierowcaID", I(299 + k)}, {"DataH", D(Old())}});
                },
                [](TdmImpExpKontr& w) { w.PobierzLimity(9001); }, "select CentralaID, KontrahID from Limity",
                {{"1", "1"}}},
        OneCase{"Discounts",
                [](JedenKontrahentTest& t, int64_t k) {
                  // StacjaTyp 0 ties the discount to no station and no group, so the counterparty
                  // is the condition under test.
                  t.Ho(
                      "Rabaty", {{"RabatyID", I(k)}, {"Aktywny", I(1)}, {"KontrahID", I(9000 + k)},
                                 {"KontrahTyp", I(1)}, {"Typ", I(102)}, {"PozTowID", I(7)}, {"StacjaTyp", I(0)},
                                 {"StacjaID", I(0)}, {"DataH", D(Old())}});
                },
                [](TdmImpExpKontr& w) { w.PobierzRabaty(9001); }, "select CentralaID, KontrahID from Rabaty",
                {{"1", "1"}}},
        OneCase{"TagsOfTheCounterpartyAndOfItsGroup",
                [](JedenKontrahentTest& t, int64_t k) {
                  // Both counterparties use the same feature and entry, so these are written once,
                  // on the first pass.
                  if (k == 1) {
                    t.Ho("Cechy", {{"CechaID", I(70)}, {"Aktywny", I(1)}, {"Typ", I(4)}});
                    t.Ho("Slowniki", {{"SlownikiID", I(80)}, {"CechaID", I(70)}, {"Nazwa", T("VIP")}, {"Aktywny", I(1)}});
                    t.St("Cecha", {{"CechaID", I(7)}, {"Typ", I(4)}, {"CentralaID", I(70)}});
                    t.St("Slownik", {{"SlownikID", I(5)}, {"CechaID", I(7)}, {"CentralaID", I(80)}});
                  }
                  // The first pass makes link 90 to counterparty 9001 and link 95 to its group 40;
                  // the second makes 91 and 96 for 9002 and group 41. The group's link has to come
                  // along too, although it does not name the counterparty.
                  for (auto [id, tableID, recID] : {std::tuple{89 + k, 1, 9000 + k}, std::tuple{94 + k, 101, 39 + k}}) {
                    t.Ho("SlownikiPowiazania", {{"SlownikiPowiazaniaID", I(id)}, {"SlownikiID", I(80)},
                                                {"TableID", I(tableID)}, {"RecID", I(recID)}, {"Aktywny", I(1)},
                                                {"Opcje", I(0)}, {"DataH", D(Old())}});
                  }
                },
                [](TdmImpExpKontr& w) { w.PobierzTagiKontrahenta(9001); },
                "select CentralaID, TableID, RecID from SlownikiPowiazania order by CentralaID",
                {{"90", "1", "1"}, {"95", "101", "4"}}}),
    [](const ::testing::TestParamInfo<OneCase>& p) { return std::string(p.param.name); });

// -------------------------------------------------------------- discounts

class RabatyTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    // The head office puts station 7 in group 3. The group tests below depend on that number.
    Ho("Stacja", {{"StacjaID", I(kStacjaID)}, {"GrStacjaID", I(3)}});
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    St("PozTow", {{"ID", I(41)}, {"TypPozTow", I(1)}, {"CentralaID", I(400)}});
  }
  // StacjaTyp says what StacjaID means: 1 is a single station, 2 a group of stations, and 0
  // neither. Product 400 is the station's 41.
  void HoRabat(int64_t id, int stacjaTyp, int64_t stacjaID, Cols extra = {}) {
    Cols cols = {{"RabatyID", I(id)},    {"Aktywny", I(1)},        {"KontrahID", I(9001)},
                 {"KontrahTyp", I(1)},   {"PozTowID", I(400)},     {"Typ", I(2)},
                 {"StacjaTyp", I(stacjaTyp)}, {"StacjaID", I(stacjaID)}, {"RabatWartosc", R(5)},
                 {"RabatWartoscMax", R(5)}, {"DataH", D(Changed())}};
    Merge(cols, extra);
    Ho("Rabaty", cols);
  }
  // The list is taken by value because the row's key is added to it before the insert.
  void StRabat(int64_t id, Cols cols) {
    cols.emplace_back("ID", I(id));
    St("Rabaty", cols);
  }
};

TEST_F(RabatyTest, TheValueDiscountIsStoredInHundredths) {
  HoRabat(1, 0, 0);
  auto w = Worker();
  w->PobierzRabaty(0);
  // Only RabatWartosc is scaled: the head office's 5 becomes 500, while the 5 in RabatWartoscMax
  // is stored as it is.
  EXPECT_EQ(StRows("select CentralaID, KontrahID, PozTowID, RabatWartosc, RabatWartoscMax from Rabaty"),
            (std::vector<std::vector<std::string>>{{"1", "1", "41", "500", "5"}}));
}

TEST_F(RabatyTest, ADiscountOfTheStationOutranksOneOfItsGroup) {
  // This discount has the same counterparty, product and type as the one sent below, but it is
  // meant for this very station. It must survive the group's discount.
  StRabat(5, {{"KontrahID", I(1)}, {"PozTowID", I(41)}, {"Typ", I(2)}, {"KontrahTyp", I(1)}, {"StacjaTyp", I(1)},
              {"StacjaID", I(kStacjaID)}, {"RabatWartosc", R(700)}, {"CentralaID", I(2)}});
  // A discount of the current group 3 has to be present, because a station without any rereads
  // everything, which is another test's subject.
  StRabat(6, {{"StacjaTyp", I(2)}, {"StacjaID", I(3)}, {"CentralaID", I(99)}});
  HoRabat(1, 2, 3);
  auto w = Worker();
  w->PobierzRabaty(0);
  // The station's 700 is kept. Had the group's discount won, its value of 5 would be stored as
  // 500.
  EXPECT_EQ(StText("select RabatWartosc from Rabaty where ID = 5"), "700");
}

TEST_F(RabatyTest, AGroupChangeDeletesTheOldGroupAndRereadsEverything) {
  // The row is for group 2 while the station is now in group 3. That mismatch is how the step can
  // tell that the group has changed.
  StRabat(6, {{"StacjaTyp", I(2)}, {"StacjaID", I(2)}, {"CentralaID", I(99)}});
  // The discount changed 30 days ago and the watermark below is an hour old. It can arrive only if
  // the step ignores the watermark.
  HoRabat(1, 2, 3, {{"DataH", D(Changed(60 * 24 * 30))}});
  db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", Changed(60));
  auto w = Worker();
  w->PobierzRabaty(0);
  EXPECT_EQ(StRows("select CentralaID, StacjaID from Rabaty"), (std::vector<std::vector<std::string>>{{"1", "3"}}));
}

TEST_F(RabatyTest, AStationWithoutDiscountsOfItsGroupRereadsEverything) {
  // The station holds no discount at all here, so there is no old group to compare with. Having
  // none of group 3 is enough to bring in this 30-day-old row.
  HoRabat(1, 2, 3, {{"DataH", D(Changed(60 * 24 * 30))}});
  db->Settings()->WriteDateTime("DoCentrali", "ImpOstatniKontrah", Changed(60));
  auto w = Worker();
  w->PobierzRabaty(0);
  EXPECT_EQ(StInt("select count(*) from Rabaty where CentralaID = 1"), 1);
}

TEST_F(RabatyTest, AnInactiveDiscountDeletesOnlyItsLinkedTwin) {
  // This row matches discount 1 by counterparty, product and type but is not linked to it. It must
  // stay, since discounts, unlike limits, are deleted only through their link.
  StRabat(5, {{"KontrahID", I(1)}, {"PozTowID", I(41)}, {"Typ", I(2)}, {"KontrahTyp", I(1)}, {"StacjaTyp", I(0)}});
  StRabat(6, {{"CentralaID", I(2)}, {"StacjaTyp", I(0)}});
  HoRabat(1, 0, 0, {{"Aktywny", I(0)}});
  // Counterparty 9002 is not at the station, yet row 6 must still go. The deletion needs the link
  // alone and must not wait for the counterparty to be translated.
  HoRabat(2, 0, 0, {{"Aktywny", I(0)}, {"KontrahID", I(9002)}});
  auto w = Worker();
  w->PobierzRabaty(0);
  EXPECT_EQ(StRows("select ID from Rabaty"), (std::vector<std::vector<std::string>>{{"5"}}));
}

TEST_F(RabatyTest, ADiscountOfAMissingCounterpartyIsNotWritten) {
  // Without a station counterparty there is no key to store, so the discount is left out instead
  // of being saved without an owner.
  HoRabat(1, 0, 0, {{"KontrahID", I(9002)}});
  auto w = Worker();
  w->PobierzRabaty(0);
  EXPECT_EQ(StInt("select count(*) from Rabaty"), 0);
}

// -------------------------------------------------------------- suppliers

class DostawcaTest : public KontrTest {
 protected:
  void SetUp() override {
    KontrTest::SetUp();
    StKontrah(1, "Hurtownia", {{"CentralaID", I(9001)}});
    St("PozTow", {{"ID", I(41)}, {"TypPozTow", I(2)}, {"CentralaID", I(400)}});
    // This row assigns the supplier to station 7.
    Ho("SUPPLIER_STATION", {{"ID", I(1)}, {"ACTIVE", I(1)}, {"STATION_ID", I(kStacjaID)}, {"SUPPLIER_ID", I(9001)},
                            {"VERSION_DATE", D(Changed())}});
    // One product can be translated and the other cannot, so a single run shows both a written row
    // and a skipped one.
    HoProduct(10, 400);
    HoProduct(11, 17);  // product not at the station
  }
  void HoProduct(int64_t id, int64_t product) {
    Ho("SUPPLIER_PRODUCT", {{"ID", I(id)}, {"SUPPLIER_ID", I(9001)}, {"PRODUCT_ID", I(product)}, {"MAIN", I(1)},
                            {"MINIMUM_QUANTITY", R(2)}, {"ACTIVE", I(1)}, {"VERSION_DATE", D(Changed())}});
  }
};

TEST_F(DostawcaTest, AMissingProductIsSkippedAndNotedAndNothingIsDoubled) {
  auto w = Worker();
  w->PobierzDostawce();
  // The run counts as failed although the other product is written, so IsOK being false does not
  // mean that nothing was saved.
  EXPECT_FALSE(w->IsOK);
  EXPECT_NE(w->ErrorMsg().find("Produkt o globalnym ID = 17 nie istnieje."), std::string::npos) << w->ErrorMsg();
  EXPECT_EQ(StRows("select GLOBAL_ID, PRODUCT_ID, SUPPLIER_ID from SUPPLIER_PRODUCT"),
            (std::vector<std::vector<std::string>>{{"10", "41", "1"}}));
  EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "OstatniDostawca")) << "the skipped row comes again";
  // A later change of a known product is taken; nothing is inserted twice.
  clock.AdvanceMs(60'000);
  // The change is stamped with the fake clock, now a minute further on, so it is newer than the
  // first version of the row.
  db->Ho("update SUPPLIER_PRODUCT set MAIN = 0, VERSION_DATE = SYSDATE where ID = 10");
  clock.AdvanceMs(60'000);
  // A new worker starts with IsOK true and its own error text, so the first run's note cannot
  // affect these checks.
  auto again = Worker();
  again->PobierzDostawce();
  // MAIN turns to 0 in the row that was already there. Product 10 is read again because the
  // watermark has not moved, and it must be updated in place.
  EXPECT_EQ(StRows("select GLOBAL_ID, MAIN from SUPPLIER_PRODUCT"), (std::vector<std::vector<std::string>>{{"10", "0"}}));
  EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "OstatniDostawca"));
  // Once the product is at the station its row arrives and the watermark moves on.
  St("PozTow", {{"ID", I(42)}, {"TypPozTow", I(2)}, {"CentralaID", I(17)}});
  clock.AdvanceMs(60'000);
  auto arrived = Worker();
  // Row 11 has not changed at the head office since the start. It arrives now only because the
  // earlier runs held the watermark back.
  arrived->PobierzDostawce();
  EXPECT_TRUE(arrived->IsOK) << arrived->ErrorMsg();
  EXPECT_EQ(StRows("select GLOBAL_ID, PRODUCT_ID from SUPPLIER_PRODUCT order by GLOBAL_ID"),
            (std::vector<std::vector<std::string>>{{"10", "41"}, {"11", "42"}}));
  EXPECT_GT(db->Settings()->ReadDateTime("DoCentrali", "OstatniDostawca", 0), 0);
}

TEST_F(DostawcaTest, AFailingImportIsNotedAndTheDownloadIsDone) {
  // The full run is given this setting, which the direct calls of PobierzDostawce in the test
  // above do without.
  db->Settings()->WriteBool("Brivolt", "Enabled", true);
  db->St("create native trigger SP_FAIL before insert on SUPPLIER_PRODUCT begin select raise(abort, 'dostawca'); end;");
  auto w = Worker();
  // The supplier step's error must not leave PobierzWszystko as an exception. It is checked below
  // in the error text and in the log.
  w->PobierzWszystko();
  EXPECT_FALSE(w->IsOK);
  EXPECT_NE(w->ErrorMsg().find("| Błąd przy pobieraniu dostawcy: "), std::string::npos) << w->ErrorMsg();
  EXPECT_NE(WorkerLog().find("Błąd przy pobieraniu dostawcy: "), std::string::npos);
  // There are two watermarks. The general one moves on despite the failed import, while the
  // suppliers' own stays unset, so their rows are read again next time.
  EXPECT_GT(db->Settings()->ReadDateTime("DoCentrali", "ImpOstatniKontrah", 0), 0);
  EXPECT_EQ(StInt("select count(*) from SUPPLIER_PRODUCT"), 0) << "the import is one transaction";
  EXPECT_FALSE(db->Settings()->ValueExists("DoCentrali", "OstatniDostawca"));
}

}  // namespace
}  // namespace tarv::test
