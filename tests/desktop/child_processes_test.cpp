// Ending the window's child processes with the window: every one it
// started is killed, one that ignores a request to stop as well, and only
// those: a child the program had before (a launcher's helper) lives on.
#include "desktop/child_processes.h"

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelk::desktop {
namespace {

// A child that sleeps for a minute and ignores SIGTERM, as a helper busy
// with its own exit work would not stop at once.
pid_t start_sleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGTERM, SIG_IGN);
    sleep(60);
    _exit(0);
  }
  return pid;
}

bool killed(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Runs in a process of its own, so the test program's children are not its
// business: it ends with 0 when both of its sleepers were killed.
void end_two_sleepers() {
  const ChildProcesses children;
  const pid_t first = start_sleeper();
  const pid_t second = start_sleeper();
  if (first < 0 || second < 0) _exit(10);
  children.end_started();
  _exit(killed(first) && killed(second) ? 0 : 11);
}

TEST(ChildProcesses, EveryChildTheWindowStartedIsKilledWhenItCloses) {
  // A process beside the one that ends its children is none of its own.
  const pid_t bystander = start_sleeper();
  ASSERT_GT(bystander, 0);
  EXPECT_EXIT(end_two_sleepers(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0) << "a process that is not a child was ended";
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}

// The program as a launcher `sh -c 'sleep 301 & exec zelk …'` starts it:
// the shell's `sleep 301` is already the program's child when it starts.
// The close kills the window's helper and leaves the launcher's running.
// Ends with 0 when it did so.
void start_after_a_launcher() {
  const pid_t launched = fork();
  if (launched == 0) {
    execlp("sleep", "sleep", "301", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (launched < 0) _exit(10);
  const ChildProcesses children;  // the program starts
  const pid_t helper = start_sleeper();
  if (helper < 0) _exit(10);
  children.end_started();
  const bool helper_killed = killed(helper);
  const bool launched_lives = running(launched);
  kill(launched, SIGKILL);
  waitpid(launched, nullptr, 0);
  _exit(helper_killed ? (launched_lives ? 0 : 12) : 11);
}

TEST(ChildProcesses, AChildTheProgramHadBeforeItsWindowSurvivesTheClose) {
  EXPECT_EXIT(start_after_a_launcher(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelk::desktop
