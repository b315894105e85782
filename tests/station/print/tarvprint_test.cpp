/*
 * Tests the threads that carry a finished printout file to a printer: as raw text, as text with
 * driver codes from a dictionary, as graphic pages sent as PDF, or as text for a fiscal printer's
 * server. PrintFile picks the route from the printer's name and the Kind of its manager entry and
 * starts a thread, so tests call WaitForPrintThreads before they look at results; others build a
 * thread object and call Execute directly. Printers are files in the test's folder, and most
 * checks read those files, the print log or the fake clock that counts the waiting.
 */
#include "station/print/tarvprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/AppGlobals.h"
#include "common/InstallSettings.h"
#include "common/RegAccess.h"
#include "platform/print/FiskServer.h"
#include "platform/print/Printers.h"
#include "station/print/PrintEngine.h"
#include "station/print/TemplateOutput.h"
#include "tests/station/print/PrintTest.h"
#include "tests/common/RegistryTestDb.h"
#include "tests/support/PdfReadBack.h"

namespace tarv::test {
namespace {

using tarv::print::DevicePrintEnv;
using tarv::print::DocFormat;
using tarv::print::FiskResult;
using tarv::print::IFiskServer;
using tarv::print::kFiskOk;

// The print threads on device-file printers in the test's folder.
class TarvPrintTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    TarvPrintInitialization();
    // Obca is installed but gets no settings entry, and LPT1 is covered by the default settings,
    // so the routing test can tell "installed" from "configured".
    for (const char* name : {"LPT1", "Igla", "Laser", "Surowa", "Obca"}) {
      env.AddPrinter(name, Device(name).string());
    }
    // Slot n here belongs to slot n of manager.Entries: Igla has kind 1 and a driver dictionary,
    // Laser kind 2 and graphic pages, Surowa kind 0 and raw text.
    PrinterSettings[0].Name = "Igla";
    PrinterSettings[1].Name = "Laser";
    PrinterSettings[2].Name = "Surowa";
    manager.Entries[0].Kind = 1;
    manager.Entries[0].DosDrv = &dict;
    manager.Entries[1].Kind = 2;
    manager.Entries[2].Kind = 0;
    dict.Data = &dictBlock;
    // The offset of the block's last byte, not its length.
    dict.DataSize = static_cast<uint16_t>(dictBlock.size() - 1);
  }
  void TearDown() override {
    // Running threads use env, manager and dict, so they have to end before finalization and
    // before those members are destroyed.
    WaitForPrintThreads();
    // A test may leave the printer marked as busy, which would make the jobs of the next test
    // wait.
    tarv::print::SetPrinterPrinting(false);
    TarvPrintFinalization();
    PrintTest::TearDown();
  }

  std::filesystem::path Device(const std::string& name) const { return tmp / ("dev-" + name); }
  // The default name is reused and a second call overwrites the first file, so printouts that are
  // in use at the same time need names of their own.
  std::string Printout(const std::string& bytes, const std::string& name = "wydruk.txt") {
    const auto path = outDir / name;
    WriteFileBytes(path, bytes);
    return path.string();
  }

  // Declared before scopedEnv, which refers to it, so that it is destroyed after it.
  DevicePrintEnv env;
  tarv::print::ScopedPrintEnv scopedEnv{env};
  TPrintManager manager;
  // One entry, EMPHASIZED = ESC "E".
  std::string dictBlock = std::string("\xFE") + "EMPHASIZED" + std::string(1, '\0') + "\x02\x1B" "E";
  TPrnDrvDict dict;
};

// ------------------------------------------------------------ lookup and routing

TEST_F(TarvPrintTest, PrintersAreFoundByNameWithoutTheirPortInAnyCase) {
  // Only the part before " on " counts as the name, so "Kasa on /dev/usb/lp0" is found as kasa but
  // not by its full text. The result is the position in the list, or -1, and an empty name matches
  // nothing. The Łódź entry shows that case is ignored beyond ASCII too.
  DevicePrintEnv listed;
  listed.AddPrinter("Kasa on /dev/usb/lp0", "/dev/null");
  listed.AddPrinter("LPT1", "/dev/null");
  listed.AddPrinter("Łódź on lp1", "/dev/null");
  tarv::print::SetCurrentPrintEnv(&listed);
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"Kasa", 0}, {"kasa", 0}, {"KASA", 0}, {"Kasa on /dev/usb/lp0", -1}, {"lpt1", 1},
      {"ŁÓDŹ", 2}, {"łódź", 2}, {"Brak", -1}, {"", -1}};
  for (const auto& [name, index] : cases) EXPECT_EQ(FindPrinterIndex(name), index) << name;
  // Put back before listed goes out of scope, or TearDown would work with a dangling pointer.
  tarv::print::SetCurrentPrintEnv(&env);
}

