/*
 * Checks the serial port class TCOM, whose constructor does the whole job: it waits out the gap
 * since the last open, tries the device names, sets the line, creates the event and enters itself
 * in the list of active ports. The tests build an object against pseudo-terminals or a wrapped
 * environment and then look at its fields, at the stages written to the log and at the time slept
 * on the fake clock. The time of the last open and the list are shared by all objects, so tests
 * that open several ports advance the clock in between.
 */
#include "station/devices/TCOMUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/station/devices/SerialFixture.h"

using namespace tarv::serial;
using ::testing::HasSubstr;
using ::testing::Not;
using tarv::test::FailingEnv;
using tarv::test::RecordingEnv;

namespace {

class TCOMTest : public tarv::test::SerialFixture {
 protected:
  std::string ComLog() { return LogUtf8("COMPORT_2025-03-01.log"); }
  static TCOMParams Params(uint32_t baud = 9600, uint8_t stop = 1, uint8_t parity = 0, uint8_t lines = 0) {
    return TCOMParams{baud, 8, stop, parity, lines};
  }
};

TEST_F(TCOMTest, OpensSetsTheLineListsThePortAndLogsEachStage) {
  auto& pty = AddPort("ttyS2");
  {
    // The inner block ends the object's life, so that the closing line is in the log and the list
    // is empty when they are checked below.
    ObjectPtr<TCOM> port(new TCOM(3, Params(2400, 2)));
    EXPECT_TRUE(port->Opened);
    ASSERT_TRUE(port->HandleValid());
    EXPECT_EQ(port->PortNumber, 3);
    EXPECT_EQ(port->EventName, "EventCOM3");
    ASSERT_NE(port->EventHandle, nullptr);
    EXPECT_TRUE(port->EventHandle->IsSet());
    EXPECT_EQ(port->ListIndex, 0);
    EXPECT_EQ(ActivePortCount(), 1);
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B2400});
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);

    // The line carries bytes both ways.
    pty.Send("x");
    char c = 0;
    EXPECT_EQ(port->Handle->Read(&c, 1), 1);
    EXPECT_EQ(port->Handle->Write("y", 1), 1);
    EXPECT_EQ(pty.Received(), "y");
  }
  EXPECT_EQ(ActivePortCount(), 0);
  std::string log = ComLog();
  for (const char* line : {"COM3 INVALID_HANDLE_VALUE  :\r\n", "COM3 INVALID_HANDLE_VALUE  :INIT", "COM3 :0",
                           "COM3 :OK", "3 Zamykam"}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
  // Stage 2 belongs to the second device name, which is not tried when the first one opens.
  EXPECT_THAT(log, Not(HasSubstr(":2")));
}

TEST_F(TCOMTest, ParityCodesAndCharacterTime) {
  AddPort("ttyS0");
  struct Case {
    uint8_t parityCode;
    Parity parity;
    // The time is the number of bits divided by the rate: 9 / 9600 s is 0.9375 ms without parity,
    // and 10 / 9600 s is 1.0417 ms with it. Code 5 is outside the table and counts as no parity.
    double charTimeMs;
  } cases[] = {
      {0, Parity::None, 0.9375},  {1, Parity::Even, 1.0417},  {2, Parity::Odd, 1.0417},
      {3, Parity::Mark, 1.0417},  {4, Parity::Space, 1.0417}, {5, Parity::None, 0.9375},
  };
  for (const auto& c : cases) {
    RecordingEnv recorder(env);
    SetCurrentSerialEnv(&recorder);
    ObjectPtr<TCOM> port(new TCOM(1, Params(9600, 1, c.parityCode)));
    // The recorder lasts for one round, so the current environment must not point to it any longer
    // than the open needs.
    SetCurrentSerialEnv(&env);
    ASSERT_TRUE(port->Opened);
    ASSERT_EQ(recorder.settings.size(), 1u);
    EXPECT_EQ(recorder.settings[0].parity, c.parity) << int(c.parityCode);
    EXPECT_EQ(recorder.settings[0].stopBits, StopBits::One);
    EXPECT_FALSE(recorder.settings[0].rtsFlowControl);
    EXPECT_NEAR(port->CharTimeMs, c.charTimeMs, 0.0001) << int(c.parityCode);
    clock.AdvanceMs(100);
  }
}

