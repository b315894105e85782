// The upload pass: which station counterparties go to the head office and
// what their history rows carry, vehicles, codes, card holders, and what a
// skipped or failing step leaves.
#include <gtest/gtest.h>

#include <string>

#include "counterparty/PluginSarvimo.h"
#include "tests/counterparty/KontrTestDb.h"

namespace tarv::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A worker whose download pass of the same run has read the station's
// identifier, which the upload keeps.
class AfterDownloadWorker : public TdmImpExpKontr {
 public:
  using TdmImpExpKontr::TdmImpExpKontr;
  void SetStacjaID(int32_t id) { StacjaID = id; }
};

class WyslijTest : public KontrTest {
 protected:
  // A station counterparty changed at minutesAgo; extra columns override.
  void StZmieniony(int64_t id, const std::string& nazwa, int minutesAgo, Cols extra = {}) {
    Cols cols = {{"Aktywny", I(1)}, {"OstatniaModyfik", D(Changed(minutesAgo))}, {"Data", D(Changed(minutesAgo))}};
    for (auto& e : extra) cols.push_back(e);
    StKontrah(id, nazwa, cols);
  }
  int64_t HoInt(const std::string& sql) { return SalesDb::Int(*db->centrala, sql); }
  Rows HoRows(const std::string& sql) { return SalesDb::Rows(*db->centrala, sql); }
  std::string Synch() {
    return SalesDb::Text(*db->centrala, "select Info || '|' || Status from Synch where StacjaID = 7 and DLLID = 1");
  }
};

// ------------------------------------------------ the counterparty decision

struct SendCase {
  const char* name;
  Cols station;      // the station row 1 "Acme", changed 30 minutes ago
  bool older;        // ... or two hours ago, before the head office
  bool hoRow;        // head-office 9001 "Acme" changed an hour ago
  bool fleet;        // 9001 has an active fleet account
  bool otherLinked;  // station row 2 already links 9001
  int64_t sentAs;    // KONTRAHENTID of the history row: -1 none, 0 a new one
  std::string linkedTo;  // station row 1's CentralaID afterwards ("new": the new one)
};

class SendDecisionTest : public WyslijTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendDecisionTest, SendsAndLinksAsTheTableSays) {
  const SendCase& c = GetParam();
  if (c.hoRow) HoKontrah(9001, "Acme", {{"NIP", T("")}});
  if (c.fleet) Ho("Flota_Konto", {{"Flota_KontoID", I(1)}, {"KontrahentID", I(9001)}, {"Flota_ON", I(1)}});
  if (c.otherLinked) StKontrah(2, "Acme", {{"CentralaID", I(9001)}, {"Data", D(Changed(60 * 24))}});
  StZmieniony(1, "Acme", c.older ? 120 : 30, c.station);
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKontrah();
  const Rows sent = HoRows("select KONTRAHENTID from KONTRAHENTH");
  if (c.sentAs < 0) {
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(sent.size(), 1u);
    if (c.sentAs > 0) {
      EXPECT_EQ(sent[0][0], std::to_string(c.sentAs));
    } else {
      EXPECT_GE(std::stoll(sent[0][0]), 100000);
    }
  }
  const std::string linked = StText("select CentralaID from Kontrahent where ID = 1");
  if (c.linkedTo == "new") {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(linked, sent[0][0]);
  } else {
    EXPECT_EQ(linked, c.linkedTo);
  }
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendDecisionTest,
    ::testing::Values(
        SendCase{"FleetBitNeverSent", {{"Opcje", I(0x20)}}, false, false, false, false, -1, ""},
        SendCase{"TypKontrah8NeverSent", {{"TypKontrah", I(8)}}, false, false, false, false, -1, ""},
        SendCase{"TypKontrah16NeverSent", {{"TypKontrah", I(16)}, {"CentralaID", I(9001)}}, false, true, false, false,
                 -1, "9001"},
        SendCase{"LinkedChangedAfterDataH", {{"CentralaID", I(9001)}}, false, true, false, false, 9001, "9001"},
        SendCase{"LinkedUnchanged", {{"CentralaID", I(9001)}}, true, true, false, false, -1, "9001"},
        SendCase{"LinkedFleetAccountAlwaysSent", {{"CentralaID", I(9001)}}, true, true, true, false, 9001, "9001"},
        SendCase{"LinkedWithoutHeadOfficeRow", {{"CentralaID", I(9005)}}, false, false, false, false, 9005, "9005"},
        SendCase{"UnlinkedWithoutMatchIsNew", {}, false, false, false, false, 0, "new"},
        SendCase{"NameMatchChangedLaterIsSent", {}, false, true, false, false, 9001, "9001"},
        SendCase{"NameMatchUnchangedIsOnlyLinked", {}, true, true, false, false, -1, "9001"},
        SendCase{"NameHitLinkedElsewhereIsNew", {}, false, true, false, true, 0, "new"},
        SendCase{"NegativeCentralaIDStaysOut", {{"CentralaID", I(-5)}}, false, true, false, false, -1, "-5"}),
    [](const ::testing::TestParamInfo<SendCase>& p) { return std::string(p.param.name); });

