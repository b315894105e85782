/*
 * Drives the bar code reader through both of its inputs, keyboard messages and a serial port, and
 * checks which codes arrive. A code is framed by a prefix and a suffix; the reader collects it and
 * passes it to BarCodeDispatcher, which calls the notifiers, and the fixture's notifier appends it
 * to codes. Serial input is read on the reader's poll timer, so a test sends bytes and then calls
 * Tick(). The same timer serves the card reader, whose numbers travel the same way. Time comes
 * from a fake clock, which lets timeouts of seconds pass at once.
 */
#include "station/devices/BarCodeReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/devices/Trd55CardReader.h"
#include "tests/station/devices/SerialFixture.h"

using namespace tarv::serial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tarv::test::FailingEnv;
using tarv::test::PtyPair;

namespace {

class BarCodeTest : public tarv::test::SerialFixture {
 protected:
  void SetUp() override {
    SerialFixture::SetUp();
    // The application object is shared by the whole process, so typed text and handlers left by an
    // earlier test are cleared before the units load.
    app.ResetForTest();
    BarCodeReaderInitialization();
    Trd55CardReaderInitialization();
    notifier = CreateOwnerless<TBarCodeNotifier>();
    notifier->SetOnReadBarCode([this](TComponent*, const std::string& code, bool&) { codes.push_back(code); });
    reader = CreateOwnerless<TBarCodeReader>();
  }
  void TearDown() override {
    // The reader must be freed first: it is also the default reader, which the unit's finalization
    // frees if it still exists.
    reader.reset();
    notifier.reset();
    BarCodeReaderFinalization();
    Trd55CardReaderFinalization();
    app.ResetForTest();
    SerialFixture::TearDown();
  }

  // One tick of the poll timer, whatever its interval.
  void Tick() {
    // The interval is read anew on each call because the reader changes it, for instance to 5000
    // ms after a failed open.
    clock.AdvanceMs(reader->PollTimer().Interval());
    app.ProcessMessages();
  }
  // A serial scanner on COM1, framed "STX" ... CR.
  PtyPair& Scanner() {
    // The device has to exist before the reader is switched on, since SetCOMActive opens the port
    // at once.
    auto& pty = AddPort("ttyS0");
    reader->SetCOMPrefix("stx");
    reader->SetCOMActive(true);
    EXPECT_TRUE(reader->COMOpen());
    return pty;
  }
  // The file name carries the reader's number, so a test that uses this has to set number 1 first.
  std::string ReaderLog() { return LogUtf8("CzytnikKodowKreskowych1_2025-03-01.log"); }

