// The dictionary steps (payment forms, groups, brands, departments) and the
// drivers, vehicles and codes of counterparties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/counterparty/KontrTestDb.h"

namespace tarv::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// ------------------------------------------------------ adoption by name

enum class Slownik { FormaPl, Grupa, Marka, Dzial };

// One name comparison: the station holds an unlinked entry called stationName, and the head office
// sends one called hoName. The flag says whether the station's entry is taken over or a second one
// is created.
struct NameCase {
  const char* name;
  Slownik slownik;
  std::string stationName;
  std::string hoName;
  bool adopted;
};

class AdoptionByNameTest : public KontrTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AdoptionByNameTest, FollowsEachDictionarysCaseRule) {
  const NameCase& c = GetParam();
  const Cols ho = {{"Aktywny", I(1)}, {"Nazwa", T(c.hoName)}, {"DataH", D(Changed())}};
  // The four head office tables share these columns except for the key, so each case adds its own
  // key column, with the identifier 70, to a copy.
  auto with = [&ho](const char* key) {
    Cols cols = ho;
    cols.emplace_back(key, I(70));
    return cols;
  };
  auto w = Worker();
  const char* table = "";
  switch (c.slownik) {
    case Slownik::FormaPl:
      table = "FormPlat";
      St(table, {{"ID", I(1)}, {"Nazwa", T(c.stationName)}});
      Ho("FormaPlAkt", with("FormaPlID"));
      w->PobierzFormaPl();
      break;
    case Slownik::Grupa:
      table = "GrupyKontrah";
      St(table, {{"GK_ID", I(1)}, {"GK_Nazwa", T(c.stationName)}});
      Ho("KontrahentGrupa", with("KontrahentGrupaID"));
      w->PobierzGrKontrah();
      break;
    case Slownik::Marka:
      table = "BOMarka";
      St(table, {{"ID", I(1)}, {"MarkaNazwa", T(c.stationName)}});
      Ho("Marka", with("MarkaID"));
      w->PobierzMarka();
      break;
    case Slownik::Dzial:
      table = "BODzial";
      St(table, {{"ID", I(1)}, {"Nazwa", T(c.stationName)}});
      Ho("Dzial", with("DzialID"));
      w->PobierzDzial();
      break;
  }
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  const std::string key = c.slownik == Slownik::Grupa ? "GK_ID" : "ID";
  // Adoption links the existing row and leaves one; a refused match inserts a second beside it.
  EXPECT_EQ(StInt("select count(*) from " + std::string(table)), c.adopted ? 1 : 2);
  // A row that was not adopted keeps a NULL identifier, which reads as empty text.
  EXPECT_EQ(StText("select CentralaID from " + std::string(table) + " where " + key + " = 1"), c.adopted ? "70" : "");
  EXPECT_EQ(StInt("select count(*) from " + std::string(table) + " where CentralaID = 70"), 1);
}

