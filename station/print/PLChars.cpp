#include "station/print/PLChars.h"

#include <iconv.h>

#include <array>
#include <cstddef>

#include "platform/win/CodePage.h"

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

// The plain character nearest to each code page 1250 character from 128 up;
// "?" marks the codes the page leaves unassigned. None becomes a comma, which
// separates fields in the files written through here.
constexpr char kPlain1250[] =
    "E?'?\".++?%S<STZZ?''\"\"*--?Ts>stzz"
    " ^^L$A|S\"cS<--RZo+ l'uP. as>L\"lz"
    "RAAAALCCCEEEEIIDDNNOOOOxRUUUUYTs"
    "raaaalccceeeeiiddnnoooo:ruuuuyt'";
static_assert(sizeof(kPlain1250) == 129);

using HighTable = std::array<uint8_t, 128>;

// Code page 1250's upper half in ToStd: the standard's own code where it
// has the character, else the nearest plain one.
HighTable BuildHighTable(TPLStandard ToStd) {
  HighTable table{};
  const char* charset = ToStd == Lattin ? "CP852" : ToStd == ISO8859_2 ? "ISO-8859-2" : nullptr;
  iconv_t cd = charset != nullptr ? iconv_open(charset, "UTF-8") : reinterpret_cast<iconv_t>(-1);
  for (size_t i = 0; i < table.size(); ++i) {
    const auto byte = static_cast<uint8_t>(0x80 + i);
    table[i] = kPlain1250[i] == '?' ? byte : static_cast<uint8_t>(kPlain1250[i]);
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    std::string utf8 = tarv::win::Cp1250ToUtf8(std::string(1, static_cast<char>(byte)));
    char out[4];
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* to = out;
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 && to - out == 1)
      table[i] = static_cast<uint8_t>(out[0]);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

// A character of code page 1250 other than a Polish letter, as ToStd can
// print it.
uint8_t ConvertOther1250(uint8_t Ch, TPLStandard ToStd) {
  if (Ch < 0x80 || ToStd == Windows) return Ch;
  static const std::array<HighTable, 6> tables = [] {
    std::array<HighTable, 6> all{};
    for (uint8_t std = NonePL; std <= ISO8859_2; ++std) all[std] = BuildHighTable(static_cast<TPLStandard>(std));
    return all;
  }();
  return tables[ToStd][Ch - 0x80];
}

}  // namespace

uint8_t ConvertPLChar(uint8_t Ch, TPLStandard FromStd, TPLStandard ToStd) {
  if (FromStd == NonePL || FromStd > ISO8859_2 || ToStd > ISO8859_2) return Ch;
  if (!InSet(Ch, FromStd)) return FromStd == Windows ? ConvertOther1250(Ch, ToStd) : Ch;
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
    if (c != ch && ToStd == Emulacja && FromStd <= ISO8859_2 && InSet(ch, FromStd)) {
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
