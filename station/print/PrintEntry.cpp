/*
 * Lends the engine one printer's page settings and an output bound to a new temporary file, lets
 * it render, then offers the file to PrintFileProc. The file has one owner at a time:
 * UnprintedFile deletes it on the way out unless a print job has taken it. The settings table is
 * process-wide and is read here without a lock.
 */
#include "station/print/PrintEntry.h"

#include <cstdio>

#include "common/AppGlobals.h"
#include "common/SystemTools.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintTempList.h"
#include "station/print/TemplateOutput.h"

TPrinterSettings DefaultPrinterSettings;
TPrinterSettings SecondPrinterSettings;
std::array<TPrinterSettings, 10> PrinterSettings;
std::string PageFooterText;
std::string FiscalTemplateSuffix;
TPrintManager* PrintManager = nullptr;
TPrintFileProc PrintFileProc = nullptr;

namespace {

const char kFooterAtLoad[] = "\a\r\n\aT-Arv POS       Strona @PN z @PC";

// The first match wins: at load the first two entries share a name, so the second is found only
// after a rename. An empty name matches a named entry still at its load values, which equal the
// fallback for an unknown printer.
const TPrinterSettings* FindPrinter(const std::string& name) {
  if (name == DefaultPrinterSettings.Name) return &DefaultPrinterSettings;
  if (name == SecondPrinterSettings.Name) return &SecondPrinterSettings;
  for (const TPrinterSettings& entry : PrinterSettings)
    if (entry.Name == name) return &entry;
  return nullptr;
}

// Deletes the file unless a print job took it over.
class UnprintedFile {
 public:
  explicit UnprintedFile(std::string name) : name_(std::move(name)) {}
  ~UnprintedFile() {
    if (!name_.empty()) std::remove(name_.c_str());
  }
  UnprintedFile(const UnprintedFile&) = delete;
  UnprintedFile& operator=(const UnprintedFile&) = delete;
  void HandedOver() { name_.clear(); }

 private:
  std::string name_;
};

}  // namespace

void SetPageInfo(TPrintEngine* Engine, uint16_t PageLength, const std::string& FormFeedSeq) {
  Engine->PageLength = PageLength;
  Engine->FormFeedSeq = FormFeedSeq;
}

int32_t PrintTemplate(TPrintEngine* Engine, uint16_t PrintTemplateID, void* Data, const std::string& Title,
                      const std::string& PrinterName, uint16_t Copies, bool* Started) {
  if (Started != nullptr) *Started = false;
  if (Engine == nullptr) return kPrintNoEngine;
  const TPrinterSettings* printer = FindPrinter(PrinterName);
  if (printer != nullptr)
    SetPageInfo(Engine, printer->PageLength, printer->FormFeedSeq);
  else
    SetPageInfo(Engine, 0, "\f");

  std::string fileName;
  MakeTempFileName(PTTempDir, fileName);
  // Stands outside the block below, so the output object is disposed of before the file is
  // deleted, also when Render raises.
  UnprintedFile unprinted(fileName);

  int32_t result;
  Engine->Output = nullptr;
  {
    ObjectPtr<TFileTemplateOutput> output(new TFileTemplateOutput(fileName));
    Engine->Output = output.get();
    // Destroyed before output, so the engine drops its pointer while the object still exists, even
    // on an exception.
    struct ForgetOutput {
      TPrintEngine* engine;
      ~ForgetOutput() { engine->Output = nullptr; }
    } forget{Engine};
    result = Engine->Render(PrintTemplateID, output.get(), Data);
  }
  if (result != 0) return result;
  if (PrintManager != nullptr && PrintFileProc != nullptr) {
    // The last argument makes the job erase the file, so ownership passes on only after a result
    // of 0.
    if (PrintFileProc(PrintManager, PrinterName, fileName, Title, Copies, true) != 0) {
      WriteTemplateLog("PrintTemplate: wydruk nie zostal uruchomiony na drukarce " + PrinterName);
      return kPrintNotStarted;
    }
    unprinted.HandedOver();
    if (Started != nullptr) *Started = true;
  }
  // Also reached without a print manager: Started stays false and the file is deleted.
  return 0;
}

void PrintEntryInitialization() {
  DefaultPrinterSettings = TPrinterSettings{kPrinterEntryName, 0, "\f"};
  SecondPrinterSettings = TPrinterSettings{kPrinterEntryName, 0, "\f"};
  for (TPrinterSettings& entry : PrinterSettings) entry = TPrinterSettings{};
  PageFooterText = kFooterAtLoad;
  FiscalTemplateSuffix.clear();
}

void PrintEntryFinalization() {
  DefaultPrinterSettings = TPrinterSettings{};
  SecondPrinterSettings = TPrinterSettings{};
  for (TPrinterSettings& entry : PrinterSettings) entry = TPrinterSettings{};
  PageFooterText.clear();
  FiscalTemplateSuffix.clear();
}
