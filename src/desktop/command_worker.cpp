// The command worker's queue and the threads with a chosen stack size.
#include "desktop/command_worker.h"

#include <stdexcept>

namespace zelk::desktop {

namespace {

struct Task {
  // A pointer, not a copy: the function must outlive the thread, which run_on_stack ensures by
  // joining before it returns.
  const std::function<void()>* body;
};

void* run_task(void* arg) {
  (*static_cast<Task*>(arg)->body)();
  return nullptr;
}

bool start_thread(pthread_t& thread, std::size_t stack_bytes, void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A size the system refuses ends the chain before any thread is made. On false `thread` holds
  // nothing to join, so callers check the result first.
  const bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 && pthread_create(&thread, &attr, entry, arg) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

bool run_on_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  Task task{&body};
  pthread_t thread;
  if (!start_thread(thread, stack_bytes, run_task, &task)) return false;
  pthread_join(thread, nullptr);
  return true;
}

CommandWorker::CommandWorker() {
  started_ = start_thread(thread_, kWorkerStackBytes, &CommandWorker::main, this);
  if (!started_) throw std::runtime_error("unable to start the command worker thread");
}

// Stopping drops nothing: the loop leaves only once the queue is empty, so with three jobs queued
// the join waits for all three. Callers in a hurry call stop_all first, which makes those jobs end
// early.
CommandWorker::~CommandWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  if (started_) pthread_join(thread_, nullptr);
}

void CommandWorker::post(std::function<void()> job, std::string kind) {
  {
    std::lock_guard lock(mutex_);
    if (!kind.empty()) {
      // Matching jobs stay in the queue with their signal set, so each still runs in its turn. The
      // new job gets a fresh signal below, after this pass, and so is not stopped by its own
      // arrival.
      for (const Job& queued : jobs_)
        if (queued.kind == kind) queued.stop->request();
      if (running_stop_ && running_kind_ == kind) running_stop_->request();
    }
    jobs_.push_back(Job{std::move(job), std::move(kind), std::make_shared<eval::StopSignal>()});
  }
  ready_.notify_one();
}

void CommandWorker::stop_all() {
  std::lock_guard lock(mutex_);
  for (const Job& queued : jobs_) queued.stop->request();
  if (running_stop_) running_stop_->request();
}

void* CommandWorker::main(void* self) {
  static_cast<CommandWorker*>(self)->loop();
  return nullptr;
}

void CommandWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Awake with an empty queue can only mean stopping_.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Noted under the same lock that takes the job off the queue, so post and stop_all find it
      // either queued or running, never in between.
      running_kind_ = job.kind;
      running_stop_ = job.stop;
    }
    {
      // The lock is released by now, so jobs can be posted or stopped while this one runs.
      eval::StopSignal::Scope scope(*job.stop);
      job.body();
    }
    std::lock_guard lock(mutex_);
    running_kind_.clear();
    running_stop_.reset();
  }
}

}  // namespace zelk::desktop
