/*
 * Keeps the installation's settings in one process-wide object that is filled on demand.
 * FindInstallSetting, ApplyServerAddressSettings and InstallSettingsProblem each lock its mutex
 * and call EnsureRead before they look at it. EnsureRead loads the file, parses it and passes the
 * server addresses to the data layer, so whichever call comes first does all of that.
 * InstallSetting takes no lock itself but goes through FindInstallSetting, as the mutex is not
 * recursive.
 */
#include "common/InstallSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/ora/OraPostgres.h"
#include "platform/vcl/SysUtils.h"

namespace {

struct Settings {
  std::mutex mu;
  bool read = false;
  std::map<std::string, std::string> values;  // by upper-cased name
  std::string problem;
};

Settings& TheSettings() {
  static Settings s;
  return s;
}

// The whole file; the reason, naming the file, when it cannot be read.
std::optional<std::string> LoadSettingsFile(const std::string& path, std::string& problem) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    problem = err == ENOENT ? "Installation settings file " + path + " is missing"
                            : "Installation settings file " + path + " cannot be read: " + std::strerror(err);
    return std::nullopt;
  }
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read is not a failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "Installation settings file " + path + " cannot be read: " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads the file on the first call after a reset; s.mu is held.
void EnsureRead(Settings& s) {
  if (s.read) return;
  // Set before the load, so a failed read counts as done too and is not tried again on every call.
  s.read = true;
  s.problem.clear();
  std::optional<std::string> text = LoadSettingsFile(InstallSettingsFilePath(), s.problem);
  s.values = text ? ParseInstallSettings(*text) : std::map<std::string, std::string>();
  // "HeadOfficeServer.<address>=<connection>": that address is a server.
  const std::string prefix = "HEADOFFICESERVER.";
  // ParseInstallSettings has upper-cased the names, hence the upper-case prefix; the address is
  // passed on upper-cased too. A name that is only the prefix holds no address and is skipped.
  for (const auto& [name, value] : s.values)
    if (name.starts_with(prefix) && name.size() > prefix.size())
      tarv::ora::SetServerAddress(name.substr(prefix.size()), value);
  if (!s.problem.empty()) {
    std::cerr << s.problem << "; connection defaults and profile passwords are not set\n" << std::flush;
  }
}

}  // namespace

std::map<std::string, std::string> ParseInstallSettings(std::string_view text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(std::string(text.substr(start, end - start)));  // also drops the CR of CR LF
    // After a last line without a line feed this is size + 1, which ends the loop.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits, so "A=host=x port=5" gives the name "A" and the value "host=x
    // port=5".
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    values[UpperCase(name)] = Trim(line.substr(eq + 1));
  }
  return values;
}

std::string InstallSettingsFilePath() {
  const char* env = std::getenv("TARV_CONFIG");
  // A variable that is set but empty counts as unset.
  return env && *env ? std::string(env) : std::string("/etc/tarv/tarv.conf");
}

std::optional<std::string> FindInstallSetting(const std::string& name) {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  EnsureRead(s);
  // Must match the form ParseInstallSettings stores, trimmed and upper-cased, or the name is never
  // found.
  auto it = s.values.find(UpperCase(Trim(name)));
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

std::string InstallSetting(const std::string& name, const std::string& fallback) {
  return FindInstallSetting(name).value_or(fallback);
}

void ApplyServerAddressSettings() {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  EnsureRead(s);
}

std::string InstallSettingsProblem() {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  EnsureRead(s);
  return s.problem;
}

void ResetInstallSettingsForTest() {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  // Server addresses already handed to the data layer are not taken back here.
  s.read = false;
  s.values.clear();
  s.problem.clear();
}
