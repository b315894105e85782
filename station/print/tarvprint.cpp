/*
 * Prints finished text files on background threads. PrintFile picks the thread class from the
 * printer name and its settings and starts it; from then on the thread owns itself and, when
 * FileErase is set, the file. Execute takes print_lock, waits for the printer and runs StartDoc,
 * PrintTheFile and EndDoc. PrintTheFile splits the bytes into markup symbols for TranslateSymbol
 * and text for SendData, which the raw classes pass to the printer and the graphic class lays out
 * on PDF pages. Fiscal printers take their own path through a server. Errors on a thread go to the
 * log.
 */
#include "station/print/tarvprint.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/AppGlobals.h"
#include "common/InstallSettings.h"
#include "common/RegAccess.h"
#include "platform/print/BarcodeLibrary.h"
#include "platform/print/PdfCanvas.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"

using tarv::print::CurrentPrintEnv;
using tarv::print::FiskSucceeded;

std::string FFBarcodeLibraryPath() { return InstallSetting("BarcodeLibrary", ""); }

namespace {

constexpr char kEsc = 27;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kBel = 7;
constexpr char kFf = 12;
constexpr int32_t kMaxBells = 99;
constexpr size_t kMaxSymbolLength = 255;

// Jobs of all printers print one after the other.
std::mutex print_lock;

std::mutex threads_lock;
std::condition_variable threads_done;
// Jobs started and not yet finished; read and written under threads_lock.
int running_threads = 0;

void Log(const std::string& text) { WriteTemplateLog(text); }

void RaiseOnFiskFailure(tarv::print::FiskResult result, const char* call) {
  if (!FiskSucceeded(result)) throw Exception(std::string("FiskServer.") + call + " = " + std::to_string(result));
}

// The file's lines as the fiscal server wants them: UTF-8, each ended by CR LF.
std::string FiskText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception("IOError=" + std::to_string(errno));
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // CR LF, a lone CR and a lone LF each end one line: "a\r\nb\rc" gives "a", "b" and "c". For CR
    // LF, end moves on to the LF so that the pair does not yield an extra empty line.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out += tarv::win::Cp1250ToUtf8(text.substr(start, end - start)) + "\r\n";
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

bool HasNonBlank(const std::string& text) { return !Trim(text).empty(); }

int32_t MmToPixels(int32_t ppi, uint16_t mm) { return static_cast<int32_t>(std::lround(ppi * mm / 25.4)); }

uint8_t PrintFileProcAdapter(TPrintManager* Manager, const std::string& PrinterName, const std::string& FileName,
                             const std::string& Title, uint16_t Copies, bool EraseFile) {
  return PrintFile(Manager, PrinterName, FileName, Title, Copies, EraseFile);
}

}  // namespace

// ---------------------------------------------------------------- lookup

