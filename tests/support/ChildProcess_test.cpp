/*
 * Runs real shell and sleep processes through ChildProcess, covering captured output, signals,
 * cleanup and failed starts. The sleeps last far longer than the cases need, so a child that ends
 * early was ended by the test. ProcessExists then confirms that ended children were also reaped,
 * as a zombie would still be found.
 */
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;

TEST(ChildProcess, RunsWithArgvEnvironmentFolderAndCapturedOutput) {
  testsupport::TempDir tmp("korvo-child-test");
  ChildProcess child;
  std::string error;
  // The argument with spaces and quotes reaches the program untouched: no shell in between.
  ASSERT_TRUE(child.Spawn({.argv = {"sh", "-c",
                                    "printf '%s|%s|' \"$1\" \"$KORVO_X\"; pwd; "
                                    "echo oops >&2; exit 3",
                                    "sh", "a 'b' \"c\""},
                           .env = {"KORVO_X=value=1"},
                           .workDir = tmp.Path(),
                           .stdoutFile = tmp / "out.txt",
                           .stderrFile = tmp / "err.txt"},
                          &error))
      << error;
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  EXPECT_TRUE(child.Exited());
  EXPECT_EQ(child.ExitCode(), 3);
  // The shell prints the folder with links resolved, hence the canonical path. "value=1" shows
  // that only the first "=" separates name from value.
  EXPECT_EQ(child.Stdout(),
            "a 'b' \"c\"|value=1|" + std::filesystem::canonical(tmp.Path()).string() + "\n");
  EXPECT_EQ(child.Stderr(), "oops\n");
}

TEST(ChildProcess, KilledChildReportsItsSignalAndIsGone) {
  ChildProcess child;
  ASSERT_TRUE(child.Spawn({.argv = {"sleep", "30"}}));
  const pid_t pid = child.Pid();
  EXPECT_TRUE(child.Running());
  // A wait that times out leaves the child running, so it can still be signalled below.
  EXPECT_FALSE(child.Wait(std::chrono::milliseconds(20)));
  ASSERT_TRUE(child.Signal(SIGKILL));
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  EXPECT_TRUE(child.Signaled());
  EXPECT_EQ(child.TermSignal(), SIGKILL);
  // A death by signal has no exit code, so -1 is expected.
  EXPECT_EQ(child.ExitCode(), -1);
  EXPECT_FALSE(testsupport::ProcessExists(pid));
}

TEST(ChildProcess, DestructionAndStopLeaveNoChildBehind) {
  pid_t pid = 0;
  {
    ChildProcess child;
    ASSERT_TRUE(child.Spawn({.argv = {"sleep", "30"}}));
    pid = child.Pid();
  }
  // Leaving the block ran the destructor, which returns only after reaping the child.
  EXPECT_FALSE(testsupport::ProcessExists(pid));

  ChildProcess stopped;
  ASSERT_TRUE(stopped.Spawn({.argv = {"sleep", "30"}}));
  stopped.Stop();
  // SIGTERM here shows that the child ended within the grace time, before Stop turned to SIGKILL.
  EXPECT_EQ(stopped.TermSignal(), SIGTERM);
  EXPECT_FALSE(testsupport::ProcessExists(stopped.Pid()));
}

TEST(ChildProcess, ReportsAProgramThatCannotStart) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Spawn({.argv = {"korvo-no-such-program"}}, &error));
  EXPECT_NE(error.find("korvo-no-such-program"), std::string::npos);
  // An empty argument vector is refused before any lookup or spawn.
  EXPECT_FALSE(child.Spawn({.argv = {}}, &error));
}

}  // namespace
