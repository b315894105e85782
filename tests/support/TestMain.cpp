// The main of every test program: the program runs inside a folder of its
// own, removed when it ends, whatever the tests' outcome. The registry file,
// settings file, data root, log folder and every TempDir point into it, so a
// test that forgets to set one writes nothing under /etc, /var or beside the
// build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Made before the first test and removed at exit, after the destructors of
// the statics the tests made (a log writer, a database left open), so none
// of them writes into it again once it is gone.
tarv::test::TempDir* processFolder = nullptr;

void RemoveProcessFolder() {
  delete processFolder;
  processFolder = nullptr;
}

void MakeProcessFolder() {
  using tarv::test::WriteFileBytes;
  processFolder = new tarv::test::TempDir();
  std::atexit(RemoveProcessFolder);
  const fs::path& dir = processFolder->path();
  WriteFileBytes(dir / "registry.reg", tarv::test::RegistryWithLogKey((dir / "log").string() + "/"));
  WriteFileBytes(dir / "tarv.conf", "# no settings: every setting takes its fallback\n");
  fs::create_directory(dir / "tmp");
  setenv("TARV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  setenv("TARV_CONFIG", (dir / "tarv.conf").c_str(), 1);
  setenv("TARV_DATA_DIR", (dir / "data").c_str(), 1);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  MakeProcessFolder();
  return RUN_ALL_TESTS();
}