namespace {

int32_t IndexIn(const std::vector<std::string>& names, const std::string& PrinterName) {
  const std::string wanted = AnsiUpperCase(PrinterName);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    // List entries may carry a suffix: "Laser on LPT1" is compared as "LASER". PrinterName itself
    // is not shortened.
    const size_t on = name.find(" on ");
    if (on != std::string::npos) name.erase(on);
    if (AnsiUpperCase(name) == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

int32_t FindPrinterIndex(const std::string& PrinterName) {
  return IndexIn(CurrentPrintEnv().PrinterNames(), PrinterName);
}

// Returns 0 once a thread has been started, which says nothing about the printing itself, and 1
// when the job was refused; then the file is left alone whatever FileErase says.
uint8_t PrintFile(TPrintManager* Manager, const std::string& PrinterName, const std::string& FileName,
                  const std::string& Title, int32_t Copies, bool FileErase) {
  // Fiscal printers skip the list and the settings: a name starting with FISK, in any letter case,
  // goes to the fiscal thread.
  if (UpperCase(PrinterName.substr(0, 4)) == "FISK") {
    (new TPrintFiskThread(PrinterName, FileName, FileErase, Copies))->Start();
    return 0;
  }
  // One reading of the list, so that the index and the device agree.
  const std::vector<std::string> names = CurrentPrintEnv().PrinterNames();
  const int32_t index = IndexIn(names, PrinterName);
  if (index == -1 || Manager == nullptr) return 1;

  // Names must match the settings exactly, letter case included. The second printer is tested
  // before the default one, so its entry wins when both have the same name; otherwise entry i
  // belongs to PrinterSettings[i].
  const TPrintManagerEntry* entry = nullptr;
  if (PrinterName == SecondPrinterSettings.Name) {
    entry = &Manager->SecondEntry;
  } else if (PrinterName == DefaultPrinterSettings.Name) {
    entry = &Manager->DefaultEntry;
  } else {
    for (size_t i = 0; i < PrinterSettings.size() && entry == nullptr; ++i) {
      if (PrinterName == PrinterSettings[i].Name) entry = &Manager->Entries[i];
    }
  }
  if (entry == nullptr) return 1;

  const std::string& device = names[static_cast<size_t>(index)];
  if (!CurrentPrintEnv().CanOpen(device)) {
    Log("Wydruk: nie mozna otworzyc drukarki " + PrinterName + ", plik zostaje: " + FileName);
    return 1;
  }

  // Start makes the object delete itself, so thread must not be touched after that call. The
  // dictionary in DosDrv is passed by pointer and has to stay loaded until the job is over.
  TPrintThread* thread;
  if (entry->Kind == 1) {
    thread = new TPrintDosDrvThread(index, entry->DosDrv, FileName, Title, FileErase, Copies, entry->PlStd);
  } else if (entry->Kind == 2) {
    thread = new TPrintGraphTread(index, entry->PrnAdvSett, Copies, FileErase, Title, FileName);
  } else {
    thread = new TPrintDummyThread(index, FileName, Title, FileErase, Copies, entry->PlStd);
  }
  thread->Start();
  return 0;
}

std::shared_ptr<tarv::print::IFiskServer> GetFiskServer(int32_t PrinterNo) {
  std::string machine;
  if (AppRegAccess != nullptr) {
    machine = AppRegAccess->ReadString(PrinterNo == 1 ? "FiskPrinterQMV" : "FiskPrinter", "Server", "");
  }
  return tarv::print::CreateFiskServer(tarv::print::CLSID_CoFiskServer, machine);
}

// Blocks until no job is left, jobs started meanwhile included. Start counts a job before its
// thread exists, so one begun by PrintFile just before is not missed.
void WaitForPrintThreads() {
  std::unique_lock<std::mutex> guard(threads_lock);
  threads_done.wait(guard, [] { return running_threads == 0; });
}

void TarvPrintInitialization() {
  tarv::print::KeepGraphicsLibrariesLoaded();
  PrintFileProc = PrintFileProcAdapter;
}
void TarvPrintFinalization() {
  if (PrintFileProc == PrintFileProcAdapter) PrintFileProc = nullptr;
}

// ---------------------------------------------------------------- layout

int32_t CharsPerLine(const TFontSett& FontSett) {
  // Elite and Condensed together win over either alone, and CPL40 counts only when both are off.
  // Double width halves the result: condensed 134 becomes 67.
  int32_t chars = 80;
  if (FontSett.Elite && FontSett.Condensed) {
    chars = 160;
  } else if (FontSett.Elite) {
    chars = 96;
  } else if (FontSett.Condensed) {
    chars = 134;
  } else if (FontSett.CPL40) {
    chars = 40;
  }
  return FontSett.DoubleWidth ? chars / 2 : chars;
}

tarv::print::FontSpec BuildFontSpec(const TFontSett& FontSett, const TPrnAdvSett& PixelMargins, int32_t pageWidth,
                                    int32_t pageHeight) {
  tarv::print::FontSpec font;
  if (FontSett.BarCodeEAN13) {
    font.face = "EAN13 100%";
    font.pointSize = 40;
    font.charset = 1;
    return font;
  }
  // 0 lines means 64, which also keeps the division below from failing. With 6600 pixels of height
  // and margins of 100 each, 6400 / 64 gives a line height of 100; 4800 pixels of usable width
  // give 4800 / 80 = 60 per character.
  const int32_t lines = PixelMargins.LinesPerPage == 0 ? 64 : PixelMargins.LinesPerPage;
  int32_t height = (pageHeight - PixelMargins.TopMargin - PixelMargins.BottomMargin) / lines;
  int32_t width = (pageWidth - PixelMargins.LeftMargin - PixelMargins.RightMargin) / CharsPerLine(FontSett);
  if (FontSett.Superscript) height /= 2;
  font.weight = FontSett.Emphasized ? 700 : 400;
  font.italic = FontSett.Italic;
  font.underline = FontSett.Underline;
  if (FontSett.BarCode39) {
    font.face = "Free 3 of 9";
    font.charset = 1;
    // Bar codes are drawn larger than text: a height of 100 and a width of 60 both become 300, and
    // double height then makes the height 600.
    height *= 3;
    width *= 5;
  } else {
    font.face = FontSett.FontArial     ? "Arial"
                : FontSett.FontVerdana ? "Verdana"
                : FontSett.FontTahoma  ? "Tahoma"
                                       : "Courier New";
    font.charset = 238;
  }
  if (FontSett.DoubleHeight) height *= 2;
  font.height = height;
  font.width = width;
  return font;
}

// ---------------------------------------------------------------- TPrintThread

TPrintThread::TPrintThread(int32_t aPrinterIndex, const std::string& aFileName, const std::string& aTitle,
                           bool aFileErase, int32_t aCopies, TPLStandard aPlStd)
    : PrinterIndex(aPrinterIndex),
      FileName(aFileName),
      Title(aTitle),
      FileErase(aFileErase),
      PlStd(aPlStd),
      Copies(aCopies) {}

// The file goes with the object, so a path that wants to keep it has to clear FileErase before the
// object is deleted.
TPrintThread::~TPrintThread() {
  if (FileErase) std::remove(FileName.c_str());
}

void TPrintThread::Start() {
  {
    std::lock_guard<std::mutex> guard(threads_lock);
    ++running_threads;
  }
  auto finished = [] {
    std::lock_guard<std::mutex> guard(threads_lock);
    if (--running_threads == 0) threads_done.notify_all();
  };
  try {
    std::thread([this, finished] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 1);
      // The order matters: the destructor may remove the file, and WaitForPrintThreads must not
      // return before that. finished captures nothing of the object, so it still works after the
      // deletion.
      Execute();
      delete this;
      finished();
    }).detach();
  } catch (const std::system_error& error) {
    // No thread: the job cannot print; its file stays for another try.
    Log("Wydruk: nie mozna uruchomic watku wydruku: " + std::string(error.what()) + ", plik zostaje: " + FileName);
    FileErase = false;
    delete this;
    finished();
  }
}

void TPrintThread::Execute() {
  // Held for the entire job, so a job waiting for the printer below also holds up the jobs behind
  // it.
  std::lock_guard<std::mutex> guard(print_lock);
  uint32_t waited = 0;
  while (tarv::print::PrinterPrinting()) {
    // waited adds up the sleep steps and not the time on a clock. Giving up keeps the file, so the
    // text can be printed later.
    if (waited >= kPrinterWaitLimitMs) {
      FileErase = false;
      Log("Wydruk: drukarka zajeta dluzej niz " + std::to_string(kPrinterWaitLimitMs / 1000) +
          " s, zadanie porzucone, plik zostaje: " + FileName);
      return;
    }
    tarv::win::CurrentClock().SleepMs(kPrinterWaitStepMs);
    waited += kPrinterWaitStepMs;
  }
  const std::vector<std::string> names = CurrentPrintEnv().PrinterNames();
  DeviceName = PrinterIndex >= 0 && static_cast<size_t>(PrinterIndex) < names.size()
                   ? names[static_cast<size_t>(PrinterIndex)]
                   : std::string();
  DocTitle = "T-ARV " + Title;
  try {
    if (!StartDoc()) return;
  } catch (const std::exception& error) {
    Log("Wydruk: " + std::string(error.what()));
    return;
  }
  try {
    PrintTheFile();
    EndDoc();
  } catch (const std::exception& error) {
    Log("Wydruk: " + std::string(error.what()));
    // EndDoc runs after an error too, to close the job that StartDoc opened. A second exception is
    // swallowed, because one that escapes a thread function ends the process.
    try {
      EndDoc();
    } catch (const std::exception&) {
    }
  }
}

// Sends the file Copies times within one job, byte by byte. inSymbol and symbol live outside the
// block loop, so a symbol may straddle two blocks.
void TPrintThread::PrintTheFile() {
  std::FILE* file = std::fopen(FileName.c_str(), "rb");
  if (file == nullptr) throw Exception("IOError=" + std::to_string(errno));
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};

