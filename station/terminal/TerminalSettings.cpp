/*
 * Turns raw setting text into usable values: folders with forward slashes, and numbers where
 * unreadable text counts as 0.
 */
#include "station/terminal/TerminalSettings.h"

#include <algorithm>

#include "platform/vcl/SysUtils.h"

std::string FolderSetting(std::string dir) {
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

int32_t NumberOrZero(const std::string& text) { return static_cast<int32_t>(StrToIntDef(Trim(text), 0)); }
