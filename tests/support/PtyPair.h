#pragma once
// A pseudo-terminal pair standing in for a serial line: the code under test
// opens the slave end by path (or through a link named like a serial
// device), the test plays the device on the master end. Both ends start raw.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarv::test {

class PtyPair {
 public:
  PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[128] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    path_ = name;
  }
  ~PtyPair() {
    close(master_);
    close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The slave device ("/dev/pts/N").
  const std::string& path() const { return path_; }
  // A link at link to the slave, as a serial device name would be.
  void LinkAs(const std::filesystem::path& link) const { std::filesystem::create_symlink(path_, link); }

  // The device sends bytes, and the test waits (up to 5 s of real time)
  // until the line discipline holds them, so the next read sees them.
  void Send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
    WaitReadable(slave_);
  }
  // What the code under test wrote, waiting up to 5 s for the first byte.
  std::string Received() {
    if (!WaitReadable(master_)) return {};
    char buf[256];
    ssize_t n = read(master_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  // The line settings in force on the slave, as the device sees them.
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  int slaveFd() const { return slave_; }

 private:
  static bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace tarv::test
