#pragma once
// Polish letters between the character standards of station printers. Text
// here is 8-bit: one byte a character, the standard's own codes.
// Thread use: every function is re-entrant.
#include <cstdint>
#include <string>

enum TPLStandard : uint8_t {
  NonePL = 0,     // the letters without marks
  Mazovia = 1,
  Lattin = 2,     // code page 852
  Windows = 3,    // code page 1250
  Emulacja = 4,   // the plain letter overstruck with a mark
  ISO8859_2 = 5,
};

// Ch in the letter table of ToStd when it is one of FromStd's letters.
// From Windows, any other character from 128 up becomes ToStd's own code
// for it, or the nearest plain character when ToStd lacks it ("–" "-",
// "°" "o"); any other byte, and every byte from NonePL or Emulacja,
// unchanged.
uint8_t ConvertPLChar(uint8_t Ch, TPLStandard FromStd, TPLStandard ToStd);
// Byte by byte; a converted letter going to Emulacja becomes the plain
// letter, a backspace and the mark. Dest holds at most 255 bytes.
void ConvertPLChars(const std::string& S, TPLStandard FromStd, TPLStandard ToStd, std::string& Dest);
// Byte by byte without overstrike, over the first 255 bytes of S.
std::string ConvertPLString(const std::string& S, TPLStandard FromStd, TPLStandard ToStd);
