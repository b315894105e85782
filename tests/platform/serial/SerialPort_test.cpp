/*
 * Tests serial ports on POSIX terminals, from the name a caller opens down to the termios flags
 * and the bytes on the device. A PosixSerialEnv turns the port name into a device path through its
 * pattern list, then opens that path as a SerialPort. The fixture links a pseudo-terminal at the
 * path COM3 resolves to, so tests can act as the far end and read the terminal settings without
 * going through the port. Failures show as a null or false result together with LastSystemError.
 */
#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <string>

#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

using namespace tarv::serial;
using tarv::test::PtyPair;
using tarv::test::ScopedEnv;
using tarv::test::TempDir;

namespace {

TEST(SerialDevicePath, NameFormsPickThePatternOfTheirTry) {
  PosixSerialEnv env({"/dev/ttyS{n-1}", "/dev/ttyUSB{n-1}", "/x/port{n}"});
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"com3", "/dev/ttyS2"},
      {"\\\\?\\COM12", "/dev/ttyS11"},
      {"\\\\.\\COM3", "/dev/ttyUSB2"},
      {"\\\\\\\\.\\\\COM3", "/x/port3"},
      {"COM255", "/dev/ttyS254"},
      {"/dev/pts/7", "/dev/pts/7"},  // a path stays a path
      {"LPT1", ""},                  // neither a port nor a path
      {"COM", ""},
      {"COM1x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(env.DevicePath(c.name), c.path) << c.name;

  // A list shorter than the tries leaves the later names without a device.
  PosixSerialEnv shortList({"/dev/ttyS{n-1}"});
  EXPECT_EQ(shortList.DevicePath("\\\\.\\COM3"), "");
}

TEST(SerialDevicePath, ListComesFromTheEnvironment) {
  {
    ScopedEnv unset("TARV_SERIAL_PATHS", std::nullopt);
    EXPECT_EQ(DevicePathPatternsFromEnvironment(),
              (std::vector<std::string>{"/dev/ttyS{n-1}", "/dev/ttyUSB{n-1}", "/dev/ttyACM{n-1}"}));
  }
  ScopedEnv set("TARV_SERIAL_PATHS", "/dev/serial/by-id/scanner;/dev/ttyUSB{n}");
  EXPECT_EQ(DevicePathPatternsFromEnvironment(),
            (std::vector<std::string>{"/dev/serial/by-id/scanner", "/dev/ttyUSB{n}"}));
}

class SerialPortTest : public ::testing::Test {
 protected:
  // COM3 has n = 3, so {n-1} gives ttyS2, the name the pseudo-terminal gets here.
  void SetUp() override { pty.LinkAs(dir / "ttyS2"); }
  std::unique_ptr<SerialPort> Open() { return env.OpenPort("COM3"); }

  // Must stay declared before env, whose initializer reads dir.str(); members are built in
  // declaration order.
  TempDir dir;
  PtyPair pty;
  PosixSerialEnv env{{dir.str() + "/ttyS{n-1}", dir.str() + "/ttyUSB{n-1}"}};
};

TEST_F(SerialPortTest, OpensOnlyExistingTerminalsAndOnlyOnce) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->DevicePath(), dir.str() + "/ttyS2");

  SetLastSystemError(0);
  EXPECT_EQ(Open(), nullptr);  // not shared
  EXPECT_EQ(LastSystemError(), EBUSY);

  EXPECT_EQ(env.OpenPort("\\\\.\\COM3"), nullptr);  // no ttyUSB2
  EXPECT_EQ(LastSystemError(), ENOENT);

  tarv::test::WriteFileBytes(dir / "ttyS4", "not a device");
  // COM5 maps to the plain file ttyS4: it exists, so the failure is ENOTTY and not ENOENT.
  EXPECT_EQ(env.OpenPort("COM5"), nullptr);
  EXPECT_EQ(LastSystemError(), ENOTTY);

  port.reset();
  EXPECT_NE(Open(), nullptr);  // free again once closed
}

TEST(SerialLineSettings, MapToTermiosFlagsAndBack) {
  struct Case {
    LineSettings in;
    tcflag_t flags;  // size, stop, parity and handshake bits
    speed_t speed;
  } cases[] = {
      {{2400, 8, StopBits::One, Parity::None, false}, CS8, B2400},
      {{9600, 7, StopBits::Two, Parity::Even, false}, CS7 | CSTOPB | PARENB, B9600},
      {{19200, 8, StopBits::One, Parity::Odd, false}, CS8 | PARENB | PARODD, B19200},
      {{115200, 6, StopBits::One, Parity::Mark, false}, CS6 | PARENB | CMSPAR | PARODD, B115200},
      {{1200, 5, StopBits::Two, Parity::Space, true}, CS5 | CSTOPB | PARENB | CMSPAR | CRTSCTS, B1200},
  };
  for (const auto& c : cases) {
    termios t{};
    // Starts with the tested flags all set, so ToTermios has to clear the ones a case does not
    // want as well as set the others. 8 data bits with one stop bit and no parity, for instance,
    // must end as bare CS8.
    t.c_cflag = CS8 | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | CREAD;
    ASSERT_TRUE(ToTermios(c.in, t)) << c.in.baudRate;
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS), c.flags) << c.in.baudRate;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});  // other flags stay
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    // Mark and Space parity both carry CMSPAR and differ only in PARODD, so the way back has to
    // look at the two flags together.
    LineSettings out = FromTermios(t);
    EXPECT_EQ(out.baudRate, c.in.baudRate);
    EXPECT_EQ(out.dataBits, c.in.dataBits);
    EXPECT_EQ(out.stopBits, c.in.stopBits);
    EXPECT_EQ(out.parity, c.in.parity);
    EXPECT_EQ(out.rtsFlowControl, c.in.rtsFlowControl);
  }
}

