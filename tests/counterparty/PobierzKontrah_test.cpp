// The counterparty step: the match cascade, what an update keeps and copies,
// the Opcje bits and the filter of new rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/counterparty/KontrTestDb.h"

namespace tarv::test {
namespace {

// Head office ID shared by the cases. The expected log texts, the result rows and one trigger
// below spell it out as 9001, so changing it here means changing those literals too.
constexpr int64_t kCid = 9001;

// A station counterparty of a match case.
struct StRow {
  std::string nazwa;
  std::string nip;
  std::string kod;
  // An absent value is stored as NULL, which differs from a stored 0. The cases treat both as
  // unlinked, while 555 and -4 keep a row from being adopted.
  std::optional<int64_t> centralaID;
};

struct MatchCase {
  const char* name;
  std::vector<StRow> station;  // IDs 1, 2, ...
  std::string hoNazwa, hoNip, hoKod;
  // Station IDs that may be adopted (one of them is); empty: a new row.
  std::vector<int64_t> adopted;
};

class MatchCascadeTest : public KontrTest, public ::testing::WithParamInterface<MatchCase> {};

// The cascade is judged from its result alone: the row that carries kCid after the step is the one
// it chose, and its ID tells an adopted row from an inserted one.
TEST_P(MatchCascadeTest, AdoptsTheExpectedStationRow) {
  const MatchCase& c = GetParam();
  int64_t id = 0;
  for (const StRow& r : c.station) {
    // IDs are handed out from 1 in the order of the case's list, which is what the numbers in
    // adopted refer to. The table has to start empty for this to hold.
    StKontrah(++id, r.nazwa,
              {{"NIP", T(r.nip)}, {"KodPoczt", T(r.kod)}, {"CentralaID", r.centralaID ? I(*r.centralaID) : Null()}});
  }
  HoKontrah(kCid, c.hoNazwa, {{"NIP", T(c.hoNip)}, {"KodPoczt", T(c.hoKod)}});
  auto w = Worker();
  w->PobierzKontrah(0);

  const auto linked = StRows("select ID from Kontrahent where CentralaID = :C", {{"C", I(kCid)}});
  // Exactly one row may end up linked, even where two station rows match equally well. The
  // assertion also guards the access to linked[0] below.
  ASSERT_EQ(linked.size(), 1u);
  const int64_t got = std::stoll(linked[0][0]);
  if (c.adopted.empty()) {
    // Seeded rows hold IDs 1 to size, so a larger ID can only be a new row. With one seeded row
    // the new ID must be above 1 and the count must be 2.
    EXPECT_GT(got, static_cast<int64_t>(c.station.size())) << "a new row was expected";
    EXPECT_EQ(StInt("select count(*) from Kontrahent"), static_cast<int64_t>(c.station.size()) + 1);
  } else {
    EXPECT_NE(std::find(c.adopted.begin(), c.adopted.end(), got), c.adopted.end()) << "adopted " << got;
    // An unchanged count shows that the link was put on an existing row and nothing was inserted
    // beside it.
    EXPECT_EQ(StInt("select count(*) from Kontrahent"), static_cast<int64_t>(c.station.size()));
  }
  // Rows of their own stay as they were.
  id = 0;
  for (const StRow& r : c.station) {
    ++id;
    // The chosen row now holds kCid, so its old link cannot be compared.
    if (id == got) continue;
    // NULL reads back as an empty text and 0 as "0", so this also notices a NULL turned into 0. In
    // TwoUnlinkedDuplicatesAdoptOne the row left over must still have its own one of the two.
    EXPECT_EQ(StText("select CentralaID from Kontrahent where ID = :ID", {{"ID", I(id)}}),
              r.centralaID ? std::to_string(*r.centralaID) : "")
        << "row " << id;
  }
}

// Each case isolates one rule. A NIP of 0 does not match even with the same postcode, so only the
// name counts. Separators are ignored: 123-456-78-90 equals 1234567890. Where two rows share the
// NIP, the one that also has postcode 00950 wins. The name a.c,m-e "x" and ACME X both reduce to
// the same letters, and there the NIPs differ, so the name alone decides. A row already holding
// kCid wins over an unlinked row of the same name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchCascadeTest,
    ::testing::Values(
        MatchCase{"NipZeroIgnoresNipAndPostcode", {{"Other Name", "0", "00950", {}}}, "Acme", "0", "00950", {}},
        MatchCase{"NipZeroMatchesByNameAlone", {{"ACME", "0", "", {}}}, "Acme", "0", "11-111", {1}},
        MatchCase{"EmptyNipMatchesByNameAlone", {{"Acme", "", "", {}}}, "Acme", "", "", {1}},
        MatchCase{"NipAndPostcodeWithSeparators",
                  {{"Acme Sp z o o", "123-456-78-90", "00-950", {}}},
                  "ACME sp. z o.o.", "1234567890", "00950", {1}},
        MatchCase{"NipAndPostcodeBeatNipAlone",
                  {{"Beta", "1234567890", "", {}}, {"Gamma", "1234567890", "00950", {}}},
                  "Acme", "1234567890", "00950", {2}},
        MatchCase{"NameDiffersInCaseBlanksAndPunctuation", {{"a.c,m-e \"x\"", "999", "", {}}}, "ACME X", "1234567890",
                  "", {1}},
        MatchCase{"RowLinkedElsewhereIsNeverAdopted", {{"Acme", "1234567890", "00950", 555}}, "Acme", "1234567890",
                  "00950", {}},
        MatchCase{"NegativeCentralaIdIsLeftAlone", {{"Acme", "1234567890", "00950", -4}}, "Acme", "1234567890",
                  "00950", {}},
        MatchCase{"LinkedByIdentifierWinsOverName", {{"Acme", "", "", {}}, {"Zeta", "", "", kCid}}, "Acme", "", "",
                  {2}},
        MatchCase{"TwoUnlinkedDuplicatesAdoptOne",
                  {{"Acme", "1234567890", "00950", {}}, {"Acme", "1234567890", "00950", 0}},
                  "Acme", "1234567890", "00950", {1, 2}}),
    [](const ::testing::TestParamInfo<MatchCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------- Opcje bits

struct OpcjeCase {
  const char* name;
  // A value of 0 is not the same as none: it seeds a linked row with no bits set, so the step
  // updates that row instead of inserting one.
  std::optional<int64_t> stationOpcje;  // none: a new row
  int64_t hoOpcje;
  bool fleet;
  int64_t expected;
};

class OpcjeTest : public KontrTest, public ::testing::WithParamInterface<OpcjeCase> {};

// Bits copied from the head office, set or cleared alike. This mask and kStationOwn must not
// overlap. Bit 32 belongs to neither, because it follows the fleet account and not the Opcje of
// either side.
constexpr int64_t kFromHo = 1 | 2 | 8 | 16 | 64 | 128 | 256 | 1024 | 2048 | 4096 | 32768 | 65536 | 131072 | 1048576 |
                            2097152;
// Bits the station keeps on an update, whatever the head office sends. A new row has no earlier
// value, so they stay clear there.
constexpr int64_t kStationOwn = 4 | 512 | 8192 | 16384 | 262144 | 524288 | 4194304 | 1073741824;

TEST_P(OpcjeTest, MergesStationAndHeadOfficeBits) {
  const OpcjeCase& c = GetParam();
  // The row is linked beforehand, so the merge is tested without depending on the match cascade.
  if (c.stationOpcje) StKontrah(1, "Acme", {{"CentralaID", I(kCid)}, {"Opcje", I(*c.stationOpcje)}});
  HoKontrah(kCid, "Acme", {{"Opcje", I(c.hoOpcje)}});
  if (c.fleet) Ho("Flota_Konto", {{"Flota_KontoID", I(1)}, {"KontrahentID", I(kCid)}, {"Flota_ON", I(1)}});
  auto w = Worker();
  w->PobierzKontrah(0);
  EXPECT_EQ(StInt("select Opcje from Kontrahent where CentralaID = :C", {{"C", I(kCid)}}), c.expected);
}

// The expected value is the station's own bits, plus the head office's bits, plus 32 for a fleet
// account. In the first case that is 4 + 3 + 32 = 39. In the last, -1 has every bit set, yet only
// kFromHo comes through, with 32 added by the account.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpcjeTest,
    ::testing::Values(OpcjeCase{"OwnBitKeptFleetBitSet", 4, 3, true, 39},
                      OpcjeCase{"OwnBitsKeptFleetBitCleared", kStationOwn | 32 | kFromHo, 0, false, kStationOwn},
                      OpcjeCase{"HeadOfficeBitsTakenOwnBitsNotTaken", 0, kFromHo | kStationOwn | 32, false, kFromHo},
                      OpcjeCase{"NewRowStartsFromZero", std::nullopt, -1, true, kFromHo | 32}),
    [](const ::testing::TestParamInfo<OpcjeCase>& p) { return std::string(p.param.name); });

// --------------------------------------------------------- new-row filter

struct FilterCase {
  const char* name;
  bool tylkoFlota, tylkoKredyt;
  int64_t rodzaj, typOdbiorcy, typKontrah;
  bool fleet;
  bool inserted;
};

class NewRowFilterTest : public KontrTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(NewRowFilterTest, InsertsOnlyWhatTheStationTakes) {
  const FilterCase& c = GetParam();
  // The settings are written before the worker is created, so the result does not depend on when
  // it reads them.
  auto reg = db->Settings();
  reg->WriteBool("DoCentrali", "ImpTylkoFlota", c.tylkoFlota);
  reg->WriteBool("DoCentrali", "ImpTylkoKredyt", c.tylkoKredyt);
  HoKontrah(kCid, "Acme",
            {{"Rodzaj", I(c.rodzaj)}, {"TypOdbiorcy", I(c.typOdbiorcy)}, {"TypKontrah", I(c.typKontrah)}});
  if (c.fleet) Ho("Flota_Konto", {{"Flota_KontoID", I(1)}, {"KontrahentID", I(kCid)}, {"Flota_ON", I(1)}});
  auto w = Worker();
  w->PobierzKontrah(0);
  EXPECT_EQ(StInt("select count(*) from Kontrahent where CentralaID = :C", {{"C", I(kCid)}}), c.inserted ? 1 : 0);
  // A skipped row must leave exactly one line in the log and an inserted one none, so a row cannot
  // be dropped silently.
  EXPECT_EQ(Occurrences(WorkerLog(), "Pomijam CID: 9001\r\n"), c.inserted ? 0 : 1);
}

// With Rodzaj 2 the fleet filter asks for a Flota_Konto row and the credit filter for TypOdbiorcy
// 2; neither substitutes for the other, as CreditOnlyIgnoresFleetAccount shows. Rodzaj 1 passes
// the fleet filter without an account. Rodzaj 8 and TypKontrah 16 pass with both filters on.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewRowFilterTest,
    ::testing::Values(FilterCase{"NoFilterTakesAll", false, false, 2, 0, 0, false, true},
                      FilterCase{"FleetOnlySkipsCustomerWithoutAccount", true, false, 2, 0, 0, false, false},
                      FilterCase{"FleetOnlyTakesCustomerWithAccount", true, false, 2, 0, 0, true, true},
                      FilterCase{"FleetOnlyTakesSupplier", true, false, 1, 0, 0, false, true},
                      FilterCase{"CreditOnlyTakesCreditCustomer", false, true, 2, 2, 0, false, true},
                      FilterCase{"CreditOnlySkipsCashCustomer", false, true, 2, 1, 0, false, false},
                      FilterCase{"CreditOnlyIgnoresFleetAccount", false, true, 2, 0, 0, true, false},
                      FilterCase{"TypKontrah16IsAlwaysTaken", true, true, 2, 0, 16, false, true},
                      FilterCase{"Rodzaj8IsAlwaysTaken", true, true, 8, 0, 0, false, true}),
    [](const ::testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });

// The fleet filter is on and no Flota_Konto row exists, yet the linked row must still take the new
// name.
TEST_F(KontrTest, TheFilterAppliesToNewRowsOnly) {
  db->Settings()->WriteBool("DoCentrali", "ImpTylkoFlota", true);
  StKontrah(1, "Acme", {{"CentralaID", I(kCid)}});
  HoKontrah(kCid, "Acme Nowa");
  auto w = Worker();
  w->PobierzKontrah(0);
  EXPECT_EQ(StText("select Nazwa from Kontrahent where ID = 1"), "Acme Nowa");
}

// ----------------------------------------------------------------- copying

TEST_F(KontrTest, AnUpdateCopiesTheHeadOfficeColumnsAndKeepsTheStationOnes) {
  // References are translated through CentralaID: the head office's form 30 becomes station ID 3,
  // group 40 becomes 4 and payer 8000 becomes 2. These rows must exist before the step or there is
  // nothing to translate to.
  St("FormPlat", {{"ID", I(3)}, {"Nazwa", T("Przelew")}, {"CentralaID", I(30)}});
  St("GrupyKontrah", {{"GK_ID", I(4)}, {"GK_Nazwa", T("Flota")}, {"CentralaID", I(40)}});
  StKontrah(2, "Płatnik", {{"CentralaID", I(8000)}});
  StKontrah(1, "Stara", {{"CentralaID", I(kCid)}, {"ExternalCode1", T("EXT-ST")}, {"ExternalCode2", T("E2")},
                         {"RabatMa", I(15)}, {"IloscKopiiWydrukuRW", I(3)}, {"OstatniaModyfik", D(Changed(600))}});
  // The empty values each test a different rule: a NULL NazwaSkr becomes a dot, a blank
  // ExternalCode1 leaves the station's EXT-ST, and a NULL IloscKopiiWydrukuRW becomes -1 even
  // though the station had 3. A filled ExternalCode2 does replace the station's.
  HoKontrah(kCid, "Nowa",
            {{"NazwaSkr", Null()}, {"NIP", T("1234567890")}, {"FormaPl", I(30)}, {"GrupaID", I(40)},
             {"PlatnikID", I(8000)}, {"DefTypDok", I(5)}, {"Telefon", T("600100200")}, {"ExternalCode1", T("  ")},
             {"ExternalCode2", T("E2-HO")}, {"IloscKopiiWydrukuRW", Null()}, {"IloscKopiiWydrukuWZ", I(2)},
             {"FIRMA", I(1)}, {"KODKRAJU", T("PL")}});
  auto w = Worker();
  w->PobierzKontrah(0);
  EXPECT_TRUE(w->IsOK) << w->ErrorMsg();
  // The last column is a comparison, not a value: it yields 1 when OstatniaModyfik equals Data
  // after the update. RabatMa is read to show that the station's 15 survives.
  const auto rows = StRows(
      "select Nazwa, NazwaSkr, NIP, FormaPl, GK_ID, PlatnikID, TypDokWy, NrTel1, ExternalCode1, ExternalCode2, "
      "RabatMa, IloscKopiiWydrukuRW, IloscKopiiWydrukuWZ, FIRMA, KODKRAJU, OstatniaModyfik = Data from Kontrahent "
      "where ID = 1");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Nowa", ".", "1234567890", "3", "4", "2", "5", "600100200",
                                                          "EXT-ST", "E2-HO", "15", "-1", "2", "1", "PL", "1"}}));
}

