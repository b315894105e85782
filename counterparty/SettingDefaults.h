#pragma once
// Settings the upgrade writes into the database registry: a table of
// values, each written always or only when it does not exist yet. A write
// that fails raises, so an upgrade step never counts as done with its
// settings missing.
#include <string>
#include <variant>
#include <vector>

#include "common/RegAccess.h"
#include "platform/vcl/SysUtils.h"

struct SettingDate {
  TDateTime value;
};

struct SettingDefault {
  std::string section;  // key path relative to the view
  std::string name;
  std::variant<bool, int32_t, std::string, SettingDate> value;
};

enum class SettingWrite { Overwrite, WhenMissing };

// Raises Exception naming the value when a write fails.
void WriteSettings(TRegAccess& reg, const std::vector<SettingDefault>& values, SettingWrite mode);