TEST_F(SerialPortTest, LineSettingsReachTheDevice) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->SetLineSettings({2400, 8, StopBits::Two, Parity::None, true}));
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t{B2400});
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  LineSettings out;
  ASSERT_TRUE(port->GetLineSettings(out));
  EXPECT_EQ(out.baudRate, 2400u);
  EXPECT_EQ(out.stopBits, StopBits::Two);
  EXPECT_TRUE(out.rtsFlowControl);
}

TEST_F(SerialPortTest, SettingsTheDeviceCannotTakeFailAndChangeNothing) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->SetLineSettings({9600, 8, StopBits::One, Parity::None, false}));
  // One bad field per entry: a speed without a termios constant, nine data bits, one and a half
  // stop bits, and a parity value outside the enum.
  LineSettings bad[] = {
      {12345, 8, StopBits::One, Parity::None, false},
      {9600, 9, StopBits::One, Parity::None, false},
      {9600, 8, StopBits::OneAndHalf, Parity::None, false},
      {9600, 8, StopBits::One, static_cast<Parity>(7), false},
  };
  for (const auto& s : bad) {
    SetLastSystemError(0);
    EXPECT_FALSE(port->SetLineSettings(s));
    EXPECT_EQ(LastSystemError(), EINVAL);
    LineSettings out;
    ASSERT_TRUE(port->GetLineSettings(out));
    EXPECT_EQ(out.baudRate, 9600u);
    EXPECT_EQ(out.dataBits, 8);
  }
}

TEST_F(SerialPortTest, BytesPassRawAndReadsNeverWait) {
  // Left cooked by an earlier user: echo, line editing, CR read as LF.
  termios cooked = pty.Settings();
  // Set before Open, so it is the opening of the port that has to put the line into raw mode.
  cooked.c_lflag |= ECHO | ICANON;
  cooked.c_iflag |= ICRNL;
  tcsetattr(pty.slaveFd(), TCSANOW, &cooked);
  auto port = Open();
  ASSERT_NE(port, nullptr);
  char buf[64];
  EXPECT_EQ(port->Read(buf, sizeof buf), 0);  // nothing there yet

  // The length is given because the literal holds a NUL, at which a plain C string would end.
  pty.Send(std::string("|12\r\n\x00\xff", 7));
  ASSERT_EQ(port->Read(buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf, 7), std::string("|12\r\n\x00\xff", 7));  // no CR or LF translated
  termios t = pty.Settings();
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
}

TEST_F(SerialPortTest, ReadTakesAtMostTheBufferAndWritesReachTheDevice) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  pty.Send(std::string(100, 'x'));
  char buf[64];
  EXPECT_EQ(port->Read(buf, sizeof buf), 64);
  EXPECT_EQ(port->Read(buf, sizeof buf), 36);

  EXPECT_EQ(port->Write("AT\r", 3), 3);
  EXPECT_EQ(pty.Received(), "AT\r");
}

TEST_F(SerialPortTest, PseudoTerminalRefusesModemLinesWithoutHarm) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  SetLastSystemError(0);
  // A pseudo-terminal has no modem control lines; the test expects a failure with some error code,
  // not a particular one.
  EXPECT_FALSE(port->SetModemLines(true, false));
  EXPECT_NE(LastSystemError(), 0);
  // The port still works.
  pty.Send("A");
  char c;
  EXPECT_EQ(port->Read(&c, 1), 1);
}

TEST_F(SerialPortTest, OnlyTheTransmitEmptyEventCanBeWatched) {
  auto port = Open();
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->SetEventMask(kEventTxEmpty));
  EXPECT_TRUE(port->SetEventMask(0));
  EXPECT_FALSE(port->SetEventMask(kEventTxEmpty | 1));
  EXPECT_EQ(LastSystemError(), EINVAL);
}

TEST_F(SerialPortTest, WrappersOverrideOneCallAndForwardTheRest) {
  class NoLineState : public SerialPortWrapper {
   public:
    using SerialPortWrapper::SerialPortWrapper;
    bool GetLineSettings(LineSettings&) override {
      SetLastSystemError(EIO);
      return false;
    }
  };
  class FaultyEnv : public SerialEnvWrapper {
   public:
    using SerialEnvWrapper::SerialEnvWrapper;
    std::unique_ptr<SerialPort> OpenPort(const std::string& name) override {
      auto port = target().OpenPort(name);
      // The wrapper takes ownership of the real port; a failed open is passed on as null instead
      // of being wrapped.
      return port ? std::make_unique<NoLineState>(std::move(port)) : nullptr;
    }
  };
  FaultyEnv faulty(env);
  SetCurrentSerialEnv(&faulty);
  auto port = CurrentSerialEnv().OpenPort("COM3");
  // Taken back before the assertion, which may return early and destroy faulty while it is still
  // the current environment. The opened port does not need the environment to stay current.
  SetCurrentSerialEnv(nullptr);
  ASSERT_NE(port, nullptr);
  LineSettings s;
  EXPECT_FALSE(port->GetLineSettings(s));
  EXPECT_EQ(LastSystemError(), EIO);
  EXPECT_TRUE(port->SetLineSettings({4800, 8, StopBits::One, Parity::None, false}));
  EXPECT_EQ(port->DevicePath(), dir.str() + "/ttyS2");
}

}  // namespace