  Application& app = TheApplication();
  ComponentPtr<TBarCodeNotifier> notifier;
  ComponentPtr<TBarCodeReader> reader;
  std::vector<std::string> codes;
};

// ------------------------------------------------------------------ keyboard

TEST_F(BarCodeTest, KeyboardFraming) {
  // The reader takes the keys from the prefix up to the suffix away from the screen. Suffix "35"
  // is character 35, "#", so "|1352#" yields "1352" although 35 occurs inside it. Suffix "255" is
  // taken literally: "|1255\r" ends after "1", and the return that follows is ordinary typing.
  struct Case {
    std::string suffix;  // empty: the default
    std::string typed;
    std::vector<std::string> dispatched;
    std::string screen;
  } cases[] = {
      {"", "|123\r", {"123"}, ""},
      {"", "||", {}, "|"},                        // a doubled prefix types the prefix
      {"", "|abc\r", {"ABC"}, ""},                // upper-cased
      {"", "ab|1\rcd", {"1"}, "abcd"},           // keys around a code reach the screen
      {"", "|1\r|2\r", {"1", "2"}, ""},
      {"35", "|12#", {"12"}, ""},                // a numeric suffix is a character code
      {"35", "|1352#", {"1352"}, ""},            // ...and never cuts codes holding its digits
      {"255", "|1255\r", {"1"}, "\r"},           // 255 is text, not a code
      {"end", "|12END", {"12"}, ""},
      {"", "12\r", {}, "12\r"},                  // no prefix: plain typing
  };
  for (const auto& c : cases) {
    codes.clear();
    app.ResetForTest();
    reader = CreateOwnerless<TBarCodeReader>();
    reader->SetKBDActive(true);
    if (!c.suffix.empty()) reader->SetKBDSuffix(c.suffix);
    app.TypeText(c.typed);
    EXPECT_EQ(codes, c.dispatched) << c.typed;
    EXPECT_EQ(app.ScreenText(), c.screen) << c.typed;
  }
}

TEST_F(BarCodeTest, KeyboardSettersNormaliseTheirValues) {
  // Prefixes and suffixes are stored in upper case because typed keys are compared in upper case.
  // An empty suffix falls back to the carriage return, since a code without any suffix could never
  // be completed, and a serial prefix is cut to 255 characters.
  reader->SetKBDPrefix('x');
  EXPECT_EQ(reader->KBDPrefix(), 'X');
  reader->SetKBDSuffix("");
  EXPECT_EQ(reader->KBDSuffix(), "\r");
  reader->SetKBDSuffix("end");
  EXPECT_EQ(reader->KBDSuffix(), "END");
  reader->SetCOMSuffix("");
  EXPECT_EQ(reader->COMSuffix(), "\r");
  reader->SetCOMPrefix(std::string(300, 'a'));
  EXPECT_EQ(reader->COMPrefix(), std::string(255, 'A'));

  reader->SetKBDActive(true);
  reader->SetKBDSuffix("");
  app.TypeText("x7\r");  // the prefix key typed in lower case
  EXPECT_THAT(codes, ElementsAre("7"));
}

TEST_F(BarCodeTest, KeyboardCodeWithoutSuffixIsDroppedAfterTwoSeconds) {
  reader->SetKBDActive(true);
  app.TypeText("|12");
  // No message is processed here, so the timeout takes effect when the next key arrives.
  clock.AdvanceMs(2100);
  app.TypeText("3");  // does not complete the code: swallowed, and the code dropped
  EXPECT_EQ(reader->KBDState(), bcsWaitForPrefix);
  app.TypeText("\r");
  EXPECT_THAT(codes, IsEmpty());
  EXPECT_EQ(app.ScreenText(), "\r");
  app.TypeText("|9\r");
  EXPECT_THAT(codes, ElementsAre("9"));
}

TEST_F(BarCodeTest, KeyboardNoiseLongerThan250StartsOver) {
  reader->SetKBDActive(true);
  // The prefix starts a code, and 251 characters without a suffix exceed the limit of 250. The
  // reader then waits for a prefix again, so the return that follows completes nothing.
  app.TypeText("|" + std::string(251, '1'));
  EXPECT_EQ(reader->KBDState(), bcsWaitForPrefix);
  app.TypeText("\r|5\r");
  EXPECT_THAT(codes, ElementsAre("5"));
}

TEST_F(BarCodeTest, PreviousMessageHandlerRunsFirstAndItsErrorsAreIgnored) {
  reader->SetKBDActive(true);
  int calls = 0;
  reader->OnMessageEv = [&](Message&, bool&) {
    ++calls;
    throw std::runtime_error("boom");
  };
  app.TypeText("|1\r");
  // Three keys and the shift needed for "|" each go down and up, which makes 4 * 2 = 8 messages.
  // The handler throws on each of them, and the code must still get through.
  EXPECT_EQ(calls, 8);  // every message, key-ups and shift included
  EXPECT_THAT(codes, ElementsAre("1"));
}

// ----------------------------------------------------------------------- COM

TEST_F(BarCodeTest, SerialFraming) {
  // The buffer is kept between polls, so neither a prefix nor a code needs to arrive in one read.
  // In the fourth case the first poll yields "1" and "2", and "STX3" waits there until the lone
  // return comes.
  struct Case {
    std::vector<std::string> reads;  // one tick after each
    std::vector<std::string> dispatched;
  } cases[] = {
      {{"xxSTX12345\r"}, {"12345"}},
      {{"STX12", "345\r"}, {"12345"}},                 // split over two ticks
      {{"ST", "X1\r"}, {"1"}},                         // even the prefix
      {{"STX1\rSTX2\rSTX3", "\r"}, {"1", "2", "3"}},   // what follows a suffix is kept
      {{"stxab\r"}, {"AB"}},                           // upper-cased
      {{"12\r"}, {}},                                  // no prefix, no code
  };
  for (const auto& c : cases) {
    codes.clear();
    // The old reader has to let go of its port before the pseudo-terminal behind it is removed and
    // a new one takes the same name.
    reader.reset();
    ptys.clear();
    reader = CreateOwnerless<TBarCodeReader>();
    auto& pty = Scanner();
    for (const auto& bytes : c.reads) {
      pty.Send(bytes);
      Tick();
    }
    EXPECT_EQ(codes, c.dispatched) << c.reads[0];
  }
}

TEST_F(BarCodeTest, SerialCodeWithoutSuffixIsDroppedAfterFourSeconds) {
  auto& pty = Scanner();
  pty.Send("STX12");
  Tick();
  EXPECT_EQ(reader->COMState(), bcsWaitForSuffix);
  // Unlike on the keyboard, no further input is needed: the poll itself notices that more than
  // four seconds have passed. The late "3\r" then has no prefix in front of it and is ignored.
  clock.AdvanceMs(4100);
  app.ProcessMessages();
  EXPECT_EQ(reader->COMState(), bcsWaitForPrefix);
  pty.Send("3\r");
  Tick();
  EXPECT_THAT(codes, IsEmpty());
}

TEST_F(BarCodeTest, SerialNoiseNeverDeafensTheReader) {
  auto& pty = Scanner();
  // 500 bytes without a prefix arrive in all. The buffer must give way to new data, or the prefix
  // that follows would not be recognised.
  for (int i = 0; i < 5; ++i) {
    pty.Send(std::string(100, 'n'));
    Tick();
  }
  pty.Send("STX7\r");
  Tick();
  EXPECT_THAT(codes, ElementsAre("7"));
}

// Scanners without a prefix are common: a code then starts right after the
// previous suffix.
TEST_F(BarCodeTest, WithoutASerialPrefixACodeStartsAfterThePreviousSuffix) {
  // The empty stretch between two suffixes is not a code, so "ab\r\r" yields one code. In
  // "1\r2\r3" the 3 stays in the buffer, waiting for its suffix.
  struct Case {
    std::vector<std::string> reads;  // one tick after each
    std::vector<std::string> dispatched;
  } cases[] = {
      {{"123\r"}, {"123"}},
      {{"12", "3\r"}, {"123"}},
      {{"1\r2\r3"}, {"1", "2"}},
      {{"ab\r\r"}, {"AB"}},
  };
  for (const auto& c : cases) {
    codes.clear();
    reader.reset();
    ptys.clear();
    reader = CreateOwnerless<TBarCodeReader>();
    auto& pty = AddPort("ttyS0");
    reader->SetCOMActive(true);
    for (const auto& bytes : c.reads) {
      pty.Send(bytes);
      Tick();
    }
    EXPECT_EQ(codes, c.dispatched) << c.reads[0];
  }
  // A code left without its suffix is dropped after four seconds, and the
  // next one starts afresh.
  auto& pty = ptys.back();
  pty.Send("9");
  Tick();
  clock.AdvanceMs(4100);
  app.ProcessMessages();
  pty.Send("4\r");
  Tick();
  EXPECT_EQ(codes.back(), "4");
}

// An unplugged scanner fails its reads; once plugged in again it is heard.
TEST_F(BarCodeTest, AFailedReadClosesThePortAndALaterPollOpensItAgain) {
  reader->SetBarCodeReaderNumber(1);
  auto& pty = AddPort("ttyS0");
  FailingEnv failing(env);
  // The failing environment must be in place before the port opens, because it wraps the port at
  // that moment. Its flags are looked up at each call, so failRead can be switched while the port
  // is open.
  SetCurrentSerialEnv(&failing);
  reader->SetCOMPrefix("stx");
  reader->SetCOMActive(true);
  ASSERT_TRUE(reader->COMOpen());
  pty.Send("STX12");
  Tick();
  failing.failRead = true;
  Tick();
  EXPECT_FALSE(reader->COMOpen());
  EXPECT_EQ(reader->COMState(), bcsWaitForPrefix);
  EXPECT_THAT(ReaderLog(), HasSubstr("COM PORT RS - BŁĄD ODCZYTU"));
  failing.failRead = false;
  // The half code "12" was dropped together with the port. The "3\r" sent after reopening
  // therefore completes nothing, and "45" is the sole code heard.
  Tick();
  EXPECT_TRUE(reader->COMOpen());
  pty.Send("3\rSTX45\r");
  Tick();
  EXPECT_THAT(codes, ElementsAre("45"));
}

TEST_F(BarCodeTest, LineSettingsSwitchReadingOffUntilTurnedOnAgain) {
  auto& pty = Scanner();
  // A changed line setting closes the port and clears COMActive; the new rate reaches the device
  // at the next activation. The bytes sent meanwhile wait in the terminal and are read after that.
  reader->SetCOMBaudRate(2400);
  EXPECT_FALSE(reader->COMActive());
  EXPECT_FALSE(reader->COMOpen());
  pty.Send("STX1\r");
  Tick();
  EXPECT_THAT(codes, IsEmpty());
  reader->SetCOMActive(true);
  EXPECT_TRUE(reader->COMOpen());
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t{B2400});
  Tick();
  EXPECT_THAT(codes, ElementsAre("1"));
}

