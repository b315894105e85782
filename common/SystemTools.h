#pragma once
// Version and link-time texts of a program file, and new temporary files.
//
// Linux binaries carry no version resource: every file is one "without a
// version resource", so the version numbers are never set. The link time of
// a file is its modification time, the moment the linker last wrote it.
//
// Thread use: all functions are re-entrant.
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"

// An operating-system call failed. Message "System Error.  Code: <n>.\n<text>".
class EOSError : public Exception {
 public:
  explicit EOSError(int errorCode);
  int ErrorCode() const { return errorCode_; }
  std::string ClassName() const override { return "EOSError"; }

 private:
  int errorCode_;
};

// Text := "Major.Minor", or without ShortForm "Major.Minor.Release (Build:
// Build)", from the file's version resource. Without one (always, here)
// Text is empty and the numbers keep what the caller put in them.
void GetFileVersionText(const std::string& FileName, int32_t& Major, int32_t& Minor, std::string& Text,
                        bool ShortForm, int32_t& Build, int32_t& Release);

// S := "Major.Minor.Release (Build: Build. yyyy-mm-dd, hh:nn)" with the link
// time. The numbers start at 0, so a file without a version resource shows
// "0.0.0 (Build: 0. ...)". Raises EOSError as GetLinkTime does.
void GetBuildText(const std::string& FileName, std::string& S);

// The file's link time (its modification time) in local time. Raises
// EOSError when the file cannot be read.
TDateTime GetLinkTime(const std::string& FileName);

// Creates a new empty file Dir/"tmp<hex>.tmp" (up to four upper-case hex
// digits, the first free number from one taken from the clock), readable by
// the owner only, and sets Name to its path. The file stays for the caller.
// Name is empty when Dir is empty, when the path would pass 260 characters,
// or when no file could be created there.
void MakeTempFileName(const std::string& Dir, std::string& Name);
