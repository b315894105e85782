/*
 * Checks the conversion between UTF-8 and Windows code page 1250 in both directions, including
 * what becomes of characters and bytes without a counterpart, and the change of bare line feeds to
 * CR LF.
 */
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

using tarv::win::Cp1250ToUtf8;
using tarv::win::ToCrLf;
using tarv::win::Utf8ToCp1250;

TEST(CodePageTest, PolishLettersAndEuroRoundTrip) {
  const std::string utf8 = "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ € 1,50";
  const std::string cp =
      "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1 \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF \x80 1,50";
  EXPECT_EQ(Utf8ToCp1250(utf8), cp);
  EXPECT_EQ(Cp1250ToUtf8(cp), utf8);
}

TEST(CodePageTest, EveryByteMapsBackToItself) {
  // Code page 1250 leaves these five bytes unassigned. They turn into U+FFFD, which has no byte of
  // its own, so the way back gives a question mark instead of the byte.
  const std::string undefined = "\x81\x83\x88\x90\x98";
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1250ToUtf8(one);
    if (undefined.find(one) != std::string::npos) {
      EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
      EXPECT_EQ(Utf8ToCp1250(utf8), "?") << b;
    } else {
      EXPECT_EQ(Utf8ToCp1250(utf8), one) << b;
    }
  }
}

TEST(CodePageTest, MissingCharactersAndBadUtf8BecomeQuestionMarks) {
  // A well-formed character that the code page lacks costs one mark, whatever its length: four
  // bytes give a single "?". Malformed input costs one mark per bad byte, so the truncated E2 82
  // gives two.
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"greek omega", "aΩb", "a?b"},
      {"cjk", "中文", "??"},
      {"four-byte", "x\xF0\x9F\x98\x80y", "x?y"},
      {"latin-1 only", "æ", "?"},
      {"lone lead byte", "\xC3", "?"},
      {"lead byte before ascii", "\xC3(", "?("},
      {"lone continuation", "a\x80z", "a?z"},
      {"truncated at end", "\xE2\x82", "??"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"beyond unicode", "\xF4\x90\x80\x80", "????"},
      {"invalid bytes", "\xFE\xFF", "??"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1250(c.in), c.out) << c.what;
}

TEST(CodePageTest, ToCrLf) {
  // Only a line feed without a carriage return before it gains one, so text that already has CR LF
  // is unchanged and a lone CR stays.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\r\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\rb", "a\rb"},
      {"\r\r\n", "\r\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCrLf(c.in), c.out) << testing::PrintToString(c.in);
}
