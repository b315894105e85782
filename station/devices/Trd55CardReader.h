#pragma once
// The TRD-55 proximity-card reader on a serial port at 2400 baud. The station
// program creates at most one; the bar-code readers' polling opens its port
// and passes on the last card number read, like a bar code. The routine that
// reads card numbers off the port belongs to the station program: it stores
// each number with SetCardNumber.
//
// Thread use: the card number is guarded by the unit's lock, so the reading
// routine may store it from its own thread while a reader takes it. The port
// is opened and closed by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "common/DISPLOG.h"
#include "common/Objects.h"
#include "station/devices/TCOMUnit.h"

// The line parameters followed by the queue sizes and time-outs the reader
// asks of its port.
struct TTrd55PortParams : TCOMParams {
  uint16_t InQueue = 0;
  uint16_t OutQueue = 0;
  uint16_t ReadTimeout = 0;
  uint16_t WriteTimeout = 0;
};

class TTrd55CardReader {
 public:
  // Logs to "TRD55.log" when LogEnabled is set.
  TTrd55CardReader();
  ~TTrd55CardReader();
  TTrd55CardReader(const TTrd55CardReader&) = delete;
  TTrd55CardReader& operator=(const TTrd55CardReader&) = delete;

  // Closes any open port (FailCount stays), then opens port aPortNumber; a
  // number of 0 or less means PortNumber, a greater one becomes PortNumber.
  // Nothing opens while PortNumber is 0. A failed open counts in FailCount;
  // more than 10 in a row set Failed. Returns Opened.
  bool OpenPort(int32_t aPortNumber);
  // Opened and Failed false, the port object freed.
  void ClosePort();
  // Writes a line to the reader's log when LogEnabled is set.
  void LogLine(const std::string& text);

  // The last card number (hexadecimal digits), nibble-reversed when
  // ReverseNibbles is set.
  std::string GetCardNumber();
  void SetCardNumber(const std::string& value);
  // GetCardNumber and clearing it as one step under the lock, so a number
  // stored in between is neither lost nor taken twice.
  std::string TakeCardNumber();
  // Each hexadecimal digit 0-9, A-F replaced by the digit with its four bits
  // in reverse order; every other character (lower-case letters too) stays.
  static std::string ReverseNibbleBits(const std::string& text);

  bool LogEnabled = false;
  bool Opened = false;
  bool Failed = false;
  TTrd55PortParams PortParams;
  bool ReverseNibbles = false;
  int32_t FailCount = 0;
  ObjectPtr<TCOM> Port;
  int32_t PortNumber = 0;
  std::unique_ptr<TTARVlog> Log;

 private:
  std::string CardNumber;
};

// The station program's card reader, nullptr when it made none. The unload
// step frees it.
extern TTrd55CardReader* Trd55CardReader;

inline constexpr int32_t kTrd55MaxFails = 10;

void Trd55CardReaderInitialization();
void Trd55CardReaderFinalization();
