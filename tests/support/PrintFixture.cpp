/*
 * Renders printouts in a test against a registry database, in-memory record tables and a printer
 * that writes to a file. SetUp points the application's globals at objects the fixture owns, and
 * TearDown clears those pointers before the objects go. A test stores settings, rows and
 * templates, calls Render, and then compares the bytes with a golden file or passes them on to the
 * graphic printer. Errors raised while printing are collected in a static list through a hook.
 */
#include "tests/support/PrintFixture.h"

#include <cstdlib>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "platform/win/CodePage.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "station/print/tarvprint.h"

namespace tarv::test {

namespace {

// Record access over rows kept in memory. A record is raw bytes whose first four are its int32_t
// key. The rows are held by reference, so they must outlive the object, and objects for the same
// table see each other's changes.
class RowStoreAccess : public TKeltDBAccess {
 public:
  RowStoreAccess(PoolRows& rows, uint16_t table) : rows_(rows), table_(table) {}

  bool Read(void* Rec) override {
    auto& table = rows_[table_];
    auto it = table.find(Id(Rec));
    if (it == table.end()) return false;
    // Copies as many bytes as the stored row has; the caller's record must be at least that large.
    std::memcpy(Rec, it->second.data(), it->second.size());
    return true;
  }
  bool Insert(void* Rec) override {
    auto& table = rows_[table_];
    int32_t id = Id(Rec);
    if (id == 0) {
      // Key 0 asks for a new one: one past the last key, so 3 and 7 are followed by 8, and an
      // empty table starts at 1. It is written into the caller's record first, so that the stored
      // copy carries it too.
      id = table.empty() ? 1 : table.rbegin()->first + 1;
      std::memcpy(Rec, &id, sizeof id);
    } else if (table.count(id) != 0) {
      return false;
    }
    Store(Rec, id);
    return true;
  }
  bool Update(void* Rec) override {
    const int32_t id = Id(Rec);
    if (rows_[table_].count(id) == 0) return false;
    Store(Rec, id);
    return true;
  }
  bool Delete(void* Rec) override { return rows_[table_].erase(Id(Rec)) != 0; }

 private:
  static int32_t Id(const void* Rec) {
    int32_t id = 0;
    std::memcpy(&id, Rec, sizeof id);
    return id;
  }
  // The row keeps the size it was put in with; a new row that of the
  // table's other rows.
  void Store(const void* Rec, int32_t id) {
    auto& table = rows_[table_];
    size_t size = 0;
    if (auto it = table.find(id); it != table.end()) size = it->second.size();
    if (size == 0 && !table.empty()) size = table.begin()->second.size();
    // With no row to measure, only the key is kept: a void pointer does not tell the record's
    // size. A row put in beforehand sets the size for those inserted later.
    if (size == 0) size = sizeof(int32_t);
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), Rec, size);
    table[id] = std::move(bytes);
  }

  PoolRows& rows_;
  uint16_t table_;
};

void RecordPrintError(const std::string& Text, const Exception& Error) {
  PrintFixture::Errors().push_back(Text + ": " + Error.Message());
}

}  // namespace

TKeltDBAccess* RowStorePool::MakeAccess(uint16_t TableNo, int32_t) { return new RowStoreAccess(rows_, TableNo); }