  char buffer[kPrintBlockSize];
  int32_t passes = 0;
  bool inSymbol = false;
  std::string symbol;
  std::string converted;
  for (;;) {
    std::fill(std::begin(buffer), std::end(buffer), 0);
    const size_t read = std::fread(buffer, 1, sizeof buffer, file);
    if (std::ferror(file)) throw Exception("Wydruk : IOError = " + std::to_string(errno));
    // Reaching the end counts a pass and rewinds for the next copy.
    bool atEnd = read < sizeof buffer;
    if (!atEnd) {
      // A file whose length is a multiple of the block size ends in a full read. Looking one byte
      // ahead finds that end at once, without an extra empty read.
      const int next = std::fgetc(file);
      if (next == EOF) {
        atEnd = true;
      } else {
        std::ungetc(next, file);
      }
    }
    if (atEnd) {
      ++passes;
      std::rewind(file);
    }
    for (size_t i = 0; i < read; ++i) {
      const char byte = buffer[i];
      if (inSymbol) {
        // ESC or CR ends a symbol. ESC, Italic, ESC, A translates "Italic" and sends A; when CR
        // ends it, the CR is handled below as text, so the line end is kept. Characters beyond 255
        // are dropped.
        if (byte != kEsc && byte != kCr) {
          if (symbol.size() < kMaxSymbolLength) symbol += byte;
          continue;
        }
        inSymbol = false;
        std::string bytes;
        TranslateSymbol(symbol, bytes);
        if (!bytes.empty()) SendData(bytes);
        if (byte == kEsc) continue;
      }
      if (byte == kEsc) {
        inSymbol = true;
        symbol.clear();
      } else if (byte == kBel) {
        // A bell is counted and not sent; the count runs from 0 to 99 and then starts at 0 again.
        DzwonekCount = DzwonekCount >= kMaxBells ? 0 : DzwonekCount + 1;
      } else {
        // Goes out one byte at a time, because the graphic SendData compares its whole argument
        // with CR, LF and form feed.
        ConvertPLChars(std::string(1, byte), Windows, PlStd, converted);
        SendData(converted);
      }
    }
    if (Terminated()) break;
    // Tested after the pass, so the text goes out at least once, even with Copies 0.
    if (atEnd && passes >= Copies) break;
  }
}

