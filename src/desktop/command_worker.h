// One worker thread with a large stack that runs the native commands in the
// order they arrive: scripts need the stack, and the page's thread must
// never wait for a script. Each job runs under its own stop signal, so that
// work nobody waits for any more can be stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>

#include "engine/runtime/run_budget.h"

namespace zelk::desktop {

// Scripts recurse deeply and sanitizer frames are large: room for both.
inline constexpr std::size_t kWorkerStackBytes = 256u << 20;
// The start-up thread that builds the window.
inline constexpr std::size_t kStartupStackBytes = 8u << 20;
// How long a closed window waits for the worker's stopped jobs to end
// before the program ends without them: a stopped run ends at its next
// node or at the next poll of a long walk inside a built-in, far sooner;
// what it bounds is work that sees no stop.
inline constexpr std::chrono::milliseconds kCloseWait{300};

// Runs `body` on a new thread with the given stack and waits for it; false
// when the thread could not be started.
bool run_on_stack(std::size_t stack_bytes, const std::function<void()>& body);

class CommandWorker {
 public:
  CommandWorker();
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues a job; jobs run one at a time in queue order. A job given a kind
  // (work whose answer matters only until the next of its kind, as a check
  // of the editor's text) stops every earlier job of that kind, queued or
  // running: a stopped job still runs and answers, but its evaluation fails
  // at its next node or poll (RunBudget).
  void post(std::function<void()> job, std::string kind = {});
  // Asks every job queued or running to stop.
  void stop_all();
  // Waits at most `limit` for the queue to empty and the running job to
  // end; true when no job is left. A stopped job inside work that neither
  // evaluates a node nor polls may take longer than any wait.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  struct Job {
    std::function<void()> body;
    std::string kind;
    std::shared_ptr<eval::StopSignal> stop;
  };

  static void* main(void* self);
  void loop();

  std::mutex mutex_;
  std::condition_variable ready_;
  // Told when a job ends with nothing queued after it.
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  // The job running, while one is: its kind and stop signal.
  std::string running_kind_;
  std::shared_ptr<eval::StopSignal> running_stop_;
  bool stopping_ = false;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace zelk::desktop
