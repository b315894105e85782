/*
 * Checks how PrintTemplate turns a report into a print job: which page settings the engine gets,
 * what the job receives, and what becomes of the temporary file on each outcome. A scripted engine
 * writes one real line to the output file, and a recording print procedure takes the place of the
 * real job and adds what it was given to the file-level jobs list. The fixture installs that
 * procedure and empties the list before each test, then clears the global hooks. A test that
 * expects a job must set PrintManager itself, because without a manager PrintTemplate starts none.
 */
#include "station/print/PrintEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "station/print/PrintEngine.h"
#include "station/print/TemplateOutput.h"
#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

// An engine that writes one line, or fails, as told.
class ScriptedEngine : public TPrintEngine {
 public:
  int32_t Render(uint16_t id, TFileTemplateOutput* output, void* data) override {
    // Taken before anything is written, so the copy shows the settings as they stood when
    // PrintTemplate made the call; the last value tells whether the engine's own Output already
    // pointed at the same object.
    seen = {id, data, PageLength, FormFeedSeq, output == Output};
    file = output->FileName;
    output->WriteBegin();
    output->WriteLine("printed");
    output->CloseFile();
    // Raised only after the file is written and closed, so a failing run leaves a real file on
    // disk for PrintTemplate to remove.
    if (raise) throw Exception("render failed");
    return result;
  }
  void SetStatus(uint16_t) override {}

  struct Seen {
    uint16_t id = 0;
    void* data = nullptr;
    uint16_t pageLength = 0;
    std::string formFeed;
    bool outputSet = false;
  } seen;
  std::string file;
  int32_t result = 0;
  bool raise = false;
};

struct Job {
  std::string printer, file, title, content;
  uint16_t copies;
  bool erase;
};
std::vector<Job> jobs;

// Reads the file at once, because it then deletes it whatever the erase flag says, and returns 0,
// which PrintTemplate takes to mean that the job started.
uint8_t RecordJob(TPrintManager*, const std::string& printer, const std::string& file, const std::string& title,
                  uint16_t copies, bool erase) {
  jobs.push_back({printer, file, title, ReadFileBytes(file), copies, erase});
  std::filesystem::remove(file);
  return 0;
}

class PrintEntryTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    jobs.clear();
    PrintFileProc = RecordJob;
  }
  void TearDown() override {
    PrintManager = nullptr;
    PrintFileProc = nullptr;
    PrintTest::TearDown();
  }
  bool OutputFolderEmpty() const { return std::filesystem::is_empty(outDir); }

  ScriptedEngine engine;
  int data = 42;
  // The procedures used here ignore their manager argument, so a non-null address is enough to
  // make PrintTemplate call them; it must not be dereferenced.
  TPrintManager* someManager = reinterpret_cast<TPrintManager*>(&data);
};

TEST_F(PrintEntryTest, LoadValues) {
  EXPECT_EQ(DefaultPrinterSettings.Name, "LPT1");
  EXPECT_EQ(SecondPrinterSettings.Name, "LPT1");
  EXPECT_EQ(PrinterSettings[9].Name, "");
  EXPECT_EQ(PrinterSettings[0].FormFeedSeq, "\f");
  EXPECT_EQ(PageFooterText, "\a\r\n\aT-Arv POS       Strona @PN z @PC");
  // TearDown finalizes again, so PrintEntryFinalization has to stand two calls in a row.
  PrintEntryFinalization();
  EXPECT_EQ(PageFooterText, "");
}

