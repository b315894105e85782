/*
 * Turns keystrokes, serial bytes and card numbers into codes and hands them to the registered
 * notifiers. DoMessage frames keyboard input by prefix and suffix; PollLocked reads the serial
 * port and the card reader, run from a timer or, after RunInTask, from a worker thread that passes
 * its codes to the main thread. Both ways lead through Dispatch to the shared BarCodeDispatcher.
 * comMu_ guards the serial buffer and handle: methods ending in Locked need it held, and the
 * polling code releases it before codes are dispatched.
 */
#include "station/devices/BarCodeReader.h"

#include <algorithm>
#include <exception>

#include "common/DebugUt.h"
#include "platform/win/CodePage.h"
#include "platform/win/ExePath.h"
#include "station/devices/Trd55CardReader.h"

using tarv::serial::Message;
using tarv::serial::TheApplication;

TBarCodeDispatcher* BarCodeDispatcher = nullptr;
TBarCodeReader* DefaultBarCodeReader = nullptr;
TBarCodeReaderList* BarCodeReaderList = nullptr;

namespace {

constexpr size_t kShortStringMax = 255;
constexpr size_t kBarCodeMax = 250;  // a longer buffer is noise: start over
constexpr uint32_t kPollMs = 250;
constexpr uint32_t kCardRetryMs = 500;
constexpr uint32_t kPortRetryMs = 5000;
constexpr uint32_t kActivateMs = 800;
constexpr uint32_t kDeactivateMs = 2000;
constexpr size_t kReadChunk = 64;
constexpr int32_t kBarCodeLogDays = 21;

// Upper case of 8-bit text, Polish letters included.
std::string Upper8(std::string_view cp1250) {
  return tarv::win::Utf8ToCp1250(AnsiUpperCase(tarv::win::Cp1250ToUtf8(cp1250)));
}

std::string ShortString(std::string_view text) { return std::string(text.substr(0, kShortStringMax)); }

// The character code a numeric suffix stands for, -1 when it is text.
int SuffixCode(const std::string& suffix) {
  // "13" gives 1 * 10 + 3 = 13, a carriage return. One digit, a non-digit or a value from 255 up
  // stays text.
  if (suffix.size() < 2 || suffix.size() > 3) return -1;
  int code = 0;
  for (char c : suffix) {
    if (c < '0' || c > '9') return -1;
    code = code * 10 + (c - '0');
  }
  return code < 255 ? code : -1;
}

void RestartTimer(tarv::serial::Timer& timer, uint32_t ms) {
  timer.SetEnabled(false);
  timer.SetInterval(ms);
  timer.SetEnabled(true);
}

}  // namespace

// -------------------------------------------------------------------- reader

TBarCodeReader::TBarCodeReader(TComponent* aOwner) : TComponent(aOwner) {
  FApplicationEvents = std::make_unique<tarv::serial::ApplicationEvents>();
  StartTimer(evTO, 1);
  FApplicationEvents->OnMessage = [this](Message& msg, bool& handled) { DoMessage(msg, handled); };
  FApplicationEvents->OnActivate = [this] { DoActivate(); };
  FApplicationEvents->OnMinimize = [this] { DoDeactivate(); };
  FApplicationEvents->OnDeactivate = [this] { DoDeactivate(); };
  FTimer = std::make_unique<tarv::serial::Timer>();
  FTimer->SetInterval(kPollMs);
  FTimer->OnTimer = [this] { DoTimerReadFromComPort(); };
  FTimer->SetEnabled(true);
  if (!DefaultBarCodeReader) DefaultBarCodeReader = this;
}

TBarCodeReader::~TBarCodeReader() {
  BarCodeReaderActive = false;
  // The task uses the port and the log, so it has to end before they go. The log outlives
  // CloseCOM, which writes to it.
  StopTask();
  if (DefaultBarCodeReader == this) DefaultBarCodeReader = nullptr;
  FTimer.reset();
  CloseCOM();
  TARVlog.reset();
  FApplicationEvents.reset();
}

