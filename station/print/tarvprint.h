#pragma once
// Print threads: a rendered printout file goes to a printer in a thread of
// its own, raw to a queue, raw with control codes from a printer-driver
// dictionary, drawn on a PDF page, or as one text to the station's
// fiscal-printer server ("FISK0", "FISK1").
//
// Raw, driver and graphic jobs of the whole process share one print lock,
// held from before the wait for the printer until the document has ended,
// so they never interleave; fiscal jobs run without it. A started thread
// frees itself when its job ends and erases its file then when FileErase is
// set. WaitForPrintThreads lets the station program (and tests) wait for
// every started job.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/print/FiskServer.h"
#include "platform/print/PdfCanvas.h"
#include "platform/print/Printers.h"
#include "station/print/PLChars.h"
#include "station/print/PrnDrvDict.h"

// Waiting for the printer object, which something outside the print threads
// is using: a look every second, and the job is given up (logged, file kept)
// after a minute.
inline constexpr uint32_t kPrinterWaitStepMs = 1000;
inline constexpr uint32_t kPrinterWaitLimitMs = 60000;
// Waiting for a fiscal job to end: a status call every 250 ms; after two
// minutes the job is closed and the wait is logged as given up.
inline constexpr uint32_t kFiskStatusPollMs = 250;
inline constexpr uint32_t kFiskStatusLimitMs = 120000;
// The block the job loop reads the file in.
inline constexpr size_t kPrintBlockSize = 4097;

// Page settings of a graphic printer: lines per page and margins in
// millimetres (pixels once the document has started).
struct TPrnAdvSett {
  uint16_t LinesPerPage = 0;
  uint16_t LeftMargin = 0;
  uint16_t TopMargin = 0;
  uint16_t RightMargin = 0;
  uint16_t BottomMargin = 0;
};

struct TFontSett {
  bool FontChange = false;
  bool Elite = false;
  bool Condensed = false;
  bool Emphasized = false;
  bool Underline = false;
  bool Italic = false;
  bool DoubleWidth = false;
  bool CPL40 = false;
  bool Superscript = false;
  bool Subscript = false;  // no symbol switches it on
  bool BarCode39 = false;
  bool BarCodeEAN13 = false;
  bool FontArial = false;
  bool FontVerdana = false;
  bool FontTahoma = false;
  bool FontCourier = false;
  bool DoubleHeight = false;
};

// How one printer entry prints. Kind 1: driver dictionary, 2: graphic, any
// other value: raw.
struct TPrintManagerEntry {
  uint8_t Kind = 0;
  PPrnDrvDict DosDrv = nullptr;  // not owned
  TPLStandard PlStd = NonePL;
  TPrnAdvSett PrnAdvSett;
};

// The station program's print manager: one entry for each printer entry of
// the print entry's settings table (PrintEntry.h), matched by position.
class TPrintManager {
 public:
  TPrintManagerEntry SecondEntry;
  TPrintManagerEntry DefaultEntry;
  std::array<TPrintManagerEntry, 10> Entries;
};

// The two fiscal printers.
inline constexpr const char* kFiskPrinter0 = "FISK0";
inline constexpr const char* kFiskPrinter1 = "FISK1";

// The optional library that turns EAN-13 digits into bar-code font text:
// the installation setting BarcodeLibrary, an absolute path. Empty (the
// default) or relative: the library is not used.
std::string FFBarcodeLibraryPath();

// Starts the print job of FileName on PrinterName. 0 when a thread was
// started; 1 when the printer is not installed, not in the settings table,
// or cannot be opened now (then logged, and the file is kept).
uint8_t PrintFile(TPrintManager* Manager, const std::string& PrinterName, const std::string& FileName,
                  const std::string& Title, int32_t Copies, bool FileErase);
// Index of PrinterName in the installed printers, each name cut at its
// first " on ", compared in upper case; -1 when none matches.
int32_t FindPrinterIndex(const std::string& PrinterName);
// A server object for fiscal printer PrinterNo (0 or 1), on the machine
// named by the setting Server under FiskPrinter (printer 0) or
// FiskPrinterQMV (printer 1) of AppRegAccess, read for every job; locally
// when the name is empty or there is no settings view. nullptr when it
// cannot be created.
std::shared_ptr<tarv::print::IFiskServer> GetFiskServer(int32_t PrinterNo);
// Blocks until every thread started by PrintFile or Start has ended.
void WaitForPrintThreads();

// The layout of a graphic printer: characters per line, and the font of a
// page of pageWidth x pageHeight pixels with margins in pixels.
int32_t CharsPerLine(const TFontSett& FontSett);
tarv::print::FontSpec BuildFontSpec(const TFontSett& FontSett, const TPrnAdvSett& PixelMargins, int32_t pageWidth,
                                    int32_t pageHeight);

