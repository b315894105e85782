/*
 * Exercises a cache of identifiers under case-insensitive text keys, where GetID answers 0 for an
 * absent key.
 */
#include "common/RegAccessCache.h"

#include <gtest/gtest.h>

namespace {

TEST(RegAccessCacheTest, KeepsTheFirstIdentifierOfAKeyWhateverItsCase) {
  TCacheRejestrID cache;
  EXPECT_EQ(cache.GetID("\\GLOBAL|K"), 0);
  cache.AddID("\\GLOBAL|K", 0);
  cache.AddID("\\GLOBAL|K", 7);  // a 0 may still be replaced
  cache.AddID("\\global|k", 9);  // a positive one stays
  EXPECT_EQ(cache.GetID("\\Global|K"), 7);
  EXPECT_EQ(cache.Count(), 1);

  cache.DelID("\\GLOBAL|k");
  EXPECT_EQ(cache.GetID("\\GLOBAL|K"), 0);
  // Nothing is left to remove here, and both calls must tolerate that.
  cache.DelID("\\GLOBAL|K");
  cache.Delete(5);
  EXPECT_EQ(cache.Count(), 0);
}

TEST(RegAccessCacheTest, DropsAPathAndEverythingBelowItOnly) {
  TCacheRejestrID cache;
  const char* keys[] = {"\\A\\B|K", "\\A\\B|*", "\\A\\B\\C|K", "\\A\\B\\C\\V|V", "\\A\\BC|K", "\\A|K", "\\X\\A\\B|K"};
  for (int i = 0; i < 7; ++i) cache.AddID(keys[i], i + 1);
  // The prefix must start the key and be followed by one of the listed characters: identifiers 1
  // to 4 go, while "\A\BC|K" stays because C follows.
  cache.DelWithPrefix("\\a\\b", "|\\");
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.GetID("\\A\\BC|K"), 5);
  EXPECT_EQ(cache.GetID("\\A|K"), 6);
  EXPECT_EQ(cache.GetID("\\X\\A\\B|K"), 7);
}

}  // namespace