// Splits on the raw bytes and converts each piece to UTF-8. "a\r\nb\fc\n" gives "a", "b", "\f" and
// "c"; the final line end adds no empty line.
std::vector<std::string> Cp1250Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A form feed is written without a line end: it starts its own line.
    size_t ff = 0;
    while ((ff = line.find('\f')) != std::string::npos) {
      if (ff > 0) lines.push_back(tarv::win::Cp1250ToUtf8(line.substr(0, ff)));
      lines.push_back("\f");
      line.erase(0, ff + 1);
    }
    // Added even when empty, so blank lines count, and a form feed right before a line end is
    // followed by an empty line.
    lines.push_back(tarv::win::Cp1250ToUtf8(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string>& PrintFixture::Errors() {
  // Static because the error hook is a plain function with no fixture at hand; SetUp empties it
  // for each test.
  static std::vector<std::string> errors;
  return errors;
}

void PrintFixture::SetUp() {
  RegistryDbTest::SetUp();
  // A fatal failure in the base only returns from the base's SetUp, so it has to be checked here
  // before the session is used.
  if (HasFatalFailure()) return;
  Errors().clear();
  PrintErrorHook = RecordPrintError;

  dmMainODAC = Create<TdmMainODAC>(nullptr);
  dmMainODAC->OraSession->Options.Direct = false;
  dmMainODAC->OraSession->SetConnectString(kConnect);
  dmMainODAC->OraSession->Connect();

  auto view = CreateGlobalRegAccess();
  view->SetDBSession(session.get());
  // The wrapper takes over the view; the global gets a plain pointer, and the fixture's member
  // remains the owner.
  globalReg = std::make_unique<TRegAccessWrapper>(std::move(view));
  GlobalReg = globalReg.get();
  appGlobalView = CreateGlobalRegAccess();
  appGlobalView->SetDBSession(session.get());
  AppGlobalRegAccess = appGlobalView.get();
  appView = CreateLocalRegAccess("STACJA");
  appView->SetDBSession(session.get());
  AppRegAccess = appView.get();

  pool_ = std::make_unique<RowStorePool>(rows);
  DBAccessPool = pool_.get();

  PrintTempListInitialization();
  PrintEntryInitialization();
  TarvPrintInitialization();
  std::filesystem::create_directories(ptDir);
  std::filesystem::create_directories(outDir);
  PTDir = ptDir.string() + "/";
  PTTempDir = outDir.string();
  PrintEngine = &engine;

  printers_.AddPrinter("Laser", (tmp / "dev-Laser").string());
  scopedPrinters_ = std::make_unique<tarv::print::ScopedPrintEnv>(printers_);
}

// Print threads are waited for first, since they may still use the engine, the printers and the
// globals cleared below. The base goes last because the registry views were given its session.
void PrintFixture::TearDown() {
  WaitForPrintThreads();
  scopedPrinters_.reset();
  PrintEngine = nullptr;
  TarvPrintFinalization();
  PrintEntryFinalization();
  PrintTempListFinalization();
  PTDir.clear();
  PTTempDir.clear();
  DBAccessPool = nullptr;
  pool_.reset();
  AppRegAccess = nullptr;
  AppGlobalRegAccess = nullptr;
  GlobalReg = nullptr;
  appView.reset();
  appGlobalView.reset();
  globalReg.reset();
  DmMainODACFinalization();
  PrintErrorHook = nullptr;
  RegistryDbTest::TearDown();
}

void PrintFixture::Exec(const std::string& sql, const SqlParams& params) {
  auto st = session->Prepare(sql);
  for (const auto& [n, v] : params) st->Bind(n, v);
  st->Execute();
  st->Close();
  // Committed at once so that other sessions can see the change, such as the one dmMainODAC opens
  // for itself.
  session->Commit();
}

void PrintFixture::SetGlobal(const std::string& section, const std::string& ident, const std::string& value) {
  // A failed assertion here ends only this helper; the calling test runs on, marked as failed.
  ASSERT_TRUE(appGlobalView->WriteString(section, ident, value)) << section << "/" << ident;
}

void PrintFixture::SetGlobalBool(const std::string& section, const std::string& ident, bool value) {
  ASSERT_TRUE(appGlobalView->WriteBool(section, ident, value)) << section << "/" << ident;
}

void PrintFixture::Template(const std::string& name, const std::string& bytes) { WriteFileBytes(ptDir / name, bytes); }

void PrintFixture::TemplateUtf8(const std::string& name, const std::string& utf8) {
  Template(name, tarv::win::Utf8ToCp1250(utf8));
}

void PrintFixture::TemplatesFrom(const std::filesystem::path& dir, const std::string& base) {
  for (const char* ext : {".IMA", ".TOK"}) {
    const std::string bytes = ReadFileBytes(dir / (base + ext));
    ASSERT_FALSE(bytes.empty()) << (dir / (base + ext));
    Template(base + ext, bytes);
  }
}

RenderedPrintout PrintFixture::Render(uint16_t id, void* data) {
  RenderedPrintout out;
  // The counter is shared with GraphicPdf and gives every output of a test its own file.
  const auto file = outDir / ("render" + std::to_string(++renders_) + ".txt");
  // Cleared so that the statuses copied below belong to this printout alone.
  engine.statuses.clear();
  out.result = RenderToFile(engine, id, data, file.string());
  out.bytes = ReadFileBytes(file);
  out.lines = Cp1250Lines(out.bytes);
  out.statuses = engine.statuses;
  return out;
}

void PrintFixture::ExpectGolden(const RenderedPrintout& out, const std::filesystem::path& golden) {
  // In update mode the output becomes the golden file and nothing is compared.
  if (std::getenv("TARV_UPDATE_GOLDEN") != nullptr) {
    WriteFileBytes(golden, out.bytes);
    return;
  }
  const std::string expected = ReadFileBytes(golden);
  // An empty golden file counts as missing, so an empty printout cannot pass by matching it.
  ASSERT_FALSE(expected.empty()) << "no golden file " << golden;
  if (expected == out.bytes) return;
  // Show the first line that differs, readable.
  const auto want = Cp1250Lines(expected);
  // The bytes decide and the lines only illustrate: when just the line ends differ, as in "a\r\n"
  // against "a\n", the loop runs through and both sides show <end>.
  size_t i = 0;
  while (i < want.size() && i < out.lines.size() && want[i] == out.lines[i]) ++i;
  ADD_FAILURE() << golden.filename() << " differs at line " << i + 1 << ":\n  want: "
                << (i < want.size() ? want[i] : "<end>") << "\n  got:  "
                << (i < out.lines.size() ? out.lines[i] : "<end>");
}

std::filesystem::path PrintFixture::GraphicPdf(const RenderedPrintout& out) {
  const auto device = tmp / "dev-Laser";
  // Removes the output of an earlier call, which could otherwise be taken for this one's.
  std::filesystem::remove(device);
  const auto file = outDir / ("graphic" + std::to_string(++renders_) + ".txt");
  WriteFileBytes(file, out.bytes);
  TPrintGraphTread thread(FindPrinterIndex("Laser"), TPrnAdvSett{}, 1, true, "Wydruk", file.string());
  // Called directly, the work runs on the calling thread, so the test need not wait for another.
  thread.Execute();
  return device;
}

}  // namespace tarv::test
