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
// Once a limit is crossed the run is stopped: the node that crossed it
// fails, and so does every node evaluated after it, so nothing the run goes
// on with (a catch, a later row) gets any further.
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/value.h"

namespace zelk::eval {

class RunBudget {
 public:
  struct Limits {
    uint64_t steps = 0;
    uint64_t bytes = 0;
  };

  // Starts spending on this thread, in place of the budget running there
  // (which runs again when this one ends).
  explicit RunBudget(Limits limits);
  ~RunBudget();
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

  // The budget spent on this thread, or none.
  static RunBudget* current() { return current_; }

  // One node evaluated. Throws once a limit is crossed.
  void spend_step() {
    if (stopped_ || ++steps_ > limits_.steps) [[unlikely]]
      stop();
  }
  // A value an operation made. Throws once a limit is crossed.
  void spend_value(const values::Value& made);

  // Whether a limit was crossed.
  bool stopped() const { return stopped_; }
  // What stopped the run, as spent when it crossed the limit: "1,000,001
  // steps" or "making 67,108,865 bytes of values".
  std::string stopped_after() const;

 private:
  [[noreturn]] void stop();

  // Constant-initialised, so reading it takes no call from other files.
  static constinit thread_local RunBudget* current_;
  RunBudget* outer_;
  Limits limits_;
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace zelk::eval