// ---------------------------------------------------------------- raw

void TPrintDummyThread::TranslateSymbol(const std::string&, std::string& PrnStr) { PrnStr.clear(); }

bool TPrintDummyThread::StartDoc() {
  PrinterHandle = CurrentPrintEnv().StartJob(DeviceName, DocTitle, tarv::print::DocFormat::Raw);
  if (!PrinterHandle) {
    FileErase = false;
    Log("Wydruk: nie mozna otworzyc drukarki " + DeviceName + ", plik zostaje: " + FileName);
    return false;
  }
  PrintJob = PrinterHandle->JobId();
  return true;
}

bool TPrintDummyThread::EndDoc() {
  if (PrinterHandle) {
    if (!PrinterHandle->Finish()) Log("Wydruk: drukarka " + DeviceName + " nie przyjela zadania " + DocTitle);
    PrinterHandle.reset();
  }
  return true;
}

bool TPrintDummyThread::SendData(const std::string& Data) {
  return PrinterHandle && PrinterHandle->Write(Data.data(), Data.size());
}

TPrintDosDrvThread::TPrintDosDrvThread(int32_t aPrinterIndex, PPrnDrvDict aDosDrv, const std::string& aFileName,
                                       const std::string& aTitle, bool aFileErase, int32_t aCopies,
                                       TPLStandard aPlStd)
    : TPrintDummyThread(aPrinterIndex, aFileName, aTitle, aFileErase, aCopies, aPlStd), DosDrv(aDosDrv) {}

