/*
 * Builds a text report for an exception or a warning and appends it to a file named after the
 * current day. Both writers take the shared append lock and then read the clock once, so the date
 * in the file name and the time in the text agree even around midnight. Initialization routes the
 * application's exception sink to LogException with an empty info line, and finalization takes
 * that route away.
 */
#include "common/StackTrace.h"

#include <mutex>

#include "common/DebugUt.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Clock.h"

namespace {

// The day's file of a report log: "AWARIE" -> "AWARIE_yyyy_mm_dd.LOG".
std::string DatedName(const std::string& stem, TDateTime now) {
  return stem + FormatDateTime("_yyyy_mm_dd", now) + ".LOG";
}

// Class name and message of the innermost cause nested in e (e itself when
// it carries none).
void InnermostCause(const std::exception& e, std::string& cls, std::string& msg) {
  cls = ExceptionClassName(e);
  msg = e.what();
  auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  std::exception_ptr next = nested ? nested->nested_ptr() : nullptr;
  // An exception_ptr can be inspected only by throwing and catching it, hence the rethrow on each
  // turn. For A holding B holding C, the loop ends with the class and message of C.
  while (next) {
    std::exception_ptr current = next;
    // Cleared first, so the walk stops unless the handler finds a deeper cause. An inner object
    // that is not a std::exception also stops it, and the last texts found are kept.
    next = nullptr;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& inner) {
      cls = ExceptionClassName(inner);
      msg = inner.what();
      if (auto* n = dynamic_cast<const std::nested_exception*>(&inner)) next = n->nested_ptr();
    } catch (...) {
    }
  }
}

}  // namespace

void TStackTrace::LogException(const void* /*Sender*/, const std::string& ACaller, const std::string& aInfo,
                               const std::exception* E) {
  try {
    std::lock_guard<std::mutex> lock(LockAppend());
    TDateTime now = tarv::win::CurrentClock().Now();
    std::string path = MakeLogFilePath(DatedName("AWARIE", now));
    std::string report = " - ";
    if (E) {
      std::string baseClass, baseMsg;
      InnermostCause(*E, baseClass, baseMsg);
      // Our exceptions carry no stack trace, so that line stays empty.
      report = "Gdzie: " + ExceptionClassName(*E) + " " + E->what() + "\n" + "Skąd: " + baseClass + " " + baseMsg +
               "\n" + "Stack Trace: ";
    }
    std::string text = "\n\n" + std::string(24, '-') + "\n\n\n" + FormatDateTime("hh:nn:ss", now) + " | " + ACaller +
                       "\n" + aInfo + "\n" + report + "\n";
    // The append mutex is held here and is not recursive, so this must be a call that does not
    // lock it again.
    AppendLogText(path, text);
  } catch (...) {
  }
}

void TStackTrace::LogWarrning(const std::string& ACaller, const std::string& aInfo) {
  try {
    std::lock_guard<std::mutex> lock(LockAppend());
    TDateTime now = tarv::win::CurrentClock().Now();
    std::string path = MakeLogFilePath(DatedName("OSTRZEZENIA", now));
    std::string stamp = FormatDateTime("hh:nn:ss", now) + " - ";
    AppendLogText(path, "\n\n" + stamp + ACaller + "\n" + stamp + aInfo + "\n");
  } catch (...) {
  }
}

void StackTraceInitialization() {
  SetExceptionReportSink([](const std::string& caller, const std::exception& e) {
    TStackTrace::LogException(nullptr, caller, "", &e);
  });
}

void StackTraceFinalization() { SetExceptionReportSink(nullptr); }