// Writes down each call with its arguments and answers with the values set in Shared. That block
// belongs to the test, so the record outlives the server object.
class RecordingFiskServer : public IFiskServer {
 public:
  struct Shared {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::string> machines;
    // Each query takes the next value from the front. The print thread keeps asking while it gets
    // 1 or 0, and takes -2 as the end of the job.
    std::vector<int32_t> statuses = {1, 1, -2};  // then -2 for ever
    FiskResult statusResult = kFiskOk;
    FiskResult sendResult = kFiskOk;
  };
  explicit RecordingFiskServer(Shared* shared) : shared_(shared) {}
  FiskResult OpenFiskJob(int32_t kind, int32_t option, int32_t printerNo, int32_t& job) override {
    Call("Open(" + std::to_string(kind) + "," + std::to_string(option) + "," + std::to_string(printerNo) + ")");
    // The 7 has to turn up in the later calls, which proves that the thread passes on the number
    // it was given.
    job = 7;
    return kFiskOk;
  }
  FiskResult CloseFiskJob(int32_t job, int32_t printerNo, int32_t& result) override {
    Call("Close(" + std::to_string(job) + "," + std::to_string(printerNo) + ")");
    result = 0;
    return kFiskOk;
  }
  FiskResult GetFiskJobStatus(int32_t job, int32_t printerNo, int32_t& status) override {
    Call("Status(" + std::to_string(job) + "," + std::to_string(printerNo) + ")");
    // Call takes the same lock and releases it before returning. Taking this guard first would
    // deadlock, because std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->statuses.empty()) {
      status = -2;
    } else {
      status = shared_->statuses.front();
      shared_->statuses.erase(shared_->statuses.begin());
    }
    return shared_->statusResult;
  }
  FiskResult SendFiskText(int32_t job, int32_t printerNo, const std::string& text, int32_t& result) override {
    Call("Send(" + std::to_string(job) + "," + std::to_string(printerNo) + "," + text + ")");
    result = 0;
    return shared_->sendResult;
  }

 private:
  void Call(const std::string& call) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->calls.push_back(call);
  }
  Shared* shared_;
};

class FiskTest : public TarvPrintTest {
 protected:
  // Each request creates a new server, but all of them write into the fixture's one shared block,
  // along with the machine name that was asked for.
  tarv::print::FiskServerFactory Factory() {
    return [this](const std::string& machine) {
      std::lock_guard<std::mutex> guard(shared.lock);
      shared.machines.push_back(machine);
      return std::make_shared<RecordingFiskServer>(&shared);
    };
  }
  RecordingFiskServer::Shared shared;
};

TEST_F(FiskTest, PrintFileRoutesByNameAndKind) {
  tarv::print::ScopedFiskServerClass fake(tarv::print::CLSID_CoFiskServer, Factory());
  const std::string body = "A\x1B" "Emphasized\x1B" "B\r\n";
  struct Case {
    std::string printer;
    uint8_t result;
    std::string device;    // device that must get the job ("" none)
    std::string contents;  // what it gets ("%PDF" for a graphic page)
  };
  const std::vector<Case> cases = {
      {"Surowa", 0, "Surowa", "AB\r\n"},               // raw: symbols dropped
      {"Igla", 0, "Igla", "A\x1B" "EB\r\n"},           // driver dictionary
      {"Laser", 0, "Laser", "%PDF"},                   // graphic page
      {"LPT1", 0, "LPT1", "AB\r\n"},                   // the default entry, raw
      {"surowa", 1, "", ""},                           // installed, but entries match exactly
      {"Obca", 1, "", ""},                             // installed, not in the settings table
      {"Brak", 1, "", ""},                             // not installed
  };
  for (const Case& c : cases) {
    // A device file that nobody wrote reads back as empty, so removing all of them first makes a
    // job on the wrong printer show up.
    for (const char* name : {"LPT1", "Igla", "Laser", "Surowa", "Obca"}) std::filesystem::remove(Device(name));
    const std::string file = Printout(body);
    EXPECT_EQ(PrintFile(&manager, c.printer, file, "Paragon", 1, true), c.result) << c.printer;
    // PrintFile only starts the thread; the device files and the erasing of the printout can be
    // checked only once it has ended.
    WaitForPrintThreads();
    for (const char* name : {"LPT1", "Igla", "Laser", "Surowa", "Obca"}) {
      const std::string got = ReadFileBytes(Device(name));
      if (name == c.device) {
        // Only the beginning is compared, because for a graphic page just the PDF signature is
        // expected and not its full content.
        EXPECT_EQ(got.substr(0, c.contents.size()), c.contents) << c.printer;
      } else {
        EXPECT_EQ(got, "") << c.printer << " -> " << name;
      }
    }
    // A started job erases its file; a refused one leaves it.
    EXPECT_EQ(std::filesystem::exists(file), c.result != 0) << c.printer;
  }
  // None of the names above is a fiscal one, so the server must not have been touched.
  EXPECT_TRUE(shared.calls.empty());

  // Names that begin with FISK in any case go to the fiscal server, even with a null manager. The
  // printer number is the digit right behind FISK: fisk1 gives 1, while Fisk has none and fIsKa1
  // has a letter there, so both give 0.
  for (const auto& [name, number] : std::vector<std::pair<std::string, std::string>>{
           {"FISK0", "0"}, {"fisk1", "1"}, {"Fisk", "0"}, {"fIsKa1", "0"}}) {
    shared.calls.clear();
    const std::string file = Printout("X\r\n");
    EXPECT_EQ(PrintFile(nullptr, name, file, "Paragon", 1, true), 0) << name;
    WaitForPrintThreads();
    ASSERT_FALSE(shared.calls.empty()) << name;
    EXPECT_EQ(shared.calls.front(), "Open(22,-1," + number + ")") << name;
  }
  // Without a settings view the server is created on this machine.
  EXPECT_EQ(shared.machines, std::vector<std::string>(4, ""));
}