void TPrintDosDrvThread::TranslateSymbol(const std::string& Symbol, std::string& PrnStr) {
  PrnStr.clear();
  if (DosDrv != nullptr) Translate(DosDrv, Symbol.substr(0, kMaxSymbolLength), PrnStr);
}

// ---------------------------------------------------------------- graphic

TPrintGraphTread::TPrintGraphTread(int32_t aPrinterIndex, const TPrnAdvSett& aPrnAdvSett, int32_t aCopies,
                                   bool aFileErase, const std::string& aTitle, const std::string& aFileName)
    : TPrintThread(aPrinterIndex, aFileName, aTitle, aFileErase, aCopies, Windows), PrnAdvSett(aPrnAdvSett) {}

bool TPrintGraphTread::StartDoc() {
  // Pages are drawn into a file of their own first; the printer job is opened only in EndDoc.
  canvas_ = tarv::print::CreatePdfCanvas(PdfName());
  if (!canvas_) {
    FileErase = false;
    Log("Wydruk: nie mozna utworzyc strony " + PdfName() + ", plik zostaje: " + FileName);
    return false;
  }
  const int32_t x = canvas_->PixelsPerInchX();
  const int32_t y = canvas_->PixelsPerInchY();
  HeightPixPerPage = canvas_->PageHeight();
  // The margins change from millimetres to pixels in place, so StartDoc may run only once per
  // object; a second run would convert pixels again.
  PrnAdvSett.LeftMargin = static_cast<uint16_t>(MmToPixels(x, PrnAdvSett.LeftMargin));
  PrnAdvSett.RightMargin = static_cast<uint16_t>(MmToPixels(x, PrnAdvSett.RightMargin));
  PrnAdvSett.TopMargin = static_cast<uint16_t>(MmToPixels(y, PrnAdvSett.TopMargin));
  PrnAdvSett.BottomMargin = static_cast<uint16_t>(MmToPixels(y, PrnAdvSett.BottomMargin));
  PixPerCm = TPoint{static_cast<int32_t>(std::lround(x / 2.54)), static_cast<int32_t>(std::lround(y / 2.54))};
  // BuildFont needs the pixel margins, and LineHeight is measured with the font just set. Later
  // font changes do not touch LineHeight, so the line step stays the same for the entire job.
  BuildFont();
  LineHeight = canvas_->TextHeight("A");
  CurPos = TPoint{PrnAdvSett.LeftMargin, PrnAdvSett.TopMargin};
  SetNewPage = false;
  Ignore_SignNewPage = false;
  DzwonekCount = 0;
  return true;
}

void TPrintGraphTread::BuildFont() {
  canvas_->SetFont(BuildFontSpec(FontSett, PrnAdvSett, canvas_->PageWidth(), canvas_->PageHeight()));
  FontSett.FontChange = false;
}

void TPrintGraphTread::NextPage() {
  canvas_->NewPage();
  CurPos = TPoint{PrnAdvSett.LeftMargin, PrnAdvSett.TopMargin};
  SetNewPage = false;
}

void TPrintGraphTread::PrintTextBuf() {
  // An empty buffer returns before DzwonekCount is reset; the CR and LF cases of SendData depend
  // on that.
  if (TextBuf.empty()) return;
  // On a page of 3300 pixels with a line height of 50, text at 3260 would reach 3310 and goes to a
  // new page. Ignore_SignNewPage then makes SendData swallow the form feed that follows, which
  // would otherwise break the page a second time.
  if (HeightPixPerPage > 0 && HeightPixPerPage < CurPos.Y + LineHeight) {
    NextPage();
    Ignore_SignNewPage = true;
  } else if (CurPos.Y > PrnAdvSett.TopMargin) {
    // A line below the one that overflowed: the page is no longer empty, so
    // the printout's next form feed starts a page again.
    Ignore_SignNewPage = false;
  }
  std::string text = TextBuf;
  if (FontSett.BarCode39 || FontSett.BarCodeEAN13) text = Trim(text);
  if (FontSett.BarCodeEAN13) {
    tarv::print::BarcodeLibrary library(FFBarcodeLibraryPath());
    if (auto converted = library.Ean13(text)) text = *converted;
  }
  PrevTextBuf = text;
  canvas_->TextOut(CurPos.X, CurPos.Y, text);
  CurPos.X += canvas_->TextWidth(text);
  TextBuf.clear();
  DzwonekCount = 0;
}