TEST_F(BarCodeTest, PortNamesAndLogLines) {
  reader->SetBarCodeReaderNumber(1);
  AddPort("ttyS0");
  reader->SetCOMActive(true);
  reader->SetCOMActive(false);
  reader->SetCOMPortNumber(12);
  reader->SetCOMActive(true);  // no such device
  EXPECT_FALSE(reader->COMOpen());
  std::string log = ReaderLog();
  for (const char* line : {"COM PORT RS - COM1", "COM PORT RS - OK", "COM PORT RS ZAMYKAM 1",
                           "COM PORT RS - \\\\?\\COM12", "COM PORT RS - BŁĄD !!! "}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
  // A port that does not open is tried again 5 seconds later.
  Tick();
  // The interval is checked after two failures, to show that the retry pace stays at five seconds.
  EXPECT_EQ(reader->PollTimer().Interval(), 5000u);
  Tick();
  EXPECT_EQ(reader->PollTimer().Interval(), 5000u);
}

TEST_F(BarCodeTest, APortThatCannotBeSetUpIsClosed) {
  AddPort("ttyS0");
  FailingEnv failing(env);
  SetCurrentSerialEnv(&failing);
  for (bool* fault : {&failing.failGetLine, &failing.failSetLine}) {
    *fault = true;
    reader->SetCOMActive(true);
    EXPECT_FALSE(reader->COMOpen());
    // An open device cannot be opened a second time, so a successful open past the failing wrapper
    // shows that the reader closed its handle. The port returned here is a temporary and is closed
    // again at the end of the statement.
    EXPECT_NE(env.OpenPort("COM1"), nullptr);  // the device is free
    reader->SetCOMActive(false);
    *fault = false;
  }
  reader->SetCOMActive(true);
  EXPECT_TRUE(reader->COMOpen());
}

TEST_F(BarCodeTest, ActivationPausesPollingAndClosesThePortUnlessExclusive) {
  auto& pty = Scanner();
  app.Deactivate();
  // Leaving the application closes the port and stretches the next poll to 2000 ms. That poll
  // restores the pace of 250 ms but leaves the port closed, so the code sent meanwhile stays
  // unread until activation, when the first poll comes after 800 ms.
  EXPECT_EQ(reader->PollTimer().Interval(), 2000u);
  EXPECT_FALSE(reader->COMOpen());
  pty.Send("STX1\r");
  Tick();
  EXPECT_EQ(reader->PollTimer().Interval(), 250u);  // back to the usual pace
  EXPECT_THAT(codes, IsEmpty());

  app.Activate();
  EXPECT_EQ(reader->PollTimer().Interval(), 800u);
  Tick();  // reopens and reads
  EXPECT_THAT(codes, ElementsAre("1"));

  reader->SetCOMExclusive(true);
  app.Minimize();
  EXPECT_TRUE(reader->COMOpen());
}

TEST_F(BarCodeTest, SuspendNestsAndRestoreBringsBothInputsBack) {
  AddPort("ttyS0");
  reader->SetKBDActive(true);
  reader->SetCOMActive(true);
  // A restore without a suspend must change nothing, the count of suspends included; otherwise the
  // pairs that follow would no longer match. Two suspends need two restores, and the inputs come
  // back with the last one.
  reader->Restore();  // nothing to restore
  EXPECT_TRUE(reader->KBDActive());
  reader->Suspend();
  reader->Suspend();
  EXPECT_FALSE(reader->KBDActive());
  EXPECT_FALSE(reader->COMActive());
  EXPECT_FALSE(reader->COMOpen());
  reader->Restore();
  EXPECT_FALSE(reader->KBDActive());
  reader->Restore();
  EXPECT_TRUE(reader->KBDActive());
  EXPECT_TRUE(reader->COMActive());
  EXPECT_TRUE(reader->COMOpen());
}

TEST_F(BarCodeTest, ATaskPollsThePortAndDispatchesOnTheMainThread) {
  auto& pty = Scanner();
  std::thread::id dispatchedOn;
  notifier->SetOnReadBarCode([&](TComponent*, const std::string& code, bool&) {
    codes.push_back(code);
    dispatchedOn = std::this_thread::get_id();
  });
  reader->RunInTask();
  EXPECT_TRUE(reader->TaskRunning());
  EXPECT_FALSE(reader->PollTimer().Enabled());
  pty.Send("STX42\r");
  // The task runs in real time, so the limit is taken from the real clock, while each round moves
  // the fake clock by 50 ms and runs what the task has queued for the main thread.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (codes.empty() && std::chrono::steady_clock::now() < until) {
    clock.AdvanceMs(50);
    app.WaitAndRunSynchronized(5);
  }
  EXPECT_THAT(codes, ElementsAre("42"));
  EXPECT_EQ(dispatchedOn, std::this_thread::get_id());
  // The notifier's handler refers to the local dispatchedOn, so the task has to end before this
  // function returns.
  reader.reset();  // ends the task
}

