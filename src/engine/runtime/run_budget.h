// A bound on the work of one run of text that comes from a file rather
// than from the user's script: a table-workbench file's formulas run under
// one, so that opening a file can't take unbounded time or memory.
//
// While a RunBudget lives on a thread, every node the evaluator evaluates
// there spends one step, and every value an operation makes (a call, an
// operator, a member, a struct literal) spends its size in bytes: a text
// its bytes, a blob or bit string its bytes, a collection a value's size
// for each of its cells. Sizes are shallow, since what a collection holds
// was made, and spent, by the operations that made it. Under a budget the
// fast path and the column-at-a-time row expressions stand aside, so every
// node runs through the evaluator and is spent; a built-in bounds its own
// work (a range's length, a text's padding), so one value may pass the
// byte limit by at most what one call makes.
//
// A value bound once and walked many times (a sum over an array a block
// bound, a filter over a range whose test reads it) would cost one step a
// read: so every value handed to a built-in, a function or an operator
// spends one step for each element there is to walk in it (spend_walk), an
// array's or column's values, a table's rows, a matrix's cells, a text's or
// blob's bytes by kWalkBytesPerStep.
//
// A budget may also bound the run's time: the clock is read every
// kClockSteps steps, so a run past its time is stopped within that many
// more nodes.
//
// Once a limit is crossed the run is stopped: the node that crossed it
// fails, and so does every node evaluated after it, so nothing the run goes
// on with (a catch, a later row) gets any further.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::eval {

class RunBudget {
 public:
  struct Limits {
    uint64_t steps = 0;
    uint64_t bytes = 0;
    // No bound on time when zero.
    std::chrono::milliseconds time{0};
  };

  // Starts spending on this thread, in place of the budget running there
  // (which runs again when this one ends).
  explicit RunBudget(Limits limits);
  ~RunBudget();
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

  // The budget spent on this thread, or none.
  static RunBudget* current() { return current_.load(std::memory_order_relaxed); }

  // One node evaluated. Throws once a limit is crossed.
  void spend_step() {
    if (stopped_ || ++steps_ > next_checkpoint_) [[unlikely]]
      checkpoint();
  }
  // A value an operation made. Throws once a limit is crossed.
  void spend_value(const values::Value& made);
  // A value handed to an operation, which may walk all of it. Throws once a
  // limit is crossed.
  void spend_walk(const values::Value& handed);

  // The same on the budget running on this thread, when there is one: an
  // ordinary run pays one test.
  static void spend_walk_here(const values::Value& handed) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->spend_walk(handed);
  }
  // Steps of work no node stands for (elements a lazy sequence examines).
  static void spend_steps_here(uint64_t steps) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->spend_steps(steps);
  }
  // What an operation is about to make (a range's elements), tested before
  // it makes it: a value that would cross the byte limit stops the run
  // without being made. What is made is spent afterwards as any value.
  static void refuse_ahead(uint64_t bytes) {
    if (RunBudget* budget = current()) [[unlikely]]
      budget->refuse_bytes(bytes);
  }

  // Whether a limit was crossed.
  bool stopped() const { return stopped_; }
  // Whether the budget running on this thread, if any, was crossed.
  static bool stopped_here() {
    const RunBudget* budget = current();
    return budget && budget->stopped_;
  }
  // When the budget running on this thread was crossed: throws that `what`
  // (a constant, a default written in a declaration) is too costly to
  // evaluate before a run, at `position`. Returns otherwise.
  static void refuse_costly(std::string_view what, uint64_t position);
  // What stopped the run, as spent when it crossed the limit: "1,000,001
  // steps", "making 67,108,865 bytes of values" or "2 seconds".
  std::string stopped_after() const;

 private:
  friend class StopSignal;
  enum class Crossed : uint8_t { None, Steps, Bytes, Time, Asked };
  struct Asked {};
  // A budget that stands for a stop asked from another thread: stopped from
  // the start, and never installed by its own constructor.
  explicit RunBudget(Asked);

  void checkpoint();
  [[noreturn]] void stop(Crossed crossed);
  void refuse_bytes(uint64_t bytes);
  void spend_steps(uint64_t steps);

  // Constant-initialised, so reading it takes no call from other files; an
  // atomic only so that a StopSignal may put its stopped budget in place
  // from another thread (a relaxed load is a plain load).
  static constinit thread_local std::atomic<RunBudget*> current_;
  RunBudget* outer_ = nullptr;
  Limits limits_;
  // The step count at which spend_step looks further: the step limit, or
  // the next reading of the clock when the time is bounded.
  uint64_t next_checkpoint_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;
  bool stopped_ = false;
  Crossed crossed_ = Crossed::None;
};

// How often a budget with a time limit reads the clock: every this many
// steps (a few microseconds of evaluation).
inline constexpr uint64_t kClockSteps = 4096;

// A stop asked, from any thread, of the work one thread is doing: a run
// whose window is closing, a check that a newer keystroke has replaced.
// The working thread opens a Scope on the signal; request() then makes the
// next node evaluated on that thread fail with "The run was stopped.", and
// every node after it, as a crossed budget does (the fast path stands
// aside and gives its loops back to the evaluator). A request made before
// the scope opens takes effect as it opens; one made after it closes
// touches nothing else that thread does. Work that evaluates no node (a
// sort, a file read) runs to its end before the stop is seen.
class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Any thread, any number of times.
  void request();
  bool requested() const;

  // Open on the thread that does the work, for as long as it does it.
  // Scopes on one thread do not nest.
  class Scope {
   public:
    explicit Scope(StopSignal& signal);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    StopSignal& signal_;
    RunBudget stopped_;
    RunBudget* outer_;
  };

 private:
  mutable std::mutex mutex_;
  bool requested_ = false;
  // While a scope is open: its thread's budget slot and stopped budget.
  std::atomic<RunBudget*>* slot_ = nullptr;
  RunBudget* stopped_ = nullptr;
};

// Marks, while it lives on a thread, a check made on its own before any run
// (the editor's check of a script), as against the check a run makes of each
// statement. What such a check works out ahead of the run must stay cheap:
// it evaluates constants under a RunBudget, and a load learns its file's
// columns from a bounded first part. The run works all of it out in full.
class CheckAhead {
 public:
  CheckAhead() : outer_(active_) { active_ = true; }
  ~CheckAhead() { active_ = outer_; }
  CheckAhead(const CheckAhead&) = delete;
  CheckAhead& operator=(const CheckAhead&) = delete;

  static bool active() { return active_; }

 private:
  static constinit thread_local bool active_;
  bool outer_;
};

}  // namespace zelk::eval
