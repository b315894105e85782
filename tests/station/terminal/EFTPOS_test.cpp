// The login-time import of the card programme's files: what each file kind
// loads, which files are refused, kept or archived, the terminal upload and
// the class registration.
#include "station/terminal/EFTPOS.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "platform/vcl/controls/Forms.h"
#include "platform/win/CodePage.h"
#include "station/terminal/dlgEFTPOS.h"
#include "tests/common/RegistryTestDb.h"

namespace fs = std::filesystem;

namespace {

// Upload and Activate record the call and make the terminal busy again. State then counts down:
// with busyPolls at 3 it answers 1 three times and finalState from the fourth call on.
class FakeTerminal : public IEFTPOSTerminal {
 public:
  // Each UTF-16 unit is narrowed to one char, so the recorded path is right for ASCII folder
  // names.
  int32_t Upload(const std::u16string& dir) override {
    calls.push_back("upload " + std::string(dir.begin(), dir.end()));
    busy = busyPolls;
    return 0;
  }
  int32_t Activate(int32_t version, int32_t flags) override {
    calls.push_back("activate " + std::to_string(version) + " " + std::to_string(flags));
    busy = busyPolls;
    return 0;
  }
  int32_t State() override {
    if (busy > 0) {
      --busy;
      return 1;
    }
    return finalState;
  }
  std::string ErrorText() override { return "terminal: brak papieru"; }

  std::vector<std::string> calls;
  int busyPolls = 3;
  int busy = 0;
  int32_t finalState = kTerminalDone;
};

class EFTPOSTest : public tarv::test::RegistryDbTest {
 protected:
  // Today, as the fake clock says.
  EFTPOSTest() { clock.SetNow(EncodeDateTime(2025, 3, 10, 12, 0, 0, 0)); }

