#include "common/InstallSettings.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/vcl/SysUtils.h"

namespace {

struct Settings {
  std::mutex mu;
  std::optional<std::map<std::string, std::string>> values;  // by upper-cased name
};

Settings& TheSettings() {
  static Settings s;
  return s;
}

std::map<std::string, std::string> ReadFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string text = Trim(line);  // also drops the CR of a CR LF line end
    if (text.empty() || text[0] == '#') continue;
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(text.substr(0, eq));
    if (name.empty()) continue;
    values[UpperCase(name)] = Trim(text.substr(eq + 1));
  }
  return values;
}

}  // namespace

std::string InstallSettingsFilePath() {
  const char* env = std::getenv("TARV_CONFIG");
  return env && *env ? std::string(env) : std::string("/etc/tarv/tarv.conf");
}

std::string InstallSetting(const std::string& name, const std::string& fallback) {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.values) s.values = ReadFile(InstallSettingsFilePath());
  auto it = s.values->find(UpperCase(Trim(name)));
  return it == s.values->end() ? fallback : it->second;
}

void ResetInstallSettingsForTest() {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> lock(s.mu);
  s.values.reset();
}