void TBarCodeReader::StopTask() {
  if (!MyTask.joinable()) return;
  // The task's wait and its main-thread call both give way to the stop, so
  // the join is short.
  stopTask_ = true;
  MyEvent.Set();
  MyTask.join();
  // Both signals are cleared so that a later RunInTask does not end at its first wait.
  stopTask_ = false;
  MyEvent.Reset();
}

void TBarCodeReader::WriteToLog(const std::string& text) {
  if (TARVlog) TARVlog->Put(text, true);
}

// ------------------------------------------------------------------ setters

void TBarCodeReader::SetBarCodeReaderNumber(int32_t value) {
  FBarCodeNumber = value;
  // The log is opened once, under the first positive number; a later change of number keeps the
  // same file.
  if (value > 0 && !TARVlog) TARVlog = TTARVlog::New("CzytnikKodowKreskowych" + std::to_string(value) + ".log");
}

void TBarCodeReader::SetKBDPrefix(uint8_t value) {
  // DoMessage compares against upper-case text, so a lower-case prefix letter would never match.
  FKBDReader.KBDPrefix = (value >= 'a' && value <= 'z') ? static_cast<uint8_t>(value - 'a' + 'A') : value;
}

void TBarCodeReader::SetKBDSuffix(const std::string& value) {
  FKBDReader.KBDSuffix = value.empty() ? "\r" : Upper8(ShortString(value));
  // Decided here once: a numeric suffix is a character code and is never
  // looked for as text, which would cut codes that contain its digits.
  FKBDReader.KBDSuffixCode = SuffixCode(FKBDReader.KBDSuffix);
}

void TBarCodeReader::SetCOMPrefix(const std::string& value) {
  std::lock_guard<std::mutex> lock(comMu_);
  FCOMReader.COMPrefix = Upper8(ShortString(value));
}

void TBarCodeReader::SetCOMSuffix(const std::string& value) {
  std::lock_guard<std::mutex> lock(comMu_);
  // Always looked for as text: "13" here means the characters 1 and 3, unlike the keyboard suffix.
  FCOMReader.COMSuffix = value.empty() ? "\r" : Upper8(ShortString(value));
}

void TBarCodeReader::SwitchCOMOff() { SetCOMActive(false); }

void TBarCodeReader::SetCOMPortNumber(uint8_t value) {
  // As with the other line settings, the value takes effect when the port is next opened. The port
  // is therefore switched off, and SetCOMActive(true) is needed to use it again.
  FCOMReader.COMPortNumber = value;
  SwitchCOMOff();
}

void TBarCodeReader::SetCOMBaudRate(uint32_t value) {
  FCOMReader.COMBaudRate = value;
  SwitchCOMOff();
}

void TBarCodeReader::SetCOMWordSize(uint8_t value) {
  FCOMReader.COMWordSize = value;
  SwitchCOMOff();
}

void TBarCodeReader::SetCOMStopBits(TBarCodeStopBits value) {
  FCOMReader.COMStopBits = value;
  SwitchCOMOff();
}

void TBarCodeReader::SetCOMParity(TBarCodeParity value) {
  FCOMReader.COMParity = value;
  SwitchCOMOff();
}

void TBarCodeReader::SetCOMActive(bool value) {
  std::lock_guard<std::mutex> lock(comMu_);
  FCOMReader.COMActive = value;
  if (value) {
    // In the background the wish is just remembered in COMActive; PollLocked opens the port once
    // the application is active.
    if (!FCOMReader.Handle && (FCOMReader.AppActive || FCOMReader.COMExclusive)) OpenCOMLocked();
  } else {
    CloseCOMLocked();
  }
}

void TBarCodeReader::SetCOMExclusive(bool value) {
  FCOMReader.COMExclusive = value;
  DoActivate();
}

// ---------------------------------------------------------- suspend, restore