TEST_F(WyslijTest, TheMatchTriesNipWithPostcodeBeforeTheNameAndANipOf0OnlyByName) {
  HoKontrah(9001, "Acme", {{"NIP", T("111-22")}, {"KodPoczt", T("00-001")}});
  HoKontrah(9002, "Beta", {{"NIP", T("222")}});
  StZmieniony(1, "Beta", 120, {{"NIP", T("11122")}, {"KodPoczt", T("00001")}});
  StZmieniony(2, "beta", 120, {{"NIP", T("0")}});
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKontrah();
  EXPECT_EQ(StRows("select ID, CentralaID from Kontrahent order by ID"), (Rows{{"1", "9001"}, {"2", "9002"}}));
  EXPECT_EQ(HoInt("select count(*) from KONTRAHENTH"), 0) << "both are older than their head-office rows";
}

TEST_F(WyslijTest, TheHistoryRowMergesTheHeadOfficeRow) {
  HoKontrah(9001, "Acme",
            {{"Opcje", I(0x1 | 0x8000)}, {"PlatnikID", I(0)}, {"Kod", T("K1")}, {"HandlowiecID", I(4)},
             {"KontoID", I(12)}, {"ExternalCode1", T("EXT")}});
  Ho("KontrahentGrupa", {{"KontrahentGrupaID", I(40)}, {"Nazwa", T("Flota")}});
  St("GrupyKontrah", {{"GK_ID", I(4)}, {"GK_Nazwa", T("Flota")}, {"CentralaID", I(40)}});
  StKontrah(3, "Płatnik", {{"CentralaID", I(9003)}, {"Data", D(Changed(60 * 24))}});
  db->Settings()->WriteDateTime("DoCentrali", "ExpOstatniKontrah", Changed(60 * 12));
  StZmieniony(1, "Acme", 30,
              {{"CentralaID", I(9001)}, {"Opcje", I(0x10000 | 0x4)}, {"PlatnikID", I(3)}, {"GK_ID", I(4)},
               {"NrTel1", T("600")}, {"KodKraju", T("DE")}});
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKontrah();
  EXPECT_EQ(HoRows("select OPCJE, PLATNIKID, GRUPAID, KOD, HANDLOWIECID, KONTOID, EXTERNALCODE1, TELEFON, FIRMA, "
                   "KODKRAJU from KONTRAHENTH"),
            (Rows{{std::to_string(0x1 | 0x10000), "9003", "40", "K1", "4", "12", "EXT", "600", "0", "DE"}}));
  // The current row follows its history row.
  EXPECT_EQ(HoRows("select KontrahentHID, Opcje from KontrahentAkt where KontrahentID = 9001"),
            (Rows{{"1", std::to_string(0x1 | 0x10000)}}));
}