TEST_F(FiskTest, TheTextGoesOnceAndTheJobIsWatchedUntilItEndsThenClosed) {
  tarv::print::ScopedFiskServerClass fake(tarv::print::CLSID_CoFiskServer, Factory());
  // The text is in code page 1250 with mixed line ends; A3 F3 64 9F is Łódź. The server must get
  // UTF-8 with CR LF after each line, also after the last one, which has no line end in the file.
  const std::string file = Printout("Linia 1\r\n\xA3\xF3\x64\x9F\nbez ko\xF1" "ca");
  TPrintFiskThread thread("FISK1", file, false, 3);
  // Called directly, Execute runs on the test's own thread, so the list of calls is complete when
  // it returns.
  thread.Execute();
  EXPECT_EQ(thread.PrintJob, 7);
  EXPECT_EQ(shared.calls, (std::vector<std::string>{"Open(22,-1,1)", "Send(7,1,Linia 1\r\nŁódź\r\nbez końca\r\n)",
                                                    "Status(7,1)", "Status(7,1)", "Status(7,1)", "Close(7,1)"}));
  // Three queries have two pauses between them; after -2 there is no further wait.
  EXPECT_EQ(clock.TotalSleptMs(), 2 * kFiskStatusPollMs);
}

TEST_F(FiskTest, AJobThatNeverEndsIsClosedAfterTheLimitAndLogged) {
  shared.statuses.assign(1, 0);
  // The list must have more entries than the thread makes queries within the limit, or the -2 that
  // follows its end would finish the job early.
  shared.statuses.resize(100000, 0);
  tarv::print::ScopedFiskServerClass fake(tarv::print::CLSID_CoFiskServer, Factory());
  TPrintFiskThread thread("FISK0", Printout("X\r\n"), false, 1);
  thread.Execute();
  EXPECT_EQ(clock.TotalSleptMs(), kFiskStatusLimitMs);
  ASSERT_FALSE(shared.calls.empty());
  EXPECT_EQ(shared.calls.back(), "Close(7,0)");
  // One query more than there are pauses: the first comes before any wait and the last after the
  // final one.
  EXPECT_EQ(std::count(shared.calls.begin(), shared.calls.end(), "Status(7,0)"),
            kFiskStatusLimitMs / kFiskStatusPollMs + 1);
  EXPECT_NE(PrintLog().find("nie skonczyla zadania 7"), std::string::npos);
}

TEST_F(FiskTest, AFailingCallAfterTheJobWasOpenedStillClosesTheJob) {
  struct Case {
    // A pointer to member picks the answer that fails, so one loop covers both calls.
    FiskResult RecordingFiskServer::Shared::*failing;
    std::vector<std::string> calls;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {&RecordingFiskServer::Shared::sendResult, {"Send(7,0,X\r\n)", "Close(7,0)"}, "SendFiskText = -5"},
      {&RecordingFiskServer::Shared::statusResult,
       {"Send(7,0,X\r\n)", "Status(7,0)", "Close(7,0)"},
       "GetFiskJobStatus = -5"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(shared.lock);
      shared.calls.clear();
      // Both answers are reset first; otherwise the failing send of the first case would end the
      // second one before its status query.
      shared.sendResult = shared.statusResult = kFiskOk;
      shared.*(c.failing) = -5;
    }
    tarv::print::ScopedFiskServerClass fake(tarv::print::CLSID_CoFiskServer, Factory());
    TPrintFiskThread thread("FISK0", Printout("X\r\n"), false, 1);
    thread.Execute();
    ASSERT_FALSE(shared.calls.empty()) << c.logged;
    // The first call is the Open. What follows shows that a failed send skips the status query,
    // but that Close comes in both cases.
    EXPECT_EQ(std::vector<std::string>(shared.calls.begin() + 1, shared.calls.end()), c.calls) << c.logged;
    EXPECT_NE(PrintLog().find(c.logged), std::string::npos) << c.logged;
  }
}

TEST_F(FiskTest, WithoutAServerTheFileIsKeptAndTheFailureLogged) {
  const std::string file = Printout("X\r\n");
  // No server class is registered in this test. The 0 says only that the thread was started; the
  // failure happens inside it, and the file stays although erasing was asked for.
  EXPECT_EQ(PrintFile(nullptr, "FISK0", file, "Paragon", 1, true), 0);
  WaitForPrintThreads();
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(PrintLog().find("brak serwera drukarki fiskalnej FISK0"), std::string::npos);
}

// The server's machine comes from the settings view, one key per printer.
class FiskSettingsTest : public RegistryDbTest {};

TEST_F(FiskSettingsTest, TheServerMachineIsReadPerPrinterFromTheSettingsView) {
  std::vector<std::string> machines;
  // The factory records the machine name and returns no server, so GetFiskServer gives null as
  // well; only the name matters here.
  tarv::print::ScopedFiskServerClass fake(tarv::print::CLSID_CoFiskServer, [&](const std::string& machine) {
    machines.push_back(machine);
    return std::shared_ptr<IFiskServer>();
  });
  auto view = CreateGlobalRegAccess();
  view->SetDBSession(session.get());
  ASSERT_TRUE(view->WriteString("FiskPrinterQMV", "Server", "kasa-2"));
  AppRegAccess = view.get();
  EXPECT_EQ(GetFiskServer(1), nullptr);
  EXPECT_EQ(GetFiskServer(0), nullptr);
  ASSERT_TRUE(view->WriteString("FiskPrinter", "Server", "kasa-1"));
  GetFiskServer(0);
  // The last call shows that without a view the machine name is empty, although the key for
  // printer 1 is still stored.
  AppRegAccess = nullptr;
  GetFiskServer(1);
  // In order: printer 1 reads kasa-2 from FiskPrinterQMV, printer 0 finds nothing, then reads
  // kasa-1 once FiskPrinter is written, and printer 1 without a view gets an empty name.
  EXPECT_EQ(machines, (std::vector<std::string>{"kasa-2", "", "kasa-1", ""}));
}