  // The order matters: the settings views take the session of dmMainODAC, so it must be connected
  // first, and the global pointers and settings are in place before the import module is created.
  void SetUp() override {
    RegistryDbTest::SetUp();
    dmMainODAC = Create<TdmMainODAC>(nullptr);
    dmMainODAC->OraSession->Options.Direct = false;
    dmMainODAC->OraSession->SetConnectString(kConnect);
    dmMainODAC->OraSession->Connect();
    global_ = std::make_unique<TRegAccessWrapper>(View("\\GLOBAL"));
    local_ = std::make_unique<TRegAccessWrapper>(View("\\WORKSTATIONS\\SERV"));
    appGlobal_ = View("\\GLOBAL");
    GlobalReg = global_.get();
    LocalReg = local_.get();
    AppGlobalRegAccess = appGlobal_.get();

    fs::create_directories(importDir);
    fs::create_directories(archiveDir);
    SetGlobal("SAP", "NrStacji", "1234");
    SetGlobal("SAP", "SAPDir", (tmp / "sap").string());
    SetGlobal("SAP", "SAPDirImport", importDir.string());
    // The archive folder ends in a separator and the other two do not, so both spellings are
    // covered. The upload test expects the terminal to get the SAP folder with one added.
    SetGlobal("SAP", "SAPDirArch", archiveDir.string() + "/");
    // Message boxes are collected as "caption: text" and answered with IDOK, so no test stops to
    // wait for a user.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, int) {
      messages.push_back(caption + ": " + text);
      return IDOK;
    });
    module = Create<TdmEFTPOS>(nullptr);
    dmEFTPOS = module;
  }

  // Undoes SetUp from the outside in: the dialog, hook and module go first, then the global
  // pointers are cleared before the objects behind them are freed, and the data module that owns
  // the session goes after the views that use it.
  void TearDown() override {
    CloseEFTPOSInfo();
    SetMessageBoxHook({});
    EFTPOSTerminal = nullptr;
    dmEFTPOS = nullptr;
    FreeComponent(module);
    GlobalReg = nullptr;
    LocalReg = nullptr;
    AppGlobalRegAccess = nullptr;
    global_.reset();
    local_.reset();
    appGlobal_.reset();
    DmMainODACFinalization();
    RegistryDbTest::TearDown();
  }

  // A root other than \GLOBAL gives the settings of workstation SERV, whatever its text says.
  // Needs dmMainODAC to exist already.
  std::unique_ptr<TRegAccess> View(const std::string& root) {
    auto v = root == "\\GLOBAL" ? CreateGlobalRegAccess() : CreateLocalRegAccess("SERV");
    v->SetDBSession(dmMainODAC->OraSession);
    return v;
  }
  // A failed assertion here leaves this helper alone; the calling test is marked failed but
  // carries on.
  void SetGlobal(const std::string& path, const std::string& ident, const std::string& value) {
    ASSERT_TRUE(global_->WriteRegString(path, ident, value));
  }
  std::string Global(const std::string& path, const std::string& ident) {
    std::string v;
    global_->ReadRegString(path, ident, false, v);
    return v;
  }

  // Files are written in code page 1250, one byte per Polish letter, and in binary mode so that
  // the line ends stay as given. A file of the same name is replaced.
  void Drop(const std::string& name, const std::string& utf8) {
    std::ofstream(importDir / name, std::ios::binary) << tarv::win::Utf8ToCp1250(utf8);
  }
  bool InImport(const std::string& name) const { return fs::exists(importDir / name); }
  bool InArchive(const std::string& name) const { return fs::exists(archiveDir / name); }

  // Uses a fresh object for each login, so nothing carries over from one to the next but the
  // folders, the settings, the tables and the shared module.
  void Login() {
    TImportOnUserLogin login;
    login.UserLoginAfter();
  }
  int64_t Rows(const std::string& table) { return Int("SELECT COUNT(*) FROM " + table); }

  // A group-products record of 48 characters.
  static std::string GrRecord(const std::string& nr, const std::string& od, const std::string& doo,
                              const std::string& opis, const std::string& punkty) {
    // 24 characters of the file's code page.
    const size_t chars = tarv::win::Utf8ToCp1250(opis).size();
    // The padding counts code page bytes, not UTF-8 ones: "Paliwa żółte" is 12 characters but 15
    // UTF-8 bytes, and gets 12 blanks. The record is then 3 + 8 + 8 + 24 + 5 = 48. A description
    // over 24 characters would make the unsigned subtraction wrap, so callers must keep it
    // shorter.
    return nr + od + doo + opis + std::string(24 - chars, ' ') + punkty;
  }

  fs::path importDir = tmp / "import";
  fs::path archiveDir = tmp / "archiwum";
  std::vector<std::string> messages;
  TdmEFTPOS* module = nullptr;

 private:
  std::unique_ptr<TRegAccessWrapper> global_;
  std::unique_ptr<TRegAccessWrapper> local_;
  std::unique_ptr<TRegAccess> appGlobal_;
};

// ----------------------------------------------------------- group products

TEST_F(EFTPOSTest, GroupProductsLoadUploadToTheTerminalAndArchive) {
  FakeTerminal terminal;
  EFTPOSTerminal = &terminal;
  // The name joins the station number 1234 and the version 0007. The seven-character header ends
  // in the number of records, here 002.
  Drop("12340007.pgs", "PG  002" + GrRecord("001", "01012025", "31122025", "Paliwa żółte", "00010") +
                           GrRecord("012", "15022025", "15032025", "Myjnia", "00250"));
  Login();
  EXPECT_EQ(Rows("GrProdVJQ"), 2);
  EXPECT_EQ(Text("SELECT Opis FROM GrProdVJQ WHERE NrGrupy = 1"), "Paliwa żółte");
  EXPECT_EQ(Int("SELECT Punkty FROM GrProdVJQ WHERE NrGrupy = 12"), 250);
  // The version is stored as a number, without the leading zeros of the file name.
  EXPECT_EQ(Global("FlotaPSK", "verGrProd"), "7");
  EXPECT_TRUE(InArchive("12340007.pgs"));
  EXPECT_FALSE(InImport("12340007.pgs"));
  // Activation with version 7 comes after the wait for the upload has ended. The workstation's own
  // setting, read below, then holds the version its terminal has.
  EXPECT_EQ(terminal.calls,
            (std::vector<std::string>{"upload " + (tmp / "sap").string() + "/", "activate 7 0"}));
  std::string terminalVersion;
  LocalReg->ReadRegString("FlotaPSK", "verGrProd", false, terminalVersion);
  EXPECT_EQ(terminalVersion, "7");
  EXPECT_EQ(EFTPOSInfo(), nullptr) << "the progress dialog is closed";
  EXPECT_TRUE(messages.empty());
}

