/*
 * Reads a file's modification time, builds a version text around it, and reserves temporary file
 * names on disk. GetBuildText takes its date from GetLinkTime and lets that function's EOSError
 * pass to the caller, while MakeTempFileName reports failure only through an empty Name.
 */
#include "common/SystemTools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/win/Clock.h"

namespace {

// The longest path the callers' buffers were made for.
constexpr size_t kMaxPath = 260;

std::string ErrorText(int errorCode) {
  char buf[256];
  // The GNU form returns the text, which may or may not be buf.
  return strerror_r(errorCode, buf, sizeof buf);
}

}  // namespace

EOSError::EOSError(int errorCode)
    : Exception("System Error.  Code: " + std::to_string(errorCode) + ".\n" + ErrorText(errorCode)),
      errorCode_(errorCode) {}

void GetFileVersionText(const std::string& /*FileName*/, int32_t& /*Major*/, int32_t& /*Minor*/, std::string& Text,
                        bool /*ShortForm*/, int32_t& /*Build*/, int32_t& /*Release*/) {
  // No version resource exists on this platform.
  Text.clear();
}

void GetBuildText(const std::string& FileName, std::string& S) {
  int32_t major = 0, minor = 0, build = 0, release = 0;
  std::string text;
  GetFileVersionText(FileName, major, minor, text, true, build, release);
  S = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) +
      " (Build: " + std::to_string(build) + ". " + FormatDateTime("yyyy-mm-dd, hh:nn", GetLinkTime(FileName)) + ")";
}

TDateTime GetLinkTime(const std::string& FileName) {
  struct stat st {};
  if (stat(FileName.c_str(), &st) != 0) throw EOSError(errno);
  std::time_t t = st.st_mtime;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) throw EOSError(errno);
  // The tm structure counts years from 1900 and months from 0. Its seconds may reach 60 on a leap
  // second, so they are cut to 59.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec > 59 ? 59 : local.tm_sec, 0);
}

void MakeTempFileName(const std::string& Dir, std::string& Name) {
  Name.clear();
  if (Dir.empty()) return;
  const std::string prefix = Dir.back() == '/' ? Dir + "tmp" : Dir + "/tmp";
  auto unique = static_cast<unsigned>(tarv::win::CurrentClock().TickCountMs() & 0xFFFF);
  // The start is the low 16 bits of the tick count. As 0 is replaced by 1, the 65535 turns try
  // each number from 1 to FFFF once, wrapping from FFFF to 1.
  for (unsigned tries = 0; tries < 0xFFFF; ++tries, unique = (unique + 1) & 0xFFFF) {
    if (unique == 0) unique = 1;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique);
    std::string path = prefix + hex + ".tmp";
    if (path.size() > kMaxPath) return;
    // O_EXCL makes the check and the creation one step, so two processes cannot receive the same
    // name. The empty file left behind keeps the name taken.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      Name = std::move(path);
      return;
    }
    // Only a name already in use is worth another number; an error such as a missing directory
    // would repeat on each turn.
    if (errno != EEXIST) return;
  }
}