// ------------------------------------------------------------ the job loop

class RecordingThread : public TPrintThread {
 public:
  RecordingThread(const std::string& file, int32_t copies, TPLStandard plStd = NonePL)
      : TPrintThread(0, file, "T", false, copies, plStd) {}
  std::string Output() const {
    std::string out;
    for (const auto& piece : sent) out += piece;
    return out;
  }
  // One element for each SendData call, so a test can check the separate pieces as well as the
  // joined text.
  std::vector<std::string> sent;
  int starts = 0, ends = 0;
  bool startResult = true;

 protected:
  // Marks the name in angle brackets instead of giving printer codes, so the output shows which
  // symbol the loop cut out and where it stood.
  void TranslateSymbol(const std::string& Symbol, std::string& PrnStr) override { PrnStr = "<" + Symbol + ">"; }
  bool StartDoc() override {
    ++starts;
    return startResult;
  }
  bool EndDoc() override {
    ++ends;
    return true;
  }
  bool SendData(const std::string& Data) override {
    sent.push_back(Data);
    return true;
  }
};

TEST_F(TarvPrintTest, TheJobLoopTranslatesSymbolsSwallowsBellsAndConvertsLetters) {
  struct Case {
    std::string file;
    std::string output;
    int32_t bells;
  };
  // A symbol stands between two ESC bytes, and even an empty pair calls TranslateSymbol, hence
  // "<>". Bells are counted in DzwonekCount and not sent: 07 A 07 07 sends just A and counts 3.
  const std::vector<Case> cases = {
      {"A\x1B" "Bold\x1B" "B\r\n", "A<Bold>B\r\n", 0},
      {"A\x1B" "Bold\rB", "A<Bold>\rB", 0},  // a CR ends the symbol and is printed too
      {"\x07" "A\x07\x07", "A", 3},
      {std::string(99, '\x07'), "", 99},
      {std::string(100, '\x07'), "", 0},     // the 100th bell starts again at 0
      {std::string(101, '\x07'), "", 1},
      {"\x1B" "\x1B" "x", "<>x", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    RecordingThread thread(Printout(c.file), 1);
    thread.Execute();
    EXPECT_EQ(thread.Output(), c.output) << c.file.size();
    EXPECT_EQ(thread.DzwonekCount, c.bells) << c.file.size();
    // This holds for the empty file too: it still opens and closes one document.
    EXPECT_EQ(thread.starts, 1);
    EXPECT_EQ(thread.ends, 1);
  }

  for (TPLStandard standard : {Mazovia, Lattin, Emulacja, NonePL}) {
    RecordingThread thread(Printout("\xB9z"), 1, standard);
    thread.Execute();
    std::string letter;
    // The expected bytes come from the conversion function itself, so the test checks that the
    // thread converts from the Windows code page to its own standard and sends the converted
    // letter as one piece.
    ConvertPLChars("\xB9", Windows, standard, letter);
    ASSERT_EQ(thread.sent.size(), 2u);
    EXPECT_EQ(thread.sent[0], letter) << int(standard);  // one piece, several bytes under Emulacja
    EXPECT_EQ(thread.sent[1], "z");
  }
}

TEST_F(TarvPrintTest, CopiesRepeatTheWholeFileWithItsSymbols) {
  // Exactly one block, a symbol inside; and a file of three blocks with a
  // symbol across the first boundary.
  std::string oneBlock = "\x1BPica\x1B" + std::string(kPrintBlockSize - 6, 'x');
  // The first block ends after ESC and the E, and "lite" comes with the next one, so the loop has
  // to keep an unfinished symbol from block to block.
  std::string threeBlocks = std::string(kPrintBlockSize - 2, 'y') + "\x1B" "Elite\x1B" + std::string(5000, 'z');
  struct Case {
    std::string file;
    int32_t copies;
    int expectedCopies;
  };
  // A count of 0 still prints one copy.
  for (const Case& c : std::vector<Case>{{oneBlock, 2, 2}, {oneBlock, 0, 1}, {oneBlock, 1, 1},
                                         {threeBlocks, 3, 3}, {"abc", 0, 1}}) {
    RecordingThread thread(Printout(c.file), c.copies);
    thread.Execute();
    std::string once;
    // One copy's output is taken from a separate thread, so anything carried over from the end of
    // one copy into the start of the next would show as a difference.
    RecordingThread single(Printout(c.file, "single.txt"), 1);
    single.Execute();
    once = single.Output();
    std::string expected;
    for (int i = 0; i < c.expectedCopies; ++i) expected += once;
    EXPECT_EQ(thread.Output().size(), expected.size()) << c.file.size() << " x" << c.copies;
    EXPECT_EQ(thread.Output(), expected);
  }
  // The loop above compares the thread only with another thread of its kind; here the symbol
  // across the block boundary is checked against a fixed text.
  RecordingThread single(Printout(threeBlocks), 1);
  single.Execute();
  EXPECT_EQ(single.Output(), std::string(kPrintBlockSize - 2, 'y') + "<Elite>" + std::string(5000, 'z'));
}

TEST_F(TarvPrintTest, AMissingFileEndsTheDocumentAndIsLogged) {
  RecordingThread thread((outDir / "none.txt").string(), 1);
  thread.Execute();
  // The document has to be ended even though no data could be sent. The 2 in the log is the usual
  // code for a file that was not found.
  EXPECT_EQ(thread.ends, 1);
  EXPECT_TRUE(thread.sent.empty());
  EXPECT_NE(PrintLog().find("IOError=2"), std::string::npos);

  RecordingThread refused(Printout("abc"), 1);
  // When StartDoc fails, nothing is sent and EndDoc must not be called, as there is no document to
  // end.
  refused.startResult = false;
  refused.Execute();
  EXPECT_EQ(refused.ends, 0);
  EXPECT_TRUE(refused.sent.empty());
}

// ------------------------------------------------------------ faults

// The print entry hears when no job could start, and leaves no file behind.
TEST_F(TarvPrintTest, PrintTemplateReportsAPrinterThatCannotPrint) {
  struct OneLineEngine : TPrintEngine {
    int32_t Render(uint16_t, TFileTemplateOutput* output, void*) override {
      output->WriteBegin();
      output->WriteLine("Linia");
      output->CloseFile();
      return 0;
    }
    void SetStatus(uint16_t) override {}
  } engine;
  PrintManager = &manager;
  // Brak now has a settings entry but is not installed, while Nieznana is in neither place; both
  // must give the same result.
  PrinterSettings[3].Name = "Brak";
  for (const std::string printer : {"Brak", "Nieznana"}) {
    EXPECT_EQ(PrintTemplate(&engine, 200, nullptr, "Paragon", printer, 1), kPrintNotStarted) << printer;
    // PrintFile leaves a refused file where it is, so it falls to PrintTemplate to remove the one
    // it had rendered.
    EXPECT_TRUE(std::filesystem::is_empty(outDir)) << printer;
    EXPECT_NE(PrintLog().find("nie zostal uruchomiony na drukarce " + printer), std::string::npos) << printer;
  }
  EXPECT_EQ(PrintTemplate(&engine, 200, nullptr, "Paragon", "Surowa", 1), 0);
  WaitForPrintThreads();
  EXPECT_EQ(ReadFileBytes(Device("Surowa")), "Linia\r\n");
  // The manager is a member of the fixture, so the global pointer must not outlast the test.
  PrintManager = nullptr;
}

TEST_F(TarvPrintTest, APrinterThatCannotBeOpenedFailsTheJobAndKeepsTheFile) {
  // Adding the name again points Surowa at a path in a folder that does not exist, so opening it
  // fails.
  env.AddPrinter("Surowa", (tmp / "no-folder" / "lp").string());
  const std::string file = Printout("abc");
  // The printer is tried before a thread is started, so this failure reaches the caller as 1 and
  // the erase flag has no effect.
  EXPECT_EQ(PrintFile(&manager, "Surowa", file, "Paragon", 1, true), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(PrintLog().find("nie mozna otworzyc drukarki Surowa, plik zostaje: " + file), std::string::npos);

  // Open when asked, failing when the job starts: nothing printed, file kept.
  class RefusingEnv : public tarv::print::PrintEnvWrapper {
   public:
    using PrintEnvWrapper::PrintEnvWrapper;
    // Lets PrintFile go on to start the thread and return 0. The failure then comes from StartJob
    // inside the thread, where only the log and the kept file can show it.
    bool CanOpen(const std::string&) override { return true; }
    std::unique_ptr<tarv::print::PrintJob> StartJob(const std::string&, const std::string&, DocFormat) override {
      return nullptr;
    }
  } refusing(&env);
  tarv::print::ScopedPrintEnv scoped(refusing);
  EXPECT_EQ(PrintFile(&manager, "Surowa", file, "Paragon", 1, true), 0);
  WaitForPrintThreads();
  EXPECT_TRUE(std::filesystem::exists(file));
  // One message comes from each of the two failures: the printer that could not be opened and the
  // job that could not start.
  EXPECT_EQ(Occurrences(PrintLog(), "plik zostaje: " + file), 2);
}

TEST_F(TarvPrintTest, ABusyPrinterIsAwaitedAMinuteThenTheJobIsGivenUp) {
  // Nothing clears the flag during this test, so only the time limit can end the wait.
  tarv::print::SetPrinterPrinting(true);
  const std::string file = Printout("abc");
  TPrintDummyThread thread(3, file, "Paragon", true, 1, NonePL);
  thread.Execute();
  EXPECT_EQ(clock.TotalSleptMs(), kPrinterWaitLimitMs);
  EXPECT_EQ(ReadFileBytes(Device("Surowa")), "");
  // The constructor was given true; the thread switches erasing off so that a printout that was
  // given up is not lost.
  EXPECT_FALSE(thread.FileErase);
  EXPECT_NE(PrintLog().find("drukarka zajeta dluzej niz 60 s"), std::string::npos);
}

TEST_F(TarvPrintTest, APrinterThatBecomesFreePrintsTheJob) {
  class FreeingClock : public tarv::win::FakeClock {
   public:
    // Frees the printer from within the thread's own waiting, once 3000 ms have been counted. The
    // thread must notice it at that very step, so the total stays at exactly 3000.
    void SleepMs(uint32_t ms) override {
      FakeClock::SleepMs(ms);
      if (TotalSleptMs() >= 3000) tarv::print::SetPrinterPrinting(false);
    }
  } freeing;
  tarv::win::SetCurrentClock(&freeing);
  tarv::print::SetPrinterPrinting(true);
  TPrintDummyThread thread(3, Printout("abc"), "Paragon", true, 1, NonePL);
  thread.Execute();
  // The fixture's clock is installed again before freeing goes out of scope.
  tarv::win::SetCurrentClock(&clock);
  EXPECT_EQ(freeing.TotalSleptMs(), 3000u);
  EXPECT_EQ(ReadFileBytes(Device("Surowa")), "abc");
}

TEST_F(TarvPrintTest, TwoRawJobsNeverInterleave) {
  struct Log {
    std::mutex lock;
    std::string order;
  } log;
  class TaggingJob : public tarv::print::PrintJob {
   public:
    TaggingJob(Log* log, char tag) : log_(log), tag_(tag) {}
    bool Write(const void*, size_t) override {
      {
        std::lock_guard<std::mutex> guard(log_->lock);
        // One letter for each Write, whatever its size. Raw text is sent byte by byte, so a file
        // of 3000 bytes leaves 3000 letters.
        log_->order += tag_;
      }
      // Gives the other thread a chance to run between two bytes, outside the lock, so that jobs
      // which were not kept apart would mix their letters.
      std::this_thread::yield();
      return true;
    }
    bool Finish() override { return true; }
    int32_t JobId() const override { return 1; }

   private:
    Log* log_;
    char tag_;
  };
  class TaggingEnv : public tarv::print::PrintEnvWrapper {
   public:
    TaggingEnv(PrintEnv* target, Log* log) : PrintEnvWrapper(target), log_(log) {}
    std::unique_ptr<tarv::print::PrintJob> StartJob(const std::string& printer, const std::string&,
                                                    DocFormat) override {
      // LPT1 writes A and the other printer B. The two jobs go to different printers, and still
      // one must wait for the other.
      return std::make_unique<TaggingJob>(log_, printer == "LPT1" ? 'A' : 'B');
    }

   private:
    Log* log_;
  } tagging(&env, &log);
  tarv::print::ScopedPrintEnv scoped(tagging);
  const std::string text(3000, 'x');
  // The files have different names because both jobs may be alive at once and each erases its own.
  ASSERT_EQ(PrintFile(&manager, "LPT1", Printout(text, "a.txt"), "A", 1, true), 0);
  ASSERT_EQ(PrintFile(&manager, "Surowa", Printout(text, "b.txt"), "B", 1, true), 0);
  WaitForPrintThreads();
  ASSERT_EQ(log.order.size(), 6000u);
  // Either thread may come first, so the first letter decides what is expected: 3000 of it, then
  // 3000 of the other.
  const std::string first(3000, log.order.front());
  EXPECT_EQ(log.order.substr(0, 3000), first);
  EXPECT_EQ(log.order.substr(3000), std::string(3000, log.order.front() == 'A' ? 'B' : 'A'));
}

// ------------------------------------------------------------ graphic output

TEST(GraphLayout, CharactersPerLineAndFontFollowTheSymbols) {
  struct CplCase {
    TFontSett font;
    int32_t chars;
  };
  auto with = [](std::initializer_list<bool TFontSett::*> flags) {
    TFontSett font;
    for (auto flag : flags) font.*flag = true;
    return font;
  };
  // Double width halves the count: 80 becomes 40, 134 becomes 67 and 160 becomes 80. Elite takes
  // precedence over CPL40, which gives 96, and together with Condensed it gives 160.
  const std::vector<CplCase> cpl = {
      {with({}), 80},
      {with({&TFontSett::Elite}), 96},
      {with({&TFontSett::Condensed}), 134},
      {with({&TFontSett::Elite, &TFontSett::Condensed}), 160},
      {with({&TFontSett::Elite, &TFontSett::Condensed, &TFontSett::DoubleWidth}), 80},
      {with({&TFontSett::CPL40}), 40},
      {with({&TFontSett::CPL40, &TFontSett::Elite}), 96},
      {with({&TFontSett::DoubleWidth}), 40},
      {with({&TFontSett::Condensed, &TFontSett::DoubleWidth}), 67},
  };
  for (size_t i = 0; i < cpl.size(); ++i) EXPECT_EQ(CharsPerLine(cpl[i].font), cpl[i].chars) << i;

  // A4 at 300 pixels per inch, no margins: 3508 / 64 lines, 2480 / 80 characters.
  struct FontCase {
    TFontSett font;
    TPrnAdvSett page;
    tarv::print::FontSpec spec;
  };
  const TPrnAdvSett none;
  // With these margins 3508 - 2 x 236 = 3036 pixels over 60 lines give a height of 50, and 2480 -
  // 2 x 118 = 2244 pixels over 80 characters a width of 28, both cut to whole pixels. A line count
  // of 0, as in none, stands for 64.
  const TPrnAdvSett margins{60, 118, 236, 118, 236};
  // If several fonts are set, Verdana is taken before Tahoma and Tahoma before Courier; bar codes
  // come before text fonts and EAN13 before code 39, and Emphasized does not change a bar code's
  // weight. Superscript halves the height of 54 to 27, DoubleHeight makes it 108, and Elite gives
  // a width of 2480 / 96 = 25.
  const std::vector<FontCase> fonts = {
      {with({}), none, {"Courier New", 54, 31, 0, 400, false, false, 238}},
      {with({}), margins, {"Courier New", 50, 28, 0, 400, false, false, 238}},
      {with({&TFontSett::Superscript}), none, {"Courier New", 27, 31, 0, 400, false, false, 238}},
      {with({&TFontSett::DoubleHeight, &TFontSett::Elite}), none, {"Courier New", 108, 25, 0, 400, false, false, 238}},
      {with({&TFontSett::Emphasized, &TFontSett::Italic, &TFontSett::Underline, &TFontSett::FontArial}), none,
       {"Arial", 54, 31, 0, 700, true, true, 238}},
      {with({&TFontSett::FontVerdana, &TFontSett::FontTahoma}), none, {"Verdana", 54, 31, 0, 400, false, false, 238}},
      {with({&TFontSett::FontTahoma, &TFontSett::FontCourier}), none, {"Tahoma", 54, 31, 0, 400, false, false, 238}},
      {with({&TFontSett::BarCode39, &TFontSett::FontArial}), none, {"Free 3 of 9", 162, 155, 0, 400, false, false, 1}},
      {with({&TFontSett::BarCodeEAN13, &TFontSett::BarCode39, &TFontSett::Emphasized}), none,
       {"EAN13 100%", 0, 0, 40, 400, false, false, 1}},
  };
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_TRUE(BuildFontSpec(fonts[i].font, fonts[i].page, 2480, 3508) == fonts[i].spec) << i;
  }
}

TEST_F(TarvPrintTest, AGraphicJobDrawsPagesAtTheMarginsAndSendsThePdf) {
  std::string file = "Strona 1\r\n\fStrona 2\r\n\x1B" "BarCode39\x1B" "*123*\x1B" "DelBarCode39\x1B" "\r\nKoniec\r\n";
  TPrnAdvSett page{0, 20, 10, 20, 10};
  TPrintGraphTread thread(2, page, 1, true, "Faktura", Printout(file));
  thread.Execute();
  // 300 pixels per inch are 118 per centimetre. The thread turns the margins from millimetres into
  // pixels in its own settings: 20 mm become 236 and 10 mm become 118.
  EXPECT_EQ(thread.PixPerCm.X, 118);
  EXPECT_EQ(thread.PrnAdvSett.LeftMargin, 236);
  EXPECT_EQ(thread.PrnAdvSett.TopMargin, 118);
  EXPECT_EQ(thread.PrevTextBuf, "Koniec");
  const auto pdf = Device("Laser");
  EXPECT_EQ(PdfPageCount(pdf), 2);
  const auto words = PdfWords(pdf);
  // The words are Strona, 1, Strona, 2 and Koniec; the bar code does not read back as text. The
  // fixed indexes below rely on this count.
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0].text + " " + words[1].text, "Strona 1");
  EXPECT_EQ(words[0].page, 1);
  EXPECT_EQ(words[2].text, "Strona");
  EXPECT_EQ(words[2].page, 2);
  EXPECT_EQ(words[4].text, "Koniec");
  // PDF positions are in points, 72 to the inch, so 20 mm lie at about 56.7.
  EXPECT_NEAR(words[0].xMin, 20 / 25.4 * 72, 1.5);  // left margin, points
  EXPECT_NEAR(words[2].xMin, words[0].xMin, 0.5);
  // The bar code between the two lines of page 2: 25 bars from the margin.
  const double barTop = words[3].yMax / 72 * 300;
  // Scans one pixel row, 40 pixels below the lower edge of the word "2". Code 39 draws five bars
  // for each character, so the five characters of *123* give 25 dark runs.
  const auto runs = PdfDarkRuns(pdf, 2, 300, static_cast<int>(barTop + 40));
  ASSERT_EQ(runs.size(), 25u);
  EXPECT_NEAR(runs.front().first, 236, 1);
  // The PDF made beside the printout is only a step on the way to the device and must be gone.
  EXPECT_FALSE(std::filesystem::exists(thread.FileName + ".pdf"));
}

