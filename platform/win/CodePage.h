#pragma once
// Text is UTF-8 inside the program; files, logs and 8-bit strings use the
// Central-European code page 1250. These convert at those edges.
#include <string>
#include <string_view>

namespace tarv::win {

// Characters that code page 1250 lacks become '?'.
std::string Utf8ToCp1250(std::string_view utf8);
// Every byte has a mapping (the five undefined codes become U+FFFD).
std::string Cp1250ToUtf8(std::string_view cp1250);
// "\n" (or an existing "\r\n") becomes "\r\n".
std::string ToCrLf(std::string_view text);

}  // namespace tarv::win
