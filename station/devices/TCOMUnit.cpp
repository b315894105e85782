/*
 * Opens numbered serial ports, sets their line and keeps a process-wide list through which they
 * can be closed together. The TCOM constructor runs the whole path: wait for the gap since the
 * last open, try the port names, set the line, create the event, join the list. Done walks it
 * back, leaving the list before it closes the device. The list and the time of the last open share
 * one lock, which is not recursive, so code holding it must not call the register, unregister,
 * close-all or gap functions.
 */
#include "station/devices/TCOMUnit.h"

#include <cerrno>
#include <exception>
#include <mutex>

#include "common/DebugUt.h"
#include "platform/win/Clock.h"

using tarv::serial::LastSystemError;
using tarv::serial::SerialPort;

namespace {

constexpr int kOpenAttempts = 2;
constexpr uint64_t kOpenGapMs = 50;
constexpr uint32_t kRetryWaitMs = 200;
constexpr int32_t kStageDays = 7;
constexpr int32_t kErrorDays = 14;

struct UnitState {
  std::mutex lock;
  TActiveRSList list;
  uint64_t lastOpen = 0;
};

// Built on the first call, so the lock and the list exist even for a port opened before the load
// step has run.
UnitState& Unit() {
  static UnitState state;
  return state;
}

void LogErrorCode() { WriteLog(kCOMLogName, "error code: " + std::to_string(LastSystemError()), kErrorDays); }

}  // namespace

// ------------------------------------------------------------------ the list

int32_t TActiveRSList::Add(TCOM* port) {
  items_.push_back(port);
  return Count() - 1;
}

int32_t TActiveRSList::IndexOf(const TCOM* port) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == port) return static_cast<int32_t>(i);
  }
  return -1;
}

void TActiveRSList::Delete(int32_t index) { items_.erase(items_.begin() + index); }

void RegisterActivePort(TCOM& port) {
  std::lock_guard<std::mutex> lock(Unit().lock);
  port.ListIndex = Unit().list.Add(&port);
}

// Looks the object up again instead of using ListIndex, because a Delete shifts the entries behind
// it: with ports at 0, 1 and 2, removing the first leaves the others at 0 and 1.
void UnregisterActivePort(TCOM& port) {
  if (port.ListIndex < 0) return;
  std::lock_guard<std::mutex> lock(Unit().lock);
  int32_t index = Unit().list.IndexOf(&port);
  if (index >= 0) Unit().list.Delete(index);
}

void CloseAllActivePorts() {
  std::lock_guard<std::mutex> lock(Unit().lock);
  auto& list = Unit().list;
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    try {
      // Resetting closes the device and marks the handle invalid, so the
      // owner's later close cannot close a descriptor reused meanwhile.
      list.Items(i)->Handle.reset();
    } catch (...) {
    }
  }
}

int32_t ActivePortCount() {
  std::lock_guard<std::mutex> lock(Unit().lock);
  return Unit().list.Count();
}

// --------------------------------------------------------------- unit helpers

void WaitOpenGap() {
  uint64_t last;
  {
    std::lock_guard<std::mutex> lock(Unit().lock);
    last = Unit().lastOpen;
  }
  uint64_t elapsed = GetTickCount64() - last;
  // An open 20 ms after the last one sleeps 130 ms. The lock is free meanwhile, so other threads
  // can still list and unlist ports.
  if (elapsed < kOpenGapMs) Sleep(static_cast<uint32_t>(kOpenGapMs + 100 - elapsed));
  std::lock_guard<std::mutex> lock(Unit().lock);
  Unit().lastOpen = GetTickCount64();
}

void LogCOMStage(const std::string& text, const std::string& stage, bool handleValid) {
  if (handleValid) {
    WriteLog(kCOMLogName, text + " :" + stage, kStageDays);
  } else {
    WriteLog(kCOMLogName, text + " INVALID_HANDLE_VALUE  :" + stage, kStageDays);
    LogErrorCode();
  }
}

void LogCOMException(const std::string& name, const std::string& message, const std::string& stage) {
  WriteLog(kCOMLogName, name + " Exception " + message + "  :" + stage, kErrorDays);
  LogErrorCode();
}

std::unique_ptr<SerialPort> TryOpenPort(const std::string& name) {
  auto& env = tarv::serial::CurrentSerialEnv();
  std::unique_ptr<SerialPort> handle;
  // Kept outside the try so that the handlers can log which name was being tried when an exception
  // ended the sequence.
  std::string stage = "0";
  try {
    handle = env.OpenPort(name);
    LogCOMStage(name, stage, handle != nullptr);
    if (!handle) {
      Sleep(kRetryWaitMs);
      stage = "2";
      handle = env.OpenPort("\\\\.\\" + name);
      LogCOMStage(name, stage, handle != nullptr);
    }
    if (!handle) {
      Sleep(kRetryWaitMs);
      stage = "4";
      handle = env.OpenPort("\\\\\\\\.\\\\" + name);
      LogCOMStage(name, stage, handle != nullptr);
    }
  } catch (const std::exception& e) {
    handle.reset();
    LogCOMException(name, e.what(), stage);
  } catch (...) {
    handle.reset();
    LogCOMException(name, "unknown exception", stage);
  }
  return handle;
}