// Lines of "L<n>" words per page, in the order they were printed.
std::vector<std::vector<std::string>> LinesPerPage(const std::filesystem::path& pdf) {
  std::vector<std::vector<std::string>> pages;
  for (const PdfWord& word : PdfWords(pdf)) {
    // Pages count from 1. A page without words gets an empty list if a later page has some, but
    // empty pages at the very end do not appear.
    if (static_cast<size_t>(word.page) > pages.size()) pages.resize(static_cast<size_t>(word.page));
    pages[static_cast<size_t>(word.page) - 1].push_back(word.text);
  }
  return pages;
}

// Lines(5, 2) gives L5 and L6, each ended by CR LF. Each line is a single word, which is what lets
// LinesPerPage count words as lines.
std::string Lines(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

// A page holds the lines asked for, between the margins, and ends where
// the printer can still print.
TEST_F(TarvPrintTest, AGraphicPageHoldsTheLinesAskedFor) {
  // Covers the default of 64 lines, chosen by a count of 0, a page of 60 lines with margins on all
  // sides, and a denser one of 72 lines without side margins.
  for (const TPrnAdvSett& page : {TPrnAdvSett{}, TPrnAdvSett{60, 20, 10, 20, 10}, TPrnAdvSett{72, 0, 15, 0, 25}}) {
    const int asked = page.LinesPerPage == 0 ? 64 : page.LinesPerPage;
    std::filesystem::remove(Device("Laser"));
    // As a printout's pages come: the lines of a page, then a form feed.
    TPrintGraphTread thread(2, page, 1, true, "Strony",
                            Printout(Lines(0, asked) + "\f" + Lines(asked, asked) + "\f" + Lines(2 * asked, 3)));
    thread.Execute();
    const auto pages = LinesPerPage(Device("Laser"));
    // The form feed after each full page must not add an empty page, so three groups of lines give
    // exactly three pages.
    ASSERT_EQ(pages.size(), 3u) << asked;
    EXPECT_EQ(pages[0].size(), static_cast<size_t>(asked));
    EXPECT_EQ(pages[1].size(), static_cast<size_t>(asked));
    EXPECT_EQ(pages[2].size(), 3u);
    // The last line of a full page ends above the bottom margin.
    double lowest = 0;
    for (const PdfWord& word : PdfWords(Device("Laser")))
      if (word.page == 1) lowest = std::max(lowest, word.yMax);
    // A4 is 297 mm high; what remains above the bottom margin is turned into points, with half a
    // point allowed for rounding. page still holds millimetres here, because the thread converts
    // its own copy.
    EXPECT_LE(lowest, (297 - page.BottomMargin) / 25.4 * 72 + 0.5) << asked;
  }
}

// The form feed right after an automatic page break is the one that would
// leave an empty page: only that one is dropped.
TEST_F(TarvPrintTest, OnlyTheFormFeedRightAfterAnAutomaticBreakIsDropped) {
  // How many lines fit before the page breaks by itself.
  TPrintGraphTread probe(2, TPrnAdvSett{}, 1, true, "Proba", Printout("L\r\n"));
  probe.Execute();
  ASSERT_GT(probe.LineHeight, 0);
  // Uses the sizes that the probe's run left in its members: the height below the top margin,
  // divided by the line height, in whole lines. The cases below depend on this exact number and
  // not on the 64 lines asked for.
  const int n = (probe.HeightPixPerPage - probe.PrnAdvSett.TopMargin) / probe.LineHeight;
  ASSERT_GE(n, 64);
  const auto un = static_cast<size_t>(n);
  struct Case {
    const char* what;
    std::string file;
    std::vector<size_t> linesPerPage;
  };
  // In the second case line n + 1 breaks the page by itself and stands alone on page 2; the form
  // feed behind it is dropped, so the next two lines join it: n, 3. Six lines after a break the
  // form feed counts again: n, 6, 3, 2. Of two form feeds after a break only the first is dropped:
  // n, 1, 1.
  const std::vector<Case> cases = {
      {"a full page, then its form feed", Lines(0, n) + "\f" + Lines(n, 2), {un, 2}},
      {"one line over, then its form feed", Lines(0, n + 1) + "\f" + Lines(n + 1, 2), {un, 3}},
      {"a long page, then the summary's and a copy's form feeds",
       Lines(0, n + 6) + "\f" + Lines(n + 6, 3) + "\f" + Lines(n + 9, 2), {un, 6, 3, 2}},
      {"two form feeds after a break", Lines(0, n + 1) + "\f\f" + Lines(n + 1, 1), {un, 1, 1}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Device("Laser"));
    TPrintGraphTread thread(2, TPrnAdvSett{}, 1, true, "Lista", Printout(c.file));
    thread.Execute();
    std::vector<size_t> sizes;
    for (const auto& page : LinesPerPage(Device("Laser"))) sizes.push_back(page.size());
    EXPECT_EQ(sizes, c.linesPerPage) << c.what;
  }
}

TEST_F(TarvPrintTest, ABlankLineAfterOneBellTakesNoRoomOnAGraphicPage) {
  // Lines below "A" at which "B" lands; a blank line after a single bell
  // (as the page trailer writes them) neither returns nor advances.
  struct Case {
    std::string file;
    int lines;
  };
  // A plain blank line puts B two lines below A. After one bell the blank line takes no room, so B
  // is one line below; with two bells, or with text after the bell, the line counts as usual.
  for (const Case& c : std::vector<Case>{{"A\r\n\r\nB\r\n", 2},
                                         {"A\r\n\x07\r\nB\r\n", 1},
                                         {"A\r\n\x07\x07\r\nB\r\n", 2},
                                         {"A\r\n\x07 X\r\nB\r\n", 2}}) {
    std::filesystem::remove(Device("Laser"));
    TPrintGraphTread thread(2, TPrnAdvSett{}, 1, true, "Linie", Printout(c.file));
    thread.Execute();
    std::map<std::string, double> top;
    for (const PdfWord& word : PdfWords(Device("Laser"))) top[word.text] = word.yMin;
    // Checked first, because reading a word that is not there with top[...] would add it at
    // position 0 and give a misleading distance.
    ASSERT_TRUE(top.count("A") && top.count("B")) << c.file;
    // LineHeight is in pixels at 300 to the inch, while word positions are in points at 72 to the
    // inch.
    const double lineHeight = thread.LineHeight * 72.0 / 300;
    EXPECT_NEAR(top["B"] - top["A"], c.lines * lineHeight, 0.5) << c.file;
  }
}

TEST_F(TarvPrintTest, TheEan13TextLibraryIsUsedOnlyFromAnAbsolutePath) {
  const std::filesystem::path library = TARV_FFBARCODE;
  const std::string file = "\x1B" "BarCodeEAN13\x1B 400638133393 \r\n";
  ScopedEnv config("TARV_CONFIG", (tmp / "tarv.conf").string());
  // With the full path the text that is drawn comes back with a leading #. With the bare file name
  // or no path at all, the digits stay as they are, only without the spaces around them.
  for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
           {library.string(), "#400638133393"}, {library.filename().string(), "400638133393"}, {"", "400638133393"}}) {
    WriteFileBytes(tmp / "tarv.conf", "BarcodeLibrary=" + path + "\n");
    // The configuration file is rewritten for each case, so settings read earlier have to be
    // dropped before the thread asks for the library path.
    ResetInstallSettingsForTest();
    TPrintGraphTread thread(2, TPrnAdvSett{}, 1, true, "Etykieta", Printout(file));
    thread.Execute();
    EXPECT_EQ(thread.PrevTextBuf, text) << path;
  }
  ResetInstallSettingsForTest();
}

}  // namespace
}  // namespace tarv::test
