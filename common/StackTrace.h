#pragma once
// Exception reports and warnings, one file a day in the log folder:
// "AWARIE_yyyy_mm_dd.LOG" and "OSTRZEZENIA_yyyy_mm_dd.LOG". They are written
// whatever the `ZapisLogow` switch says. At load the report log becomes the
// application's exception report sink.
//
// Thread use: any thread; reports share AppendLogLine's lock, so reports from
// several threads never interleave.
#include <exception>
#include <string>

class TStackTrace {
 public:
  // Appends a report: a separator, the time with the caller, the info line
  // and, for E, where it was raised and its innermost nested cause ("Gdzie:",
  // "Skąd:", "Stack Trace:"); without E " - ". Sender is not used. Never
  // throws; a report that cannot be written is lost.
  static void LogException(const void* Sender, const std::string& ACaller, const std::string& aInfo,
                           const std::exception* E);
  // Appends a warning: an empty line, then the caller and the info, each
  // after the time. Never throws.
  static void LogWarrning(const std::string& ACaller, const std::string& aInfo);
};

// Unit load and unload: registers the report log as the application's
// exception report sink, and removes it again.
void StackTraceInitialization();
void StackTraceFinalization();