TEST_F(EFTPOSTest, GroupProductsFilesThatAreNotLoaded) {
  struct Case {
    const char* name;
    std::string content;
    bool archived;  // moved to the archive
    bool rejected;  // moved to the archive under its rejected name
    const char* message;
  };
  // A valid file with one record. The cases strip its seven-character header with substr(7) and
  // put their own in front, so each differs from a good file in one point.
  const std::string good = "PG  001" + GrRecord("001", "01012025", "31122025", "X", "00010");
  // In the last two cases the length and the record count are right and only the content is bad:
  // 31 February is not a date, and "0x1" is not taken as a group number.
  const Case cases[] = {
      {"99990009.pgs", good, true, false,
       "Odebrany plik 99990009.pgs jest przeznaczony dla stacji o numerze 9999. Plik nie będzie importowany!"},
      {"12340005.pgs", good, false, false, nullptr},  // not newer than version 5
      {"12340009.pgs", "XX  001" + good.substr(7), false, true, nullptr},  // bad header
      {"12340009.pgs", "PG  000", false, true, nullptr},                     // no records
      {"12340009.pgs", "PG  002" + good.substr(7), false, true, nullptr},    // one record short
      {"12340009.pgs", "PG  001" + GrRecord("001", "31022025", "31122025", "X", "00010"), false, true, nullptr},
      {"12340009.pgs", "PG  001" + GrRecord("0x1", "01012025", "31122025", "X", "00010"), false, true, nullptr},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that version 9 is always newer and version 5 never is.
    SetGlobal("FlotaPSK", "verGrProd", "5");
    Drop(c.name, c.content);
    messages.clear();
    Login();
    const std::string rejectedName = std::string(c.name) + kRejectedSuffix;
    EXPECT_EQ(InArchive(c.name), c.archived) << c.name << " " << c.content;
    EXPECT_EQ(InArchive(rejectedName), c.rejected) << c.content;
    // No outcome leaves the file in the import folder: it is archived, renamed into the archive,
    // or, when not newer, deleted.
    EXPECT_FALSE(InImport(c.name)) << c.content;
    EXPECT_EQ(Rows("GrProdVJQ"), 0) << c.content;
    EXPECT_EQ(Global("FlotaPSK", "verGrProd"), "5") << c.content;
    // A message box appears for another station's file alone; a damaged one is noted in the log.
    EXPECT_EQ(messages, c.message ? std::vector<std::string>{std::string("Błąd terminala EFTPOS: ") + c.message}
                                  : std::vector<std::string>{});
    if (c.rejected) {
      EXPECT_NE(LogUtf8("EFTPOS_2025-03-10.log").find("Plik " + std::string(c.name) + " odrzucony"),
                std::string::npos)
          << c.content;
    }
    // Most cases share one file name, so a copy left in the archive would make the next case look
    // archived or rejected.
    fs::remove(archiveDir / c.name);
    fs::remove(archiveDir / rejectedName);
  }
}

// A damaged file goes aside, so the newer one behind it loads at the next
// login instead of never.
TEST_F(EFTPOSTest, ADamagedGroupProductsFileDoesNotBlockTheNextOne) {
  SetGlobal("FlotaPSK", "verGrProd", "5");
  // Announces two records and holds one. The first login spends itself on this file, and the good
  // version 7 is loaded by the second.
  Drop("12340006.pgs", "PG  002" + GrRecord("001", "01012025", "31122025", "X", "00010"));
  Drop("12340007.pgs", "PG  001" + GrRecord("004", "01012025", "31122025", "Paliwa", "00020"));
  Login();
  EXPECT_EQ(Rows("GrProdVJQ"), 0);
  EXPECT_TRUE(InArchive(std::string("12340006.pgs") + kRejectedSuffix));
  Login();
  EXPECT_EQ(Rows("GrProdVJQ"), 1);
  EXPECT_EQ(Global("FlotaPSK", "verGrProd"), "7");
  EXPECT_TRUE(InArchive("12340007.pgs"));
}

