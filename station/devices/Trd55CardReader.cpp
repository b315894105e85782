/*
 * Opens and closes the card reader's port, counts failed opens in a row, and holds the last card
 * number until someone takes it. OpenPort drops the old port before it makes a new TCOM, since
 * both may stand for the same device. The card number is reached only through methods that take
 * the unit's lock, while the port and its flags have no lock of their own.
 */
#include "station/devices/Trd55CardReader.h"

#include <exception>
#include <mutex>

TTrd55CardReader* Trd55CardReader = nullptr;

namespace {

std::mutex& CardLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TTrd55CardReader::TTrd55CardReader() : Log(TTARVlog::New("TRD55.log")) {}

TTrd55CardReader::~TTrd55CardReader() { ClosePort(); }

bool TTrd55CardReader::OpenPort(int32_t aPortNumber) {
  ClosePort();
  if (aPortNumber > 0) PortNumber = aPortNumber;
  const int32_t n = PortNumber;
  if (n > 0 && n <= 255) {
    const std::string name = "Port COM" + std::to_string(n);
    try {
      PortParams.BaudRate = 2400;
      PortParams.DataBits = 8;
      PortParams.StopBits = 1;
      PortParams.Parity = 0;
      PortParams.Lines = 1;  // DTR on, RTS off: the reader draws its power from DTR
      PortParams.InQueue = 2048;
      PortParams.OutQueue = 1025;
      PortParams.ReadTimeout = 1000;
      PortParams.WriteTimeout = 1000;
      Port.reset(new TCOM(static_cast<uint8_t>(n), PortParams));
      Port->AddCOMStatus("TRD-55 Classic Unique", 4);
      Opened = Port->Opened;
      if (Opened) {
        LogLine(name + " :  ok");
        FailCount = 0;
      } else {
        try {
          Port.reset();
        } catch (...) {
        }
        ++FailCount;
        LogLine(name + " :  błąd !");
      }
    } catch (const std::exception& e) {
      LogLine("OpenCom " + std::to_string(n) + " " + e.what());
      ClosePort();
    }
  }
  // FailCount goes back to 0 on a successful open, so the eleventh failure in a row sets Failed;
  // ClosePort has cleared the flag at the start of the call.
  Failed = !Opened && FailCount > kTrd55MaxFails;
  return Opened;
}

void TTrd55CardReader::ClosePort() {
  Opened = false;
  Failed = false;
  try {
    Port.reset();
  } catch (...) {
  }
}

void TTrd55CardReader::LogLine(const std::string& text) {
  if (LogEnabled && Log) Log->Put(text, true);
}

std::string TTrd55CardReader::GetCardNumber() {
  std::lock_guard<std::mutex> lock(CardLock());
  return ReverseNibbles && !CardNumber.empty() ? ReverseNibbleBits(CardNumber) : CardNumber;
}

void TTrd55CardReader::SetCardNumber(const std::string& value) {
  std::lock_guard<std::mutex> lock(CardLock());
  CardNumber = value;
}

std::string TTrd55CardReader::TakeCardNumber() {
  std::lock_guard<std::mutex> lock(CardLock());
  // Repeats the expression of GetCardNumber because calling it here would lock the same
  // non-recursive mutex twice.
  std::string taken = ReverseNibbles && !CardNumber.empty() ? ReverseNibbleBits(CardNumber) : CardNumber;
  CardNumber.clear();
  return taken;
}

std::string TTrd55CardReader::ReverseNibbleBits(const std::string& text) {
  static const char kReversed[] = "084C2A6E195D3B7F";
  std::string out = text;
  for (char& c : out) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    // The digit's value is the index of its mirror: 3 (0011) gives C (1100), so "3A" becomes "C5".
    // Reversing twice restores the text.
    if (v >= 0) c = kReversed[v];
  }
  return out;
}

// The call constructs the lock at load instead of at the first use of a card number.
void Trd55CardReaderInitialization() { CardLock(); }

void Trd55CardReaderFinalization() {
  delete Trd55CardReader;
  Trd55CardReader = nullptr;
}
