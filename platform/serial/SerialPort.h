#pragma once
// Serial ports of the station computer: the numbered "COM" ports the station
// code names, opened as POSIX terminal devices.
//
// A port name as the station code writes it ("COM3", "\\.\COM3",
// "\\\\.\\COM3", "\\?\COM12") is resolved through the device path list: the
// plain and "\\?\" forms take the list's first pattern, the "\\.\" form its
// second and the "\\\\.\\" form its third, so the station's retries under the
// other names try the other devices. In a pattern "{n}" stands for the port
// number and "{n-1}" for the number less one (COM1 is ttyS0). The list comes
// from $TARV_SERIAL_PATHS (patterns separated by ';'), default
// "/dev/ttyS{n-1};/dev/ttyUSB{n-1};/dev/ttyACM{n-1}". A name that is not a
// COM name is taken as a device path when it is absolute.
//
// A port is always binary (raw): no echo, no line editing, no character
// translation, as the serial ports the station code was written for. Reads
// never wait: they return what has arrived.
//
// Every call returns whether it succeeded; a failing call leaves the system
// error number (errno) in LastSystemError() of the calling thread, which is
// what the station code logs as "error code".
//
// Thread use: a SerialEnv may be used from any thread. A SerialPort belongs to
// one user at a time. CurrentSerialEnv is set by tests before any port opens.
// Tests override single calls through SerialEnvWrapper and SerialPortWrapper.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarv::serial {

// Numbered as the station's serial API numbers them.
enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct LineSettings {
  uint32_t baudRate = 9600;
  uint8_t dataBits = 8;
  StopBits stopBits = StopBits::One;
  Parity parity = Parity::None;
  bool rtsFlowControl = false;  // hardware RTS/CTS handshake
};

// The transmit-buffer-empty line event, the only one a port can watch here.
inline constexpr uint32_t kEventTxEmpty = 4;

// The system error number of the calling thread's last failing call, 0 when
// none failed yet.
int LastSystemError();
void SetLastSystemError(int error);

// The settings as termios flags, and back. ToTermios changes nothing and
// fails with EINVAL for a speed or word size termios lacks, 1.5 stop bits or
// an unknown parity. (A pseudo-terminal takes only the speed, stop bits and
// handshake: depending on the kernel it refuses other word sizes and parity
// or forces 8 data bits without parity.)
bool ToTermios(const LineSettings& settings, termios& t);
LineSettings FromTermios(const termios& t);

// An open port. Destroying it closes the device.
class SerialPort {
 public:
  SerialPort() = default;
  virtual ~SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The line settings in force. False when the device cannot report them.
  virtual bool GetLineSettings(LineSettings& settings) = 0;
  // Applies settings. False (nothing changed) for a speed or word size the
  // device does not take, 1.5 stop bits, or a device that refuses.
  virtual bool SetLineSettings(const LineSettings& settings) = 0;
  // Raises or drops the DTR and RTS modem lines. False when the device has no
  // modem lines (a pseudo-terminal) or refuses; the line state is unchanged.
  virtual bool SetModemLines(bool dtr, bool rts) = 0;
  // Which line events the user waits for. False for an unknown event bit.
  virtual bool SetEventMask(uint32_t mask) = 0;
  // Copies up to size bytes that have arrived, without waiting: the count
  // (0 when nothing is there), or -1 on failure.
  virtual int64_t Read(void* buffer, size_t size) = 0;
  // Writes what the device takes at once: the count, or -1 on failure.
  virtual int64_t Write(const void* data, size_t size) = 0;
  // The device path the port was opened on.
  virtual const std::string& DevicePath() const = 0;
};

class SerialEnv {
 public:
  SerialEnv() = default;
  virtual ~SerialEnv() = default;
  SerialEnv(const SerialEnv&) = delete;
  SerialEnv& operator=(const SerialEnv&) = delete;

  // Opens the named port for reading and writing, for this user alone, only
  // when the device exists; the line is put in raw mode. nullptr on failure
  // (no such device, not a terminal, or already open by another user).
  virtual std::unique_ptr<SerialPort> OpenPort(const std::string& name) = 0;
  // The device path a port name resolves to (see the top of this file).
  virtual std::string DevicePath(const std::string& name) = 0;
};

// Ports on termios devices found through a device path list.
class PosixSerialEnv : public SerialEnv {
 public:
  explicit PosixSerialEnv(std::vector<std::string> patterns);
  std::unique_ptr<SerialPort> OpenPort(const std::string& name) override;
  std::string DevicePath(const std::string& name) override;

 private:
  std::vector<std::string> patterns_;
};

// The patterns of $TARV_SERIAL_PATHS, or the default list.
std::vector<std::string> DevicePathPatternsFromEnvironment();

// The env in force: the default POSIX env unless a test installed another.
SerialEnv& CurrentSerialEnv();
// Installs env for the process; nullptr restores the default.
void SetCurrentSerialEnv(SerialEnv* env);

// Forwards every call to a target, so that a test can override one.
class SerialEnvWrapper : public SerialEnv {
 public:
  explicit SerialEnvWrapper(SerialEnv& target) : target_(target) {}
  std::unique_ptr<SerialPort> OpenPort(const std::string& name) override { return target_.OpenPort(name); }
  std::string DevicePath(const std::string& name) override { return target_.DevicePath(name); }
  SerialEnv& target() { return target_; }

 private:
  SerialEnv& target_;
};

// Owns a port and forwards every call to it.
class SerialPortWrapper : public SerialPort {
 public:
  explicit SerialPortWrapper(std::unique_ptr<SerialPort> target) : target_(std::move(target)) {}
  bool GetLineSettings(LineSettings& settings) override { return target_->GetLineSettings(settings); }
  bool SetLineSettings(const LineSettings& settings) override { return target_->SetLineSettings(settings); }
  bool SetModemLines(bool dtr, bool rts) override { return target_->SetModemLines(dtr, rts); }
  bool SetEventMask(uint32_t mask) override { return target_->SetEventMask(mask); }
  int64_t Read(void* buffer, size_t size) override { return target_->Read(buffer, size); }
  int64_t Write(const void* data, size_t size) override { return target_->Write(data, size); }
  const std::string& DevicePath() const override { return target_->DevicePath(); }

 private:
  std::unique_ptr<SerialPort> target_;
};

}  // namespace tarv::serial
