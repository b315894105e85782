#pragma once
// Reading the settings the card-programme units share.
// Thread use: re-entrant.
#include <cstdint>
#include <string>

// A folder setting: "\" read as "/", one "/" at the end of a non-empty one.
std::string FolderSetting(std::string dir);

// A decimal number (blanks around it allowed), 0 for anything that is not one.
int32_t NumberOrZero(const std::string& text);
