/*
 * Checks that the smart card entry points are bound as a set: one library that fails to load
 * leaves every pointer null, and finalization clears them again. Configure writes the three
 * library paths and resets the install settings, so it has to run before the load that is to see
 * them.
 */
#include "station/terminal/SmartCard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/InstallSettings.h"
#include "tests/support/TempDir.h"

namespace {

class SmartCardTest : public ::testing::Test {
 protected:
  void Configure(const std::string& winscard, const std::string& spen, const std::string& syn) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the settings are reset.
    std::ofstream(tmp / "tarv.conf") << "SmartCardLibrary=" << winscard << "\nSmartCardSpenLibrary=" << spen
                                      << "\nSmartCardSynLibrary=" << syn << "\n";
    ResetInstallSettingsForTest();
  }
  void TearDown() override {
    SmartCardFinalization();
    ResetInstallSettingsForTest();
  }
  // Must stay declared before config, whose initializer builds a path from it.
  tarv::test::TempDir tmp;
  tarv::test::ScopedEnv config{"TARV_CONFIG", (tmp / "tarv.conf").string()};
};

TEST_F(SmartCardTest, EntryPointsAreBoundOnlyWhenAllThreeLibrariesLoad) {
  Configure(FAKE_READER_LIB, FAKE_READER_LIB, (tmp / "missing.so").string());
  SmartCardInitialization();
  EXPECT_FALSE(SmartCardLibrariesLoaded());
  for (const std::string& name : SmartCardEntryPointNames()) EXPECT_EQ(SmartCardEntryPoint(name), nullptr) << name;

  SmartCardFinalization();
  Configure(FAKE_READER_LIB, FAKE_READER_LIB, FAKE_READER_LIB);
  SmartCardInitialization();
  EXPECT_TRUE(SmartCardLibrariesLoaded());
  EXPECT_NE(SmartCardEntryPoint("SCardWriteDisplay"), nullptr);
  EXPECT_NE(SmartCardEntryPoint("SCard2WBPReadData"), nullptr);
  EXPECT_NE(SmartCardEntryPoint("SCardEstablishContext"), nullptr);
  EXPECT_EQ(SmartCardEntryPoint("SCardListReadersW"), nullptr) << "missing ones stay empty";
  EXPECT_EQ(SmartCardEntryPointNames().size(), 43u);

  SmartCardFinalization();
  EXPECT_FALSE(SmartCardLibrariesLoaded());
  EXPECT_EQ(SmartCardEntryPoint("SCardWriteDisplay"), nullptr);
}

TEST_F(SmartCardTest, OnlyAbsolutePathsAreLoaded) {
  // A bare name the dynamic loader could find on its search path, so a refusal comes from the path
  // not being absolute.
  Configure("libc.so.6", FAKE_READER_LIB, FAKE_READER_LIB);
  EXPECT_FALSE(LoadSmartCardLibraries());
}

}  // namespace
