/*
 * Tests the lookup and expansion of printer codes held in a binary dictionary block, and the table
 * of printer symbols. Translate splits a text such as "move - 12,3" into names and parameters,
 * LookupCode finds the bytes stored under a name, and ExpandCode puts parameters into their
 * places. A failure leaves its code in the global DictErrorCode and reaches the DictError
 * override, which collects it. Because that code is global, tests that expect 0 set it back first.
 */
#include "station/print/PrnDrvDict.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "station/print/PrnSymbo.h"

namespace {

// One entry of a dictionary block.
std::string Entry(const std::string& name, const std::string& value) {
  // The layout is the byte FE, the name, a zero byte, one length byte and the value: PICA with ESC
  // P becomes FE, "PICA", 00, 02, 1B, 50. With a single length byte a value can have at most 255
  // bytes.
  return "\xFE" + name + std::string(1, '\0') + std::string(1, static_cast<char>(value.size())) + value;
}

class CountingDict : public TPrnDrvDict {
 public:
  void DictError() override { errors.push_back(DictErrorCode); }
  std::vector<int32_t> errors;
};

class PrnDrvDictTest : public ::testing::Test {
 protected:
  void Load(std::string bytes) {
    block = std::move(bytes);
    dict.Data = &block;
    // DataSize is the offset of the last byte, not the length, so the block must not be empty or
    // the value would wrap to 65535.
    dict.DataSize = static_cast<uint16_t>(block.size() - 1);
  }
  void SetUp() override {
    // In a value, FF n takes exactly n parameters and FF FF n takes up to n: MOVE holds FF 02 and
    // needs two, while TABS holds FF FF 03 and accepts 8 as well as 8,16 but not four. Literals
    // are split after a hex escape because C++ would read a following E as one more hex digit.
    DictErrorCode = 0;
    Load(Entry("CONDENSED", "\x0F") + Entry("EMPHASIZED", "\x1B" "E") + Entry("LINESPACING", "\x1B" "3\xFF\x01") +
         Entry("MOVE", "\x1B" "$\xFF\x02") + Entry("PICA", "\x1B" "P") +
         Entry("TABS", std::string("\x1B" "D\xFF\xFF\x03" "\x00", 6)) +
         Entry("TWO", "\x1B" "x\xFF\xFF\x03" "-\xFF\x01"));
  }