TEST_F(KontrTest, AnUnchangedLinkedRowIsLeftUntouched) {
  // Both sides get the same time in whole seconds, so the equality that makes the row count as
  // unchanged cannot fail over a fraction of a second.
  const TDateTime changed = tarv::ora::RoundToSecond(Changed());
  StKontrah(1, "Stacja", {{"CentralaID", I(kCid)}, {"OstatniaModyfik", D(changed)}});
  HoKontrah(kCid, "Centrala", {{"DataH", D(changed)}});
  auto w = Worker();
  w->PobierzKontrah(0);
  // The names differ on purpose; with equal names an unwanted update would go unnoticed.
  EXPECT_EQ(StText("select Nazwa from Kontrahent where ID = 1"), "Stacja");
}

// The head office's payment form of a counterparty as the station takes it:
// an empty one is noted (run not OK, its line in the log) and the row is
// still posted with none; one the station does not have gives none quietly.
struct FormaPlCase {
  const char* name;
  OraValue hoFormaPl;
  int64_t stationFormaPl;
  // An empty text means the run must end OK; otherwise it is the whole expected message.
  const char* errorMsg;
};

class FormaPlDownloadTest : public KontrTest, public ::testing::WithParamInterface<FormaPlCase> {};

TEST_P(FormaPlDownloadTest, PostsTheRowAndNotesOnlyAnEmptyForm) {
  const FormaPlCase& c = GetParam();
  St("FormPlat", {{"ID", I(3)}, {"Nazwa", T("Przelew")}, {"CentralaID", I(30)}});
  // The row starts with form 3, so a result of 0 proves that the update cleared it and did not
  // merely leave it alone.
  StKontrah(1, "Acme", {{"CentralaID", I(kCid)}, {"FormaPl", I(3)}, {"OstatniaModyfik", D(Changed(600))}});
  HoKontrah(kCid, "Acme Nowa", {{"FormaPl", c.hoFormaPl}});
  auto w = Worker();
  w->PobierzKontrah(0);
  EXPECT_EQ(w->IsOK, std::string(c.errorMsg).empty());
  EXPECT_EQ(w->ErrorMsg(), c.errorMsg);
  EXPECT_EQ(StRows("select Nazwa, FormaPl from Kontrahent where CentralaID = :C", {{"C", I(kCid)}}),
            (std::vector<std::vector<std::string>>{{"Acme Nowa", std::to_string(c.stationFormaPl)}}));
  // The log line has no leading bar, unlike the collected error message. It must appear once for
  // an empty form and not at all for a form that is only unknown to the station.
  EXPECT_EQ(Occurrences(WorkerLog(), "BLAD GetFormaPlID. Parametr aID = 0\r\n"), w->IsOK ? 0 : 1) << WorkerLog();
}