void TBarCodeReader::Suspend() {
  // The state is saved at the outermost level, since a nested call would save the readers as
  // already off. After two Suspend calls the first Restore lowers the depth to 1 and changes
  // nothing else; the second brings the saved state back.
  if (FSuspendState.Depth == 0) {
    FSuspendState.KBDActive = FKBDReader.KBDActive;
    FSuspendState.COMActive = FCOMReader.COMActive;
    FKBDReader.KBDActive = false;
    SetCOMActive(false);
  }
  ++FSuspendState.Depth;
}

void TBarCodeReader::Restore() {
  if (FSuspendState.Depth == 0) return;
  if (--FSuspendState.Depth > 0) return;
  FKBDReader.KBDActive = FSuspendState.KBDActive;
  SetCOMActive(FSuspendState.COMActive);
}

// ------------------------------------------------------- application events

void TBarCodeReader::DoActivate() {
  WriteToLog("Aktywacja");
  BarCodeReaderActive = true;
  {
    std::lock_guard<std::mutex> lock(comMu_);
    FCOMReader.AppActive = true;
  }
  RestartTimer(*FTimer, kActivateMs);
}

void TBarCodeReader::DoDeactivate() {
  WriteToLog("Deaktywacja");
  BarCodeReaderActive = false;
  RestartTimer(*FTimer, kDeactivateMs);
  std::lock_guard<std::mutex> lock(comMu_);
  if (Trd55CardReader) Trd55CardReader->LogLine("DoDeactivate " + tarv::win::HostExePath());
  FCOMReader.AppActive = false;
  // Windows gives a serial port to one program at a time, so both ports are released in the
  // background unless this reader is exclusive.
  if (!FCOMReader.COMExclusive) {
    try {
      CloseCOMLocked();
      if (Trd55CardReader) Trd55CardReader->ClosePort();
    } catch (...) {
    }
  }
}

// ------------------------------------------------------------ keyboard wedge

void TBarCodeReader::DoMessage(Message& Msg, bool& Handled) {
  // The hook sees every message, not just key presses, and may mark it handled; an exception from
  // it does not stop the reading.
  if (OnMessageEv) {
    try {
      OnMessageEv(Msg, Handled);
    } catch (...) {
    }
  }
  if (Msg.message != tarv::serial::WM_KEYDOWN || !FKBDReader.KBDActive) return;
  auto& kbd = FKBDReader;
  for (char c : TheApplication().TranslateKey(Msg.wParam)) {
    if (kbd.BarCode.size() < kShortStringMax) kbd.BarCode += Upper8(std::string(1, c));
  }
  if (kbd.BarCode.size() > kBarCodeMax) {
    kbd.BarCode.clear();
    kbd.State = bcsWaitForPrefix;
  }
  const char prefix = static_cast<char>(kbd.KBDPrefix);
  // With prefix # and a carriage return as suffix, the keys # 1 2 Enter deliver "12". Before the
  // prefix, keys go on to the application; from the prefix to the suffix they are kept from it by
  // setting Handled.
  if (kbd.State == bcsWaitForPrefix) {
    if (kbd.BarCode.find(prefix) != std::string::npos) {
      kbd.BarCode.clear();
      kbd.State = bcsWaitForSuffix;
      Handled = true;
      StartTimerSecs(evTO, 2);
    }
    return;
  }
  if (!kbd.BarCode.empty() && kbd.BarCode[0] == prefix) {
    // A doubled prefix types the prefix itself.
    kbd.BarCode.clear();
    kbd.State = bcsWaitForPrefix;
    return;
  }
  size_t pos = kbd.KBDSuffixCode >= 0 ? kbd.BarCode.find(static_cast<char>(kbd.KBDSuffixCode))
                                      : kbd.BarCode.find(kbd.KBDSuffix);
  if (pos != std::string::npos) {
    std::string code = kbd.BarCode.substr(0, pos);
    kbd.BarCode.clear();
    kbd.State = bcsWaitForPrefix;
    if (BarCodeDispatcher) Dispatch(code);
  }
  Handled = true;
  // Checked after the suffix, and just when a key arrives: a pause longer than the limit drops an
  // unfinished code at the next key.
  if (TimerExpired(evTO)) {
    kbd.BarCode.clear();
    kbd.State = bcsWaitForPrefix;
  }
}

