// The personalisation export: the check value against known answers, the
// files byte for byte, the file numbers, which rows get marked, what a
// failure leaves, and the class registration.
#include "station/terminal/PersExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "platform/ora/CommitHook.h"
#include "platform/vcl/controls/Forms.h"
#include "tests/common/RegistryTestDb.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------- check value

TEST(PersCheckValueTest, KnownAnswers) {
  struct Case {
    std::string text;
    uint16_t crc;
  };
  // The sum starts at zero, so empty text gives 0 and a leading zero byte changes nothing. The
  // last text is built with its length, as the literal would otherwise end at that zero byte.
  const Case cases[] = {
      {"", 0x0000},
      {"A", 0x58E5},
      {"123456789", 0x31C3},
      {std::string("\x00\xFF", 2), 0x1EF0},
  };
  for (const Case& c : cases) EXPECT_EQ(PersCheckValue(c.text), c.crc) << c.text;
}

TEST(PersCheckValueTest, DayIndexCountsDaysFromTheBaseDateLessOneInACycleOfHundred) {
  struct Case {
    TDateTime date;
    const char* index;
  };
  // 2 January 2000 is day 0. 9 April is 98 days later, and 11 April, the 100th, starts again at "
  // 0". The index has two characters, with a blank before a single digit, and the time of day does
  // not count.
  const Case cases[] = {
      {EncodeDate(2000, 1, 2), " 0"},
      {EncodeDate(2000, 1, 11), " 9"},
      {EncodeDate(2000, 4, 9), "98"},
      {EncodeDate(2000, 4, 10), "99"},
      {EncodeDate(2000, 4, 11), " 0"},
      {EncodeDateTime(2025, 3, 10, 23, 59, 0, 0), "99"},
      {EncodeDate(2025, 3, 11), " 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(PersDayIndex(c.date), c.index) << FormatDateTime("yyyy-mm-dd", c.date);
}

TEST(PersCheckValueTest, TheCheckLineCoversTheTextAndTheDayIndex) {
  // CRC-16/XMODEM of "123456789" followed by the day index.
  EXPECT_EQ(PersCheckLine("1234567", EncodeDate(2000, 3, 31)), "\x1D" "31C3");  // index "89"
  // The literal is split after the escape because a hex escape takes in every hex digit that
  // follows, and the check value begins with one.
  EXPECT_EQ(PersCheckLine("abc", EncodeDate(2025, 3, 10)), "\x1D" "DD7B");      // "abc99"
  EXPECT_EQ(PersCheckLine("abc", EncodeDate(2025, 6, 18)), "\x1D" "DD7B") << "100 days on: the same index";
  EXPECT_EQ(PersCheckLine("abc", EncodeDate(2025, 3, 11)), "\x1D" "F5B9");      // "abc 0"
}

// ------------------------------------------------------------------ export

struct Request {
  std::string typ = "P";
  // Zero asks Add to pick the time.
  TDateTime data = 0;
  std::string nrKarty = "7000000000000001";
  std::string tytul = "Pan";
  std::string imie = "Jan";
  std::string nazwisko = "Nowak";
  std::string plec = "M";
  std::optional<TDateTime> dataUr = EncodeDate(1980, 5, 7);
  std::string ulica = "Polna 1";
  std::string kod = "00-001";
  std::string miejscowosc = "Warszawa";
  std::string telefon = "221234567";
  std::string telKom = "601234567";
  std::string nip = "1234563218";
  // Left empty it is stored as null, which differs from 0 in the table, though both are exported
  // as an empty field.
  std::optional<int> blad;
};

class PersExpTest : public tarv::test::RegistryDbTest {
 protected:
  // This day gives the header date 10032025 and the day index 99 that the tests expect.
  PersExpTest() { clock.SetNow(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0)); }

  // The settings use the session of the main data module, so that has to be connected first. The
  // fixture's own session, used by Add and Exec, is a different one.
  void SetUp() override {
    RegistryDbTest::SetUp();
    dmMainODAC = Create<TdmMainODAC>(nullptr);
    dmMainODAC->OraSession->Options.Direct = false;
    dmMainODAC->OraSession->SetConnectString(kConnect);
    dmMainODAC->OraSession->Connect();
    settings_ = CreateGlobalRegAccess();
    settings_->SetDBSession(dmMainODAC->OraSession);
    AppGlobalRegAccess = settings_.get();

    fs::create_directories(exportDir);
    // A folder as the station keeps it: backslashes, no separator at the end.
    std::string dir = exportDir.string();
    std::replace(dir.begin(), dir.end(), '/', '\\');
    ASSERT_TRUE(settings_->WriteString("SAP", "SAPDir", dir));
    ASSERT_TRUE(settings_->WriteString("SAP", "NrStacji", "1234"));
    // Committed, so that a rollback in this session during a failing export cannot take the folder
    // and the station number with it.
    dmMainODAC->OraSession->Commit();
  }

  // The global pointer is cleared before its object is freed, and the settings go before the data
  // module whose session they use.
  void TearDown() override {
    AppGlobalRegAccess = nullptr;
    settings_.reset();
    FreeApplicationComponents();
    DmMainODACFinalization();
    RegistryDbTest::TearDown();
  }

  // Inserts and commits through the fixture's session, so the row is there for the export, and
  // also when a test calls this in the middle of one.
  void Add(const Request& r) {
    auto sql = CreateOwnerless<TOraSQL>();
    sql->Session = session.get();
    sql->SQL =
        "insert into PersVJQ (Typ, Data, NrKarty, Tytul, Imie, Nazwisko, Plec, DataUr, UlicaNumer, KodPoczt, "
        "Miejscowosc, NrTelefonu, NrTelKom, NIP, BladZapisu) values (:Typ, :Data, :NrKarty, :Tytul, :Imie, "
        ":Nazwisko, :Plec, :DataUr, :UlicaNumer, :KodPoczt, :Miejscowosc, :NrTelefonu, :NrTelKom, :NIP, "
        ":BladZapisu)";
    sql->ParamByName("Typ")->SetAsString(r.typ);
    // Requests without a time get 08:01, 08:02 and so on, each later than the one before. The
    // counter serves as the minute, so a test can add at most 59 this way.
    sql->ParamByName("Data")->SetAsDateTime(r.data != 0 ? r.data : EncodeDateTime(2025, 3, 9, 8, ++added_, 0, 0));
    sql->ParamByName("NrKarty")->SetAsString(r.nrKarty);
    sql->ParamByName("Tytul")->SetAsString(r.tytul);
    sql->ParamByName("Imie")->SetAsString(r.imie);
    sql->ParamByName("Nazwisko")->SetAsString(r.nazwisko);
    sql->ParamByName("Plec")->SetAsString(r.plec);
    if (r.dataUr) {
      sql->ParamByName("DataUr")->SetAsDateTime(*r.dataUr);
    } else {
      sql->ParamByName("DataUr")->Clear();
    }
    sql->ParamByName("UlicaNumer")->SetAsString(r.ulica);
    sql->ParamByName("KodPoczt")->SetAsString(r.kod);
    sql->ParamByName("Miejscowosc")->SetAsString(r.miejscowosc);
    sql->ParamByName("NrTelefonu")->SetAsString(r.telefon);
    sql->ParamByName("NrTelKom")->SetAsString(r.telKom);
    sql->ParamByName("NIP")->SetAsString(r.nip);
    if (r.blad) {
      sql->ParamByName("BladZapisu")->SetAsInteger(*r.blad);
    } else {
      sql->ParamByName("BladZapisu")->Clear();
    }
    sql->Execute();
    session->Commit();
  }

  // Runs and commits at once on the fixture's session, which lets a test act like another program
  // changing the table during an export.
  void Exec(const std::string& text) {
    auto sql = CreateOwnerless<TOraSQL>();
    sql->Session = session.get();
    sql->SQL = text;
    sql->Execute();
    session->Commit();
  }

  // The pointer frees the module also when the export throws, so a test can export again after a
  // failure.
  void Export() {
    ComponentPtr<TdmPersExp> module(Create<TdmPersExp>(nullptr));
    module->OnRequestsRead = onRead;
    module->Eksportuj();
  }

  // Reads bytes as they are, since the tests compare line ends and code page letters. A file that
  // is not there gives an empty string.
  std::string File(const std::string& name) const {
    std::ifstream in(exportDir / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Sorted, because a directory is listed in no fixed order.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(exportDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The default "(none)" tells a number that was never stored from a stored 0.
  std::string Setting(const std::string& ident) {
    return settings_->ReadString("FlotaPSK", ident, "(none)");
  }
  int64_t Unexported(const std::string& typ) {
    return Int("select count(*) from PersVJQ where Typ = :T and Exported is null", {{"T", OraValue::Text(typ)}});
  }

  fs::path exportDir = tmp / "sap";
  // Called after the requests of a type have been read and before they are marked; tests use it to
  // change the table in between.
  std::function<void()> onRead;

 private:
  std::unique_ptr<TRegAccess> settings_;
  int added_ = 0;
};

TEST_F(PersExpTest, ThreeRequestsMakeOneFileByteForByte) {
  Request cut;
  cut.nrKarty = "70000000000000012345";                 // 20: cut to 16
  cut.tytul = "Profesor dr";                             // cut to 8
  // The cut counts characters, not UTF-8 bytes: the 23rd is the blank after "Bartłomiej", which
  // stays at the end of the field.
  cut.imie = "Maksymilian Bartłomiej Józef";             // cut to 23
  // The comma turns into a blank next to the one already there, so two blanks come out.
  cut.nazwisko = "Kowalska, Nowak";                      // comma becomes a blank
  cut.plec = "KM";                                       // cut to 1
  cut.ulica = "Aleja Księcia Józefa Poniatowskiego 12";  // cut to 23
  cut.kod = "00-9501";                                   // cut to 6
  cut.miejscowosc = "Łódź";
  cut.blad = 1;
  Request plain;
  plain.dataUr.reset();
  // Exported like null, as an empty last field; a 1 is written out.
  plain.blad = 0;
  plain.telKom = "";
  Add(plain);
  Add(cut);
  Add(Request{});

  Export();

  // The header's 4 counts the header itself and three requests. Letters are in code page 852, so ł
  // is 88, ę is A9 and ó is A2. Literals are split where the next letter would be read as a hex
  // digit.
  const std::string text =
      "CF,000001,4,1,10032025\r\n"
      "7000000000000001,1234,Pan,Jan,Nowak,M,,,Polna 1,00-001,,Warszawa,1,,221234567,,,,,,1234563218,\r\n"
      "7000000000000001,1234,Profesor,Maksymilian Bart\x88omiej ,Kowalska  Nowak,K,07051980,,"
      "Aleja Ksi\xA9" "cia J\xA2" "zefa Po,00-950,,\x9D\xA2" "d\xAB,1,,221234567,601234567,,,,,1234563218,1\r\n"
      "7000000000000001,1234,Pan,Jan,Nowak,M,07051980,,Polna 1,00-001,,Warszawa,1,,221234567,601234567,,,,,"
      "1234563218,\r\n";
  // The check value covers the text up to and including its last line end.
  EXPECT_EQ(File("1234A001.VJQ"), text + PersCheckLine(text, EncodeDate(2025, 3, 10)));
  EXPECT_EQ(Files(), std::vector<std::string>{"1234A001.VJQ"});
  EXPECT_EQ(Unexported("P"), 0);
  EXPECT_EQ(Setting("NrPersVJQA"), "1");
  EXPECT_EQ(Setting("NrPersVJQC"), "(none)");
}

// Uncut, this record would have 278 characters: 257 in its values and 21 commas. The limit of 255
// does not include the line end.
TEST_F(PersExpTest, ALongRecordLineIsCutTo255Characters) {
  Request r;
  r.tytul = std::string(8, 'T');
  r.imie = std::string(23, 'I');
  r.nazwisko = std::string(23, 'N');
  r.ulica = std::string(23, 'U');
  r.miejscowosc = std::string(23, 'M');
  r.telefon = std::string(40, '1');
  r.telKom = std::string(40, '2');
  r.nip = std::string(40, '3');
  r.blad = 1;
  Add(r);
  Export();
  const std::string file = File("1234A001.VJQ");
  // Skips the header line; the request is on the second one.
  const size_t start = file.find("\r\n") + 2;
  const std::string line = file.substr(start, file.find("\r\n", start) - start);
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(line.size() - 4), "3333") << "the last field and the one before it are gone";
}

TEST_F(PersExpTest, BothTypesGetTheirOwnFilesAndNumbers) {
  // The number has three digits in the file name, so 999 is followed by 000 and is stored as 0.
  // The other type counts on its own, from 41 to 042.
  AppGlobalRegAccess->WriteInteger("FlotaPSK", "NrPersVJQA", 999);
  AppGlobalRegAccess->WriteInteger("FlotaPSK", "NrPersVJQC", 41);
  Request r;
  r.typ = "R";
  Add(Request{});
  Add(r);
  Add(r);
  Export();
  EXPECT_EQ(Files(), (std::vector<std::string>{"1234A000.VJQ", "1234C042.VJQ"}));
  EXPECT_EQ(File("1234A000.VJQ").substr(0, 24), "CF,000000,2,1,10032025\r\n");
  // Requests of type R go to the C file, with a 3 in the header where the A file has a 1. The 3
  // before it is the line count.
  EXPECT_EQ(File("1234C042.VJQ").substr(0, 24), "CF,000042,3,3,10032025\r\n");
  EXPECT_EQ(Setting("NrPersVJQA"), "0");
  EXPECT_EQ(Setting("NrPersVJQC"), "42");

  Export();  // nothing left: no file, the numbers stay
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_EQ(Setting("NrPersVJQA"), "0");
  EXPECT_EQ(Setting("NrPersVJQC"), "42");
}

TEST_F(PersExpTest, TheCheckLineFollowsTheDay) {
  Add(Request{});
  Export();
  const std::string first = File("1234A001.VJQ");

  // The same requests again on the same day: the same file.
  Exec("update PersVJQ set Exported = null");
  // The number is part of the header, so it has to be set back as well for the file to come out
  // the same.
  AppGlobalRegAccess->WriteInteger("FlotaPSK", "NrPersVJQA", 0);
  fs::remove(exportDir / "1234A001.VJQ");
  Export();
  EXPECT_EQ(File("1234A001.VJQ"), first);

  // The next day (header date and day index both change).
  Exec("update PersVJQ set Exported = null");
  // The day index goes from 99 to " 0" and the header date changes too. The check line must match
  // the new day and not the old one.
  clock.SetNow(EncodeDateTime(2025, 3, 11, 7, 0, 0, 0));
  Export();
  const std::string next = File("1234A002.VJQ");
  const size_t gs = next.find('\x1D');
  ASSERT_NE(gs, std::string::npos);
  EXPECT_EQ(next.substr(gs), PersCheckLine(next.substr(0, gs), EncodeDate(2025, 3, 11)));
  EXPECT_NE(next.substr(gs), PersCheckLine(next.substr(0, gs), EncodeDate(2025, 3, 10)));
}

TEST_F(PersExpTest, ARequestAddedAfterTheReadWaitsForTheNextFile) {
  Add(Request{});
  bool added = false;
  onRead = [this, &added] {  // once, after the "P" requests were read
    // The hook runs once per request type, so without this the R pass would add a second late
    // request.
    if (std::exchange(added, true)) return;
    Request late;
    late.nrKarty = "7000000000000099";
    Add(late);
  };
  Export();
  EXPECT_EQ(File("1234A001.VJQ").find("7000000000000099"), std::string::npos);
  EXPECT_EQ(Unexported("P"), 1) << "the late request is not marked";

  onRead = nullptr;
  Export();
  const std::string second = File("1234A002.VJQ");
  // The late request is alone in this file: the header and one record make two lines.
  EXPECT_EQ(second.substr(0, 14), "CF,000002,2,1,");
  EXPECT_NE(second.find("7000000000000099"), std::string::npos);
  EXPECT_EQ(Unexported("P"), 0);
}

TEST_F(PersExpTest, ARequestExportedElsewhereSinceTheReadStopsTheFile) {
  Add(Request{});
  Request other;
  other.nrKarty = "7000000000000099";
  Add(other);
  // The export read two requests but can mark only one. It must then give up altogether, as its
  // file would repeat a request already sent; the other stays unmarked.
  onRead = [this] { Exec("update PersVJQ set Exported = 1 where NrKarty = '7000000000000099'"); };
  EXPECT_THROW(Export(), Exception);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Unexported("P"), 1);

  onRead = nullptr;
  Export();
  const std::string file = File("1234A001.VJQ");
  // The failed run used up no number, and the file now holds the header and the one request left.
  EXPECT_EQ(file.substr(0, 12), "CF,000001,2,");
  EXPECT_EQ(file.find("7000000000000099"), std::string::npos);
}

TEST_F(PersExpTest, AFailureLeavesNoFileAndTheRequestsUnmarked) {
  Add(Request{});
  Request r;
  r.typ = "R";
  Add(r);

  // A database error while marking the "R" rows: the "P" file stays done.
  Exec("create native trigger PersVJQ_Fail before update on PersVJQ when old.Typ = 'R' "
       "begin select raise(abort, 'marking failed'); end");
  EXPECT_THROW(Export(), Exception);
  EXPECT_EQ(Files(), std::vector<std::string>{"1234A001.VJQ"});
  EXPECT_EQ(Unexported("P"), 0);
  EXPECT_EQ(Unexported("R"), 1);
  EXPECT_EQ(Setting("NrPersVJQA"), "1");
  EXPECT_EQ(Setting("NrPersVJQC"), "(none)");

  // No export folder: nothing written, nothing marked.
  Exec("drop trigger PersVJQ_Fail");
  fs::remove_all(exportDir);
  EXPECT_THROW(Export(), Exception);
  EXPECT_EQ(Unexported("R"), 1);
  EXPECT_EQ(Setting("NrPersVJQC"), "(none)");

  fs::create_directories(exportDir);
  Export();
  // Two failed runs for this type have left its number unused, so it still starts at 001. The P
  // request was exported in the first run and gets no new file.
  EXPECT_EQ(Files(), std::vector<std::string>{"1234C001.VJQ"});
  EXPECT_EQ(Unexported("R"), 0);
}

// Control bytes inside a value would split its record, or mimic the check
// line, and break the line count the reader checks.
TEST_F(PersExpTest, ControlBytesAndSeparatorLookalikesInAValueKeepTheRecordWhole) {
  struct Case {
    std::string nazwisko;
    std::string field;
  };
  // Each control byte becomes one blank, so CR LF gives two, and the comma behind it gives
  // another. That way a value keeps its length and cannot begin a line of its own.
  const std::vector<Case> cases = {
      {"Nowak\r\nCF,000009", "Nowak  CF 000009"},
      {"Nowak\n", "Nowak "},
      {"No\x1D" "1A2B", "No 1A2B"},
      {"A\tB\x01\x7F" "C", "A B  C"},
      {std::string("A\0B", 3), "A B"},
      {"Nowak\u201AKowal", "Nowak'Kowal"},  // a low quote, which the card programme's code page lacks
  };
  for (const Case& c : cases) {
    Request r;
    r.nazwisko = c.nazwisko;
    Add(r);
  }
  Export();
  const std::string file = File("1234A001.VJQ");
  // Searched from the end, since the check line comes last. A separator left inside a value would
  // stay in the text before it and show up in the field comparison below.
  const size_t check = file.rfind('\x1D');
  ASSERT_NE(check, std::string::npos);
  const std::string text = file.substr(0, check);
  EXPECT_EQ(file.substr(check), PersCheckLine(text, EncodeDate(2025, 3, 10)));
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    // Every line, the last one included, must end in CR LF; the test stops here otherwise, as the
    // loop could not go on.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), cases.size() + 1);
  EXPECT_EQ(lines[0], "CF,000001," + std::to_string(cases.size() + 1) + ",1,10032025");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& line = lines[i + 1];
    // A record has 22 fields whatever its values hold, hence 21 commas.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 21) << i;
    EXPECT_NE(line.find(",Jan," + cases[i].field + ",M,"), std::string::npos) << line;
  }
}

// An empty export folder would mean the current folder.
TEST_F(PersExpTest, AnEmptyExportFolderIsRefusedBeforeAnythingIsMarked) {
  Add(Request{});
  ASSERT_TRUE(AppGlobalRegAccess->WriteString("SAP", "SAPDir", ""));
  EXPECT_THROW(Export(), Exception);
  EXPECT_EQ(Unexported("P"), 1);
  EXPECT_EQ(Setting("NrPersVJQA"), "(none)");
  // Looks where a file would have landed had the empty setting been joined with the file name.
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    EXPECT_NE(e.path().extension(), ".VJQ") << e.path();
}

TEST_F(PersExpTest, AFailureAfterTheFileWasSavedRemovesIt) {
  // The number has to exist before the export: storing the next one is then an update, which the
  // trigger below stops, where a first insert would pass it.
  AppGlobalRegAccess->WriteInteger("FlotaPSK", "NrPersVJQA", 5);
  Add(Request{});
  Exec("create native trigger Rejestr_NoUpdate before update on Rejestr "
       "begin select raise(abort, 'zablokowane'); end");
  EXPECT_THROW(Export(), Exception) << "the file number cannot be stored";
  // The file was already saved when storing the number failed, so it has to be deleted and the
  // marks rolled back together.
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Unexported("P"), 1);

  Exec("drop trigger Rejestr_NoUpdate");
  Export();
  EXPECT_EQ(Files(), std::vector<std::string>{"1234A006.VJQ"});
  EXPECT_EQ(Setting("NrPersVJQA"), "6");
}

