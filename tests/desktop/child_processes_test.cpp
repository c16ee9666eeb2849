// Ending the program's child processes with the window: every one is
// killed, one that ignores a request to stop as well, and only children.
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

// Runs in a process of its own, so the test program's children are not its
// business: it ends with 0 when both of its sleepers were killed.
void end_two_sleepers() {
  const pid_t first = start_sleeper();
  const pid_t second = start_sleeper();
  if (first < 0 || second < 0) _exit(10);
  end_child_processes();
  _exit(killed(first) && killed(second) ? 0 : 11);
}

TEST(ChildProcesses, EveryChildIsKilledWhenTheWindowCloses) {
  // A process beside the one that ends its children is none of its own.
  const pid_t bystander = start_sleeper();
  ASSERT_GT(bystander, 0);
  EXPECT_EXIT(end_two_sleepers(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0) << "a process that is not a child was ended";
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}

}  // namespace
}  // namespace zelk::desktop
