/*
 * Fills the shared application globals with leftovers, then runs the load and unload steps. Load
 * must overwrite each leftover instead of relying on static initial values, because a host may
 * have used the same globals before.
 */
#include "common/AppGlobals.h"

#include <gtest/gtest.h>

#include "platform/vcl/SysUtils.h"

namespace {

class NoProgress : public IProgressService {};

TEST(AppGlobalsTest, LoadGivesThePlugInValuesAndUnloadEmptiesThem) {
  // Whatever a host or an earlier test left behind.
  NoProgress progress;
  FormatSettings().ThousandSeparator = '.';
  PTDir = "/inne/";
  PTTempDir = "/tmp/x";
  // The pointer only has to be non-null here; it is compared and never dereferenced, so its real
  // type does not matter.
  AppGlobalRegAccess = reinterpret_cast<TRegAccess*>(&progress);
  ProgressService = &progress;
  CurrentUserDesc.ID = 5;
  CurrentUserDesc.Nazwisko = "Nowak";
  CurrentUserRights[3] = 1;
  ScreenLayoutMode = 2;

  AppGlobalsInitialization();
  // Shows that load replaced the '.' set above: thousands are parted by a blank and decimals by a
  // comma.
  EXPECT_EQ(FormatFloat(",0.00", 1234567.5), "1 234 567,50");
  EXPECT_EQ(PTDir, "J:\\T-ARVWIN\\PT\\");
  EXPECT_EQ(PTTempDir, "");
  EXPECT_EQ(GlobalReg, nullptr);
  EXPECT_EQ(LocalReg, nullptr);
  EXPECT_EQ(AppGlobalRegAccess, nullptr);
  EXPECT_EQ(AppRegAccess, nullptr);
  EXPECT_EQ(ProgressService, nullptr);
  EXPECT_EQ(CurrentUserDesc.ID, 0);
  EXPECT_EQ(CurrentUserDesc.Nazwisko, "");
  EXPECT_EQ(CurrentUserRights, TTabelaUprawnien{});
  EXPECT_EQ(FrameActiveColor, static_cast<int32_t>(0xFF000002u));
  EXPECT_EQ(FrameInactiveTextColor, static_cast<int32_t>(0xFF000013u));
  EXPECT_EQ(GridFontMode, 0);
  EXPECT_EQ(ScreenLayoutMode, 1);
  EXPECT_STREQ(kPrinterEntryName, "LPT1");

  AppGlobalsFinalization();
  EXPECT_EQ(PTDir, "");
  EXPECT_EQ(AppGlobalRegAccess, nullptr);
}

}  // namespace