TEST_F(EFTPOSTest, AFailedTerminalWaitIsReportedAndTheDialogClosed) {
  FakeTerminal terminal;
  terminal.finalState = kTerminalFailed;
  EFTPOSTerminal = &terminal;
  Drop("12340007.pgs", "PG  001" + GrRecord("001", "01012025", "31122025", "X", "00010"));
  Login();
  EXPECT_EQ(messages, std::vector<std::string>{"Błąd terminala EFTPOS: terminal: brak papieru"});
  EXPECT_EQ(terminal.calls.size(), 1u) << "no activation after a failed upload";
  EXPECT_EQ(Rows("GrProdVJQ"), 1) << "the station's tables are loaded all the same";

  // A terminal that never finishes: the wait gives up and says so.
  terminal.busyPolls = 1 << 30;
  terminal.finalState = kTerminalDone;
  // The limit is given in milliseconds and reported in seconds: 1000 becomes "1 s" in the message.
  module->TerminalWaitLimitMs = 1000;
  messages.clear();
  // Version 7 was loaded above, so the file has to be newer to reach the terminal at all.
  Drop("12340008.pgs", "PG  001" + GrRecord("001", "01012025", "31122025", "X", "00010"));
  Login();
  // An assertion that stops the test, since the next line reads the first element.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Błąd terminala EFTPOS: Terminal EFTPOS nie zakończył operacji w ciągu 1 s");
  EXPECT_EQ(EFTPOSInfo(), nullptr);
}

// ------------------------------------------------------ products and fleet

TEST_F(EFTPOSTest, ProductsLoadWhenNewer) {
  SetGlobal("FlotaPSK", "verProdGr", "3");
  // All three lines become rows. A group that is not a number, "7x", is stored as 0, and a line
  // without a group is still loaded.
  Drop("prod0004.pds", "5900000000017,012\r\n5900000000024,7x\r\n5900000000031\r\n");
  // "0" sorts before "_", so prod0004.pds comes first and this one waits for the next login.
  Drop("prod_old.pds", "");  // sorted after: only the first file is handled
  Login();
  EXPECT_EQ(Rows("ProdVJQ"), 3);
  EXPECT_EQ(Int("SELECT NrGrupy FROM ProdVJQ WHERE EAN = '5900000000017'"), 12);
  EXPECT_EQ(Int("SELECT NrGrupy FROM ProdVJQ WHERE EAN = '5900000000024'"), 0);
  EXPECT_EQ(Global("FlotaPSK", "verProdGr"), "4");
  EXPECT_TRUE(InArchive("prod0004.pds"));
  EXPECT_TRUE(InImport("prod_old.pds"));
  Login();  // a name without a version is never newer: deleted, table untouched
  EXPECT_FALSE(InImport("prod_old.pds"));
  EXPECT_EQ(Rows("ProdVJQ"), 3);
}

TEST_F(EFTPOSTest, FleetGroupsWaitForTheirActivationDay) {
  // The first line is the activation day as yyyymmdd. The discount at the end of a row is in
  // hundredths: 250 is stored as 2.5.
  Drop("fltconf1.kvr", "20250310\r\n7;1;5900000000017;250\r\n8;0;5900000000024;5\r\n");
  Login();
  EXPECT_TRUE(InImport("fltconf1.kvr")) << "dated today: kept until tomorrow";
  EXPECT_EQ(Rows("GrupFlot"), 0);
  // One second past midnight is enough: the file's day must be over, not 24 hours passed.
  clock.SetNow(EncodeDateTime(2025, 3, 11, 0, 0, 1, 0));
  Login();
  EXPECT_TRUE(InArchive("fltconf1.kvr"));
  EXPECT_EQ(Rows("GrupFlot"), 2);
  EXPECT_EQ(Text("SELECT Rabat FROM GrupFlot WHERE KodGrupy = 7"), "2.500000");
}

TEST_F(EFTPOSTest, AFleetFileWithoutADateLeavesTheLoginMethod) {
  // The dashes do not fit the yyyymmdd form, and the conversion error is not caught on its way out
  // of the login call.
  Drop("fltconf1.kvr", "2025-03-01\r\n7;1;5900000000017;250\r\n");
  // A valid bank file that is already active, so it stays behind for no other reason than the
  // error before it.
  Drop("bank0001.kvr", "0;BANK;1;2;20250101\r\n9;2\r\n");
  EXPECT_THROW(Login(), EConvertError);
  EXPECT_TRUE(InImport("fltconf1.kvr"));
  EXPECT_TRUE(InImport("bank0001.kvr")) << "later kinds are not handled in that call";
}