TEST_F(PersExpTest, AnExportEndedAtItsCommitLosesAndDoublesNothing) {
  // The child process is forked from the running test and goes on with this fixture's state and
  // hook, instead of starting the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const auto point : {tarv::ora::CommitPoint::Before, tarv::ora::CommitPoint::After}) {
    const bool committed = point == tarv::ora::CommitPoint::After;
    // Each round starts from the same state: no requests, number 0 and an empty folder.
    Exec("delete from PersVJQ");
    AppGlobalRegAccess->WriteInteger("FlotaPSK", "NrPersVJQA", 0);
    for (const auto& name : Files()) fs::remove(exportDir / name);
    Add(Request{});
    Add(Request{});
    // The process ends at the commit that follows the read.
    onRead = [point] { tarv::ora::ExitAtCommit(1, point); };
    // The export runs in a child process that ends at its commit. The parent lives on and sees
    // what is left on disk and in the database.
    EXPECT_EXIT(Export(), testing::ExitedWithCode(tarv::ora::kCommitHookExitCode), "");
    onRead = nullptr;
    ASSERT_EQ(Files(), std::vector<std::string>{"1234A001.VJQ"}) << "saved before the commit";
    EXPECT_EQ(File("1234A001.VJQ").substr(0, 12), "CF,000001,3,");
    // Ended before the commit, the marks and the number are both lost, though the file exists.
    // Ended after it, both are kept. They must never part, or requests would be lost or sent
    // twice.
    EXPECT_EQ(Unexported("P"), committed ? 0 : 2);
    EXPECT_EQ(Setting("NrPersVJQA"), committed ? "1" : "0");

    Request late;
    late.nrKarty = "7000000000000099";
    Add(late);
    // Without the commit, number 1 is used again and overwrites the orphaned file, now with all
    // three requests and so four lines. With it, the new request goes alone into file 2.
    Export();
    EXPECT_EQ(Unexported("P"), 0);
    EXPECT_EQ(Setting("NrPersVJQA"), committed ? "2" : "1");
    if (committed) {
      EXPECT_EQ(Files(), (std::vector<std::string>{"1234A001.VJQ", "1234A002.VJQ"}));
      EXPECT_EQ(File("1234A002.VJQ").substr(0, 12), "CF,000002,2,") << "only the new request";
    } else {
      EXPECT_EQ(Files(), std::vector<std::string>{"1234A001.VJQ"});
      EXPECT_EQ(File("1234A001.VJQ").substr(0, 12), "CF,000001,4,") << "replaced: the two again and the new one";
    }
  }
}