// Form 30 is found and gives 3. Zero and NULL are treated alike: stored as 0 and reported. Form 31
// also gives 0, but the run stays OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormaPlDownloadTest,
    ::testing::Values(FormaPlCase{"KnownForm", I(30), 3, ""},
                      FormaPlCase{"Zero", I(0), 0, "| BLAD GetFormaPlID. Parametr aID = 0"},
                      FormaPlCase{"Null", Null(), 0, "| BLAD GetFormaPlID. Parametr aID = 0"},
                      FormaPlCase{"NotAtTheStation", I(31), 0, ""}),
    [](const ::testing::TestParamInfo<FormaPlCase>& p) { return std::string(p.param.name); });

TEST_F(KontrTest, ForeignIdentifiersFollowTheCounterparty) {
  HoKontrah(kCid, "Acme");
  Ho("Import", {{"IDSourceObcy", T("ERP")}, {"IDTypObcy", T("K")}, {"IDRecObcy", T("A-1")}, {"IDTypWlasny", I(1)},
                {"IDRecWlasny", I(kCid)}});
  // The station already has A-1 pointing at record 5, so the same key must be redirected, while
  // A-2 is missing and must be added.
  St("Import", {{"IDSourceObcy", T("ERP")}, {"IDTypObcy", T("K")}, {"IDRecObcy", T("A-1")}, {"IDTypWlasny", I(1)},
                {"IDRecWlasny", I(5)}});
  Ho("Import", {{"IDSourceObcy", T("ERP")}, {"IDTypObcy", T("K")}, {"IDRecObcy", T("A-2")}, {"IDTypWlasny", I(1)},
                {"IDRecWlasny", I(kCid)}});
  auto w = Worker();
  w->PobierzKontrah(0);
  // IDRecWlasny holds the head office's ID, not the station's row ID. Two rows in the result show
  // that A-1 was changed in place and not duplicated.
  EXPECT_EQ(StRows("select IDRecObcy, IDTypWlasny, IDRecWlasny from Import order by IDRecObcy"),
            (std::vector<std::vector<std::string>>{{"A-1", "1", "9001"}, {"A-2", "1", "9001"}}));
}

