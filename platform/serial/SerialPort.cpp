/*
 * Turns a port name into a device path and runs the terminal device behind it through termios
 * calls and ioctls. The name's prefix picks a path pattern and its COM number fills it in; opening
 * then locks the device and puts it in raw mode before a port object takes over the descriptor.
 * Line settings pass through a pair of converters that share one speed table. Failures leave their
 * number in a per-thread variable, and one process-wide atomic pointer selects the environment in
 * force.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tarv::serial {

namespace {

// A call that succeeds does not clear this, so the value describes a call only right after that
// call has failed.
thread_local int t_lastError = 0;

// Fails a call with error, as the system would.
template <class T>
T Fail(int error, T result) {
  t_lastError = error;
  return result;
}

struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};

// Both lookups scan this table, so an added speed works for setting and reading alike.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
};

bool SpeedOf(uint32_t baud, speed_t& speed) {
  for (const auto& e : kSpeeds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

uint32_t BaudOf(speed_t speed) {
  for (const auto& e : kSpeeds) {
    if (e.speed == speed) return e.baud;
  }
  // A speed outside the table, such as B0, reads as 0 baud. ToTermios refuses 0, so settings read
  // from such a line cannot be written back as they are.
  return 0;
}

}  // namespace

LineSettings FromTermios(const termios& t) {
  LineSettings settings;
  settings.baudRate = BaudOf(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: settings.dataBits = 5; break;
    case CS6: settings.dataBits = 6; break;
    case CS7: settings.dataBits = 7; break;
    default: settings.dataBits = 8; break;
  }
  settings.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
  // PARENB decides first, since the other two flags matter only with parity on. CMSPAR makes the
  // parity bit constant, and PARODD then means mark instead of space.
  if (!(t.c_cflag & PARENB)) {
    settings.parity = Parity::None;
  } else if (t.c_cflag & CMSPAR) {
    settings.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
  } else {
    settings.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  }
  settings.rtsFlowControl = (t.c_cflag & CRTSCTS) != 0;
  return settings;
}

bool ToTermios(const LineSettings& settings, termios& t) {
  speed_t speed;
  // Every check comes before the first write to t, which is how a refused setting leaves it
  // untouched.
  if (!SpeedOf(settings.baudRate, speed)) return Fail(EINVAL, false);
  tcflag_t size;
  switch (settings.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return Fail(EINVAL, false);
  }
  tcflag_t parity;
  switch (settings.parity) {
    case Parity::None: parity = 0; break;
    case Parity::Odd: parity = PARENB | PARODD; break;
    case Parity::Even: parity = PARENB; break;
    case Parity::Mark: parity = PARENB | CMSPAR | PARODD; break;
    case Parity::Space: parity = PARENB | CMSPAR; break;
    default: return Fail(EINVAL, false);
  }
  if (settings.stopBits == StopBits::OneAndHalf) return Fail(EINVAL, false);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // The old bits must be cleared first because the size is a multi-bit field: or-ing CS7 onto CS8
  // would still read as CS8.
  t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS)) | size | parity;
  if (settings.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
  if (settings.rtsFlowControl) t.c_cflag |= CRTSCTS;
  return true;
}

namespace {

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixSerialPort() override {
    // The exclusive mark has to be lifted while the descriptor is still open; the flock lock taken
    // at opening goes with the close.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }

  bool GetLineSettings(LineSettings& settings) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return Fail(errno, false);
    settings = FromTermios(t);
    return true;
  }

  bool SetLineSettings(const LineSettings& settings) override {
    termios t{};
    // Starting from the flags in force keeps the raw mode and the CLOCAL and CREAD bits that
    // OpenPort set, as ToTermios replaces only speed, framing and handshake.
    if (tcgetattr(fd_, &t) != 0) return Fail(errno, false);
    if (!ToTermios(settings, t)) return false;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(errno, false);
    return true;
  }

  bool SetModemLines(bool dtr, bool rts) override {
    // Each line lands in exactly one of the two masks: dtr true and rts false gives set =
    // TIOCM_DTR and clear = TIOCM_RTS. The ioctls change just the bits they are given.
    int set = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int clear = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (set != 0 && ioctl(fd_, TIOCMBIS, &set) != 0) return Fail(errno, false);
    if (clear != 0 && ioctl(fd_, TIOCMBIC, &clear) != 0) return Fail(errno, false);
    return true;
  }

  bool SetEventMask(uint32_t mask) override {
    // A mask of 5 fails because bit 1 lies outside kEventTxEmpty (4); 0 is accepted.
    if ((mask & ~kEventTxEmpty) != 0) return Fail(EINVAL, false);
    mask_ = mask;
    return true;
  }

  int64_t Read(void* buffer, size_t size) override {
    ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return n;
    // The descriptor is non-blocking, so an empty input may show up as this error; it counts as
    // zero bytes, not as a failure.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Fail(errno, int64_t{-1});
  }

  int64_t Write(const void* data, size_t size) override {
    ssize_t n = write(fd_, data, size);
    if (n >= 0) return n;
    // A full output buffer also gives 0, and a count below size is possible, so the caller must
    // send the remainder itself.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Fail(errno, int64_t{-1});
  }

  const std::string& DevicePath() const override { return path_; }

 private:
  int fd_;
  std::string path_;
  uint32_t mask_ = 0;
};

// The list index a name form selects, and the rest of the name after it.
std::pair<size_t, std::string> SplitNameForm(const std::string& name) {
  static const std::pair<std::string, size_t> kForms[] = {
      {"\\\\\\\\.\\\\", 2}, {"\\\\.\\", 1}, {"\\\\?\\", 0}};
  for (const auto& [prefix, index] : kForms) {
    if (name.compare(0, prefix.size(), prefix) == 0) return {index, name.substr(prefix.size())};
  }
  return {0, name};
}

// The port number of "COMn" (any letter case), 0 when the text is no COM name.
int ComNumber(const std::string& text) {
  // Allows one to three digits, so the highest port is COM999. COM0 yields 0 and therefore counts
  // as no COM name.
  if (text.size() < 4 || text.size() > 6) return 0;
  for (size_t i = 0; i < 3; ++i) {
    // Clearing bit 0x20 turns a lower-case ASCII letter into upper case: 'c' (0x63) becomes 'C'
    // (0x43).
    if ((text[i] & ~0x20) != "COM"[i]) return 0;
  }
  int n = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

std::string Substitute(std::string pattern, int n) {
  const std::pair<std::string, std::string> kKeys[] = {{"{n-1}", std::to_string(n - 1)},
                                                       {"{n}", std::to_string(n)}};
  for (const auto& [key, value] : kKeys) {
    // The search resumes behind the inserted text, so replaced text is not scanned again for the
    // same key. With n = 3, "/dev/ttyS{n-1}" becomes "/dev/ttyS2".
    for (size_t at = pattern.find(key); at != std::string::npos; at = pattern.find(key, at + value.size())) {
      pattern.replace(at, key.size(), value);
    }
  }
  return pattern;
}

std::atomic<SerialEnv*> g_current{nullptr};

}  // namespace

int LastSystemError() { return t_lastError; }

void SetLastSystemError(int error) { t_lastError = error; }

PosixSerialEnv::PosixSerialEnv(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

std::string PosixSerialEnv::DevicePath(const std::string& name) {
  auto [index, rest] = SplitNameForm(name);
  int n = ComNumber(rest);
  // The absolute-path test looks at the whole name, so a prefixed name that holds no COM number
  // resolves to nothing.
  if (n == 0) return name.starts_with('/') ? name : std::string();
  // A list shorter than three patterns leaves the later name forms without a device; OpenPort
  // reports the empty path as ENOENT.
  if (index >= patterns_.size()) return {};
  return Substitute(patterns_[index], n);
}

std::unique_ptr<SerialPort> PosixSerialEnv::OpenPort(const std::string& name) {
  std::string path = DevicePath(name);
  if (path.empty()) return Fail(ENOENT, nullptr);
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
  // from becoming the process's controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(errno, nullptr);
  // The error arrives by value before close runs, so a close that changes errno cannot hide the
  // real cause.
  auto fail = [fd](int error) {
    close(fd);
    return Fail(error, std::unique_ptr<SerialPort>());
  };
  if (!isatty(fd)) return fail(ENOTTY);
  // flock keeps our own processes out even when run as root, which
  // TIOCEXCL does not stop.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  if (ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(errno);
  cfmakeraw(&t);
  // CLOCAL ignores the modem status lines, so a device that drives no carrier still works; CREAD
  // turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(errno);
  // From here the port object owns fd and closes it; the earlier exits had to do so themselves.
  return std::make_unique<PosixSerialPort>(fd, std::move(path));
}

std::vector<std::string> DevicePathPatternsFromEnvironment() {
  const char* value = std::getenv("TARV_SERIAL_PATHS");
  std::string text = value && *value ? value : "/dev/ttyS{n-1};/dev/ttyUSB{n-1};/dev/ttyACM{n-1}";
  std::vector<std::string> patterns;
  size_t start = 0;
  // Empty pieces are kept so that later patterns hold their position: "a;;b" gives "a", "" and
  // "b". The <= also makes a trailing ';' add an empty pattern.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    patterns.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return patterns;
}

SerialEnv& CurrentSerialEnv() {
  // Built on the first call, even when another environment is installed, so later changes to the
  // variable have no effect.
  static PosixSerialEnv defaultEnv(DevicePathPatternsFromEnvironment());
  SerialEnv* env = g_current.load(std::memory_order_acquire);
  return env ? *env : defaultEnv;
}

// Only the pointer is stored: env must outlive its use. The release store pairs with the acquire
// load, so a thread that sees the pointer also sees the object fully built.
void SetCurrentSerialEnv(SerialEnv* env) { g_current.store(env, std::memory_order_release); }

}  // namespace tarv::serial