// The payment form goes up as the head office knows it; a form of the
// station's own, or none, goes up as 0 without a note.
struct FormaPlUpCase {
  const char* name;
  OraValue stationFormaPl;  // station form 3 is linked to 30, form 4 is the station's own
  const char* sent;
};

class FormaPlUploadTest : public WyslijTest, public ::testing::WithParamInterface<FormaPlUpCase> {};

TEST_P(FormaPlUploadTest, SendsTheHeadOfficeKeyOfTheForm) {
  St("FormPlat", {{"ID", I(3)}, {"Nazwa", T("Przelew")}, {"CentralaID", I(30)}});
  St("FormPlat", {{"ID", I(4)}, {"Nazwa", T("Bon")}});
  StZmieniony(1, "Acme", 30, {{"FormaPl", GetParam().stationFormaPl}});
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKontrah();
  EXPECT_EQ(HoRows("select FORMAPL from KONTRAHENTH"), (Rows{{GetParam().sent}}));
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

INSTANTIATE_TEST_SUITE_P(Cases, FormaPlUploadTest,
                         ::testing::Values(FormaPlUpCase{"Linked", I(3), "30"}, FormaPlUpCase{"OwnForm", I(4), "0"},
                                           FormaPlUpCase{"None", Null(), "0"}, FormaPlUpCase{"Zero", I(0), "0"}),
                         [](const ::testing::TestParamInfo<FormaPlUpCase>& p) { return std::string(p.param.name); });

TEST_F(WyslijTest, TheFarFutureMarkerOfARowNotSentIsReplaced) {
  StKontrah(1, "Flota", {{"Opcje", I(0x20)}});  // no change time
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKontrah();
  EXPECT_EQ(StInt("select count(*) from Kontrahent where Data = :D", {{"D", D(w->ExpData)}}), 1);
  EXPECT_NE(WorkerLog().find("Update Kontrahent dla Data = 2080.01.01 CentralaID = 0"), std::string::npos);
}

// --------------------------------------------------- vehicles and codes

TEST_F(WyslijTest, AVehicleGoesOutWithTheHeadOfficeKeysOfItsOwnerDepartmentAndBrand) {
  StKontrah(1, "Acme", {{"CentralaID", I(9001)}, {"Data", D(Changed(60 * 24))}});
  St("BODzial", {{"ID", I(5)}, {"Nazwa", T("Transport")}, {"CentralaID", I(60)}});
  St("BOMarka", {{"ID", I(6)}, {"MarkaNazwa", T("Volvo")}});  // not linked
  St("Auto", {{"ID", I(21)}, {"KontrahID", I(1)}, {"DzialID", I(5)}, {"MarkaID", I(6)}, {"NrRej", T("WA 1")},
              {"Aktywny", I(1)}, {"Data", D(Changed())}});
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijAuto();
  EXPECT_EQ(HoRows("select KontrahentID, DzialID, MarkaID, NrRej from AutoAkt"), (Rows{{"9001", "60", "0", "WA 1"}}));
  EXPECT_EQ(StInt("select count(*) from Auto where CentralaID >= 100000"), 1);
}

TEST_F(WyslijTest, ACodeWaitsForItsOwnerAndAFailingCodeUndoesOnlyItself) {
  StKontrah(1, "Acme", {{"CentralaID", I(9001)}, {"Data", D(Changed(60 * 24))}});
  StKontrah(2, "Nowy", {{"Data", D(Changed(60 * 24))}});
  auto kod = [this](int64_t id, int64_t owner, const char* text) {
    St("KodKreskowy", {{"ID", I(id)}, {"TableID", I(1)}, {"RecID", I(owner)}, {"KodKresk", T(text)},
                       {"Data", D(Changed())}});
  };
  kod(11, 1, "K1");
  kod(12, 2, "K2");    // owner never sent
  kod(13, 1, "ZLY");
  db->RefuseHeadOfficeInsert("KODKRESKOWYH", "new.KOD = 'ZLY'", "kod");
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKodKontrah();
  EXPECT_EQ(HoRows("select RecID, Kod from KodKreskowyAkt"), (Rows{{"9001", "K1"}}));
  EXPECT_EQ(StRows("select ID from KodKreskowy where CentralaID is not null"), (Rows{{"11"}}));
  EXPECT_FALSE(w->IsOK);
  EXPECT_NE(w->ErrorMsg().find("BLAD Wstawianie kodu: ID Centralne: , ID Lokalne: 13, Kod Kreskowy: ZLY - "),
            std::string::npos)
      << w->ErrorMsg();
}

// Linked codes are compared with their own head-office row, each by its key:
// unchanged ones stay, changed and missing ones go out under their key.
TEST_F(WyslijTest, ALinkedCodeIsSentWhenItsHeadOfficeRowDiffersOrIsMissing) {
  StKontrah(1, "Acme", {{"CentralaID", I(9001)}, {"Data", D(Changed(60 * 24))}});
  auto kod = [this](int64_t id, int64_t cid, const std::string& text) {
    St("KodKreskowy", {{"ID", I(id)}, {"TableID", I(1)}, {"RecID", I(1)}, {"KodKresk", T(text)},
                       {"CentralaID", I(cid)}, {"Data", D(Changed())}});
  };
  auto hoKod = [this](int64_t id, int64_t tableID, TDateTime dataH) {
    Ho("KodKreskowyAkt", {{"KodKreskowyID", I(id)}, {"TableID", I(tableID)}, {"RecID", I(9001)},
                          {"Kod", T("K" + std::to_string(id))}, {"DataH", D(dataH)}});
  };
  kod(11, 500, "K500");
  hoKod(500, 1, Changed());  // unchanged
  kod(12, 501, "K501");
  hoKod(501, 1, Changed(90));  // changed since
  kod(13, 502, "K502");        // not at the head office
  kod(14, 503, "K503");
  hoKod(503, 1, Changed());  // unchanged
  kod(15, 504, "K504");
  hoKod(504, 80, Changed());  // a driver's code of that key is not this one
  auto w = Worker();
  w->ExpData = Now();
  w->WyslijKodKontrah();
  EXPECT_EQ(HoRows("select KODKRESKOWYID, KOD from KODKRESKOWYH order by 1"),
            (Rows{{"501", "K501"}, {"502", "K502"}, {"504", "K504"}}));
  EXPECT_EQ(StRows("select ID, CentralaID from KodKreskowy where Data = :D order by 1", {{"D", D(w->ExpData)}}),
            (Rows{{"12", "501"}, {"13", "502"}, {"15", "504"}}));
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

// Holders of linked cards: an unchanged one stays, a changed one is updated
// under its key, one missing at the head office is inserted anew.
TEST_F(WyslijTest, ALinkedHolderIsUpdatedWhenChangedAndInsertedWhenMissing) {
  StKontrah(1, "Acme", {{"CentralaID", I(9001)}, {"Data", D(Changed(60 * 24))}});
  St("KodKreskowy", {{"ID", I(11)}, {"TableID", I(1)}, {"RecID", I(1)}, {"KodKresk", T("K500")},
                     {"CentralaID", I(500)}, {"Data", D(Changed(60 * 24))}});
  Ho("KodKreskowyAkt", {{"KodKreskowyID", I(500)}, {"TableID", I(1)}, {"RecID", I(9001)}, {"Kod", T("K500")},
                        {"DataH", D(Changed(60 * 24))}});
  auto holder = [this](int64_t id, int64_t cid, const std::string& imie) {
    St("Odbiorca", {{"ID", I(id)}, {"CID", I(cid)}, {"KodKreskID", I(11)}, {"Imie", T(imie)},
                    {"Nazwisko", T("Nowak")}, {"Data", D(Changed())}});
  };
  auto hoHolder = [this](int64_t id, TDateTime dataH) {
    Ho("Odbiorca", {{"OdbiorcaID", I(id)}, {"KodKreskID", I(500)}, {"Imie", T("Stary")}, {"Nazwisko", T("Nowak")},
                    {"DataH", D(dataH)}});
  };
  holder(1, 70, "Jan");
  hoHolder(70, Changed());  // unchanged
  holder(2, 71, "Anna");
  hoHolder(71, Changed(90));  // changed since
  holder(3, 72, "Ewa");       // not at the head office
  auto w = Worker();
  w->ExpData = tarv::ora::RoundToSecond(Now());
  w->WyslijOdbiorca();
  EXPECT_EQ(HoRows("select OdbiorcaID, Imie from Odbiorca where OdbiorcaID in (70, 71) order by 1"),
            (Rows{{"70", "Stary"}, {"71", "Anna"}}));
  const Rows inserted = HoRows("select OdbiorcaID, Imie from Odbiorca where OdbiorcaID not in (70, 71)");
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0][1], "Ewa");
  EXPECT_EQ(StRows("select ID, CID from Odbiorca where Data = :D order by 1", {{"D", D(w->ExpData)}}),
            (Rows{{"2", "71"}, {"3", inserted[0][0]}}));
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
}

