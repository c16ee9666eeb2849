/*
 * Forks the process, does the work in the copy and lets the parent poll for its end. A timeout, a
 * signal or a nonzero exit status becomes a reason text; a normal exit gives nothing.
 */
#include "child_run.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zelk::peers {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);

}  // namespace

std::optional<std::string> run_in_child(const std::function<void()>& work, int limit_seconds) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return fmt::format("could not start a child: {}", std::strerror(errno));
  if (child == 0) {
    work();
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips the exit handlers and static destructors copied from the parent, hence the explicit
    // flushes above.
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      // Reaps the killed child, so it does not stay behind as a zombie.
      waitpid(child, &status, 0);
      return fmt::format("over the {} s limit", limit_seconds);
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (WIFSIGNALED(status)) return fmt::format("crashed with signal {}", WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return fmt::format("exited with {}", WEXITSTATUS(status));
  return std::nullopt;
}

}  // namespace zelk::peers
