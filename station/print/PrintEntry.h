#pragma once
// The print entry: renders one registered printout into a new temporary
// file through the print engine and hands the file to the print threads.
// Also the printer settings table the station program fills (page length
// and form-feed sequence per printer name), the page footer text and the
// suffix of fiscal templates.
//
// PrintEntryInitialization (load) gives the twelve printer entries their
// load values; PrintEntryFinalization (unload) releases them and the texts.
// Thread use: runs on the caller's thread; the table is written by the
// station program before printing and read afterwards.
#include <array>
#include <cstdint>
#include <string>

class TPrintEngine;

struct TPrinterSettings {
  // The printer name as callers give it; compared exactly.
  std::string Name;
  // Lines per page, 0 = no paging.
  uint16_t PageLength = 0;
  std::string FormFeedSeq = "\f";
};

// The default entry, the second entry (both named "LPT1" at load) and the
// named entries 1 to 10 (index 0 to 9).
extern TPrinterSettings DefaultPrinterSettings;
extern TPrinterSettings SecondPrinterSettings;
extern std::array<TPrinterSettings, 10> PrinterSettings;

// BEL CR LF BEL "T-Arv POS       Strona @PN z @PC": the page trailer the
// renderer writes where the station wants one.
extern std::string PageFooterText;
// Appended to the template name of the fiscal receipt printout; empty unless
// the station program sets it.
extern std::string FiscalTemplateSuffix;

// The station program's print manager (print threads); nullptr inside the
// plug-ins.
class TPrintManager;
extern TPrintManager* PrintManager;
// Starts the print job of a finished file, which erases the file when
// EraseFile is set; installed by the print-thread unit. 0 when a job was
// started, any other value when none was.
using TPrintFileProc = uint8_t (*)(TPrintManager* Manager, const std::string& PrinterName, const std::string& FileName,
                                const std::string& Title, uint16_t Copies, bool EraseFile);
extern TPrintFileProc PrintFileProc;

// PrintTemplate's result when there is no engine to render with.
inline constexpr int32_t kPrintNoEngine = -1;
// PrintTemplate's result when the file was rendered but no print job could
// be started for it (an unknown printer, one that cannot be opened).
inline constexpr int32_t kPrintNotStarted = -2;

// Sets the engine's page length and form-feed sequence.
void SetPageInfo(TPrintEngine* Engine, uint16_t PageLength, const std::string& FormFeedSeq);

// Renders printout PrintTemplateID with the caller's data record into a new
// temporary file in PTTempDir and, with result 0 and a print manager,
// starts its print job. Returns the renderer's result (kPrintNoEngine
// without an engine, kPrintNotStarted, logged in "WydrukiTemp.log", when the
// print job did not start). The settings of the printer named PrinterName go to
// the engine first (no matching entry: no paging, a single form feed).
// A file that no print job takes over (the renderer failed or raised, or
// there is no print manager) is deleted.
// Started, when given, tells whether a print job took the file.
int32_t PrintTemplate(TPrintEngine* Engine, uint16_t PrintTemplateID, void* Data, const std::string& Title,
                      const std::string& PrinterName, uint16_t Copies, bool* Started = nullptr);

void PrintEntryInitialization();
void PrintEntryFinalization();