TEST_F(WyslijTest, AHolderOfAnUnlinkedCardIsSelectedAgainNextPass) {
  StKontrah(2, "Nowy", {{"Data", D(Changed(60 * 24))}});
  St("KodKreskowy", {{"ID", I(12)}, {"TableID", I(1)}, {"RecID", I(2)}, {"KodKresk", T("K2")}});
  St("Odbiorca", {{"ID", I(1)}, {"KodKreskID", I(12)}, {"Imie", T("Jan")}, {"Nazwisko", T("Nowak")},
                  {"Data", D(Changed())}});
  auto w = Worker();
  w->ExpData = tarv::ora::RoundToSecond(Now());
  w->WyslijOdbiorca();
  EXPECT_EQ(StInt("select count(*) from Odbiorca where Data = :D", {{"D", D(w->ExpData + 1.0 / 86400.0)}}), 1);
  EXPECT_EQ(HoInt("select count(*) from Odbiorca"), 0);
}

// ---------------------------------------------------------------- the pass

TEST_F(WyslijTest, ThePassStoresItsWatermarkAndClosesWithTheRunsState) {
  StZmieniony(1, "Acme", 30);
  // A limit without a vehicle: the download notes an error and goes on.
  Ho("Limity", {{"LimityID", I(1)}, {"Aktywny", I(1)}, {"KontrahID", I(9009)}, {"DataH", D(Changed())}});
  auto w = Worker();
  w->PobierzWszystko();
  w->WyslijWszystko();
  EXPECT_EQ(HoInt("select count(*) from KONTRAHENTH"), 1);
  EXPECT_GT(db->Settings()->ReadDateTime("DoCentrali", "ExpOstatniKontrah", 0), 0);
  EXPECT_EQ(Synch(), "|1") << "errors of the download reach the closing row";
  clock.AdvanceMs(60'000);
  auto again = Worker();
  again->PobierzWszystko();
  again->WyslijWszystko();
  EXPECT_EQ(HoInt("select count(*) from KONTRAHENTH"), 1) << "a second pass sends nothing";
  EXPECT_EQ(Synch(), "|0");
}

TEST_F(WyslijTest, TheUploadKeepsTheStationIdentifierTheDownloadRead) {
  auto w = Worker();
  w->PobierzWszystko();
  db->Settings()->WriteInteger("DoCentrali", "StacjaID", kStacjaID + 1);
  w->WyslijWszystko();
  EXPECT_EQ(Synch(), "|0");
  EXPECT_EQ(HoInt("select count(*) from Synch where StacjaID <> 7"), 0);
}

TEST_F(WyslijTest, AFailingStepRollsBackBothDatabasesAndKeepsTheWatermark) {
  StZmieniony(1, "Acme", 30);
  St("Auto", {{"ID", I(21)}, {"KontrahID", I(1)}, {"NrRej", T("WA 1")}, {"Data", D(Changed())}});
  db->RefuseHeadOfficeInsert("AUTOH", "1 = 1", "auto");
  auto w = Worker();
  w->PobierzWszystko();
  EXPECT_THROW(w->WyslijWszystko(), Exception);
  EXPECT_EQ(HoInt("select count(*) from KONTRAHENTH"), 1) << "the counterparty step stays committed";
  EXPECT_EQ(StInt("select count(*) from Auto where CentralaID is not null"), 0);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpOstatniKontrah", -1), -1);
  EXPECT_EQ(Synch(), "Wysyłanie. Synchronizacja nie zakończona|1");
  EXPECT_NE(w->ErrorMsg().find("BLAD Wysyłam do centrali auta "), std::string::npos) << w->ErrorMsg();
}

TEST_F(WyslijTest, AStepSkippedForALostConnectionKeepsTheWatermark) {
  StZmieniony(1, "Acme", 30);
  auto w = Worker();
  w->ExpData = Now();
  w->OraSessionCentrala->Disconnect();
  w->WyslijGrKontrah();
  w->OraSessionCentrala->Connect();
  ASSERT_TRUE(w->ConnectedToDB());
  w->ZapiszExpData();
  EXPECT_FALSE(w->IsOK);
  EXPECT_DOUBLE_EQ(db->Settings()->ReadDateTime("DoCentrali", "ExpOstatniKontrah", -1), -1);
}

// ------------------------------------- links the station never committed

// The state a run leaves when it ends between the head office's commit and
// the station's: the records and the record of their links are there, the
// station rows are not linked.
TEST_F(WyslijTest, LinksTheStationNeverCommittedArePutBackBeforeAnythingIsSent) {
  const TDateTime sentAt = tarv::ora::RoundToSecond(Changed(20));
  const TDateTime before = tarv::ora::RoundToSecond(Changed(30));
  auto recorded = [&](const char* table, int64_t stationID, int64_t centralaID, TDateTime sent) {
    Ho("PowiazaniaStacji", {{"StacjaID", I(kStacjaID)}, {"Tabela", T(table)}, {"StacjaRecID", I(stationID)},
                            {"CentralaID", I(centralaID)}, {"DataStacji", D(sent)}, {"DataH", D(sentAt)}});
  };
  // Sent and unchanged since; and one changed at the station after it was sent.
  HoKontrah(100500, "Pierwsza", {{"DataH", D(sentAt)}});
  StZmieniony(1, "", 0, {{"OstatniaModyfik", D(before)}, {"Data", D(before)}});
  recorded("Kontrahent", 1, 100500, before);
  HoKontrah(100501, "Druga", {{"DataH", D(sentAt)}});
  StZmieniony(2, "", 10);
  recorded("Kontrahent", 2, 100501, before);
  // A vehicle, and a row deleted at the station since.
  Ho("AutoAkt", {{"AutoID", I(100600)}, {"KontrahentID", I(100500)}, {"NrRej", T("WA 1")}, {"DataH", D(sentAt)}});
  St("Auto", {{"ID", I(21)}, {"KontrahID", I(1)}, {"NrRej", T("WA 1")}, {"Data", D(before)}});
  recorded("Auto", 21, 100600, before);
  recorded("Kontrahent", 3, 100502, before);

  auto w = Worker<AfterDownloadWorker>();
  w->SetStacjaID(kStacjaID);
  w->WyslijWszystko();
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  EXPECT_EQ(StRows("select ID, CentralaID, Data = :S from Kontrahent order by ID", {{"S", D(sentAt)}}),
            (Rows{{"1", "100500", "1"}, {"2", "100501", "0"}}));
  EXPECT_EQ(StRows("select CentralaID, Data = :S from Auto", {{"S", D(sentAt)}}), (Rows{{"100600", "1"}}));
  // Nothing new at the head office; the change made since goes up to its record.
  EXPECT_EQ(HoInt("select count(*) from KontrahentAkt"), 2);
  EXPECT_EQ(HoRows("select KONTRAHENTID from KONTRAHENTH"), (Rows{{"100501"}}));
  EXPECT_EQ(HoInt("select count(*) from AUTOH"), 0);
  EXPECT_EQ(HoInt("select count(*) from PowiazaniaStacji"), 0);
}

// A run ended between the head office's commit and the station's (here the
// station's commit fails) after the clock passed the download's watermark:
// the next run puts the links back and leaves the station's own rows, the
// one without a change time too, as an uninterrupted run does.
TEST_F(WyslijTest, TheStationsOwnRowsOutliveARunEndedBetweenTheTwoCommits) {
  StZmieniony(5, "Nowa Firma", 30, {{"NIP", T("5550001111")}});
  StKontrah(6, "", {{"Aktywny", I(1)}});
  St("GrupyKontrah", {{"GK_ID", I(4)}, {"GK_Aktywny", I(1)}, {"GK_Nazwa", T("Nowa grupa")}, {"GK_Nr", I(3)}});
  // Every column but the link and the times the runs stamp.
  std::string columns;
  for (const auto& c : StRows("select column_name from user_tab_cols where table_name = 'KONTRAHENT' and column_name "
                              "not in ('CENTRALAID', 'DATA', 'OSTATNIAMODYFIK') order by column_id"))
    columns += (columns.empty() ? "" : ", ") + c[0];
  auto own = [&] { return StRows("select " + columns + " from Kontrahent order by ID"); };
  const Rows before = own();
  const Rows groupBefore = StRows("select GK_ID, GK_Aktywny, GK_Nazwa, GK_Nr from GrupyKontrah");

  SalesDb::Exec(*db->station, "create table KoniecPrzedCommitem (ID NUMBER(10) REFERENCES Kontrahent (ID) "
                              "DEFERRABLE INITIALLY DEFERRED)");
  SalesDb::Exec(*db->station, "create native trigger KONIEC_PRZED_COMMITEM after update of CentralaID on Kontrahent "
                              "begin insert into KoniecPrzedCommitem values (-1); end;");
  auto w = Worker<AfterDownloadWorker>();
  w->PobierzWszystko();
  AdvanceClock(2000);
  EXPECT_THROW(w->WyslijWszystko(), Exception);
  w.reset();
  ASSERT_EQ(HoInt("select count(*) from KontrahentAkt"), 2) << "the head office committed";
  ASSERT_EQ(StInt("select count(*) from Kontrahent where CentralaID > 0"), 0) << "the station did not";
  SalesDb::Exec(*db->station, "drop trigger KONIEC_PRZED_COMMITEM");
  SalesDb::Exec(*db->station, "drop table KoniecPrzedCommitem");

  AdvanceClock(2000);
  EXPECT_EQ(CreateOwnerless<TSarvimo>()->Start(), 0);
  EXPECT_EQ(own(), before);
  EXPECT_EQ(StRows("select GK_ID, GK_Aktywny, GK_Nazwa, GK_Nr from GrupyKontrah"), groupBefore);
  EXPECT_EQ(StInt("select count(*) from Kontrahent where CentralaID > 0"), 2);
  EXPECT_EQ(HoInt("select count(*) from KontrahentAkt"), 2);
  EXPECT_EQ(Synch(), "|0");
}

TEST_F(WyslijTest, ACompletePassLeavesNoRecordOfLinksAndANewRowIsSentOnce) {
  StZmieniony(1, "", 30);
  St("Auto", {{"ID", I(21)}, {"KontrahID", I(1)}, {"NrRej", T("WA 1")}, {"Data", D(Changed())}});
  auto w = Worker();
  w->WyslijWszystko();
  EXPECT_EQ(HoInt("select count(*) from PowiazaniaStacji"), 0);
  clock.AdvanceMs(60'000);
  auto again = Worker();
  again->WyslijWszystko();
  EXPECT_EQ(HoInt("select count(*) from KontrahentAkt"), 1);
  EXPECT_EQ(HoInt("select count(*) from AutoAkt"), 1);
}

}  // namespace
}  // namespace tarv::test