TEST_F(TCOMTest, OpensLessThanFiftyMillisecondsApartAreSpreadOut) {
  AddPort("ttyS0");
  AddPort("ttyS1");
  ObjectPtr<TCOM> first(new TCOM(1, Params()));
  clock.AdvanceMs(10);
  uint64_t slept = clock.TotalSleptMs();
  ObjectPtr<TCOM> second(new TCOM(2, Params()));
  // An open that comes too early is delayed to 150 ms after the previous one: 10 ms have passed,
  // so 140 are slept.
  EXPECT_EQ(clock.TotalSleptMs() - slept, 140u);
  EXPECT_TRUE(second->Opened);

  clock.AdvanceMs(50);
  slept = clock.TotalSleptMs();
  ObjectPtr<TCOM> third(new TCOM(1, Params()));  // port 1 is taken: fails, but without a gap wait
  // Three names have two pauses between them, so each attempt sleeps 400 ms. A gap of exactly 50
  // ms adds no wait of its own.
  EXPECT_EQ(clock.TotalSleptMs() - slept, 800u);  // two attempts of three names, 200 ms apart
  EXPECT_FALSE(third->Opened);
}

TEST_F(TCOMTest, ADeviceFoundOnlyUnderTheSecondNameOpensAtTheSecondTry) {
  AddPort("ttyUSB4");
  uint64_t slept = clock.TotalSleptMs();
  ObjectPtr<TCOM> port(new TCOM(5, Params()));
  EXPECT_TRUE(port->Opened);
  // One failed name costs one pause of 200 ms. The stages are logged as 0, 2 and 4 for the three
  // names, so ":2" marks the success here and ":4" must be absent.
  EXPECT_EQ(clock.TotalSleptMs() - slept, 200u);
  std::string log = ComLog();
  EXPECT_THAT(log, HasSubstr("COM5 INVALID_HANDLE_VALUE  :0"));
  EXPECT_THAT(log, HasSubstr("error code: 2\r\n"));  // no such device
  EXPECT_THAT(log, HasSubstr("COM5 :2"));
  EXPECT_THAT(log, Not(HasSubstr(":4")));
}

TEST_F(TCOMTest, APortThatOpensUnderNoNameStaysListedWithoutHandle) {
  ObjectPtr<TCOM> port(new TCOM(7, Params()));
  EXPECT_FALSE(port->Opened);
  EXPECT_FALSE(port->HandleValid());
  EXPECT_EQ(port->EventHandle, nullptr);
  EXPECT_EQ(ActivePortCount(), 1);
  std::string log = ComLog();
  // The third name is logged twice because the whole round of names is repeated once. The object
  // stays in the list until it is freed, even though it never had a handle.
  EXPECT_EQ(Occurrences(log, "COM7 INVALID_HANDLE_VALUE  :4"), 2);
  EXPECT_THAT(log, Not(HasSubstr("COM7 :OK")));
  port.reset();
  EXPECT_EQ(ActivePortCount(), 0);
}

TEST_F(TCOMTest, ALineTheDeviceRefusesClosesThePort) {
  AddPort("ttyS0");
  // 12345 is not a rate the terminal accepts, so the device opens but its line cannot be set. The
  // constructor then undoes the open and leaves neither handle nor event.
  ObjectPtr<TCOM> port(new TCOM(1, Params(12345)));
  EXPECT_FALSE(port->Opened);
  EXPECT_FALSE(port->HandleValid());
  EXPECT_EQ(port->EventHandle, nullptr);
  EXPECT_THAT(ComLog(), HasSubstr("COM1 :SetCOMParam"));
  EXPECT_THAT(ComLog(), Not(HasSubstr("COM1 :OK")));
  // Closed for real: the device opens again.
  clock.AdvanceMs(100);
  EXPECT_NE(CurrentSerialEnv().OpenPort("COM1"), nullptr);
}

TEST_F(TCOMTest, ModemLinesAPseudoTerminalRefusesAreLoggedNotFatal) {
  AddPort("ttyS0");
  ObjectPtr<TCOM> port(new TCOM(1, Params(2400, 1, 0, 1)));
  EXPECT_TRUE(port->Opened);
  EXPECT_THAT(ComLog(), HasSubstr("COM1 SetCOMLines error code: "));
  // The result is an error flag: false means that the settings were taken, even though the modem
  // lines were refused again. The three log entries come from the constructor, this call and
  // SetCOMLines.
  EXPECT_FALSE(port->SetCOMParam(Params(4800)));
  port->SetCOMLines(3);
  EXPECT_EQ(Occurrences(ComLog(), "SetCOMLines error code"), 3);
}

