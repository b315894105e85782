#pragma once
// A program run as a child process with its output captured, for tests of
// the host and the plug-in libraries end to end.
#include <filesystem>
#include <string>
#include <vector>

namespace tarv::test {

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// This process's environment as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();

// The environment of one child of a fault sweep: this process's, with name
// set to value. Sweep children skip the sanitizer's leak check: its exit-time
// tracer crashes now and then on a loaded machine, and a sweep starts
// hundreds of children; the single runs of the end-to-end tests keep it.
std::vector<std::string> SweepEnvironment(const std::string& name, const std::string& value);

// Runs exe with args and env ("NAME=value" entries); its standard output and
// error pass through files in folder. A child that cannot start or does not
// exit normally is a test failure.
RunResult RunChild(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& folder);

// Runs the disabled test childTest ("Suite.DISABLED_Name") of this test
// program as count processes at once, each in folder/childK with extraEnv
// added and outEnv naming the file it writes; returns each file's text.
// A child that fails is a test failure.
std::vector<std::string> RunRacingChildren(const std::string& childTest, int count,
                                           const std::filesystem::path& folder,
                                           const std::vector<std::string>& extraEnv, const std::string& outEnv);

}  // namespace tarv::test
