/*
 * Checks how Polish letters and other signs of code page 1250 convert between the character
 * standards of printers. The tests move from one word across the pairs of standards, through
 * single letters and signs, to the length limit. ConvertPLString and ConvertPLChar give one byte
 * for one, while ConvertPLChars may expand a letter into several, so both kinds of result are
 * checked.
 */
#include "station/print/PLChars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "Łódź" in each standard: Ł, ó, d, ź.
std::string Lodz(TPLStandard std) {
  switch (std) {
    case NonePL: return "Lodz";
    // The literal is split because d is a hex digit: unsplit, the compiler would read it as part
    // of the escape before it.
    case Mazovia: return "\x9C\xA2" "d\xA6";
    case Lattin: return "\x9D\xA2" "d\xAB";
    case Windows: return "\xA3\xF3" "d\x9F";
    // One byte per letter leaves no room for letter and mark together, so only the mark remains.
    case Emulacja: return "/'d'";
    case ISO8859_2: return "\xA3\xF3" "d\xBC";
  }
  return {};
}

// The expected bytes in the sign table further down are listed in this order, so both must change
// together.
const std::vector<TPLStandard> kAll = {NonePL, Mazovia, Lattin, Windows, Emulacja, ISO8859_2};
// The standards a text can be read from: NonePL and Emulacja change nothing.
const std::vector<TPLStandard> kReadable = {Mazovia, Lattin, Windows, ISO8859_2};

TEST(PLCharsTest, LodzConvertsBetweenEveryPairOfStandards) {
  for (TPLStandard from : kReadable) {
    for (TPLStandard to : kAll) {
      SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to));
      EXPECT_EQ(ConvertPLString(Lodz(from), from, to), Lodz(to));
    }
  }
}

TEST(PLCharsTest, EveryLetterRoundTripsThroughEveryStandardWithItsOwnCodes) {
  // The nine capital letters, then the nine small ones. If a standard mapped two of them to one
  // code, the way back could not restore both.
  const std::string windows = "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
  for (TPLStandard via : kReadable) {
    SCOPED_TRACE(int(via));
    std::string there = ConvertPLString(windows, Windows, via);
    EXPECT_EQ(ConvertPLString(there, via, Windows), windows);
  }
}

TEST(PLCharsTest, FromNonePlOrEmulacjaNothingChanges) {
  for (TPLStandard to : kAll) {
    EXPECT_EQ(ConvertPLString("\xA3\xF3" "dz Lodz", NonePL, to), "\xA3\xF3" "dz Lodz");
    EXPECT_EQ(ConvertPLString("L/o'", Emulacja, to), "L/o'");
  }
}

TEST(PLCharsTest, OverstrikeExpansionToEmulacja) {
  std::string out;
  // Each accented letter becomes letter, backspace, mark, so the four input bytes grow to ten. The
  // second call reuses out and shows that the old content is replaced, not appended to.
  ConvertPLChars(Lodz(Windows), Windows, Emulacja, out);
  EXPECT_EQ(out, "L\b/o\b'dz\b'");
  ConvertPLChars(Lodz(Windows), Windows, Mazovia, out);
  EXPECT_EQ(out, Lodz(Mazovia));
}

// Signs of code page 1250 reach a printer as its own code for them, or as
// the nearest plain character when its standard has none.
TEST(PLCharsTest, OtherSignsBecomeTheStandardsOwnOrThePlainNearest) {
  struct Case {
    const char* what;
    uint8_t windows;
    std::vector<uint8_t> in;  // NonePL, Mazovia, Lattin, Windows, Emulacja, ISO8859_2
  };
  // Reading one row: the degree sign becomes a plain o where the standard lacks it, but 0xF8 in
  // Lattin. A code with no sign assigned passes through unchanged everywhere.
  const std::vector<Case> cases = {
      {"en dash", 0x96, {'-', '-', '-', 0x96, '-', '-'}},
      {"degree", 0xB0, {'o', 'o', 0xF8, 0xB0, 'o', 0xB0}},
      {"low quote", 0x84, {'"', '"', '"', 0x84, '"', '"'}},
      {"low single quote", 0x82, {'\'', '\'', '\'', 0x82, '\'', '\''}},
      {"cedilla", 0xB8, {' ', ' ', 0xF7, 0xB8, ' ', 0xB8}},
      {"S caron", 0x8A, {'S', 'S', 0xE6, 0x8A, 'S', 0xA9}},
      {"u umlaut", 0xFC, {'u', 'u', 0x81, 0xFC, 'u', 0xFC}},
      {"no-break space", 0xA0, {' ', ' ', 0xFF, 0xA0, ' ', 0xA0}},
      {"unassigned", 0x98, {0x98, 0x98, 0x98, 0x98, 0x98, 0x98}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < kAll.size(); ++i) {
      EXPECT_EQ(ConvertPLChar(c.windows, Windows, kAll[i]), c.in[i]) << c.what << " -> " << int(kAll[i]);
    }
  }
  // Only letters are overstruck; other bytes from other standards stay.
  std::string out;
  ConvertPLChars("\xA3\x96\xB0", Windows, Emulacja, out);
  EXPECT_EQ(out, "L\b/-o");
  EXPECT_EQ(ConvertPLChar(0x96, Mazovia, NonePL), 0x96);
  EXPECT_EQ(ConvertPLString("2\x96" "3\xB0", Windows, Lattin), "2-3\xF8");
}

TEST(PLCharsTest, ConversionsStopAt255Bytes) {
  std::string out;
  // A hundred letters would expand to 300 bytes; the limit of 255 holds exactly 85 groups of
  // three.
  ConvertPLChars(std::string(100, '\xA3'), Windows, Emulacja, out);
  EXPECT_EQ(out.size(), 255u);
  EXPECT_EQ(out.substr(0, 6), "L\b/L\b/");
  EXPECT_EQ(ConvertPLString(std::string(300, 'a'), Windows, Mazovia).size(), 255u);
  EXPECT_EQ(ConvertPLChar(0xA3, Windows, Mazovia), 0x9C);
  EXPECT_EQ(ConvertPLChar('x', Windows, Mazovia), 'x');
}

}  // namespace
