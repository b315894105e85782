// A stand-in for the optional EAN-13 text library: copies the digits with a
// "#" in front, or fails on an empty text.
#include <cstring>

extern "C" int EAN13(const char* text, char* out, int outSize, int) {
  if (text[0] == 0 || static_cast<int>(std::strlen(text)) + 2 > outSize) return 0;
  out[0] = '#';
  std::strcpy(out + 1, text);
  return 1;
}
