// Running a call that might block (on a pipe, say) in a child process with a
// time limit, so that a regression fails its test instead of hanging the
// test binary.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace zelk::test_tools {

// The text `call` returns in a forked child, or "still running after the
// time limit" when it has not returned by then (the child is killed). An
// exception it throws is answered as "threw: " and its text.
inline std::string in_child(const std::function<std::string()>& call,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    try {
      answer = call();
    } catch (const std::exception& e) {
      answer = std::string("threw: ") + e.what();
    }
    for (size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(channel[1], answer.data() + at, answer.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool finished = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{channel[0], POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n <= 0) {
      finished = true;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(channel[0]);
  if (!finished) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return finished ? answer : "still running after the time limit";
}

}  // namespace zelk::test_tools
