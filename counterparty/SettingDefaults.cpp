/*
 * Writes typed settings through one registry view in list order and stops with an exception at the
 * first failed write, so later entries are not attempted.
 */
#include "counterparty/SettingDefaults.h"

void WriteSettings(TRegAccess& reg, const std::vector<SettingDefault>& values, SettingWrite mode) {
  for (const SettingDefault& v : values) {
    if (mode == SettingWrite::WhenMissing && reg.ValueExists(v.section, v.name)) continue;
    // A type added to the variant needs its own branch here, because visit requires the same
    // return type from every alternative.
    bool ok = std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, bool>) return reg.WriteBool(v.section, v.name, value);
          if constexpr (std::is_same_v<T, int32_t>) return reg.WriteInteger(v.section, v.name, value);
          if constexpr (std::is_same_v<T, std::string>) return reg.WriteString(v.section, v.name, value);
          if constexpr (std::is_same_v<T, SettingDate>) return reg.WriteDateTime(v.section, v.name, value.value);
        },
        v.value);
    if (!ok) throw Exception("Cannot write the setting " + reg.DefaultPath + "\\" + v.section + "\\" + v.name);
  }
}
