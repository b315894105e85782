/*
 * Numbers the process's commits with one atomic counter and ends the process when both that number
 * and the before/after point match the armed target.
 */
#include "platform/ora/CommitHook.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tarv::ora {

namespace {

std::atomic<int> g_commits{0};
std::atomic<int> g_exitAt{0};  // the count at which to end; 0: never
std::atomic<CommitPoint> g_point{CommitPoint::Before};
std::once_flag g_fromEnv;

void Arm(int n, CommitPoint point) {
  g_point = point;
  // The target is an absolute count: with 4 commits already made, n = 2 stores 6.
  g_exitAt = n > 0 ? g_commits.load() + n : 0;
}

void ReadEnvironment() {
  const char* value = std::getenv(kCommitHookEnv);
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  const size_t colon = text.find(':');
  // Text with no leading number gives 0, which leaves the hook off; "3:after" gives 3.
  const int n = std::atoi(text.substr(0, colon).c_str());
  const bool after = colon != std::string::npos && text.substr(colon + 1) == "after";
  Arm(n, after ? CommitPoint::After : CommitPoint::Before);
}

}  // namespace

void ExitAtCommit(int n, CommitPoint point) {
  std::call_once(g_fromEnv, [] {});  // the environment no longer counts
  Arm(n, point);
}

int CommitCount() { return g_commits; }

void OnCommit(CommitPoint point) {
  // Must come before the increment, so that "1" in the environment arms target 1 and matches the
  // first commit.
  std::call_once(g_fromEnv, ReadEnvironment);
  const int count = point == CommitPoint::Before ? ++g_commits : g_commits.load();
  if (count == g_exitAt && point == g_point) _exit(kCommitHookExitCode);
}

}  // namespace tarv::ora
