/*
 * Finds the path of the running program and splits it into folder and name. A non-empty override
 * wins over the real path, which is read once and then kept, even if that read failed and gave an
 * empty string.
 */
#include "platform/win/ExePath.h"

#include <unistd.h>

#include <mutex>
#include <vector>

namespace tarv::win {

namespace {

std::mutex g_mu;
std::string g_override;

std::string ReadProcSelfExe() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink cuts silently, so a completely full buffer is ambiguous: 256 bytes returned into
    // 256 means another try with 512.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);  // possibly truncated: try a larger buffer
  }
}

const std::string& RealExePath() {
  static const std::string path = ReadProcSelfExe();
  return path;
}

}  // namespace

std::string HostExePath() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_override.empty()) return g_override;
  }
  return RealExePath();
}

std::string HostExeFolder() {
  std::string path = HostExePath();
  auto slash = path.rfind('/');
  // "/opt/app/SYNC.EXE" gives "/opt/app/"; a path without a slash has no folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string HostExeName() {
  std::string path = HostExePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetHostExePathForTest(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_override = path;
}

}  // namespace tarv::win
