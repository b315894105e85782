/*
 * Checks that a process can be made to end at a chosen commit, and that commits are counted. For
 * each case RunArmedChild creates the table, forks a child that arms the hook and commits three
 * times, and returns its exit code; the test then opens a new session to see what survived. The
 * cases share one schema, so each has to drop its tables before the next begins.
 */
#include "platform/ora/CommitHook.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/ora/OraEngineFixture.h"

namespace {

using tarv::ora::CommitPoint;

class CommitHookTest : public tarv::test::OraEngineTest {
 protected:
  // Runs three commits of three kinds in a child process armed to end at
  // commit n; returns the child's exit code.
  int RunArmedChild(int n, CommitPoint point) {
    {
      // The inner block ends this session before the fork, so the child does not inherit an open
      // connection and makes its own.
      auto s = Connect();
      s->ExecSQL("create table T (N NUMBER(5))");
    }
    const pid_t pid = fork();
    if (pid == 0) {
      tarv::ora::ExitAtCommit(n, point);
      auto s = Connect();
      s->ExecSQL("insert into T (N) values (1)");
      s->Commit();                                              // 1: a session's commit
      s->ExecSQL("insert into T (N) values (2)", {}, true);    // 2: a statement that commits itself
      s->ExecSQL("create table T2 (N NUMBER(5))");              // 3: DDL
      // _exit skips the exit handlers and destructors of the copied test process, which belong to
      // the parent.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 marks a child that was killed by a signal, a value no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(CommitHookTest, TheProcessEndsAtTheChosenCommitWithWhatWasCommittedBeforeIt) {
  struct Case {
    int n;
    CommitPoint point;
    int exitCode;
    int64_t rows;
    bool ddl;
  } cases[] = {
      {1, CommitPoint::Before, tarv::ora::kCommitHookExitCode, 0, false},
      {1, CommitPoint::After, tarv::ora::kCommitHookExitCode, 1, false},
      {2, CommitPoint::Before, tarv::ora::kCommitHookExitCode, 1, false},
      {2, CommitPoint::After, tarv::ora::kCommitHookExitCode, 2, false},
      {3, CommitPoint::Before, tarv::ora::kCommitHookExitCode, 2, false},
      {3, CommitPoint::After, tarv::ora::kCommitHookExitCode, 2, true},
      {4, CommitPoint::Before, 0, 2, true},  // never reached
      {0, CommitPoint::Before, 0, 2, true},  // switched off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "commit " << c.n << (c.point == CommitPoint::After ? " after" : " before"));
    EXPECT_EQ(RunArmedChild(c.n, c.point), c.exitCode);
    auto s = Connect();
    // For commit 2 stopped before, only the first insert is in, so one row; stopped after, two.
    EXPECT_EQ(Int(*s, "select count(*) from T"), c.rows);
    EXPECT_EQ(Int(*s, "select count(*) from USER_TAB_COLS where TABLE_NAME = 'T2'"), c.ddl ? 1 : 0);
    s->ExecSQL("drop table T");
    // T2 exists only where the third commit went through, and dropping it elsewhere would fail.
    if (c.ddl) s->ExecSQL("drop table T2");
  }
}

TEST_F(CommitHookTest, CountsEveryCommitOfTheProcess) {
  auto s = Connect();
  // The counter covers the whole process, so only the difference is meaningful.
  const int before = tarv::ora::CommitCount();
  s->ExecSQL("create table T (N NUMBER(5))");
  s->ExecSQL("insert into T (N) values (1)", {}, true);
  s->ExecSQL("insert into T (N) values (2)");
  s->Rollback();
  // The create table and the self-committing insert count one each; the insert that is rolled back
  // adds nothing.
  EXPECT_EQ(tarv::ora::CommitCount() - before, 2);
}

}  // namespace
