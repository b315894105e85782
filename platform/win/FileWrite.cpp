/*
 * Writes and flushes file data, reporting failures as errno values, and replaces whole files
 * through a temporary sibling. WriteAll and SyncFile first pass through CountWrite, which may hand
 * back an errno in place of the real operation. ReplaceFile is built on both, so a successful
 * replacement uses up three numbers: the bytes, the file's sync and the folder's sync. The fault
 * state is shared by the process under one mutex.
 */
#include "platform/win/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tarv::win {

namespace {

struct FaultState {
  std::mutex mu;
  bool armed = false;
  bool report = false;  // armed from the environment
  std::set<int> which;
  int code = 0;
  int writes = 0;
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// Arms the hook from the environment once, before the first write counts.
void ArmFromEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* value = std::getenv(kFileWriteFaultEnv);
    if (value == nullptr || *value == '\0') return;
    bool io = false;
    ArmFileWriteFault(ParseFaultList(value, io), io ? EIO : ENOSPC);
    {
      std::lock_guard lock(Faults().mu);
      Faults().report = true;
    }
    // How many writes the process made, for a sweep to pick its points.
    std::atexit([] { std::fprintf(stderr, "%s%d\n", kFileWriteFaultTotal, FileWriteCount()); });
  });
}

// Counts one write; the errno to fail it with, or 0.
int CountWrite() {
  // Must run before the lock below is taken: arming locks the same mutex, which is not recursive.
  ArmFromEnvironment();
  FaultState& s = Faults();
  std::lock_guard lock(s.mu);
  if (!s.armed) return 0;
  // Numbers are not reused until the next arming, so a caller that retries a failed write gets the
  // next number and may succeed.
  const int n = ++s.writes;
  if (!s.which.count(n)) return 0;
  if (s.report) std::fprintf(stderr, "%s%d failed\n", kFileWriteFaultReport, n);
  return s.code;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the part before the slash is empty, yet the folder is the root.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void ArmFileWriteFault(std::set<int> which, int err) {
  FaultState& s = Faults();
  std::lock_guard lock(s.mu);
  s.armed = true;
  s.which = std::move(which);
  s.code = err;
  s.writes = 0;
}

void DisarmFileWriteFault() {
  FaultState& s = Faults();
  std::lock_guard lock(s.mu);
  s.armed = false;
  s.which.clear();
  s.writes = 0;
}

int FileWriteCount() {
  FaultState& s = Faults();
  std::lock_guard lock(s.mu);
  return s.writes;
}

std::set<int> ParseFaultList(std::string_view text, bool& io) {
  const size_t colon = text.find(':');
  io = colon != std::string_view::npos && text.substr(colon + 1) == "io";
  std::set<int> which;
  // A copy, because atoi needs a terminated string; it stops at each comma by itself. "2,5:io"
  // gives {2, 5} with io true. Text that is no number gives 0, which matches no write, as counting
  // starts at 1.
  const std::string list(text.substr(0, colon));
  for (size_t pos = 0; pos < list.size();) {
    which.insert(std::atoi(list.c_str() + pos));
    const size_t comma = list.find(',', pos);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return which;
}

int WriteAll(int fd, std::string_view bytes) {
  if (int err = CountWrite()) return err;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal arrived before any byte was written; try again from the same offset.
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress on a non-empty request would otherwise loop forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int SyncFile(int fd) {
  if (int err = CountWrite()) return err;
  return ::fsync(fd) == 0 ? 0 : errno;
}

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  // Hidden, so that nothing listing the folder takes it for one of its files.
  std::string tmp = folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + "-XXXXXX";
  // Replaces the X's in tmp itself, so the later rename and unlink use the real name. Being in the
  // target's folder lets rename swap it in atomically.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // mkostemp creates the file as 0600; fchmod sets the requested mode without the umask.
  int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
  if (err == 0) err = WriteAll(fd, bytes);
  // Has to precede the rename, or after a power cut path could name a file whose data never
  // reached the disk.
  if (err == 0) err = SyncFile(fd);
  // Closes on failure too, but the first error is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return err;
  }
  // Only a synced folder keeps the rename over a power cut.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  err = SyncFile(dir);
  ::close(dir);
  return err;
}

}  // namespace tarv::win
