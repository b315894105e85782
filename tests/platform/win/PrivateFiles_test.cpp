/*
 * Checks the permissions of newly made folders and files: folders get owner-only access, files
 * owner read and write, and folders that were already there are left alone. The registry's lock
 * file has to follow the same rule.
 */
#include "platform/win/PrivateFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/Registry.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarv::test::ScopedEnv;
using tarv::test::TempDir;

namespace {

constexpr fs::perms kOwnerRw = fs::perms::owner_read | fs::perms::owner_write;

fs::perms Mode(const fs::path& p) { return fs::status(p).permissions(); }

TEST(PrivateFilesTest, MissingFoldersAreTheOwnersAndExistingOnesKeepTheirMode) {
  TempDir tmp;
  fs::create_directory(tmp / "open");
  // Wide open on purpose: a call that also tightened existing parents would show up here.
  fs::permissions(tmp / "open", fs::perms::all);
  std::error_code ec;
  ASSERT_TRUE(tarv::win::CreatePrivateDirectories((tmp / "open" / "a" / "b").string(), ec)) << ec.message();
  EXPECT_EQ(Mode(tmp / "open"), fs::perms::all);
  EXPECT_EQ(Mode(tmp / "open" / "a"), fs::perms::owner_all);
  EXPECT_EQ(Mode(tmp / "open" / "a" / "b"), fs::perms::owner_all);
  // An existing folder counts as success, and a trailing slash does not matter.
  EXPECT_TRUE(tarv::win::CreatePrivateDirectories((tmp / "open" / "a" / "b").string() + "/", ec)) << "already there";

  tarv::test::WriteFileBytes(tmp / "file", "x");
  // A regular file stands where a folder is needed, so nothing can be made below it and ec says
  // why.
  EXPECT_FALSE(tarv::win::CreatePrivateDirectories((tmp / "file" / "c").string(), ec));
  EXPECT_TRUE(ec);

  ASSERT_TRUE(tarv::win::CreatePrivateFile((tmp / "new").string(), ec));
  EXPECT_EQ(Mode(tmp / "new"), kOwnerRw);
  EXPECT_FALSE(tarv::win::CreatePrivateFile((tmp / "missing" / "new").string(), ec));
}

TEST(PrivateFilesTest, TheRegistrysLockFileIsTheOwnersAlone) {
  TempDir tmp;
  ScopedEnv env("TARV_REGISTRY", (tmp / "registry.reg").string());
  TRegistry reg(TRegistry::Access::Write);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Kelto", true));
  // The write brings the lock file into being beside the registry file.
  reg.WriteString("Haslo", "x");
  EXPECT_EQ(Mode(tmp / "registry.reg.lock"), kOwnerRw);
}

}  // namespace