TEST_F(KontrTest, AForeignIdentifierThatFailsIsReportedAndTheRestGoOn) {
  // The trigger rejects only the identifier BAD, so the one after it can show whether the loop
  // carries on.
  db->St("create native trigger IMPORT_FAIL before insert on Import when new.IDRecObcy = 'BAD' "
         "begin select raise(abort, 'zly identyfikator'); end;");
  HoKontrah(kCid, "Acme");
  for (const char* rec : {"BAD", "OK"}) {
    Ho("Import", {{"IDSourceObcy", T("ERP")}, {"IDTypObcy", T("K")}, {"IDRecObcy", T(rec)}, {"IDTypWlasny", I(1)},
                  {"IDRecWlasny", I(kCid)}});
  }
  auto w = Worker();
  w->PobierzKontrah(0);
  // The failure is reported through IsOK and the message without an exception, and the
  // counterparty itself stays stored. Contrast this with a failing counterparty row, which throws.
  EXPECT_FALSE(w->IsOK);
  EXPECT_NE(w->ErrorMsg().find("| BLAD PobierzObceID 9001: "), std::string::npos) << w->ErrorMsg();
  EXPECT_NE(WorkerLog().find("BLAD PobierzObceID 9001: "), std::string::npos);
  EXPECT_EQ(StText("select IDRecObcy from Import"), "OK");
  EXPECT_EQ(StInt("select count(*) from Kontrahent"), 1);
}

