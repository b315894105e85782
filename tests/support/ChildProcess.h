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

// Runs exe with args and env ("NAME=value" entries); its standard output and
// error pass through files in folder. A child that cannot start or does not
// exit normally is a test failure.
RunResult RunChild(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& folder);

}  // namespace tarv::test