// -------------------------------------------------------------- COM object

TEST_F(PersExpTest, TheFactoryIsInternalAndItsObjectRunsTheExport) {
  EXPECT_EQ(ComClassFactory(kExportPersonalizationClassID), nullptr);
  PersExpInitialization();
  TComObjectFactory* factory = ComClassFactory("{35682318-b39a-4e24-884a-ddddb585485d}");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->ClassName, "ExportPersonalization");
  EXPECT_EQ(factory->Instancing, ciInternal);
  EXPECT_EQ(factory->ThreadingModel, tmApartment);
  // An internal factory is found by its id, but creation by class id is refused. The program has
  // to ask the factory itself, as the next step does.
  EXPECT_EQ(CreateComObject(kExportPersonalizationClassID), nullptr) << "no outside creation";

  auto obj = factory->CreateComObject();
  auto* exporter = dynamic_cast<IDayReportExport*>(obj.get());
  ASSERT_NE(exporter, nullptr);
  Add(Request{});
  exporter->DayReportExport();
  EXPECT_EQ(Files(), std::vector<std::string>{"1234A001.VJQ"});
  // The module that ran the export is gone again from the application's components.
  EXPECT_EQ(Application()->ComponentCount(), 0);

  // A failing export leaves the method and frees the module all the same.
  Add(Request{});
  // With a request waiting and no folder to write to, the export must fail, and the module has to
  // be freed on that path too.
  fs::remove_all(exportDir);
  EXPECT_THROW(exporter->DayReportExport(), Exception);
  EXPECT_EQ(Application()->ComponentCount(), 0);

  PersExpFinalization();
  EXPECT_EQ(ComClassFactory(kExportPersonalizationClassID), nullptr);
}

}  // namespace