void TPrintGraphTread::TranslateSymbol(const std::string& Symbol, std::string& PrnStr) {
  PrnStr.clear();
  // Text collected so far must be drawn before the switch changes, or it would appear in the new
  // font.
  PrintTextBuf();
  struct Switch {
    const char* name;
    bool TFontSett::*flag;
    bool value;
  };
  static const Switch switches[] = {
      {"Elite", &TFontSett::Elite, true},
      {"Pica", &TFontSett::Elite, false},
      {"Condensed", &TFontSett::Condensed, true},
      {"DelCondensed", &TFontSett::Condensed, false},
      {"Emphasized", &TFontSett::Emphasized, true},
      {"DelEmphasized", &TFontSett::Emphasized, false},
      {"Italic", &TFontSett::Italic, true},
      {"DelItalic", &TFontSett::Italic, false},
      {"Underline", &TFontSett::Underline, true},
      {"DelUnderline", &TFontSett::Underline, false},
      {"DWidth", &TFontSett::DoubleWidth, true},
      {"DelDWidth", &TFontSett::DoubleWidth, false},
      {"DHeight", &TFontSett::DoubleHeight, true},
      {"DelDHeight", &TFontSett::DoubleHeight, false},
      {"Superscript", &TFontSett::Superscript, true},
      {"DelSuperscript", &TFontSett::Superscript, false},
      {"CPL40", &TFontSett::CPL40, true},
      {"BarCode39", &TFontSett::BarCode39, true},
      {"DelBarCode39", &TFontSett::BarCode39, false},
      {"FontArial", &TFontSett::FontArial, true},
      {"DelFontArial", &TFontSett::FontArial, false},
      {"FontVerdana", &TFontSett::FontVerdana, true},
      {"DelFontVerdana", &TFontSett::FontVerdana, false},
      {"FontTahoma", &TFontSett::FontTahoma, true},
      {"DelFontTahoma", &TFontSett::FontTahoma, false},
      {"FontCourier", &TFontSett::FontCourier, true},
      {"DelFontCourier", &TFontSett::FontCourier, false},
      {"BarCodeEAN13", &TFontSett::BarCodeEAN13, true},
      {"DelBarCodeEAN13", &TFontSett::BarCodeEAN13, false},
  };
  // Names are compared with letter case. A symbol not in the table, such as "NLQ", alters no
  // switch and is not printed.
  for (const Switch& s : switches) {
    if (Symbol == s.name) {
      FontSett.*(s.flag) = s.value;
      break;
    }
  }
  FontSett.FontChange = true;
  BuildFont();
}

bool TPrintGraphTread::SendData(const std::string& Data) {
  const std::string crlf{kCr, kLf};
  // A form feed only marks the page turn; NextPage runs when more text arrives, so a form feed at
  // the end of the file adds no blank page.
  if (Data == std::string(1, kFf) || Data == kFf + crlf) {
    PrintTextBuf();
    // Only the one form feed that follows an automatic break is swallowed.
    if (!Ignore_SignNewPage) SetNewPage = true;
    Ignore_SignNewPage = false;
    if (Data.size() > 1) CurPos = TPoint{PrnAdvSett.LeftMargin, CurPos.Y + LineHeight};
  } else if (Data == std::string(1, kCr)) {
    // Read before PrintTextBuf empties the buffer. One bell with an empty buffer holds the
    // position: BEL, CR, LF moves neither X nor Y, while two bells let both move.
    const bool nonBlank = HasNonBlank(TextBuf);
    PrintTextBuf();
    if (nonBlank || DzwonekCount != 1) CurPos.X = PrnAdvSett.LeftMargin;
  } else if (Data == std::string(1, kLf)) {
    const bool nonBlank = HasNonBlank(TextBuf);
    PrintTextBuf();
    if (nonBlank || DzwonekCount != 1) CurPos.Y += LineHeight;
  } else if (Data == crlf) {
    PrintTextBuf();
    CurPos = TPoint{PrnAdvSett.LeftMargin, CurPos.Y + LineHeight};
  } else {
    if (SetNewPage) NextPage();
    TextBuf += Data;
  }
  return true;
}

