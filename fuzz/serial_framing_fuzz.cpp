// A serial scanner's bytes come from a device on a cable: any bytes, cut
// anywhere by the reads, and a read may fail when the cable is pulled. The
// reader must dispatch only whole codes: each one found in what was read
// between a prefix (or the previous suffix, without one) and a suffix.
//
// Input: one byte of settings (bit 0: no prefix, else "STX"; bit 1: suffix
// CR LF, else CR; bits 2-5: bytes a read returns at most, less one; bit 6: a
// read fails halfway through), then the bytes the scanner sends.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "station/devices/BarCodeReader.h"

namespace {

// What the scanner sends, handed out in reads of at most chunk bytes, one
// read with data for every poll; one read fails at failAt when asked.
struct Stream {
  std::string bytes;
  size_t at = 0;
  size_t chunk = 1;
  size_t failAt = std::string::npos;
  bool gaveData = false;
  // What the reader was given, as it compares it.
  std::string seen;
};

class StreamPort : public tarv::serial::SerialPort {
 public:
  explicit StreamPort(Stream& s) : s_(s) {}
  bool GetLineSettings(tarv::serial::LineSettings&) override { return true; }
  bool SetLineSettings(const tarv::serial::LineSettings&) override { return true; }
  bool SetModemLines(bool, bool) override { return false; }
  bool SetEventMask(uint32_t) override { return true; }
  int64_t Read(void* buffer, size_t size) override {
    if (s_.failAt != std::string::npos && s_.at >= s_.failAt) {
      s_.failAt = std::string::npos;
      return -1;
    }
    if (s_.gaveData || s_.at >= s_.bytes.size()) {
      s_.gaveData = false;
      return 0;
    }
    size_t n = std::min({size, s_.chunk, s_.bytes.size() - s_.at});
    std::memcpy(buffer, s_.bytes.data() + s_.at, n);
    s_.seen += Upper(s_.bytes.substr(s_.at, n));
    s_.at += n;
    s_.gaveData = true;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, size_t size) override { return static_cast<int64_t>(size); }
  const std::string& DevicePath() const override { return path_; }

  static std::string Upper(const std::string& cp1250) {
    return tarv::win::Utf8ToCp1250(AnsiUpperCase(tarv::win::Cp1250ToUtf8(cp1250)));
  }

 private:
  Stream& s_;
  std::string path_ = "/dev/null";
};

class StreamEnv : public tarv::serial::SerialEnv {
 public:
  explicit StreamEnv(Stream& s) : s_(s) {}
  std::unique_ptr<tarv::serial::SerialPort> OpenPort(const std::string&) override {
    return std::make_unique<StreamPort>(s_);
  }
  std::string DevicePath(const std::string&) override { return "/dev/null"; }

 private:
  Stream& s_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  Stream stream;
  stream.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  stream.chunk = 1 + ((settings >> 2) & 15);
  if (settings & 64) stream.failAt = stream.bytes.size() / 2;
  const std::string prefix = (settings & 1) ? "" : "STX";
  const std::string suffix = (settings & 2) ? "\r\n" : "\r";

  tarv::win::FakeClock clock;
  tarv::win::ScopedClock scopedClock(clock);
  StreamEnv env(stream);
  tarv::serial::SetCurrentSerialEnv(&env);
  BarCodeReaderInitialization();
  std::vector<std::string> codes;
  {
    auto notifier = CreateOwnerless<TBarCodeNotifier>();
    notifier->SetOnReadBarCode([&](TComponent*, const std::string& code, bool&) { codes.push_back(code); });
    auto reader = CreateOwnerless<TBarCodeReader>();
    reader->SetCOMPrefix(prefix);
    reader->SetCOMSuffix(suffix);
    reader->SetCOMActive(true);
    // Every byte is read, plus the polls that reopen a port after a failure.
    for (size_t poll = 0; poll < 2 * stream.bytes.size() + 4; ++poll) {
      reader->DoTimerReadFromComPort();
      clock.AdvanceMs(250);
    }
  }
  BarCodeReaderFinalization();
  tarv::serial::SetCurrentSerialEnv(nullptr);

  const std::string seen = tarv::win::Cp1250ToUtf8(stream.seen);
  const std::string before = tarv::win::Cp1250ToUtf8(prefix);
  const std::string after = tarv::win::Cp1250ToUtf8(suffix);
  for (const std::string& code : codes) {
    if (prefix.empty() && code.empty()) abort();
    if (code.find(after) != std::string::npos) abort();
    if (seen.find(before + code + after) == std::string::npos) abort();
  }
  return 0;
}
