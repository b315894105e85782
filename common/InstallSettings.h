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
// unreadable file gives every setting its fallback and is reported once, on
// standard error, with its path and the reason (InstallSettingsProblem).
// Thread use: every function may be called from any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The settings file in force: $TARV_CONFIG or /etc/tarv/tarv.conf.
std::string InstallSettingsFilePath();

// The value of a setting, or fallback when the file does not name it. A
// setting written with an empty value is empty, not its fallback.
std::string InstallSetting(const std::string& name, const std::string& fallback = "");
// The value of a setting; nullopt when the file does not name it.
std::optional<std::string> FindInstallSetting(const std::string& name);

// Reads the file if it was not read yet; with it, every address named by a
// setting "HeadOfficeServer.<address>=<connection>" (a libpq connection
// string: a URI or "host=... port=... dbname=... sslmode=...", never a
// password) becomes a PostgreSQL server address (platform/ora/OraPostgres.h).
void ApplyServerAddressSettings();

// Why the settings file could not be read, naming the file; empty when it was
// read.
std::string InstallSettingsProblem();

// The settings of a file's text, by upper-cased name.
std::map<std::string, std::string> ParseInstallSettings(std::string_view text);

// Forgets what was read, so the next call reads the file again (and reports
// a problem with it again).
void ResetInstallSettingsForTest();
