#pragma once
// Test hook: ends the process at a chosen commit of a database file, so that
// a test can show what a crash at that moment leaves behind. Every COMMIT the
// data layer issues (a session's Commit, a statement that commits on its own,
// DDL) counts, in every session of the process, whichever file it commits.
//
// The countdown comes from the environment variable TARV_TEST_EXIT_AT_COMMIT,
// read at the first commit: "N" or "N:before" ends the process just before the
// Nth commit reaches the file, "N:after" just after it did. Tests that run the
// layer in their own process may set it with ExitAtCommit instead. The process
// ends with _exit(kCommitHookExitCode): no destructor, buffer flush or
// rollback runs, as after a kill.
//
// Unset, the hook costs one atomic increment per commit and does nothing else.
//
// Thread use: any thread; the count is shared by the whole process.
namespace tarv::ora {

enum class CommitPoint { Before, After };

// The exit code of a process ended by the hook.
inline constexpr int kCommitHookExitCode = 86;

// The environment variable of the countdown.
inline constexpr const char* kCommitHookEnv = "TARV_TEST_EXIT_AT_COMMIT";

// Ends the process at the nth commit counted from now; n <= 0 switches the
// hook off. Replaces what the environment asked for.
void ExitAtCommit(int n, CommitPoint point);

// Commits made by this process so far.
int CommitCount();

// Called by the sessions around each COMMIT: Before, then After once the
// file has it.
void OnCommit(CommitPoint point);

}  // namespace tarv::ora
