#pragma once
// Settings of this installation that do not belong in the code: built-in
// credentials and connection defaults. They live in one small text file,
// $TARV_CONFIG or /etc/tarv/tarv.conf, of lines "Name=Value":
//
//   # passwords of the profiles written on first start
//   DefaultProfilePassword=...
//
// Blanks around names and values are ignored, a line whose first non-blank
// character is '#' is a comment, lines without '=' are ignored, names are
// compared without regard to ASCII letter case and a later line wins over an
// earlier one. The file holds passwords: install it readable by its owner only.
//
// The file is read once per process, at the first call; a missing or
// unreadable file gives every setting its fallback.
// Thread use: every function may be called from any thread.
#include <string>

// The settings file in force: $TARV_CONFIG or /etc/tarv/tarv.conf.
std::string InstallSettingsFilePath();

// The value of a setting, or fallback when the file does not name it. A
// setting written with an empty value is empty, not its fallback.
std::string InstallSetting(const std::string& name, const std::string& fallback = "");

// Forgets what was read, so the next call reads the file again.
void ResetInstallSettingsForTest();