bool TPrintGraphTread::EndDoc() {
  // canvas_ is released below, so a second call from Execute returns here.
  if (!canvas_) return true;
  const bool drawn = canvas_->Finish();
  canvas_.reset();
  std::ifstream in(PdfName(), std::ios::binary);
  std::stringstream pdf;
  pdf << in.rdbuf();
  in.close();
  std::unique_ptr<tarv::print::PrintJob> job;
  if (drawn) job = CurrentPrintEnv().StartJob(DeviceName, DocTitle, tarv::print::DocFormat::Pdf);
  if (job) PrintJob = job->JobId();
  const std::string bytes = pdf.str();
  // The calls run left to right and stop at the first failure, which keeps the source file. The
  // page file is removed in either case, since it can be drawn again from the source.
  if (!job || !job->Write(bytes.data(), bytes.size()) || !job->Finish()) {
    FileErase = false;
    Log("Wydruk: nie mozna wydrukowac na " + DeviceName + ", plik zostaje: " + FileName);
  }
  std::remove(PdfName().c_str());
  return true;
}

// ---------------------------------------------------------------- fiscal

TPrintFiskThread::TPrintFiskThread(const std::string& aPrinterName, const std::string& aFileName, bool aFileErase,
                                   int32_t aCopies)
    : TPrintThread(0, aFileName, "Wydruk_FISK", aFileErase, aCopies, NonePL), PrinterName(aPrinterName) {}

// Replaces the base sequence: no StartDoc, no print_lock and no wait for the printer; the text
// goes to the fiscal server as a whole.
void TPrintFiskThread::Execute() {
  try {
    const std::string text = FiskText(FileName);
    // "FISK1" gives 1; "FISK" and "FISK2" give 0.
    const int32_t printerNo = PrinterName.size() >= 5 && PrinterName[4] == '1' ? 1 : 0;
    std::shared_ptr<tarv::print::IFiskServer> server = GetFiskServer(printerNo);
    if (!server) {
      FileErase = false;
      Log("Wydruk: brak serwera drukarki fiskalnej " + PrinterName + ", plik zostaje: " + FileName);
      return;
    }
    int32_t job = 0;
    RaiseOnFiskFailure(server->OpenFiskJob(22, -1, printerNo, job), "OpenFiskJob");
    PrintJob = job;
    int32_t result = 0;
    // From here on a job is open, so each way out of the block has to reach CloseFiskJob.
    try {
      RaiseOnFiskFailure(server->SendFiskText(job, printerNo, text, result), "SendFiskText");
      int32_t status = 0;
      uint32_t waited = 0;
      for (;;) {
        RaiseOnFiskFailure(server->GetFiskJobStatus(job, printerNo, status), "GetFiskJobStatus");
        if (status == -1 || status == -2 || status == -3) break;
        if (waited >= kFiskStatusLimitMs) {
          Log("Wydruk: drukarka fiskalna " + PrinterName + " nie skonczyla zadania " + std::to_string(job) +
              " w " + std::to_string(kFiskStatusLimitMs / 1000) + " s, zadanie zamkniete");
          break;
        }
        tarv::win::CurrentClock().SleepMs(kFiskStatusPollMs);
        waited += kFiskStatusPollMs;
      }
    } catch (...) {
      // The result of this close is not checked, so that the first error is the one reported.
      server->CloseFiskJob(job, printerNo, result);
      throw;
    }
    RaiseOnFiskFailure(server->CloseFiskJob(job, printerNo, result), "CloseFiskJob");
  } catch (const std::exception& error) {
    Log("Wydruk: " + PrinterName + ": " + error.what());
  }
}