// ---------------------------------------------------------------- dispatcher

TEST_F(BarCodeTest, DispatchReachesMatchingNotifiersLastFirstAndSurvivesErrors) {
  ComponentPtr<TComponent> screen = CreateOwnerless<TComponent>();
  screen->SetName("frmSprz");
  std::vector<std::string> heard;
  // Notifiers are called from the newest to the oldest. Number 0 on a notifier matches any reader,
  // and a code sent with number 0 reaches all the notifiers.
  auto make = [&](int32_t number, const std::string& name) {
    auto* n = Create<TBarCodeNotifier>(screen.get());
    n->SetBarCodeReaderNumber(number);
    n->SetOnReadBarCode([&heard, name](TComponent*, const std::string&, bool&) { heard.push_back(name); });
    return n;
  };
  make(1, "one");
  make(2, "two");
  auto* failing = make(0, "any");
  failing->SetOnReadBarCode([&](TComponent*, const std::string&, bool&) {
    heard.push_back("any");
    throw std::runtime_error("boom");
  });
  notifier.reset();

  BarCodeDispatcher->DispatchBarCode("5900", 2);
  // The notifier "any" throws first and "two" is still called. The log names the owner of the one
  // that failed.
  EXPECT_EQ(heard, (std::vector<std::string>{"any", "two"}));
  EXPECT_THAT(LogUtf8("BarCode_2025-03-01.log"), HasSubstr("frmSprz = boom"));

  heard.clear();
  BarCodeDispatcher->DispatchBarCode("5900", 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"any", "two", "one"}));

  heard.clear();
  make(0, "last")->SetOnReadBarCode([&](TComponent*, const std::string&, bool& cancel) {
    heard.push_back("last");
    cancel = true;
  });
  // The newest notifier sets cancel, which ends the round before "any" and "one", although both
  // match number 1.
  BarCodeDispatcher->DispatchBarCode("5900", 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"last"}));
}

