#pragma once
// The one UTF-8 codec of the program: text is UTF-8 inside, and the code-page,
// case-mapping and SQL-function edges all walk it by code point.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarv {

// Decodes one well-formed sequence at s[i]; returns its length, or 0 when the
// bytes there do not start one (overlong forms and surrogates are malformed).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);
// Whole texts; a malformed byte stands for the code point of its value.
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
// The first count characters (code points) of UTF-8 text.
std::string Utf8Prefix(std::string_view s, size_t count);

}  // namespace tarv
