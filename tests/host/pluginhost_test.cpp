// pluginhost run as a child process on the plug-in libraries of this folder.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using tarv::test::RunResult;

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logDir_ = tmp_ / "log";
    registry_ = tmp_ / "registry.reg";
    WriteRegistry(logDir_.string() + "/");
  }

  void WriteRegistry(const std::string& logFolder) {
    tarv::test::WriteFileBytes(registry_, tarv::test::RegistryWithLogKey(logFolder));
  }

  // Runs exe with args; the child sees this process's environment without any
  // TESTPLUGIN_ variable, with TARV_REGISTRY pointing at the test registry and
  // with the given variables added.
  tarv::test::RunResult Run(const std::string& exe, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> envStrings;
    for (const std::string& e : tarv::test::CurrentEnvironment()) {
      if (e.starts_with("TESTPLUGIN_") || e.starts_with("TARV_REGISTRY=")) continue;
      envStrings.push_back(e);
    }
    envStrings.push_back("TARV_REGISTRY=" + registry_.string());
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    return tarv::test::RunChild(exe, args, envStrings, tmp_.path());
  }

  // Every dated file of the KeltoGen_ log in the log folder, concatenated.
  std::string KeltoGenLog() const {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logDir_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("KeltoGen_", 0) == 0 && entry.path().extension() == ".log") {
        all += tarv::test::ReadFileBytes(entry.path());
      }
    }
    return all;
  }

  tarv::test::TempDir tmp_;
  fs::path logDir_;
  fs::path registry_;
};

const std::string kDescription = "Parameter 0 (type 0): Wtyczka testowa: zażółć gęślą jaźń\n";

TEST_F(PluginHostTest, HelpPrintsUsageAndSucceeds) {
  for (const char* help : {"--help", "-h"}) {
    RunResult r = Run(PLUGINHOST_PATH, {help});
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_NE(r.out.find("usage: pluginhost"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << help;
  }

  RunResult r = Run(PLUGINHOST_PATH, {});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("usage: pluginhost"), std::string::npos) << r.err;
}

TEST_F(PluginHostTest, ShowsTheDescriptionInUtf8AndReturnsTheResultCode) {
  RunResult r = Run(PLUGINHOST_PATH, {TEST_PLUGIN_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Version: 1\nParameters: 1\n" + kDescription + "Result: 0\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PluginHostTest, ExitCodeIsTheResultOfStart) {
  struct Case {
    std::map<std::string, std::string> env;
    int code;
    const char* stderrHas;
  };
  const Case cases[] = {
      {{{"TESTPLUGIN_RESULT", "2"}}, 2, ""},
      {{{"TESTPLUGIN_RESULT", "99"}}, 99, ""},
      {{{"TESTPLUGIN_THROW", "Brak połączenia"}}, 1, "Exception: Brak połączenia"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(PLUGINHOST_PATH, {TEST_PLUGIN_PATH}, c.env);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.out, "Version: 1\nParameters: 1\n" + kDescription + "Result: " + std::to_string(c.code) + "\n");
    EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
  }
}

TEST_F(PluginHostTest, LibraryThatCannotRunAPluginExitsWith3) {
  const std::string missing = (tmp_ / "libNone.so").string();
  struct Case {
    std::string library;
    std::string message;
  };
  const Case cases[] = {
      {missing, "pluginhost: cannot load " + missing + ": "},
      {NO_EXPORTS_PATH, std::string("pluginhost: ") + NO_EXPORTS_PATH + " does not export KeltoRegisterPlugin\n"},
      {NO_FREE_PATH, std::string("pluginhost: ") + NO_FREE_PATH + " does not export KeltoRegisterPluginFree\n"},
      {THROWING_PLUGIN_PATH, "pluginhost: KeltoRegisterPlugin failed: no database\n"},
      {NULL_PLUGIN_PATH, "pluginhost: KeltoRegisterPlugin returned no object\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(PLUGINHOST_PATH, {c.library});
    EXPECT_EQ(r.exitCode, 3) << c.library;
    EXPECT_EQ(r.out, "") << c.library;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

// The units' load sequence runs when the library is loaded, before any export
// is called: the log units create the missing log folder then.
TEST_F(PluginHostTest, LoadingTheLibraryRunsTheUnitsLoadSequence) {
  ASSERT_FALSE(fs::exists(logDir_));
  RunResult r = Run(PLUGINHOST_PATH, {NULL_PLUGIN_PATH});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_TRUE(fs::is_directory(logDir_));
}

// Linked into a program, the units load before main and unload at exit,
// where the program's static objects are destroyed first.
TEST_F(PluginHostTest, AProgramLinkingThePluginCodeEndsCleanly) {
  RunResult r = Run(STATIC_UNITS_PATH, {}, {{"TARV_CONFIG", (tmp_ / "tarv.conf").string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(logDir_)) << "the load sequence ran";
}

TEST_F(PluginHostTest, SyncHostLogsTheSessionWithoutItsPassword) {
  const std::map<std::string, std::string> env = {
      {"TESTPLUGIN_CONNECT", "User ID=kasa;PASSWORD=Tajne123;Data Source=STACJA"}};

  // Under its own name the host is not the sync host: no line.
  RunResult r = Run(PLUGINHOST_PATH, {TEST_PLUGIN_PATH}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(KeltoGenLog().find("Session: "), std::string::npos);

  r = Run(SYNC_EXE_PATH, {TEST_PLUGIN_PATH}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Version: 1\nParameters: 1\n" + kDescription + "Result: 0\n");
  const std::string log = KeltoGenLog();
  EXPECT_NE(log.find("Session: User ID=kasa;Data Source=STACJA"), std::string::npos) << log;
  EXPECT_EQ(log.find("Tajne123"), std::string::npos) << log;
}

TEST_F(PluginHostTest, UnwritableLogLosesTheSessionLineButNotTheRun) {
  tarv::test::WriteFileBytes(tmp_ / "plain-file", "x");
  WriteRegistry((tmp_ / "plain-file" / "log").string() + "/");
  RunResult r = Run(SYNC_EXE_PATH, {TEST_PLUGIN_PATH}, {{"TESTPLUGIN_CONNECT", "User ID=kasa;Password=x"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Version: 1\nParameters: 1\n" + kDescription + "Result: 0\n");
}

// A plug-in library shows nothing but its two exports, so its copies of the
// shared code cannot interpose with the host's.
TEST_F(PluginHostTest, PluginLibraryExportsOnlyTheRegisterPair) {
  tarv::test::ScopedEnv registry("TARV_REGISTRY", registry_.string());
  void* lib = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_NE(dlsym(lib, "KeltoRegisterPlugin"), nullptr);
  EXPECT_NE(dlsym(lib, "KeltoRegisterPluginFree"), nullptr);
  for (const char* hidden : {"_Z15InitializeUnitsv", "_Z13FinalizeUnitsv", "_ZN7TPlugin5StartEv",
                             "_ZN7TPluginC2EP10TComponent"}) {
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  }
  dlclose(lib);
}

}  // namespace