TEST_F(PrintEntryTest, PrinterSettingsByExactName) {
  DefaultPrinterSettings = {"LPT1", 60, "\x1B" "F"};
  PrinterSettings[3] = {"Kasa", 30, "\f\f"};
  // LPT1 is found in the default settings and Kasa in slot 3 of the table. kasa differs only in
  // case and falls back, like an unknown name, to page length 0 and a plain form feed; since one
  // engine serves all cases, this also shows that Kasa's 30 lines are not carried over.
  struct Case {
    const char* printer;
    uint16_t pageLength;
    std::string formFeed;
  } cases[] = {{"LPT1", 60, "\x1B" "F"}, {"Kasa", 30, "\f\f"}, {"kasa", 0, "\f"}, {"Nowhere", 0, "\f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    EXPECT_EQ(PrintTemplate(&engine, 200, &data, "", c.printer, 1), 0);
    EXPECT_EQ(engine.seen.pageLength, c.pageLength);
    EXPECT_EQ(engine.seen.formFeed, c.formFeed);
  }
}

TEST_F(PrintEntryTest, ARenderedFileGoesToThePrintJob) {
  PrintManager = someManager;
  EXPECT_EQ(PrintTemplate(&engine, 200, &data, "Przesuniecie", "LPT1", 2), 0);
  EXPECT_EQ(engine.seen.id, 200);
  EXPECT_EQ(engine.seen.data, &data);
  EXPECT_TRUE(engine.seen.outputSet);
  // The pointer seen during rendering is cleared afterwards, so the engine does not hold on to an
  // output that has ended.
  EXPECT_EQ(engine.Output, nullptr);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "LPT1");
  EXPECT_EQ(jobs[0].file, engine.file);
  EXPECT_EQ(std::filesystem::path(jobs[0].file).parent_path(), outDir);
  EXPECT_EQ(jobs[0].title, "Przesuniecie");
  EXPECT_EQ(jobs[0].content, "printed\r\n");
  EXPECT_EQ(jobs[0].copies, 2);
  EXPECT_TRUE(jobs[0].erase);
}

// A file nothing will print is not left behind.
TEST_F(PrintEntryTest, UnprintedFilesAreDeleted) {
  PrintManager = someManager;
  // A non-zero result comes back unchanged, and the file written before it is removed instead of
  // printed.
  engine.result = 5;
  EXPECT_EQ(PrintTemplate(&engine, 200, &data, "", "LPT1", 1), 5);
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(OutputFolderEmpty());

  engine.result = 0;
  engine.raise = true;
  EXPECT_THROW(PrintTemplate(&engine, 200, &data, "", "LPT1", 1), Exception);
  EXPECT_TRUE(OutputFolderEmpty());
  EXPECT_EQ(engine.Output, nullptr);

  // Rendering works again, but there is no manager: the result is 0 although nothing is printed,
  // and the file still has to go.
  engine.raise = false;
  PrintManager = nullptr;
  EXPECT_EQ(PrintTemplate(&engine, 200, &data, "", "LPT1", 1), 0);
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(OutputFolderEmpty());
}

// The result stays the rendering's; the caller that asks learns whether a
// print job took the file.
TEST_F(PrintEntryTest, TheCallerCanAskWhetherAPrintJobStarted) {
  struct Case {
    const char* name;
    TPrintFileProc proc;
    bool manager;
    bool started;
    int32_t result;
  } cases[] = {
      {"job started", RecordJob, true, true, 0},
      {"job refused", [](TPrintManager*, const std::string&, const std::string&, const std::string&, uint16_t,
                         bool) -> uint8_t { return 1; },
       true, false, kPrintNotStarted},
      {"no print manager", RecordJob, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFileProc = c.proc;
    PrintManager = c.manager ? someManager : nullptr;
    // Starts as the opposite of the expected value, so a case fails if PrintTemplate leaves the
    // flag unwritten.
    bool started = !c.started;
    EXPECT_EQ(PrintTemplate(&engine, 200, &data, "", "LPT1", 1, &started), c.result);
    EXPECT_EQ(started, c.started);
  }
  // Enters as true, so the early return for a null engine has to write the flag as well.
  bool started = true;
  EXPECT_EQ(PrintTemplate(nullptr, 200, &data, "", "LPT1", 1, &started), kPrintNoEngine);
  EXPECT_FALSE(started);
}

TEST_F(PrintEntryTest, WithoutAnEngineNothingIsRendered) {
  EXPECT_EQ(PrintTemplate(nullptr, 200, &data, "", "LPT1", 1), kPrintNoEngine);
  EXPECT_TRUE(OutputFolderEmpty());
}

}  // namespace
}  // namespace tarv::test
