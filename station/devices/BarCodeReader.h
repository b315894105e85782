#pragma once
// Bar codes for the station screens. A reader cuts complete codes out of two
// inputs and hands each to the process-wide dispatcher, which passes it to
// the screens' notifiers:
//  - a keyboard-wedge scanner types its codes as keys framed by a prefix
//    character and a suffix; the reader keeps those keys from the screen;
//  - a serial scanner sends them on a COM port, framed by a prefix and a
//    suffix text (without a prefix a code starts right after the previous
//    suffix), which the reader polls every 250 ms (or from a task of its
//    own, RunInTask). A failed read closes the port, so the next poll opens
//    it again once the scanner is back.
// The same polling passes on the card numbers of the TRD-55 card reader when
// the station program made one.
//
// Codes, prefixes and suffixes are 8-bit strings of up to 255 characters in
// code page 1250, compared upper-cased; a dispatched code is UTF-8 text.
//
// Thread use: readers, notifiers and the dispatcher belong to the main
// thread. With RunInTask the COM polling runs on the reader's task and only
// the dispatch is carried to the main thread; the port is guarded by the
// reader's lock, so the properties may still be set on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ApTimer.h"
#include "common/DISPLOG.h"
#include "platform/serial/AppInput.h"
#include "platform/serial/Event.h"
#include "platform/serial/SerialPort.h"
#include "platform/vcl/Classes.h"

enum TBarCodeReaderState { bcsWaitForPrefix, bcsWaitForSuffix };
enum TBarCodeStopBits { OneStopBit = 0, One5StopBits = 1, TwoStopBits = 2 };
enum TBarCodeParity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
enum TBarCodeErrorAction { bceaFail, bceaAbort, bceaIgnore };

using TBarCodeReadEvent = std::function<void(TComponent* Sender, const std::string& aBarCode, bool& aCancelDispatch)>;
// Declared for the screens; no reader path raises it.
using TBarCodeErrorEvent =
    std::function<void(TComponent* Sender, const std::exception& E, TBarCodeErrorAction& ErrorAction)>;

inline constexpr const char* kBarCodeLogName = "BarCode_.log";

class TBarCodeReader : public TComponent {
 public:
  // Defaults: number 0, keyboard and COM off, keyboard prefix "|", suffixes
  // CR, COM1 at 9600 baud, 8 data bits, one stop bit, no parity. Listens to
  // the application, polls every 250 ms, and becomes the default reader
  // when there is none.
  explicit TBarCodeReader(TComponent* aOwner);
  // Ends the task, closes the port, stops listening.
  ~TBarCodeReader() override;

  // Switches both inputs off, remembering them at the outermost call;
  // Restore switches them back when the last Suspend is undone.
  void Suspend();
  void Restore();
  // Moves the COM polling from the timer to a task of the reader's own
  // (a task already running is ended first).
  void RunInTask();

  int32_t BarCodeReaderNumber() const { return FBarCodeNumber; }
  // Above 0, the reader logs to "CzytnikKodowKreskowych<N>.log".
  void SetBarCodeReaderNumber(int32_t value);
  bool KBDActive() const { return FKBDReader.KBDActive; }
  void SetKBDActive(bool value) { FKBDReader.KBDActive = value; }
  uint8_t KBDPrefix() const { return FKBDReader.KBDPrefix; }
  // A lower-case letter is stored upper-case.
  void SetKBDPrefix(uint8_t value);
  const std::string& KBDSuffix() const { return FKBDReader.KBDSuffix; }
  // Upper-cased; empty means CR. A decimal number of two or three digits
  // below 255 ("35") stands for the character of that code ("#").
  void SetKBDSuffix(const std::string& value);
  bool COMActive() const { return FCOMReader.COMActive; }
  // On: opens the port when it is closed and the application is in the
  // foreground or COMExclusive is set. Off: closes it.
  void SetCOMActive(bool value);
  const std::string& COMPrefix() const { return FCOMReader.COMPrefix; }
  void SetCOMPrefix(const std::string& value);  // upper-cased; may be empty
  const std::string& COMSuffix() const { return FCOMReader.COMSuffix; }
  void SetCOMSuffix(const std::string& value);  // upper-cased; empty means CR
  // The line settings switch COM reading off until COMActive is set again.
  uint8_t COMPortNumber() const { return FCOMReader.COMPortNumber; }
  void SetCOMPortNumber(uint8_t value);
  uint32_t COMBaudRate() const { return FCOMReader.COMBaudRate; }
  void SetCOMBaudRate(uint32_t value);
  uint8_t COMWordSize() const { return FCOMReader.COMWordSize; }
  void SetCOMWordSize(uint8_t value);
  TBarCodeStopBits COMStopBits() const { return FCOMReader.COMStopBits; }
  void SetCOMStopBits(TBarCodeStopBits value);
  TBarCodeParity COMParity() const { return FCOMReader.COMParity; }
  void SetCOMParity(TBarCodeParity value);
  bool COMExclusive() const { return FCOMReader.COMExclusive; }
  // Keeps the port open while the application is in the background.
  void SetCOMExclusive(bool value);
  TBarCodeErrorEvent OnError;
  tarv::serial::ApplicationEvents* ApplicationEvents() const { return FApplicationEvents.get(); }

  // Handlers of the application's events and of the poll timer.
  void DoMessage(tarv::serial::Message& Msg, bool& Handled);
  void DoActivate();
  void DoDeactivate();
  void DoTimerReadFromComPort();
  // Opens the port when COMActive is on and the port closed; false when it
  // could not be opened or set up (the port is then closed).
  bool OpenCOM();
  void CloseCOM();
  void WriteToLog(const std::string& text);