// ---------------------------------------------------------------- the port

TCOM::TCOM(uint8_t aPortNumber, const TCOMParams& Params) {
  WaitOpenGap();
  Opened = true;
  const std::string name = "COM" + std::to_string(aPortNumber);
  PortNumber = aPortNumber;
  EventName = "EventCOM" + std::to_string(aPortNumber);
  LogCOMStage(name, "\r\n", HandleValid());
  LogCOMStage(name, "INIT", HandleValid());
  // Each pass tries three names, so a port that stays shut costs up to six opens and four waits of
  // 200 ms before the constructor gives up.
  for (int attempt = 0; attempt < kOpenAttempts && !HandleValid(); ++attempt) Handle = TryOpenPort(name);
  if (!HandleValid()) Opened = false;
  if (Opened && SetCOMParam(Params)) {
    LogCOMStage(name, "SetCOMParam", HandleValid());
    Handle.reset();
    Opened = false;
  }
  if (HandleValid() && Handle->SetEventMask(tarv::serial::kEventTxEmpty)) {
    EventHandle = std::make_unique<tarv::serial::Event>(true, false, EventName);
    EventHandle->Set();
  }
  Counter3 = 0;
  // An object whose open failed is listed too; closing all ports then just resets an empty handle.
  RegisterActivePort(*this);
  if (Opened) LogCOMStage(name, "OK", HandleValid());
}

TCOM::~TCOM() { TCOM::Done(); }

void TCOM::Done() {
  if (closed_) return;
  closed_ = true;
  WriteLog(kCOMLogName, std::to_string(PortNumber) + " Zamykam", kErrorDays);
  try {
    // Leaving the list first means that CloseAllActivePorts, which works under the lock, can no
    // longer reach this handle when it is reset below. The second try block closes the port even
    // if this one throws.
    EventHandle.reset();
    UnregisterActivePort(*this);
  } catch (...) {
  }
  try {
    Handle.reset();
  } catch (...) {
  }
}

bool TCOM::SetCOMParam(const TCOMParams& Params) {
  if (!HandleValid()) {
    tarv::serial::SetLastSystemError(EBADF);
    return true;
  }
  tarv::serial::LineSettings line;
  if (!Handle->GetLineSettings(line)) return true;
  line.baudRate = Params.BaudRate;
  line.dataBits = Params.DataBits;
  line.stopBits = Params.StopBits == 2 ? tarv::serial::StopBits::Two : tarv::serial::StopBits::One;
  switch (Params.Parity) {
    case 1: line.parity = tarv::serial::Parity::Even; break;
    case 2: line.parity = tarv::serial::Parity::Odd; break;
    case 3: line.parity = tarv::serial::Parity::Mark; break;
    case 4: line.parity = tarv::serial::Parity::Space; break;
    default: line.parity = tarv::serial::Parity::None; break;
  }
  // Bits of one character on the line: data, the stop code as given, and
  // one for the parity bit.
  double bits = Params.DataBits + Params.StopBits + (line.parity != tarv::serial::Parity::None ? 1 : 0);
  // With the card reader's 2400 baud, 8 data bits, stop code 1 and no parity, bits is 9 and a
  // character takes 3.75 ms. A zero baud rate leaves CharTimeMs as it was instead of dividing by
  // zero.
  if (Params.BaudRate > 0 && bits > 0) CharTimeMs = 1000.0 / (Params.BaudRate / bits);
  line.rtsFlowControl = false;
  if (!Handle->SetLineSettings(line)) return true;
  SetCOMLines(Params.Lines);
  // Reads never wait here: every port is opened non-blocking, which is what
  // the time-outs of the original line set-up asked for.
  return false;
}

void TCOM::SetCOMLines(uint8_t Lines) {
  if (!HandleValid()) return;
  if (!Handle->SetModemLines((Lines & 1) != 0, (Lines & 2) != 0)) {
    WriteLog(kCOMLogName,
             "COM" + std::to_string(PortNumber) + " SetCOMLines error code: " + std::to_string(LastSystemError()),
             kErrorDays);
  }
}

void TCOM::AddCOMStatus(const std::string& Text, uint8_t Code) {
  Status = Status.empty() ? Text : Status + ", " + Text;
  StatusCode = Code;
}

// ------------------------------------------------------------- load, unload

void TCOMUnitInitialization() {
  std::lock_guard<std::mutex> lock(Unit().lock);
  Unit().list.Clear();
  // Counts the load as an open, so a port opened 10 ms later still waits 140 ms.
  Unit().lastOpen = GetTickCount64();
}

void TCOMUnitFinalization() {
  try {
    // Must run before the lock below is taken, since it takes the same lock itself.
    CloseAllActivePorts();
  } catch (...) {
  }
  std::lock_guard<std::mutex> lock(Unit().lock);
  Unit().list.Clear();
}