// Spaces, hyphens, dots and commas do not count in the names, nor do the station's asterisks
// around a department. Case is ignored for forms, brands and departments, Polish letters included,
// but not for groups: flota and Flota stay two groups.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdoptionByNameTest,
    ::testing::Values(NameCase{"FormIgnoresCase", Slownik::FormaPl, "karta płatnicza", "KARTA PŁATNICZA", true},
                      NameCase{"FormIgnoresSeparators", Slownik::FormaPl, "Bon-paliwowy.", "Bon paliwowy", true},
                      NameCase{"GroupComparesCase", Slownik::Grupa, "flota", "Flota", false},
                      NameCase{"GroupIgnoresSeparators", Slownik::Grupa, "Flota, duża", "Flota duża", true},
                      NameCase{"BrandIgnoresCase", Slownik::Marka, "volvo", "VOLVO", true},
                      NameCase{"DepartmentDropsStationAsterisks", Slownik::Dzial, "*Transport*", "transport", true},
                      NameCase{"DifferentNameIsNew", Slownik::Dzial, "Serwis", "Transport", false}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------- payment forms

TEST_F(KontrTest, PaymentFormsCreateOnlyActiveFormsAndResetTheStationsOwnSettings) {
  // Already linked to 31, so the inactive head office row still updates it: it becomes inactive
  // and takes type 3. Its code and fiscal flag are reset, because the download overwrites what the
  // station had set.
  St("FormPlat", {{"ID", I(1)}, {"Nazwa", T("Czek")}, {"Aktywny", I(1)}, {"KodPlat", T("CZ")},
                  {"Fiskalizowac", I(1)}, {"CentralaID", I(31)}});
  Ho("FormaPlAkt", {{"FormaPlID", I(31)}, {"Aktywny", I(0)}, {"Nazwa", T("Czek")}, {"Typ", I(3)},
                    {"DataH", D(Changed())}});
  // Inactive and unknown at the station, so no row is created for it. The active form 33 below is.
  Ho("FormaPlAkt", {{"FormaPlID", I(32)}, {"Aktywny", I(0)}, {"Nazwa", T("Weksel")}, {"DataH", D(Changed())}});
  Ho("FormaPlAkt", {{"FormaPlID", I(33)}, {"Aktywny", I(1)}, {"Nazwa", T("Przelew")}, {"DataH", D(Changed())}});
  auto w = Worker();
  w->PobierzFormaPl();
  EXPECT_EQ(StRows("select CentralaID, Nazwa, Aktywny, Typ, KodPlat, Fiskalizowac from FormPlat order by CentralaID"),
            (Rows{{"31", "Czek", "0", "3", "", "0"}, {"33", "Przelew", "1", "0", "", "0"}}));
}

TEST_F(KontrTest, GroupsAreWrittenByTheirIdentifierAndOnlyWhenChanged) {
  // Two unlinked groups share a name. The head office group 40 may link only one of them; the
  // other keeps its number 2 and no identifier.
  St("GrupyKontrah", {{"GK_ID", I(1)}, {"GK_Nazwa", T("Flota")}, {"GK_Nr", I(1)}});
  St("GrupyKontrah", {{"GK_ID", I(2)}, {"GK_Nazwa", T("Flota")}, {"GK_Nr", I(2)}});
  // One whole-second value is used on both sides, so the change times compare equal. Group 41 then
  // counts as unchanged and keeps the name Stała although the head office sends Nowa.
  const TDateTime same = tarv::ora::RoundToSecond(Changed());
  St("GrupyKontrah", {{"GK_ID", I(3)}, {"GK_Nazwa", T("Stała")}, {"CentralaID", I(41)}, {"Data", D(same)}});
  Ho("KontrahentGrupa", {{"KontrahentGrupaID", I(40)}, {"Nazwa", T("Flota")}, {"Nr", I(9)}, {"DataH", D(Changed())}});
  Ho("KontrahentGrupa", {{"KontrahentGrupaID", I(41)}, {"Nazwa", T("Nowa")}, {"DataH", D(same)}});
  auto w = Worker();
  w->PobierzGrKontrah();
  // Exactly one of the two groups of one name is adopted.
  EXPECT_EQ(StRows("select GK_Nr, CentralaID, GK_Nazwa from GrupyKontrah order by GK_ID"),
            (Rows{{"9", "40", "Flota"}, {"2", "", "Flota"}, {"", "41", "Stała"}}));
}

// ---------------------------------------------------------------- drivers

class DriverTest : public KontrTest {
 protected:
  // Sets up the owners that drivers refer to. The head office's counterparty 9001 is 1 at the
  // station and department 60 is 5, so the tests can see identifiers being translated.
  void SetUp() override {
    KontrTest::SetUp();
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    St("BODzial", {{"ID", I(5)}, {"Nazwa", T("Transport")}, {"CentralaID", I(60)}});
  }
  void HoDriver(int64_t id, int64_t kontrahent, const std::string& nazwisko, const std::string& imie,
                const std::string& pin = "2222") {
    Ho("KierowcaAkt", {{"KierowcaID", I(id)}, {"KontrahentID", I(kontrahent)}, {"DzialID", I(60)},
                       {"Aktywny", I(1)}, {"Nazwisko", T(nazwisko)}, {"Imie", T(imie)}, {"PIN", T(pin)},
                       {"DataH", D(Changed())}});
  }
};

TEST_F(DriverTest, ThePinComesDownOnlyWithTheSettingOn) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    // Both sides are emptied so that the second round, with the setting off, starts from the same
    // state as the first.
    db->St("delete from BOKierowca");
    db->Ho("delete from KierowcaAkt");
    db->Settings()->WriteBool("DoCentrali", "ImpPINKierowca", on);
    // The station's change time differs from the head office's, so the driver is not passed over
    // as unchanged.
    St("BOKierowca", {{"ID", I(1)}, {"KontrahID", I(1)}, {"Nazwisko", T("Nowak")}, {"PIN", T("1111")},
                      {"CentralaID", I(80)}, {"Data", D(Changed(600))}});
    HoDriver(80, 9001, "Nowak", "Jan");
    auto w = Worker();
    w->PobierzKierowca(0);
    EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
    // With the setting off the station's old PIN 1111 is cleared, not kept. The rest of the row
    // comes down in both rounds, with department 60 translated to 5.
    EXPECT_EQ(StRows("select ID, PIN, DzialID, Imie, Stan, VIP from BOKierowca"),
              (Rows{{"1", on ? "2222" : "", "5", "Jan", "0", "0"}}));
  }
}

