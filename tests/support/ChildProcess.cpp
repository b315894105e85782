/*
 * Starts programs with posix_spawn and hands back their exit code and captured output. RunChild
 * does the spawning, waiting and reading; RunRacingChildren calls it from one thread per child to
 * run copies of this test program at once. The environment helpers build the lists a child
 * receives in place of inheriting the parent's environment.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/support/TempDir.h"

extern char** environ;

namespace tarv::test {

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> SweepEnvironment(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (std::string& entry : CurrentEnvironment()) {
    if (entry.rfind(name + "=", 0) == 0) continue;
    // An inherited entry is held back and extended: ASAN_OPTIONS=a=1 ends as
    // ASAN_OPTIONS=a=1:detect_leaks=0, and with none inherited the result is
    // ASAN_OPTIONS=detect_leaks=0.
    if (entry.rfind(asan, 0) == 0) asan = entry + ":";
    else env.push_back(std::move(entry));
  }
  env.push_back(asan + "detect_leaks=0");
  env.push_back(name + "=" + value);
  return env;
}

RunResult RunChild(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& folder) {
  std::vector<std::string> argStrings = {exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = env;
  std::vector<char*> argv, envp;
  // argv and envp point into these strings, so neither string vector may change until the spawn
  // has returned.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string outFile = (folder / "stdout.txt").string();
  const std::string errFile = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With files instead of pipes the parent can wait first and read afterwards, without the child
  // blocking on a full pipe. The names are fixed and truncated on open, so children running at
  // once need separate folders.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunResult r;
  if (rc != 0) {
    // posix_spawn returns the error number itself, hence rc and not errno; exitCode stays -1,
    // which no normal exit can give.
    ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(rc);
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else ADD_FAILURE() << exe << " did not exit normally (status " << status << ")";
  r.out = ReadFileBytes(outFile);
  r.err = ReadFileBytes(errFile);
  return r;
}

std::vector<std::string> RunRacingChildren(const std::string& childTest, int count,
                                           const std::filesystem::path& folder,
                                           const std::vector<std::string>& extraEnv, const std::string& outEnv) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // Sized before the threads start, so each one writes its own element without a lock or a
  // reallocation.
  std::vector<std::string> outputs(count);
  std::vector<std::thread> children;
  for (int k = 0; k < count; ++k) {
    children.emplace_back([&, k] {
      const std::filesystem::path own = folder / ("child" + std::to_string(k));
      std::filesystem::create_directories(own);
      std::vector<std::string> env = CurrentEnvironment();
      env.insert(env.end(), extraEnv.begin(), extraEnv.end());
      env.push_back(outEnv + "=" + (own / "out.txt").string());
      const RunResult r =
          RunChild(exe, {"--gtest_also_run_disabled_tests", "--gtest_filter=" + childTest}, env, own);
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      outputs[k] = ReadFileBytes(own / "out.txt");
    });
  }
  for (std::thread& t : children) t.join();
  return outputs;
}

}  // namespace tarv::test
