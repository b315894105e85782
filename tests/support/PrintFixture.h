#pragma once
// The fixture every printout's tests stand on: a fresh station database and
// a session on it, the host's main data module on that database, the
// settings views (GlobalReg, AppGlobalRegAccess, AppRegAccess), a
// table-access pool over rows the test puts in, template and temporary
// folders, the test renderer as the print engine, and the print-error hook
// recorded. Render runs printout N with a parameter record into lines;
// ExpectGolden compares the output file byte for byte (code page 1250) with
// a golden file; GraphicPdf sends an output through the graphic print thread
// to a PDF that PdfReadBack reads.
//
// A printout unit's load step (its registration) is the test's to call in
// its own SetUp, after this one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/DBAccessPool.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "platform/print/Printers.h"
#include "tests/common/RegistryTestDb.h"
#include "tests/support/TestRenderer.h"

namespace tarv::test {

// Rows of the pool's tables as raw records, by table number and row id.
using PoolRows = std::map<uint16_t, std::map<int32_t, std::vector<uint8_t>>>;

// A pool whose access objects read and write PoolRows as the host's access
// layer reads and writes its tables: Read fills the record of the id in its
// first field (false when there is none), Insert gives a record id 0 the
// next free id, Update replaces an existing row, Delete removes it.
class RowStorePool : public TDBAccessPool {
 public:
  explicit RowStorePool(PoolRows& rows) : rows_(rows) {}

 protected:
  TKeltDBAccess* MakeAccess(uint16_t TableNo, int32_t Mode) override;

 private:
  PoolRows& rows_;
};

// One rendering: Render's result, the output file as written, its lines as
// UTF-8 without line ends (a form feed line stays "\f"), and the statuses
// the printout set.
struct RenderedPrintout {
  int32_t result = 0;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<uint16_t> statuses;
};

class PrintFixture : public RegistryDbTest {
 public:
  // What the print-error hook heard since SetUp, as "<text>: <message>".
  static std::vector<std::string>& Errors();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A statement on the station database, committed.
  void Exec(const std::string& sql, const SqlParams& params = {});

  // A row record put into / read back from the pool's table.
  template <typename Rec>
  void PutRow(uint16_t table, const Rec& rec) {
    int32_t id = 0;
    std::memcpy(&id, &rec, sizeof id);
    std::vector<uint8_t> bytes(sizeof rec);
    std::memcpy(bytes.data(), &rec, sizeof rec);
    rows[table][id] = std::move(bytes);
  }
  // False when the table has no row of that id.
  template <typename Rec>
  bool GetRow(uint16_t table, int32_t id, Rec& rec) const {
    auto t = rows.find(table);
    if (t == rows.end()) return false;
    auto r = t->second.find(id);
    if (r == t->second.end() || r->second.size() != sizeof rec) return false;
    std::memcpy(&rec, r->second.data(), sizeof rec);
    return true;
  }

  // A value of the global settings (the view GlobalReg and
  // AppGlobalRegAccess read).
  void SetGlobal(const std::string& section, const std::string& ident, const std::string& value);
  void SetGlobalBool(const std::string& section, const std::string& ident, bool value);

  // A template file in the template folder: 8-bit as given, or converted
  // from UTF-8 to the code page.
  void Template(const std::string& name, const std::string& bytes);
  void TemplateUtf8(const std::string& name, const std::string& utf8);
  // Copies "<base>.IMA" and "<base>.TOK" from a folder of test templates.
  void TemplatesFrom(const std::filesystem::path& dir, const std::string& base);

  // Renders printout id with the parameter record data.
  RenderedPrintout Render(uint16_t id, void* data);
  // The output equals the golden file byte for byte. With TARV_UPDATE_GOLDEN
  // set the golden file is written instead (review the change before
  // committing it).
  void ExpectGolden(const RenderedPrintout& out, const std::filesystem::path& golden);
  // Sends the output through the graphic print thread; the PDF it printed.
  std::filesystem::path GraphicPdf(const RenderedPrintout& out);


  PoolRows rows;
  TestRenderer engine;
  std::filesystem::path ptDir = tmp / "pt";
  std::filesystem::path outDir = tmp / "out";
  // The views behind GlobalReg, AppGlobalRegAccess and AppRegAccess.
  std::unique_ptr<TRegAccessWrapper> globalReg;
  std::unique_ptr<TRegAccess> appGlobalView;
  std::unique_ptr<TRegAccess> appView;

 private:
  std::unique_ptr<RowStorePool> pool_;
  tarv::print::DevicePrintEnv printers_;
  std::unique_ptr<tarv::print::ScopedPrintEnv> scopedPrinters_;
  int renders_ = 0;
};

// Lines of 8-bit text (CR LF or LF ends) as UTF-8.
std::vector<std::string> Cp1250Lines(const std::string& bytes);

}  // namespace tarv::test