TEST_F(DriverTest, AdoptsByNameIgnoringCaseAndSkipsDriversOfMissingCounterparties) {
  // Differs from the head office's name in case and in the hyphen, and has no identifier, so only
  // the name can match it. After the adoption it carries the head office's spelling.
  St("BOKierowca", {{"ID", I(1)}, {"KontrahID", I(1)}, {"Nazwisko", T("kowalski-nowak")}, {"Imie", T("ANNA")},
                    {"Data", D(Changed(600))}});
  HoDriver(80, 9001, "Kowalski Nowak", "Anna");
  // No station counterparty is linked to 9999, so this driver has no owner and gets no row.
  HoDriver(81, 9999, "Obcy", "Olaf");
  auto w = Worker();
  w->PobierzKierowca(0);
  EXPECT_EQ(StRows("select ID, CentralaID, Nazwisko from BOKierowca"), (Rows{{"1", "80", "Kowalski Nowak"}}));
  EXPECT_NE(WorkerLog().find("Commit ok  [czas:"), std::string::npos);
}

// --------------------------------------------------------------- vehicles

class VehicleTest : public KontrTest {
 protected:
  // Two owners with different station numbers, 1 and 2, let the tests see whose vehicle was
  // adopted. Department 60 and brand 50 are known here as 5 and 6.
  void SetUp() override {
    KontrTest::SetUp();
    StKontrah(1, "Acme", {{"CentralaID", I(9001)}});
    StKontrah(2, "Beta", {{"CentralaID", I(9002)}});
    St("BODzial", {{"ID", I(5)}, {"Nazwa", T("Transport")}, {"CentralaID", I(60)}});
    St("BOMarka", {{"ID", I(6)}, {"MarkaNazwa", T("Volvo")}, {"CentralaID", I(50)}});
  }
  void HoVehicle(int64_t id, int64_t kontrahent, const std::string& nrRej, TDateTime dataH = Changed()) {
    Ho("AutoAkt", {{"AutoID", I(id)}, {"AutoHID", I(id + 1000)}, {"KontrahentID", I(kontrahent)},
                   {"DzialID", I(60)}, {"MarkaID", I(50)}, {"Aktywny", I(1)}, {"NrRej", T(nrRej)},
                   {"PIN", T("4321")}, {"DataH", D(dataH)}});
  }
  // Without centralaID the vehicle is the station's own and can be found only by its plate. A data
  // of 0 stores NULL, so there is no change time that could equal the head office's.
  void StVehicle(int64_t id, int64_t kontrah, const std::string& nrRej, std::optional<int64_t> centralaID,
                 TDateTime data = 0) {
    St("Auto", {{"ID", I(id)}, {"KontrahID", I(kontrah)}, {"NrRej", T(nrRej)},
                {"CentralaID", centralaID ? I(*centralaID) : Null()}, {"Data", data != 0 ? D(data) : Null()}});
  }
  // A plate entered in a type-2 dictionary: shared by several owners.
  void SharedPlate(const std::string& nrRej) {
    // The plate counts as shared because its dictionary entry belongs to a feature of type 2. The
    // entry is written without a space and still applies to WX 1234, since plates are compared
    // without separators.
    St("Cecha", {{"CechaID", I(1)}, {"Aktywny", I(1)}, {"Nazwa", T("Tablice wspólne")}, {"Typ", I(2)}});
    St("Slownik", {{"SlownikID", I(1)}, {"CechaID", I(1)}, {"Nazwa", T(nrRej)}});
  }
};

