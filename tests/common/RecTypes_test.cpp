/*
 * Checks fixed-capacity strings and a record built from them as plain memory, with text passing
 * through Set and Get as UTF-8 but stored in a one-byte code page.
 */
#include "common/RecTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(RecTypesTest, ShortStringsHoldCodePageCharactersUpToTheirCapacity) {
  struct Case {
    const char* text;
    const char* kept;
  } cases[] = {
      {"", ""},
      {"00-950", "00-950"},
      {"00-9501", "00-950"},
      {"zażółć gęślą", "zażółć"},  // one byte a letter in the code page
  };
  for (const Case& c : cases) {
    TShortString<6> s;
    // Fills all six places first, so characters or a length left over from the earlier text would
    // show up in the shorter cases.
    s.Set("stare!");
    s.Set(c.text);
    EXPECT_EQ(s.Get(), c.kept) << c.text;
    // Len counts stored bytes: "zażółć" gives 6, though it takes 10 in UTF-8.
    EXPECT_EQ(s.Len, std::strlen(tarv::win::Utf8ToCp1250(c.kept).c_str()));
  }
}

TEST(RecTypesTest, AZeroFilledRecordIsEmptyAndRecordsCopyByteForByte) {
  auto block = std::make_unique<unsigned char[]>(sizeof(TRecKontrahent));
  std::memset(block.get(), 0, sizeof(TRecKontrahent));
  auto* rec = reinterpret_cast<TRecKontrahent*>(block.get());
  EXPECT_EQ(rec->ID, 0);
  EXPECT_EQ(rec->Nazwa.Get(), "");
  EXPECT_TRUE(rec->Info.Empty());
  EXPECT_EQ(rec->KodKraju.Get(), "");

  rec->ID = 12;
  rec->Nazwa.Set("Stacja Paliw Łódź");
  rec->Info.Set("uwagi do kontrahenta");
  rec->KodKraju.Set("PL");
  TRecKontrahent copy;
  std::memcpy(&copy, rec, sizeof copy);
  EXPECT_EQ(copy.ID, 12);
  EXPECT_EQ(copy.Nazwa.Get(), "Stacja Paliw Łódź");
  EXPECT_EQ(copy.Info.Get(), "uwagi do kontrahenta");
  EXPECT_EQ(copy.KodKraju.Get(), "PL");

  // The copy owns its text, so emptying it must leave the source record unchanged.
  copy.Info.Set("");
  EXPECT_TRUE(copy.Info.Empty());
  EXPECT_EQ(rec->Info.Get(), "uwagi do kontrahenta");
}

}  // namespace
