#include "station/print/PLChars.h"

#include <array>
#include <cstddef>

namespace {

constexpr size_t kLetters = 18;
constexpr size_t kMaxShortString = 255;
using LetterTable = std::array<uint8_t, kLetters>;

// Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż, per standard.
constexpr std::array<LetterTable, 6> kTables = {{
    {0x41, 0x43, 0x45, 0x4C, 0x4E, 0x4F, 0x53, 0x5A, 0x5A, 0x61, 0x63, 0x65, 0x6C, 0x6E, 0x6F, 0x73, 0x7A, 0x7A},
    {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7},
    {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE},
    {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF},
    {0x2C, 0x27, 0x2C, 0x2F, 0x27, 0x27, 0x27, 0x27, 0x27, 0x2C, 0x27, 0x2C, 0x2F, 0x27, 0x27, 0x27, 0x27, 0x27},
    {0xA1, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0xA6, 0xAC, 0xAF, 0xB1, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0xB6, 0xBC, 0xBF},
}};

bool InSet(uint8_t ch, TPLStandard std) {
  // The overstrike standard's set is that of the plain letters.
  const LetterTable& set = kTables[std == Emulacja ? NonePL : std];
  for (uint8_t c : set)
    if (c == ch) return true;
  return false;
}

}  // namespace

uint8_t ConvertPLChar(uint8_t Ch, TPLStandard FromStd, TPLStandard ToStd) {
  if (FromStd == NonePL || FromStd > ISO8859_2 || ToStd > ISO8859_2) return Ch;
  if (!InSet(Ch, FromStd)) return Ch;
  const LetterTable& from = kTables[FromStd];
  for (size_t i = 0; i < kLetters; ++i)
    if (from[i] == Ch) return kTables[ToStd][i];
  return Ch;
}

void ConvertPLChars(const std::string& S, TPLStandard FromStd, TPLStandard ToStd, std::string& Dest) {
  Dest.clear();
  for (char byte : S) {
    if (Dest.size() >= kMaxShortString) break;
    auto ch = static_cast<uint8_t>(byte);
    uint8_t c = ConvertPLChar(ch, FromStd, ToStd);
    if (c != ch && ToStd == Emulacja) {
      Dest += static_cast<char>(ConvertPLChar(ch, FromStd, NonePL));
      Dest += '\b';
    }
    Dest += static_cast<char>(c);
  }
  if (Dest.size() > kMaxShortString) Dest.resize(kMaxShortString);
}

std::string ConvertPLString(const std::string& S, TPLStandard FromStd, TPLStandard ToStd) {
  std::string out = S.substr(0, kMaxShortString);
  for (char& byte : out) byte = static_cast<char>(ConvertPLChar(static_cast<uint8_t>(byte), FromStd, ToStd));
  return out;
}