TEST_F(KontrTest, AFailingRowRollsBackTheWholeStep) {
  StKontrah(1, "Stara", {{"CentralaID", I(kCid - 1)}});
  HoKontrah(kCid - 1, "Nowa");
  // The expected closing line counts 2 rows, so the update of the first has been made by the time
  // this insert fails. That gives the rollback something to undo.
  HoKontrah(kCid, "Acme", {{"DataH", D(Changed(30))}});
  db->St("create native trigger KONTRAHENT_FAIL before insert on Kontrahent when new.CentralaID = 9001 "
         "begin select raise(abort, 'odmowa'); end;");
  auto w = Worker();
  EXPECT_THROW(w->PobierzKontrah(0), Exception);
  EXPECT_FALSE(w->IsOK);
  // The old name proves that the earlier, successful update was undone together with the failed
  // insert.
  EXPECT_EQ(StText("select Nazwa from Kontrahent where ID = 1"), "Stara");
  EXPECT_EQ(StInt("select count(*) from Kontrahent"), 1);
  const std::string log = WorkerLog();
  const size_t dodaj = log.find("BLAD - dodaj ");
  const size_t closing = log.find("Pobieram z centrali kontrahentow 2  [czas:");
  const size_t error = log.find("BLAD Pobieram z centrali Kontrahentow: ");
  // Only this position needs an assertion. If either of the other two texts were missing, its
  // position would be npos, the largest value, and one of the comparisons below would fail.
  ASSERT_NE(error, std::string::npos) << log;
  EXPECT_LT(dodaj, closing);
  EXPECT_LT(closing, error);
  EXPECT_NE(w->ErrorMsg().find("| BLAD Pobieram z centrali Kontrahentow: "), std::string::npos);
}