TEST_F(BarCodeTest, ReaderNumberGoesWithTheCodeAndNamesTheLog) {
  reader->SetBarCodeReaderNumber(1);
  reader->SetKBDActive(true);
  notifier->SetBarCodeReaderNumber(2);
  app.TypeText("|1\r");
  EXPECT_THAT(codes, IsEmpty());
  notifier->SetBarCodeReaderNumber(1);
  app.TypeText("|2\r");
  EXPECT_THAT(codes, ElementsAre("2"));
  EXPECT_THAT(ReaderLog(), HasSubstr("2\r\n"));
}

// --------------------------------------------------------------- card reader

TEST(Trd55, NibbleReversal) {
  // Each hexadecimal digit has its four bits reversed in place: 1 is 0001 and becomes 1000, which
  // is 8, and 3 is 0011 and becomes C. Lower-case letters and other characters pass through
  // unchanged.
  EXPECT_EQ(TTrd55CardReader::ReverseNibbleBits("0123456789ABCDEF"), "084C2A6E195D3B7F");
  EXPECT_EQ(TTrd55CardReader::ReverseNibbleBits("1a-Z"), "8a-Z");
  EXPECT_EQ(TTrd55CardReader::ReverseNibbleBits(""), "");
}

TEST_F(BarCodeTest, CardNumbersAreDispatchedLikeCodes) {
  AddPort("ttyS2");
  Trd55CardReader = new TTrd55CardReader;
  Trd55CardReader->LogEnabled = true;
  Trd55CardReader->PortNumber = 3;
  // The card reader has no timer in this test; the bar code reader's poll opens its port.
  Tick();
  ASSERT_TRUE(Trd55CardReader->Opened);
  EXPECT_THAT(LogUtf8("TRD55_2025-03-01.log"), HasSubstr("Port COM3 :  ok"));
  EXPECT_EQ(Trd55CardReader->PortParams.BaudRate, 2400u);

  Trd55CardReader->ReverseNibbles = true;
  // The digits keep their order and are reversed one by one: 1 becomes 8 and A, 1010, becomes 5.
  Trd55CardReader->SetCardNumber("1A");
  EXPECT_EQ(Trd55CardReader->GetCardNumber(), "85");
  Tick();
  EXPECT_THAT(codes, ElementsAre("85"));
  EXPECT_EQ(Trd55CardReader->GetCardNumber(), "");  // taken
  Tick();
  EXPECT_THAT(codes, ElementsAre("85"));
}