// --------------------------------------------------------------- bank table

TEST_F(EFTPOSTest, BankTableLoadsOnlyNewerVersionsOnceActive) {
  // The header carries the version, 6, and the activation day. That day is today and the file
  // loads, unlike a fleet file, which waits until the day after. The footer counts every line, so
  // 9;5 includes the header, itself and the line of type 2, which is skipped.
  const std::string body =
      "0;BANK;17;6;20250310\r\n"
      "1;4000;4999;5900000000017;12;100;1;w dół;reszta\r\n"
      "2;pominięty\r\n"
      "1;5100;;5900000000024;13;50;2;w górę\r\n"
      "9;5\r\n";
  Drop("bank0001.kvr", body);
  Login();
  EXPECT_FALSE(InImport("bank0001.kvr"));
  EXPECT_FALSE(InArchive("bank0001.kvr")) << "no archive copy";
  EXPECT_EQ(Rows("BankVJQ"), 2);
  // An empty upper prefix takes the value of the lower one.
  EXPECT_EQ(Text("SELECT PrefixDo FROM BankVJQ WHERE PrefixOd = '5100'"), "5100");
  // The last field takes the rest of the line, semicolons included.
  EXPECT_EQ(Text("SELECT SposobZaokraglania FROM BankVJQ WHERE PrefixOd = '4000'"), "w dół;reszta");
  EXPECT_EQ(AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0), 6);

  struct Case {
    std::string content;
    bool kept;
    const char* message;  // after "Plik bank0002.kvr "
  };
  // Only the file that becomes active tomorrow stays in the folder; the others are deleted, with
  // or without a message. The damaged ones carry version 7, so their version would not stop them.
  const Case cases[] = {
      {"0;BANK;1;7;20250311\r\n9;2\r\n", true, nullptr},  // active tomorrow
      {"0;BANK;1;6;20250101\r\n9;2\r\n", false, nullptr},  // already loaded
      {"0;BANK;1;5;20250101\r\n9;2\r\n", false, nullptr},  // older than what is loaded
      {"0;BANK;1;7;20250101\r\n", false, "jest zbyt krótki!"},
      {"0;BANQ;1;7;20250101\r\n9;2\r\n", false, "posiada nieprawidłowy nagłówek o treści \"0;BANQ;1;7;20250101\"!"},
      {"0;BANK;1;7;20250101\r\n9;3\r\n", false, "posiada nieprawidłową stopkę o treści \"9;3\"!"},
  };
  for (const Case& c : cases) {
    messages.clear();
    Drop("bank0002.kvr", c.content);
    Login();
    EXPECT_EQ(InImport("bank0002.kvr"), c.kept) << c.content;
    EXPECT_EQ(messages, c.message ? std::vector<std::string>{std::string("Błąd terminala EFTPOS: Plik bank0002.kvr ") +
                                                              c.message}
                                  : std::vector<std::string>{})
        << c.content;
    // A refused file must not empty the table: the two rows loaded first remain.
    EXPECT_EQ(Rows("BankVJQ"), 2) << c.content;
    fs::remove(importDir / "bank0002.kvr");
  }
}

// The version is stored as a 32-bit setting: one beyond it is refused as
// any other header number that is not an integer.
TEST_F(EFTPOSTest, ABankVersionBeyondTheSettingsRangeEndsTheImport) {
  AppGlobalRegAccess->WriteInteger("FlotaPSK\\BankVJQ", "ver", 6);
  // One above the 32-bit maximum, one below the minimum, a far larger number and a number with a
  // letter. All must fail before the table or the stored version is touched.
  for (const std::string version : {"2147483648", "-2147483649", "99999999999", "7x"}) {
    // Everything but the version is valid: three lines, and a footer that says 3.
    Drop("bank0003.kvr", "0;BANK;1;" + version + ";20250101\r\n1;4000;4999;590;1;1;1;x\r\n9;3\r\n");
    EXPECT_THROW(Login(), EConvertError) << version;
    EXPECT_TRUE(InImport("bank0003.kvr")) << version;
    EXPECT_EQ(Rows("BankVJQ"), 0) << version;
    EXPECT_EQ(AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0), 6) << version;
  }
  // The largest 32-bit value itself still loads.
  Drop("bank0003.kvr", "0;BANK;1;2147483647;20250101\r\n1;4000;4999;590;1;1;1;x\r\n9;3\r\n");
  Login();
  EXPECT_EQ(Rows("BankVJQ"), 1);
  EXPECT_EQ(AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0), 2147483647);
}

