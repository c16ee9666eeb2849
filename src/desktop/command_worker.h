// One worker thread with a large stack that runs the native commands in the
// order they arrive: scripts need the stack, and the page's thread must
// never wait for a script.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <pthread.h>

namespace zelk::desktop {

// Scripts recurse deeply and sanitizer frames are large: room for both.
inline constexpr std::size_t kWorkerStackBytes = 256u << 20;
// The start-up thread that builds the window.
inline constexpr std::size_t kStartupStackBytes = 8u << 20;

// Runs `body` on a new thread with the given stack and waits for it; false
// when the thread could not be started.
bool run_on_stack(std::size_t stack_bytes, const std::function<void()>& body);

class CommandWorker {
 public:
  CommandWorker();
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues a job; jobs run one at a time in queue order.
  void post(std::function<void()> job);

 private:
  static void* main(void* self);
  void loop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace zelk::desktop