// ---------------------------------------------------------------- COM polling

void TBarCodeReader::DoTimerReadFromComPort() {
  // Undoes a longer wait left by a failed poll or by an activation change.
  FTimer->SetInterval(kPollMs);
  std::vector<std::string> codes;
  uint32_t next;
  {
    std::lock_guard<std::mutex> lock(comMu_);
    next = PollLocked(codes);
  }
  if (next != kPollMs) FTimer->SetInterval(next);
  // comMu_ is free again here; it is not recursive, so a handler calling SetCOMActive under it
  // would deadlock.
  for (const auto& code : codes) Dispatch(code);
}

uint32_t TBarCodeReader::PollLocked(std::vector<std::string>& codes) {
  uint32_t next = kPollMs;
  auto& com = FCOMReader;
  if (TTrd55CardReader* card = Trd55CardReader; card && com.AppActive) {
    if (!card->Opened && !card->Failed) {
      card->LogLine("DoTimer " + tarv::win::HostExePath());
      if (!card->OpenPort(card->PortNumber)) next = kCardRetryMs;
      if (card->Failed) card->LogLine("ERROR !!!");
    }
    if (card->Opened) {
      // Taken aside, not through the scanner's buffer, so that a code the
      // serial scanner is still sending survives.
      std::string number = card->TakeCardNumber();
      if (!number.empty()) codes.push_back(number);
    }
  }
  if (!com.COMActive || !com.AppActive) return next;
  // Codes already taken from the card reader still reach the caller through codes, whatever the
  // serial port does.
  if (!com.Handle && !OpenCOMLocked()) return kPortRetryMs;
  char buffer[kReadChunk];
  for (;;) {
    int64_t n = com.Handle->Read(buffer, sizeof buffer);
    if (n < 0) {
      // An unplugged scanner: closed, so that a later poll opens the port
      // afresh once it is back. What came of a code so far is lost.
      WriteToLog("COM PORT RS - BŁĄD ODCZYTU");
      CloseCOMLocked();
      com.BarCode.clear();
      com.State = bcsWaitForPrefix;
      return next;
    }
    if (n == 0) break;
    // Each chunk gives the code two more seconds; FrameCOMLocked raises that to four when a new
    // code begins.
    StartTimerSecs(evTO, 2);
    com.BarCode += Upper8(std::string_view(buffer, static_cast<size_t>(n)));
    FrameCOMLocked(codes);
  }
  if (com.State == bcsWaitForSuffix && TimerExpired(evTO)) {
    com.BarCode.clear();
    com.State = bcsWaitForPrefix;
  }
  return next;
}

void TBarCodeReader::FrameCOMLocked(std::vector<std::string>& codes) {
  auto& com = FCOMReader;
  // Bytes after a suffix may already begin the next code: go on with them.
  for (;;) {
    if (com.State == bcsWaitForPrefix && !com.COMPrefix.empty()) {
      // Anything before the prefix is dropped with it. A prefix split between two reads is still
      // found, because the buffer is kept.
      size_t at = com.BarCode.find(com.COMPrefix);
      if (at != std::string::npos) {
        com.BarCode.erase(0, at + com.COMPrefix.size());
        com.State = bcsWaitForSuffix;
        StartTimerSecs(evTO, 4);
      }
    } else if (com.State == bcsWaitForPrefix && !com.BarCode.empty()) {
      // Without a prefix a code starts with the first byte after the
      // previous suffix.
      com.State = bcsWaitForSuffix;
      StartTimerSecs(evTO, 4);
    }
    if (com.State != bcsWaitForSuffix) break;
    size_t at = com.BarCode.find(com.COMSuffix);
    if (at == std::string::npos) break;
    // Without a prefix a lone suffix frames nothing, not an empty code.
    if (at > 0 || !com.COMPrefix.empty()) codes.push_back(com.BarCode.substr(0, at));
    // With no prefix and suffix "\r", the buffer "123\r45" yields "123"; "45" stays and opens the
    // next code.
    com.BarCode.erase(0, at + com.COMSuffix.size());
    com.State = bcsWaitForPrefix;
  }
  // Noise that never brings a prefix would fill the buffer and deafen the
  // reader: start over, as the keyboard path does.
  if (com.BarCode.size() > kBarCodeMax) {
    com.BarCode.clear();
    com.State = bcsWaitForPrefix;
  }
}

