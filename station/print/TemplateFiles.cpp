/*
 * Locates printout template files: it picks the template folder, then finds a name in it, falling
 * back to a scan that ignores letter case.
 */
#include "station/print/TemplateFiles.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "common/AppGlobals.h"
#include "common/InstallSettings.h"

namespace fs = std::filesystem;

namespace {

// A backslash anywhere or a colon in second place, as in "C:/PT", marks a Windows folder.
bool IsWindowsPath(const std::string& dir) {
  return dir.find('\\') != std::string::npos || (dir.size() >= 2 && dir[1] == ':');
}

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string TemplateFolder() {
  if (PTDir.empty() || IsWindowsPath(PTDir)) return WithSlash(InstallSetting("TemplateDir", kDefaultTemplateDir));
  return WithSlash(PTDir);
}

std::string TemplateFileName(const std::string& Name) {
  const std::string folder = TemplateFolder();
  const std::string exact = folder + Name;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  // With the error code overloads an unreadable folder ends the scan instead of raising, and the
  // exact path is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (strcasecmp(candidate.c_str(), Name.c_str()) == 0) return folder + candidate;
  }
  return exact;
}