  // What the tests look at.
  bool COMOpen() const { return FCOMReader.Handle != nullptr; }
  TBarCodeReaderState KBDState() const { return FKBDReader.State; }
  TBarCodeReaderState COMState() const { return FCOMReader.State; }
  const tarv::serial::Timer& PollTimer() const { return *FTimer; }
  bool TaskRunning() const { return MyTask.joinable(); }

  // The application's previous message handler, called first.
  std::function<void(tarv::serial::Message&, bool&)> OnMessageEv;

 protected:
  std::thread MyTask;
  tarv::serial::Event MyEvent{false, false};

 private:
  struct KBDReader {
    bool KBDActive = false;
    TBarCodeReaderState State = bcsWaitForPrefix;
    uint8_t KBDPrefix = '|';
    std::string KBDSuffix = "\r";
    int KBDSuffixCode = -1;  // the suffix's character code when it is a number, else -1
    std::string BarCode;
  };
  struct COMReader {
    bool COMActive = false;
    bool AppActive = true;
    bool COMExclusive = false;
    std::unique_ptr<tarv::serial::SerialPort> Handle;
    TBarCodeReaderState State = bcsWaitForPrefix;
    std::string COMPrefix;
    std::string COMSuffix = "\r";
    std::string BarCode;
    uint8_t COMPortNumber = 1;
    uint32_t COMBaudRate = 9600;
    uint8_t COMWordSize = 8;
    TBarCodeStopBits COMStopBits = OneStopBit;
    TBarCodeParity COMParity = NoParity;
  };
  struct SuspendState {
    int32_t Depth = 0;
    bool KBDActive = false;
    bool COMActive = false;
  };

  // One poll of the card reader and the port, under comMu_. Fills codes
  // with what is to be dispatched and returns the interval to the next poll.
  uint32_t PollLocked(std::vector<std::string>& codes);
  // Cuts the complete codes out of the COM buffer.
  void FrameCOMLocked(std::vector<std::string>& codes);
  bool OpenCOMLocked();
  void CloseCOMLocked();
  void SwitchCOMOff();
  void Dispatch(const std::string& code);
  void StopTask();

  EventTimer evTO;
  std::atomic<bool> BarCodeReaderActive{false};
  std::unique_ptr<TTARVlog> TARVlog;
  std::unique_ptr<tarv::serial::ApplicationEvents> FApplicationEvents;
  std::unique_ptr<tarv::serial::Timer> FTimer;
  int32_t FBarCodeNumber = 0;
  SuspendState FSuspendState;
  KBDReader FKBDReader;
  COMReader FCOMReader;
  std::mutex comMu_;  // the COM reader and the card reader's port
  std::atomic<bool> stopTask_{false};
};

// Hands codes to the notifiers; owns none of them.
class TBarCodeNotifier;
class TBarCodeDispatcher {
 public:
  // From the last notifier to the first, each that takes codes of
  // BarCodeReaderNumber (its number equals it, or either is 0) runs its
  // handler; a handler that sets aCancelDispatch ends the walk. A failing
  // handler is logged to "BarCode_.log" and the walk goes on.
  void DispatchBarCode(const std::string& aBarCode, int32_t BarCodeReaderNumber);
  TBarCodeNotifier* GetItems(int32_t Index) const { return items_.at(static_cast<size_t>(Index)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(TBarCodeNotifier* notifier) { items_.push_back(notifier); }
  void Remove(TBarCodeNotifier* notifier);

 private:
  std::vector<TBarCodeNotifier*> items_;
};

class TBarCodeNotifier : public TComponent {
 public:
  // Number 0 (every reader); joins the dispatcher, creating it when none.
  explicit TBarCodeNotifier(TComponent* aOwner);
  ~TBarCodeNotifier() override;

  int32_t BarCodeReaderNumber() const { return FBarCodeReaderNumber; }
  void SetBarCodeReaderNumber(int32_t value) { FBarCodeReaderNumber = value; }
  const TBarCodeReadEvent& OnReadBarCode() const { return FOnReadBarCode; }
  void SetOnReadBarCode(TBarCodeReadEvent handler) { FOnReadBarCode = std::move(handler); }
  // Runs the handler when one is set.
  void DoReadBarCode(const std::string& aBarCode, bool& aCancelDispatch);

 private:
  TBarCodeReadEvent FOnReadBarCode;
  int32_t FBarCodeReaderNumber = 0;
};

// Readers the station program hands over: the list owns them, and the unload
// step suspends them all before freeing them.
class TBarCodeReaderList {
 public:
  TBarCodeReaderList() = default;
  ~TBarCodeReaderList();
  TBarCodeReaderList(const TBarCodeReaderList&) = delete;
  TBarCodeReaderList& operator=(const TBarCodeReaderList&) = delete;
  void Add(TBarCodeReader* reader) { items_.push_back(reader); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TBarCodeReader* Items(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  void SuspendAll();

 private:
  std::vector<TBarCodeReader*> items_;
};

// Process-wide: the dispatcher (made by the first notifier), the first
// reader created, and the list of readers (made at load).
extern TBarCodeDispatcher* BarCodeDispatcher;
extern TBarCodeReader* DefaultBarCodeReader;
extern TBarCodeReaderList* BarCodeReaderList;

// Load: no dispatcher, the reader list created. Unload: the list's readers
// suspended and freed, then the dispatcher and the default reader.
void BarCodeReaderInitialization();
void BarCodeReaderFinalization();