void TBarCodeReader::Dispatch(const std::string& code) {
  if (!BarCodeDispatcher) return;
  // The buffers hold code page 1250 bytes, while notifiers and the log get UTF-8.
  const std::string text = tarv::win::Cp1250ToUtf8(code);
  BarCodeDispatcher->DispatchBarCode(text, FBarCodeNumber);
  WriteToLog(text);
}

bool TBarCodeReader::OpenCOM() {
  std::lock_guard<std::mutex> lock(comMu_);
  return OpenCOMLocked();
}

void TBarCodeReader::CloseCOM() {
  std::lock_guard<std::mutex> lock(comMu_);
  CloseCOMLocked();
}

bool TBarCodeReader::OpenCOMLocked() {
  auto& com = FCOMReader;
  if (!com.COMActive || com.Handle) return com.Handle != nullptr;
  const std::string number = std::to_string(com.COMPortNumber);
  // Windows knows COM1 to COM9 by plain name; higher numbers need the device path prefix, so port
  // 12 becomes \\?\COM12.
  const std::string name = com.COMPortNumber < 10 ? "COM" + number : "\\\\?\\COM" + number;
  WriteToLog("COM PORT RS - " + name);
  com.Handle = tarv::serial::CurrentSerialEnv().OpenPort(name);
  if (!com.Handle) {
    WriteToLog("COM PORT RS - BŁĄD !!! ");
    return false;
  }
  tarv::serial::LineSettings line;
  if (!com.Handle->GetLineSettings(line)) {
    // A port that cannot be set up is closed, so the next try opens afresh.
    CloseCOMLocked();
    return false;
  }
  WriteToLog("COM PORT RS - OK");
  line.baudRate = com.COMBaudRate;
  line.dataBits = com.COMWordSize;
  // The two casts need both enums to number their values alike.
  line.stopBits = static_cast<tarv::serial::StopBits>(com.COMStopBits);
  line.parity = static_cast<tarv::serial::Parity>(com.COMParity);
  if (!com.Handle->SetLineSettings(line)) {
    CloseCOMLocked();
    return false;
  }
  // Reads return at once with what has arrived: the platform's ports never
  // wait.
  return true;
}

void TBarCodeReader::CloseCOMLocked() {
  if (!FCOMReader.Handle) return;
  WriteToLog("COM PORT RS ZAMYKAM " + std::to_string(FCOMReader.COMPortNumber));
  FCOMReader.Handle.reset();
}

// --------------------------------------------------------------------- task

void TBarCodeReader::RunInTask() {
  WriteToLog("Uruchamiam proces: " + std::to_string(FBarCodeNumber));
  // Assigning to a std::thread that is still joinable ends the program, so an earlier task is
  // stopped first.
  StopTask();
  // The timer gives way to the task, so that the port is not polled from two threads.
  FTimer->OnTimer = nullptr;
  FTimer->SetEnabled(false);
  BarCodeReaderActive = true;
  MyTask = std::thread([this] {
    uint32_t interval = kPollMs;
    while (BarCodeReaderActive && !stopTask_) {
      if (MyEvent.WaitFor(interval)) break;
      try {
        std::vector<std::string> codes;
        {
          std::lock_guard<std::mutex> lock(comMu_);
          interval = PollLocked(codes);
        }
        for (const auto& code : codes) {
          // Handlers run on the main thread. Synchronize waits for it, and the main thread may
          // itself be waiting for comMu_, so the lock must be released by now. A false result ends
          // the task.
          if (!TheApplication().Synchronize([this, code] { Dispatch(code); }, stopTask_)) return;
        }
      } catch (...) {
        // An exception leaving a thread function would end the program.
        return;
      }
    }
  });
}