// Installs PrintFile as the print entry's PrintFileProc (load); removes it
// (unload).
void TarvPrintInitialization();
void TarvPrintFinalization();

class TPrintThread {
 public:
  TPrintThread(int32_t aPrinterIndex, const std::string& aFileName, const std::string& aTitle, bool aFileErase,
               int32_t aCopies, TPLStandard aPlStd);
  // Erases FileName when FileErase is set.
  virtual ~TPrintThread();
  TPrintThread(const TPrintThread&) = delete;
  TPrintThread& operator=(const TPrintThread&) = delete;

  // Runs Execute on a thread of its own at a priority one step below normal;
  // the object deletes itself when Execute ends. Call at most once.
  void Start();
  // Asks the job to stop at the end of the block it is printing.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The job: see the class comment of each kind. Never throws.
  virtual void Execute();

  int32_t PrinterIndex;
  std::string FileName;
  std::string Title;
  bool FileErase;
  TPLStandard PlStd;
  int32_t Copies;
  int32_t DzwonekCount = 0;
  int32_t PrintJob = 0;

 protected:
  virtual void TranslateSymbol(const std::string& Symbol, std::string& PrnStr) = 0;
  virtual bool StartDoc() = 0;
  virtual bool EndDoc() = 0;
  virtual bool SendData(const std::string& Data) = 0;

  // The selected printer's name ("" when PrinterIndex is not in the list)
  // and the document title, both set when the job starts.
  std::string DeviceName;
  std::string DocTitle;

 private:
  void PrintTheFile();
  bool terminated_ = false;
};

// Raw output to the printer's queue; symbols are dropped.
class TPrintDummyThread : public TPrintThread {
 public:
  using TPrintThread::TPrintThread;

 protected:
  void TranslateSymbol(const std::string& Symbol, std::string& PrnStr) override;
  // False (the job ends, the file is kept and the failure logged) when the
  // printer cannot be opened.
  bool StartDoc() override;
  bool EndDoc() override;
  bool SendData(const std::string& Data) override;

  std::unique_ptr<tarv::print::PrintJob> PrinterHandle;
};

// Raw output with symbols expanded by a printer-driver dictionary.
class TPrintDosDrvThread : public TPrintDummyThread {
 public:
  TPrintDosDrvThread(int32_t aPrinterIndex, PPrnDrvDict aDosDrv, const std::string& aFileName,
                     const std::string& aTitle, bool aFileErase, int32_t aCopies, TPLStandard aPlStd);

  PPrnDrvDict DosDrv;

 protected:
  void TranslateSymbol(const std::string& Symbol, std::string& PrnStr) override;
};

// Graphic output: the text drawn on A4 pages of a PDF that goes to the
// printer's queue; symbols switch fonts and bar codes.
class TPrintGraphTread : public TPrintThread {
 public:
  struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
  };
  TPrintGraphTread(int32_t aPrinterIndex, const TPrnAdvSett& aPrnAdvSett, int32_t aCopies, bool aFileErase,
                   const std::string& aTitle, const std::string& aFileName);

  TPoint CurPos;
  int32_t LineHeight = 0;
  int32_t HeightPixPerPage = 0;
  bool Ignore_SignNewPage = false;
  bool SetNewPage = false;
  TPrnAdvSett PrnAdvSett;
  std::string PrevTextBuf;
  std::string TextBuf;
  TFontSett FontSett;
  bool Horizontal = false;
  TPoint PixPerCm;

 protected:
  void TranslateSymbol(const std::string& Symbol, std::string& PrnStr) override;
  bool StartDoc() override;
  bool EndDoc() override;
  bool SendData(const std::string& Data) override;

 private:
  void BuildFont();
  void PrintTextBuf();
  void NextPage();
  std::string PdfName() const { return FileName + ".pdf"; }

  std::unique_ptr<tarv::print::Canvas> canvas_;
};

// One text to the fiscal-printer server; its own Execute, without the print
// lock; Copies is not used.
class TPrintFiskThread : public TPrintThread {
 public:
  TPrintFiskThread(const std::string& aPrinterName, const std::string& aFileName, bool aFileErase, int32_t aCopies);
  void Execute() override;

  std::string PrinterName;

 protected:
  void TranslateSymbol(const std::string&, std::string& PrnStr) override { PrnStr.clear(); }
  bool StartDoc() override { return true; }
  bool EndDoc() override { return true; }
  bool SendData(const std::string&) override { return true; }
};
