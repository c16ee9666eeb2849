// Work a check sets aside when its time runs out, instead of throwing away
// what it did: a file read runs on a stack segment of its own, on the thread
// of the check that began it, and a later check on that thread goes on with
// it from where it stood.
//
// The work runs under the budget running on the thread whenever it is gone
// on with (go_on): its polls (RunBudget::poll_here) see that budget's time
// and a stop asked of it. Where such a poll would throw, past the time or
// asked to stop, the work is suspended at that poll instead, holding on its
// own stack all it read so far, and go_on returns to its caller, who stops
// as that budget says. Going on with it again resumes it at that poll,
// under the new caller's budget; with none (a run) it goes on to its end.
//
// What keeps the switches sound, and what the work must keep to:
// - it evaluates no node and opens no budget of its own (it only reads), so
//   a switch never leaves the evaluator's per-thread state half-way;
// - it holds no lock across a poll;
// - it polls outside any catch handler, so no exception is in flight at a
//   switch; what it throws ends it, and go_on rethrows that on the caller's
//   stack once the work's own has unwound (no exception crosses a switch);
// - it is gone on with, and abandoned, only on the thread that made it;
// - the thread's warnings and the bounds stack growth measures against are
//   the work's own while it runs, exchanged at every switch; the budget in
//   force and a stop asked are the caller's, on purpose;
// - so are the scopes noting reads (beneath::NotedReads): the work's own
//   note what it reads, and its caller tells its own what it needs of that.
// Work begun and not ended is abandoned by the destructor: it is resumed
// once more, its poll throws "The run was stopped.", its stack unwinds and
// its destructors run, so nothing of it is left behind.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/error/error.h"

namespace zelk::beneath {
class NotedReads;
}

namespace zelk::eval {

class RunBudget;

class SetAside {
 public:
  // The work, run on a segment of its own on this thread; nothing of it
  // runs before go_on.
  explicit SetAside(std::function<void()> work);
  // Abandons work begun and not ended, on the thread that made it.
  ~SetAside();
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

  // Goes on with the work under the budget running on this thread until it
  // ends (true; what it threw is rethrown, once) or is set aside again
  // (false: that budget is past its time or was asked to stop, and polling
  // it throws). Only on the thread that made it (std::logic_error).
  bool go_on();
  bool ended() const { return state_ == State::Ended; }
  // Whether the calling thread made it.
  bool made_here() const { return thread_ == std::this_thread::get_id(); }

  // For a poll of `budget` that would throw: when work set aside runs on
  // this thread under that budget, or a stop was asked of it, the work is
  // suspended, and true returned once it is gone on with again. False
  // otherwise, and the poll stops as it would. Throws the stop when the
  // work was resumed to be abandoned.
  static bool suspended_at(const RunBudget& budget);

 private:
  enum class State : uint8_t { Fresh, Running, Suspended, Ended };
  struct Stack;

  static void entry();
  void enter();
  void suspend();

  std::function<void()> work_;
  std::thread::id thread_;
  State state_ = State::Fresh;
  bool abandoning_ = false;
  // The budget of the latest go_on, none for a caller without one.
  const RunBudget* under_ = nullptr;
  std::exception_ptr failure_;
  // The work's warnings while its caller's are in place.
  values::Warnings warnings_;
  // The innermost scope noting reads the work opened, while its caller's are in place.
  beneath::NotedReads* noted_ = nullptr;
  std::unique_ptr<Stack> stack_;
};

}  // namespace zelk::eval