// ----------------------------------------------------------------- notifiers

void TBarCodeDispatcher::Remove(TBarCodeNotifier* notifier) {
  items_.erase(std::remove(items_.begin(), items_.end(), notifier), items_.end());
}

void TBarCodeDispatcher::DispatchBarCode(const std::string& aBarCode, int32_t BarCodeReaderNumber) {
  bool cancel = false;
  // Runs from the end of the list and stops when a handler sets cancel. With five notifiers, if
  // the handler at index 4 frees three, Count() is 2: indices 3 and 2 are skipped and index 1
  // comes next.
  for (int32_t i = Count() - 1; i >= 0 && !cancel; --i) {
    // A handler may free notifiers: stop at the end of what is left.
    if (i >= Count()) continue;
    TBarCodeNotifier* item = items_[static_cast<size_t>(i)];
    try {
      int32_t own = item->BarCodeReaderNumber();
      // 0 on either side matches all: a code from reader 2 goes to notifiers numbered 2 and 0, one
      // from reader 0 to every notifier.
      if (own == BarCodeReaderNumber || BarCodeReaderNumber == 0 || own == 0) item->DoReadBarCode(aBarCode, cancel);
    } catch (const std::exception& e) {
      try {
        std::string who = item->Owner() ? item->Owner()->Name() + " = " : "";
        WriteLog(kBarCodeLogName, who + e.what(), kBarCodeLogDays);
      } catch (...) {
      }
    }
  }
}

TBarCodeNotifier::TBarCodeNotifier(TComponent* aOwner) : TComponent(aOwner) {
  // The first notifier creates the dispatcher, which BarCodeReaderFinalization deletes; a notifier
  // that outlives it finds nullptr in its destructor.
  if (!BarCodeDispatcher) BarCodeDispatcher = new TBarCodeDispatcher;
  BarCodeDispatcher->Add(this);
}

TBarCodeNotifier::~TBarCodeNotifier() {
  if (BarCodeDispatcher) BarCodeDispatcher->Remove(this);
}

void TBarCodeNotifier::DoReadBarCode(const std::string& aBarCode, bool& aCancelDispatch) {
  if (FOnReadBarCode) FOnReadBarCode(this, aBarCode, aCancelDispatch);
}

// ---------------------------------------------------------------- the list

TBarCodeReaderList::~TBarCodeReaderList() {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    try {
      FreeComponent(*it);
    } catch (...) {
    }
  }
}

void TBarCodeReaderList::SuspendAll() {
  for (TBarCodeReader* reader : items_) reader->Suspend();
}

// ------------------------------------------------------------- load, unload

void BarCodeReaderInitialization() {
  BarCodeDispatcher = nullptr;
  BarCodeReaderList = new TBarCodeReaderList;
}

void BarCodeReaderFinalization() {
  if (BarCodeReaderList) {
    BarCodeReaderList->SuspendAll();
    try {
      delete BarCodeReaderList;
    } catch (...) {
    }
    BarCodeReaderList = nullptr;
  }
  try {
    delete BarCodeDispatcher;
    BarCodeDispatcher = nullptr;
    // A reader freed with the list has already cleared this pointer in its destructor, so what
    // remains is a default reader outside the list.
    if (DefaultBarCodeReader) FreeComponent(DefaultBarCodeReader);
  } catch (...) {
  }
  // Repeated because an exception above skips the assignment.
  BarCodeDispatcher = nullptr;
  DefaultBarCodeReader = nullptr;
}