TEST_F(VehicleTest, FindsByIdentifierThenByPlateAndCopiesTheHeadOfficeRow) {
  // Found by its identifier 70 although the plates differ; the head office's plate then replaces
  // the old one.
  StVehicle(1, 1, "OLD 1", 70);
  // Not linked, so vehicle 71 finds it by plate: wx-1234 and WX 1234 both reduce to WX1234.
  StVehicle(2, 1, "wx-1234", std::nullopt);
  HoVehicle(70, 9001, "NEW 1");
  HoVehicle(71, 9001, "WX 1234");
  // Matches neither way and is inserted, with 1000 as the first number the station gives out.
  HoVehicle(72, 9001, "KR 555");
  auto w = Worker();
  w->PobierzAuto(0);
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  EXPECT_EQ(StRows("select ID, CentralaID, NrRej, KontrahID, DzialID, MarkaID, PIN from Auto order by CentralaID"),
            (Rows{{"1", "70", "NEW 1", "1", "5", "6", "4321"},
                  {"2", "71", "WX 1234", "1", "5", "6", "4321"},
                  {"1000", "72", "KR 555", "1", "5", "6", "4321"}}));
  const std::string log = WorkerLog();
  EXPECT_NE(log.find("Res: TRUE ID:2 GetAutoL(poCentralaIDiNrRej) - CentralaID: 0 NrRej: WX1234"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Stacja - Insert Auto CNrRej: KR 555 CAutoID: 72"), std::string::npos);
}

TEST_F(VehicleTest, ASharedPlateIsAdoptedOnlyByAVehicleOfTheSameOwner) {
  SharedPlate("WX1234");
  StVehicle(1, 1, "WX 1234", std::nullopt);  // Acme's
  // Same plate, other owner. Without the check of the owner it could take over Acme's vehicle 1;
  // instead it is inserted as 1000, and vehicle 1 is left for 72.
  HoVehicle(71, 9002, "WX 1234");             // Beta's
  HoVehicle(72, 9001, "WX 1234");             // Acme's
  auto w = Worker();
  w->PobierzAuto(0);
  EXPECT_EQ(StRows("select ID, CentralaID, KontrahID from Auto order by ID"),
            (Rows{{"1", "72", "1"}, {"1000", "71", "2"}}));
}

TEST_F(VehicleTest, UnchangedNegativeAndOwnerlessVehiclesAreNotWritten) {
  const TDateTime same = tarv::ora::RoundToSecond(Changed());
  // Equal change times on both sides mark the vehicle as unchanged, so the new plate is not
  // copied.
  StVehicle(1, 1, "SAME", 70, same);
  // Linked to a negative identifier, which the step does not write even though its twin at the
  // head office has another plate.
  StVehicle(2, 1, "NEG", -71);
  HoVehicle(70, 9001, "SAME NEW", same);
  HoVehicle(-71, 9001, "NEG NEW");
  HoVehicle(72, 9999, "NO OWNER");
  auto w = Worker();
  w->PobierzAuto(0);
  EXPECT_EQ(StRows("select ID, NrRej from Auto order by ID"), (Rows{{"1", "SAME"}, {"2", "NEG"}}));
  const std::string log = WorkerLog();
  EXPECT_EQ(log.find("Stacja - Edit Auto"), std::string::npos) << log;
  // The step logs the insert before it turns out that there is no owner. The closing line then
  // carries an empty identifier and no row is stored.
  EXPECT_NE(log.find("Stacja - Insert Auto CNrRej: NO OWNER CAutoID: 72\r\n"), std::string::npos);
  EXPECT_NE(log.find("Stacja Post Auto LID: \r\n"), std::string::npos);
}

// ------------------------------------------------------------------ codes

class CodeTest : public VehicleTest {
 protected:
  // Adds the owners of codes: driver 80 is 3 at the station and vehicle 70 is 4. Their head office
  // rows date from 2001 while the codes carry a recent change time, so codes must come down on
  // their own time and not on their owner's.
  void SetUp() override {
    VehicleTest::SetUp();
    St("BOKierowca", {{"ID", I(3)}, {"KontrahID", I(1)}, {"Nazwisko", T("Nowak")}, {"CentralaID", I(80)}});
    StVehicle(4, 1, "WX 1", 70);
    Ho("KierowcaAkt", {{"KierowcaID", I(80)}, {"KontrahentID", I(9001)}, {"DataH", D(EncodeDate(2001, 1, 1))}});
    HoVehicle(70, 9001, "WX 1", EncodeDate(2001, 1, 1));
  }
  // In these tests tableID gives the kind of owner: 80 a driver, 81 a vehicle, 1 a counterparty.
  // The owner in recID and the vehicle in dodID are head office identifiers, which the steps
  // translate to the station's.
  void HoCode(int64_t id, int64_t tableID, int64_t recID, const std::string& kod, int64_t aktywny = 1,
              int64_t dodID = 0) {
    // Each code gets Opcje 3 and an E before its text in Kod_EMB whatever its kind, so a test can
    // see which step copies which column.
    Ho("KodKreskowyAkt", {{"KodKreskowyID", I(id)}, {"TableID", I(tableID)}, {"RecID", I(recID)}, {"Kod", T(kod)},
                          {"DodID", I(dodID)}, {"Aktywny", I(aktywny)}, {"Opcje", I(3)}, {"Kod_EMB", T("E" + kod)},
                          {"DataH", D(Changed())}});
  }
  void StCode(int64_t id, int64_t tableID, int64_t recID, const std::string& kod, std::optional<int64_t> centralaID) {
    St("KodKreskowy", {{"ID", I(id)}, {"TableID", I(tableID)}, {"RecID", I(recID)}, {"KodKresk", T(kod)},
                       {"CentralaID", centralaID ? I(*centralaID) : Null()}});
  }
  // The order shows in the results: a new driver's code gets 1000 before a new counterparty's code
  // gets 1001.
  void RunCodeSteps(TdmImpExpKontr& w) {
    w.PobierzKierowcaKod(0);
    w.PobierzAutoKod(0);
    w.PobierzKontrahKod(0);
  }
};

TEST_F(CodeTest, CodesOfTheThreeKindsCopyWhatEachKindCarries) {
  HoCode(1, 80, 80, "K-1");
  HoCode(2, 81, 70, "A-1");
  // A counterparty's code that also names vehicle 70, which must arrive as the station's vehicle
  // 4.
  HoCode(3, 1, 9001, "F-1", 1, 70);
  StCode(9, 81, 4, "A 1", std::nullopt);  // the station's own card of the vehicle
  auto w = Worker();
  RunCodeSteps(*w);
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  // Drivers' codes take over both Opcje and Kod_EMB, vehicles' codes only Kod_EMB, and
  // counterparties' codes only Opcje and the vehicle. The station's card 9 was adopted, since A 1
  // and A-1 are the same text without separators.
  EXPECT_EQ(StRows("select ID, TableID, RecID, KodKresk, Opcje, Kod_EMB, DodID, CentralaID from KodKreskowy "
                   "order by CentralaID"),
            (Rows{{"1000", "80", "3", "K-1", "3", "EK-1", "0", "1"},
                  {"9", "81", "4", "A-1", "", "EA-1", "0", "2"},
                  {"1001", "1", "1", "F-1", "3", "", "4", "3"}}));
}

TEST_F(CodeTest, AnInactiveCodeDeletesOnlyItsLinkedTwin) {
  // Linked to code 1, which the head office sends as inactive, so this is the card that gets
  // deleted.
  StCode(1, 80, 3, "K-1", 1);
  StCode(2, 80, 3, "K-2", std::nullopt);
  HoCode(1, 80, 80, "K-1", 0);
  HoCode(5, 80, 80, "K-2", 0);  // reads like the station's own card, which stays
  HoCode(6, 80, 80, "K-3", 0);  // no twin: nothing happens
  auto w = Worker();
  RunCodeSteps(*w);
  // Card 2 survives because it has no identifier: a match by text is enough to adopt a card but
  // not to delete one.
  EXPECT_EQ(StRows("select ID, KodKresk, CentralaID from KodKreskowy"), (Rows{{"2", "K-2", ""}}));
}

TEST_F(CodeTest, CodesOfMissingOwnersAreSkippedAndAFailingCodeIsReported) {
  HoCode(1, 80, 999, "K-1");       // no such driver at the station
  StCode(7, 80, 3, "TAKEN", std::nullopt);
  StCode(8, 81, 4, "TAKEN", std::nullopt);
  HoCode(2, 81, 70, "A-1");
  HoCode(3, 80, 80, "K-3");
  // Refuses only the insert of A-1, so the vehicle step fails on one code while the driver step
  // before it works.
  db->St("create native trigger KOD_FAIL before insert on KodKreskowy when new.KodKresk = 'A-1' "
         "begin select raise(abort, 'karta zablokowana'); end;");
  auto w = Worker();
  // The steps return normally in spite of the refused insert: a failing code is noted in the error
  // text and raises nothing, unlike a failing brand in the full pass.
  RunCodeSteps(*w);
  EXPECT_FALSE(w->IsOK);
  EXPECT_EQ(w->ErrorMsg(), "| BLAD Pobieram z centrali kody aut A-1: ORA-20000: karta zablokowana");
  EXPECT_NE(WorkerLog().find("BLAD Pobieram z centrali kody aut A-1: "), std::string::npos);
  // K-3 belongs to the driver step, so it was stored before the failure. K-1 is absent because no
  // station driver is linked to 999, and the error text does not mention it.
  EXPECT_EQ(StRows("select KodKresk, CentralaID from KodKreskowy where CentralaID is not null"), (Rows{{"K-3", "3"}}));
}

}  // namespace
}  // namespace tarv::test