  std::string block;
  CountingDict dict;
};

TEST_F(PrnDrvDictTest, TranslateJoinsItemsAndExpandsParameters) {
  std::string out;
  Translate(&dict, "Emphasized + Pica", out);
  EXPECT_EQ(out, "\x1B" "E\x1B" "P");
  Translate(&dict, "move - 12,3", out);
  EXPECT_EQ(out, "\x1B$\x0C\x03");
  // Condensed gives 0F; LineSpacing gives 1B 33 and then the parameter 24 as the single byte 18
  // hex.
  Translate(&dict, "Condensed + LineSpacing - 24", out);
  EXPECT_EQ(out, "\x0F\x1B" "3\x18");
  EXPECT_TRUE(dict.errors.empty());
}

TEST_F(PrnDrvDictTest, ParameterForms) {
  struct Case {
    const char* name;
    const char* params;
    // Goes into TextParams, which writes parameters as decimal digits instead of bytes. A leading
    // $ makes the whole list hexadecimal, so "$1b,2C" gives the bytes 1B 2C or, as text, 27 and 44
    // joined to 2744.
    bool text;
    std::string expected;
    int32_t error;
  } cases[] = {
      {"MOVE", "$1b,2C", false, "\x1B$\x1B\x2C", 0},
      {"MOVE", "$1b,2C", true, "\x1B$" "2744", 0},
      {"MOVE", "12,3", true, "\x1B$" "123", 0},
      {"TABS", "8,16", false, std::string("\x1B" "D\x08\x10\x00", 5), 0},
      {"TABS", "8", false, std::string("\x1B" "D\x08\x00", 4), 0},
      {"TWO", "1,2,3", false, "\x1Bx\x01\x02-\x03", kDictWrongParamCount},
      {"MOVE", "12", false, "", kDictWrongParamCount},
      {"MOVE", "1,2,3", false, "", kDictWrongParamCount},
      {"TABS", "1,2,3,4", false, "", kDictWrongParamCount},
      {"MOVE", "x,2", false, "", kDictInvalidParam},
      {"MOVE", "300,2", false, "", kDictInvalidParam},
      {"MOVE", "$1G,20", false, "", kDictInvalidParam},
      {"PICA", "1", false, "", kDictNoParamsExpected},
      {"LINESPACING", "", false, "", kDictWrongParamCount},
      {"NOSUCH", "1", false, "", kDictNameNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " - " + c.params);
    DictErrorCode = 0;
    dict.TextParams = c.text;
    std::string out = "junk";
    ExpandCode(&dict, c.name, c.params, out);
    EXPECT_EQ(DictErrorCode, c.error);
    // An unknown name and unexpected parameters must replace the junk with an empty string; for
    // the other errors only the code is checked.
    if (c.error == 0 || c.error == kDictNameNotFound || c.error == kDictNoParamsExpected) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST_F(PrnDrvDictTest, ErrorsStoreTheirCodeAndUsageHint) {
  std::string out = "junk";
  Translate(&dict, "Nosuch", out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(DictErrorCode, kDictNameNotFound);
  EXPECT_EQ(dict.errors, std::vector<int32_t>{kDictNameNotFound});

  ExpandCode(&dict, "move", "7", out);
  EXPECT_EQ(DictErrorCode, kDictWrongParamCount);
  EXPECT_EQ(dict.Usage, "n1-n2.");

  // LookupCode has no parameters to fill in, so an entry that needs them is refused and the hint
  // tells what it takes: up to three values, then one more.
  LookupCode(&dict, "two", out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(DictErrorCode, kDictParamsMissing);
  EXPECT_EQ(dict.Usage, "n1~n3,nn.");

  TPrnDrvDict empty;
  LookupCode(&empty, "PICA", out);
  EXPECT_EQ(DictErrorCode, kDictNoDictionary);
  ExpandCode(&empty, "MOVE", "1,2", out);
  EXPECT_EQ(DictErrorCode, kDictNoDictionary);
}

// Entries the historic windowed search missed: each must be found.
TEST_F(PrnDrvDictTest, EveryEntryIsFoundWhereverItStands) {
  std::string filler;
  // Twenty entries of 17 bytes each put 340 bytes between BOLD and ZLAST.
  for (char c = 'A'; c <= 'T'; ++c) filler += Entry(std::string("F") + c, std::string(12, c));
  Load(Entry("AB", "\xFE" "AB") + Entry("ABC", "1") + Entry("B", "2") + Entry("BOLD", std::string("\xFE" "B\0", 3)) +
       filler + Entry("ZLAST", "9"));
  // "AB" inside "ABC", a value holding 254 and a name, an entry far past
  // any 80-byte window, a name that is a prefix of the next.
  std::vector<std::pair<const char*, std::string>> cases = {
      {"ABC", "1"}, {"AB", "\xFE" "AB"}, {"B", "2"}, {"FK", std::string(12, 'K')}, {"zlast", "9"}};
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    DictErrorCode = 0;
    std::string out;
    LookupCode(&dict, name, out);
    EXPECT_EQ(DictErrorCode, 0);
    EXPECT_EQ(out, value);
  }
}

TEST_F(PrnDrvDictTest, TheSearchStaysWithinTheBlockAndDataSize) {
  std::string out;
  // Ends the search at the last byte of the first entry, so PICA, which stands further on in the
  // same block, must not be found.
  dict.DataSize = static_cast<uint16_t>(Entry("CONDENSED", "\x0F").size() - 1);
  LookupCode(&dict, "CONDENSED", out);
  EXPECT_EQ(out, "\x0F");
  LookupCode(&dict, "PICA", out);
  EXPECT_EQ(DictErrorCode, kDictNameNotFound);
  // A damaged block: a length running past its end.
  Load(Entry("A", "1") + "\xFE" "B" + std::string(1, '\0') + "\x50" "xy");
  // B claims 80 bytes where two follow, and DataSize reaches far beyond the string, so the search
  // has to respect the block's real length too.
  dict.DataSize = 60000;
  LookupCode(&dict, "B", out);
  EXPECT_EQ(DictErrorCode, kDictNameNotFound);
  LookupCode(&dict, "A", out);
  EXPECT_EQ(out, "1");
}

TEST(PrnSymboTest, TwentySixSymbolsFramedByEscFromLoadToUnload) {
  PrnSymboInitialization();
  EXPECT_EQ(PrnSymbols[psDraft], "\x1B" "Draft\x1B");
  EXPECT_EQ(PrnSymbols[psDelEmphasized], "\x1B" "DelEmphasized\x1B");
  EXPECT_EQ(PrnSymbols[psClear], "\x1B" "Clear\x1B");
  EXPECT_EQ(PrnSymbols.size(), 26u);
  PrnSymboFinalization();
  // The table can still be indexed after finalization; its texts are empty.
  EXPECT_EQ(PrnSymbols[psDraft], "");
}

}  // namespace