TEST_F(KontrTest, ACopyThatFailsHalfWayIsNotPostedAndFailsTheStep) {
  StKontrah(1, "Stara", {{"CentralaID", I(kCid)}});
  // GrupaID is set so that the copy has to look up the group, which is the step made to fail.
  HoKontrah(kCid, "Nowa", {{"GrupaID", I(40)}});
  db->St("drop table GrupyKontrah");  // the group lookup fails after the name was copied
  auto w = Worker();
  EXPECT_THROW(w->PobierzKontrah(0), Exception);
  EXPECT_EQ(StText("select Nazwa from Kontrahent where ID = 1"), "Stara");
  const std::string log = WorkerLog();
  // The log names the row by both IDs, so the failing counterparty can be found. The error then
  // says edytuj, as this is an update; a failed insert says dodaj.
  EXPECT_NE(log.find("SID:1  CID:9001 NIP: CENTRALA-DATAH: "), std::string::npos) << log;
  EXPECT_NE(log.find("BLAD - edytuj "), std::string::npos);
}

TEST_F(KontrTest, ProgressLinesEveryThousandRows) {
  // 2500 rows give two full thousands and a remainder, so both the periodic lines and the closing
  // total are exercised. Each row has its own DataH, with the argument running from 2999 down to
  // 500.
  for (int i = 1; i <= 2500; ++i) {
    Ho("KontrahentAkt", {{"KontrahentID", I(i)}, {"Nazwa", T("K" + std::to_string(i))}, {"Rodzaj", I(2)},
                         {"FormaPl", I(1)}, {"DataH", D(Changed(3000 - i))}});
  }
  // Every row above uses form 1, so this entry keeps the missing-form case out of the test.
  St("FormPlat", {{"ID", I(1)}, {"Nazwa", T("Gotówka")}, {"CentralaID", I(1)}});
  auto w = Worker();
  w->PobierzKontrah(0);
  const std::string log = WorkerLog();
  // The closing line of 2500 also stands inside its "Commit ok" line.
  const std::vector<std::pair<const char*, int>> lines = {
      {"Pobieram z centrali kontrahentow 1000  [czas:", 1},
      {"Pobieram z centrali kontrahentow 2000  [czas:", 1},
      {"Pobieram z centrali kontrahentow 2500  [czas:", 2},
      {"Commit ok - Pobieram z centrali kontrahentow 2500  [czas:", 1}};
  // The searched texts stop before the elapsed time, which varies from run to run.
  for (const auto& [line, count] : lines) EXPECT_EQ(Occurrences(log, line), count) << line;
  EXPECT_EQ(StInt("select count(*) from Kontrahent"), 2500);
}

}  // namespace
}  // namespace tarv::test