TEST_F(BarCodeTest, ACardReaderLeavesASplitSerialCodeWhole) {
  auto& scanner = Scanner();
  AddPort("ttyS2");
  Trd55CardReader = new TTrd55CardReader;
  Trd55CardReader->PortNumber = 3;
  scanner.Send("STX12");
  Tick();
  ASSERT_TRUE(Trd55CardReader->Opened);
  // The card number arrives while "12" is still waiting in the serial buffer. It is dispatched
  // first and must not be mixed into that code or clear it.
  Trd55CardReader->SetCardNumber("77");
  scanner.Send("3\r");
  Tick();
  EXPECT_THAT(codes, ElementsAre("77", "123"));
}

TEST_F(BarCodeTest, CardNumberIsTakenInOneStep) {
  TTrd55CardReader card;
  card.SetCardNumber("0F");
  card.ReverseNibbles = true;
  // Taking returns the number and empties it in the same call, so a number is not handed out
  // twice. The digits 0 and F read the same with their bits reversed, hence "0F" under reversal.
  EXPECT_EQ(card.TakeCardNumber(), "0F");
  EXPECT_EQ(card.TakeCardNumber(), "");
  card.ReverseNibbles = false;
  card.SetCardNumber("12");
  EXPECT_EQ(card.TakeCardNumber(), "12");
}