TEST_F(EFTPOSTest, ABankRowThatDoesNotLoadRollsBackAndKeepsTheFile) {
  // Header, footer and line count are right, so the file passes those checks and fails at its row,
  // which ends after three fields.
  Drop("bank0001.kvr", "0;BANK;1;6;20250101\r\n1;4000;4999\r\n9;3\r\n");
  EXPECT_THROW(Login(), Exception);
  EXPECT_TRUE(InImport("bank0001.kvr"));
  // The version goes with the rows: stored without them, it would make this file look already
  // loaded at the next login.
  EXPECT_EQ(AppGlobalRegAccess->ReadInteger("FlotaPSK\\BankVJQ", "ver", 0), 0);
}

// ------------------------------------------------------------- folders, COM

TEST_F(EFTPOSTest, NothingIsImportedWithoutBothFolders) {
  Drop("prod0004.pds", "5900000000017,012\r\n");
  // First an empty archive setting, then one naming a folder that was never created; either is
  // enough to stop the whole import.
  SetGlobal("SAP", "SAPDirArch", "");
  Login();
  EXPECT_TRUE(InImport("prod0004.pds"));
  SetGlobal("SAP", "SAPDirArch", (tmp / "missing").string());
  Login();
  EXPECT_TRUE(InImport("prod0004.pds"));
  EXPECT_EQ(Rows("ProdVJQ"), 0);
}

TEST(EFTPOSRegistrationTest, TheLoginClassIsCreatableAndListedInItsCategory) {
  EXPECT_EQ(CreateComObject(kImportOnUserLoginClassID), nullptr);
  EFTPOSInitialization();
  // Created by the written-out id while the checks around it use the constant, so the two must
  // name the same class.
  auto obj = CreateComObject("{2b61f4d3-6137-4738-b611-e0cc78e09159}");
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(dynamic_cast<TImportOnUserLogin*>(obj.get()), nullptr);
  dynamic_cast<TImportOnUserLogin*>(obj.get())->UserLoginAfter();  // no import module: nothing
  EXPECT_EQ(ClassesInCategory(kUserLoginAfterCategory), std::vector<std::string>{kImportOnUserLoginClassID});
  EFTPOSFinalization();
  EXPECT_EQ(CreateComObject(kImportOnUserLoginClassID), nullptr);
  EXPECT_TRUE(ClassesInCategory(kUserLoginAfterCategory).empty());
}

TEST(EFTPOSDialogTest, OneDialogAtATimeWithAnOptionalAbort) {
  // The dialog writes the button pressed through this pointer, so the variable has to live as long
  // as the dialog.
  TEFTPOSInfoButton pressed = eibNull;
  TfEFTPOSInfo* first = ShowEFTPOSInfo({eibBreak}, &pressed);
  EXPECT_TRUE(first->bBreak->Visible());
  EXPECT_EQ(first->Caption, "Trwa komunikacja z terminalem EFTPOS");
  SetEFTPOSInfoText("Proszę czekać");
  EXPECT_EQ(first->lInfo->Caption, "Proszę czekać");
  first->bBreak->SendClick();
  EXPECT_EQ(pressed, eibBreak);
  // Showing a second dialog frees the one before it, so the first pointer must not be used from
  // here on. The empty button set hides the abort button.
  TfEFTPOSInfo* second = ShowEFTPOSInfo({}, nullptr);
  EXPECT_EQ(EFTPOSInfo(), second);
  EXPECT_FALSE(second->bBreak->Visible());
  EXPECT_EQ(Application()->ComponentCount(), 1) << "the first one was freed";
  CloseEFTPOSInfo();
  EXPECT_EQ(EFTPOSInfo(), nullptr);
  SetEFTPOSInfoText("nic");  // no dialog: nothing happens
}

}  // namespace