TEST_F(TCOMTest, SetCOMParamFailsOnAClosedPortOrAnUnreadableLine) {
  AddPort("ttyS0");
  ObjectPtr<TCOM> closed(new TCOM(9, Params()));
  // With no handle there is nothing to set, and true reports the failure.
  EXPECT_TRUE(closed->SetCOMParam(Params()));

  clock.AdvanceMs(100);
  FailingEnv failing(env);
  failing.failGetLine = true;
  SetCurrentSerialEnv(&failing);
  ObjectPtr<TCOM> port(new TCOM(1, Params()));
  EXPECT_FALSE(port->Opened);
  EXPECT_THAT(ComLog(), HasSubstr("COM1 :SetCOMParam"));
}

TEST_F(TCOMTest, NoEventWhenTheEventMaskIsRefused) {
  AddPort("ttyS0");
  FailingEnv failing(env);
  failing.failEventMask = true;
  SetCurrentSerialEnv(&failing);
  ObjectPtr<TCOM> port(new TCOM(1, Params()));
  EXPECT_TRUE(port->Opened);
  // The port remains usable without its event, so code that waits on EventHandle has to check for
  // null.
  EXPECT_EQ(port->EventHandle, nullptr);
}

TEST_F(TCOMTest, AnExceptionWhileOpeningIsLoggedWithItsStage) {
  class ThrowingEnv : public SerialEnvWrapper {
   public:
    using SerialEnvWrapper::SerialEnvWrapper;
    std::unique_ptr<SerialPort> OpenPort(const std::string&) override { throw std::runtime_error("boom"); }
  };
  ThrowingEnv throwing(env);
  SetCurrentSerialEnv(&throwing);
  ObjectPtr<TCOM> port(new TCOM(1, Params()));
  EXPECT_FALSE(port->Opened);
  // The exception does not leave the constructor. It is logged with stage 0 in both attempts.
  EXPECT_EQ(Occurrences(ComLog(), "COM1 Exception boom  :0"), 2);
}

TEST_F(TCOMTest, CloseAllClosesEveryListedPortOnceAndKeepsTheObjects) {
  auto& pty = AddPort("ttyS0");
  AddPort("ttyS1");
  ObjectPtr<TCOM> a(new TCOM(1, Params()));
  clock.AdvanceMs(100);
  ObjectPtr<TCOM> b(new TCOM(2, Params()));
  EXPECT_EQ(b->ListIndex, 1);
  CloseAllActivePorts();
  EXPECT_FALSE(a->HandleValid());
  EXPECT_FALSE(b->HandleValid());
  EXPECT_EQ(ActivePortCount(), 2);
  // Both devices are free again; the owners' later close touches none of
  // the descriptors opened meanwhile.
  auto again = CurrentSerialEnv().OpenPort("COM1");
  ASSERT_NE(again, nullptr);
  a.reset();
  b.reset();
  EXPECT_EQ(ActivePortCount(), 0);
  pty.Send("z");
  char c = 0;
  EXPECT_EQ(again->Read(&c, 1), 1);
}

TEST_F(TCOMTest, UnloadClosesThePortsOfLivingObjects) {
  AddPort("ttyS0");
  ObjectPtr<TCOM> port(new TCOM(1, Params()));
  TCOMUnitFinalization();
  EXPECT_FALSE(port->HandleValid());
  EXPECT_EQ(ActivePortCount(), 0);
  // The list no longer exists at this point, so the destructor must cope without it. The unit is
  // loaded again afterwards because TearDown finalizes it too.
  port.reset();  // freeing it later is harmless
  TCOMUnitInitialization();
}

TEST_F(TCOMTest, StatusRemarksAreJoined) {
  ObjectPtr<TCOM> port(new TCOM(9, Params()));
  // Remarks can be added to a port that never opened. The texts are joined with a comma, while the
  // code is overwritten, so the last one, 7, remains.
  port->AddCOMStatus("TRD-55 Classic Unique", 4);
  EXPECT_EQ(port->Status, "TRD-55 Classic Unique");
  port->AddCOMStatus("drugi", 7);
  EXPECT_EQ(port->Status, "TRD-55 Classic Unique, drugi");
  EXPECT_EQ(port->StatusCode, 7);
}

}  // namespace