TEST_F(BarCodeTest, CardReaderFailsAfterElevenOpensInARowAndStopsTrying) {
  Trd55CardReader = new TTrd55CardReader;
  Trd55CardReader->LogEnabled = true;
  Trd55CardReader->PortNumber = 4;  // no device
  // Each poll makes one attempt at a pace of 500 ms. Ten failures are tolerated; the eleventh sets
  // Failed and writes the error line, and the twelfth poll below no longer tries, so the count
  // stays at 11.
  for (int i = 1; i <= 11; ++i) {
    Tick();
    EXPECT_EQ(reader->PollTimer().Interval(), 500u) << i;
    EXPECT_EQ(Trd55CardReader->Failed, i > 10) << i;
  }
  EXPECT_EQ(Trd55CardReader->FailCount, 11);
  std::string log = LogUtf8("TRD55_2025-03-01.log");
  EXPECT_EQ(Occurrences(log, "Port COM4 :  błąd !"), 11);
  EXPECT_EQ(Occurrences(log, "ERROR !!!"), 1);
  Tick();
  EXPECT_EQ(Trd55CardReader->FailCount, 11);

  // The device appears; an open of its own succeeds and clears the count.
  AddPort("ttyS3");
  clock.AdvanceMs(100);
  EXPECT_TRUE(Trd55CardReader->OpenPort(0));
  EXPECT_EQ(Trd55CardReader->FailCount, 0);
  EXPECT_FALSE(Trd55CardReader->Failed);
}

TEST_F(BarCodeTest, CardReaderPortIsClosedWhenTheApplicationLeaves) {
  AddPort("ttyS2");
  Trd55CardReader = new TTrd55CardReader;
  Trd55CardReader->PortNumber = 3;
  Tick();
  ASSERT_TRUE(Trd55CardReader->Opened);
  // Deactivation also frees the port object, so code that uses Port has to reckon with null
  // afterwards.
  app.Deactivate();
  EXPECT_FALSE(Trd55CardReader->Opened);
  EXPECT_EQ(Trd55CardReader->Port, nullptr);
}

// -------------------------------------------------------------------- unload

TEST_F(BarCodeTest, UnloadSuspendsAndFreesTheListedReadersAndTheDefaultReader) {
  EXPECT_EQ(DefaultBarCodeReader, reader.get());
  auto* listed = Create<TBarCodeReader>(nullptr);
  listed->SetKBDActive(true);
  BarCodeReaderList->Add(listed);
  // The fixture gives up its ownership, because the finalization deletes this object and a later
  // reset would delete it again.
  reader.release();  // freed by the unload as the default reader
  notifier.reset();
  BarCodeReaderFinalization();
  EXPECT_EQ(BarCodeReaderList, nullptr);
  EXPECT_EQ(BarCodeDispatcher, nullptr);
  EXPECT_EQ(DefaultBarCodeReader, nullptr);
  app.TypeText("|1\r");
  EXPECT_EQ(app.ScreenText(), "|1\r");  // nobody listens any more
  // TearDown finalizes the unit once more, so it has to be loaded again.
  BarCodeReaderInitialization();
}

}  // namespace
