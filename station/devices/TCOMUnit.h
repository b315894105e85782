#pragma once
// Numbered serial ports of the station computer for the device drivers (the
// TRD-55 card reader): a port object opens its port with retries under three
// names, sets the line, and stays in one process-wide list of open ports so
// that the unload step can close every one of them. Every step is logged to
// the dated log "COMPORT_.log".
//
// Thread use: the list of open ports is touched only under the unit's lock,
// so ports may be opened and closed on any thread; a port object itself
// belongs to one user. The gap between two opens is waited out on the
// calling thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Objects.h"
#include "platform/serial/Event.h"
#include "platform/serial/SerialPort.h"

// Line parameters. Users may keep further fields behind these five; the port
// reads only them.
struct TCOMParams {
  uint32_t BaudRate = 9600;
  uint8_t DataBits = 8;
  uint8_t StopBits = 0;  // 2: two stop bits, anything else one
  uint8_t Parity = 0;    // 1 even, 2 odd, 3 mark, 4 space, anything else none
  uint8_t Lines = 0;     // bit 0: DTR on, bit 1: RTS on
};

class TCOM : public TObject {
 public:
  // OpenCOMPort: opens port aPortNumber (1 to 255) and sets its line. The
  // object exists also when that failed; Opened tells.
  TCOM(uint8_t aPortNumber, const TCOMParams& Params);
  // Closes what Done did not.
  ~TCOM() override;
  TCOM(const TCOM&) = delete;
  TCOM& operator=(const TCOM&) = delete;

  // CloseCOMPort: logs, leaves the list of open ports, closes the event and
  // the port. Errors are ignored; a second call does nothing.
  void Done() override;

  // Sets the line. True means failure: the port is closed, the line state
  // cannot be read, or the device refuses the settings.
  bool SetCOMParam(const TCOMParams& Params);
  // Raises or drops DTR (bit 0) and RTS (bit 1). A device without modem
  // lines (a pseudo-terminal) refuses; that is logged and goes no further.
  void SetCOMLines(uint8_t Lines);
  // Appends a status remark (", " between remarks) and sets the code.
  void AddCOMStatus(const std::string& Text, uint8_t Code);

  bool HandleValid() const { return Handle != nullptr; }

  int32_t ListIndex = -1;  // -1 until listed; only its sign counts afterwards
  int32_t Counter1 = 0;
  int32_t Counter2 = 0;
  std::unique_ptr<tarv::serial::SerialPort> Handle;  // nullptr: not open
  uint8_t PortNumber = 0;
  std::string EventName;
  bool Opened = false;
  std::unique_ptr<tarv::serial::Event> EventHandle;  // manual reset; nullptr: none
  double CharTimeMs = 0;
  int32_t Counter3 = 0;
  std::string Status;
  uint8_t StatusCode = 0;

 private:
  bool closed_ = false;
};

// The open port objects, in the order they were opened; owns none of them.
class TActiveRSList {
 public:
  // The index the object got.
  int32_t Add(TCOM* port);
  // -1 when the object is not listed.
  int32_t IndexOf(const TCOM* port) const;
  void Delete(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TCOM* Items(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TCOM*> items_;
};

// Opens the port under name, then "\\.\" + name, then "\\\\.\\" + name, 200 ms
// apart, logging stages "0", "2" and "4". nullptr when none opened.
std::unique_ptr<tarv::serial::SerialPort> TryOpenPort(const std::string& name);

// The process-wide list of open ports, under the unit's lock.
void RegisterActivePort(TCOM& port);
void UnregisterActivePort(TCOM& port);
// Closes the port of every listed object, the last first; the objects stay.
void CloseAllActivePorts();
// How many objects the list holds.
int32_t ActivePortCount();

// Waits so that two opens of any ports lie at least 50 ms apart (a too early
// open waits 150 ms less the time since the last), then stamps this open.
void WaitOpenGap();

// "<text> :<stage>" with a valid handle; with none "<text>
// INVALID_HANDLE_VALUE  :<stage>" and a line "error code: <last error>".
void LogCOMStage(const std::string& text, const std::string& stage, bool handleValid);
// "<name> Exception <message>  :<stage>" and "error code: <last error>".
void LogCOMException(const std::string& name, const std::string& message, const std::string& stage);

inline constexpr const char* kCOMLogName = "COMPORT_.log";

// Unit load (the list, the lock, the last-open time set to now) and unload
// (every listed port closed, the list emptied; the objects are not freed).
void TCOMUnitInitialization();
void TCOMUnitFinalization();
