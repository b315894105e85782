/*
 * Compares the daily failure and warning files byte for byte, after direct TStackTrace calls and
 * after exceptions passed on by the application hook. The fixture sends the logs to a folder of
 * the test, and its fake clock supplies the 09:05:03 stamps and the date in the file names.
 * Reports of one day are appended to one file, so the expected text grows with each report.
 */
#include "common/StackTrace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/DebugUt.h"
#include "platform/vcl/Classes.h"
#include "platform/win/Clock.h"
#include "platform/win/Registry.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ReadFileBytes;
using tarv::test::WriteFileBytes;

namespace {

TARV_DECLARE_EXCEPTION(ETestOuter, Exception);
TARV_DECLARE_EXCEPTION(ETestInner, Exception);

// Stands before each report, the first one in a new file included.
const std::string kSeparator = "\r\n\r\n------------------------\r\n\r\n\r\n";

class StackTraceTest : public tarv::test::LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
  }
};

TEST_F(StackTraceTest, ReportWithoutExceptionAndSecondReportSameDay) {
  TStackTrace::LogException(nullptr, "TRegAccess.ReadStr", "Klucz: \\Stacja", nullptr);
  // Two hours later is still the same day, so the second report joins the first in one file,
  // stamped 11:05:03.
  clock.AdvanceMs(2 * 60 * 60 * 1000);
  TStackTrace::LogException(nullptr, "second", "info", nullptr);
  EXPECT_EQ(Log("AWARIE_2025_03_01.LOG"), kSeparator + "09:05:03 | TRegAccess.ReadStr\r\nKlucz: \\Stacja\r\n - \r\n" +
                                              kSeparator + "11:05:03 | second\r\ninfo\r\n - \r\n");
}

TEST_F(StackTraceTest, ReportNamesTheExceptionAndItsInnermostCause) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    // The file holds Windows-1250 bytes, where \xB3 is ł and \xB9 is ą. The literals are split
    // after \xB9 because the d that follows would otherwise be read as another hex digit.
    std::string report;
  } cases[] = {
      {"plain", std::make_exception_ptr(ETestOuter("zły klucz")),
       "Gdzie: ETestOuter z\xB3y klucz\r\nSk\xB9" "d: ETestOuter z\xB3y klucz\r\nStack Trace: \r\n"},
      {"standard", std::make_exception_ptr(std::runtime_error("io")),
       "Gdzie: std::runtime_error io\r\nSk\xB9" "d: std::runtime_error io\r\nStack Trace: \r\n"},
  };
  std::string expected;
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      TStackTrace::LogException(nullptr, c.what, "", &e);
    }
    expected += kSeparator + "09:05:03 | " + c.what + "\r\n\r\n" + c.report;
  }

  // Two levels of nesting: the innermost cause is the one named.
  try {
    try {
      try {
        throw ETestInner("root cause");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("middle"));
      }
    } catch (...) {
      std::throw_with_nested(ETestOuter("top"));
    }
  } catch (const std::exception& e) {
    // The first line of the report names the outer ETestOuter and the second the innermost
    // ETestInner; the middle error is not mentioned.
    TStackTrace::LogException(nullptr, "nested", "x", &e);
  }
  expected += kSeparator + "09:05:03 | nested\r\nx\r\n" +
              "Gdzie: ETestOuter top\r\nSk\xB9" "d: ETestInner root cause\r\nStack Trace: \r\n";
  EXPECT_EQ(Log("AWARIE_2025_03_01.LOG"), expected);
}

TEST_F(StackTraceTest, WarningHasEmptyLineThenStampedCallerAndInfo) {
  TStackTrace::LogWarrning("TdmDokNR", "brak licznika");
  EXPECT_EQ(Log("OSTRZEZENIA_2025_03_01.LOG"), "\r\n\r\n09:05:03 - TdmDokNR\r\n09:05:03 - brak licznika\r\n");
}

TEST_F(StackTraceTest, ReportsIgnoreTheLogSwitch) {
  SetLogKey(logDir, false);
  TStackTrace::LogException(nullptr, "c", "i", nullptr);
  TStackTrace::LogWarrning("c", "i");
  EXPECT_FALSE(IsLogEnabled());
  EXPECT_TRUE(fs::exists(fs::path(logDir) / "AWARIE_2025_03_01.LOG"));
  EXPECT_TRUE(fs::exists(fs::path(logDir) / "OSTRZEZENIA_2025_03_01.LOG"));
}

TEST_F(StackTraceTest, UnwritableFolderLosesReportsWithoutThrowing) {
  WriteFileBytes(tmp / "file", "x");
  // The path leads through a regular file, so the folder cannot be created whatever rights the
  // test runs with.
  logDir = (tmp / "file" / "sub").string() + "/";
  SetLogKey(logDir, true);
  ResetLogSettingsForTest();
  ETestOuter error("e");
  EXPECT_NO_THROW(TStackTrace::LogException(nullptr, "c", "i", &error));
  EXPECT_NO_THROW(TStackTrace::LogWarrning("c", "i"));
  EXPECT_EQ(ReadFileBytes(tmp / "file"), "x");
}

TEST_F(StackTraceTest, LoadRegistersTheReportLogWithTheApplication) {
  // Starts from an empty handler, so the report found below can only come from what the
  // initialization registers.
  SetApplicationExceptionHandler({});
  StackTraceInitialization();
  try {
    throw ETestOuter("from a handler");
  } catch (...) {
    // Must be called inside the catch block: it gets no argument and has to pick up the exception
    // being handled.
    HandleApplicationException();
  }
  StackTraceFinalization();
  try {
    throw ETestOuter("after unload");
  } catch (...) {
    HandleApplicationException();
  }
  const std::string log = Log("AWARIE_2025_03_01.LOG");
  EXPECT_NE(log.find("Gdzie: ETestOuter from a handler\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("after unload"), std::string::npos) << log;
}

}  // namespace
