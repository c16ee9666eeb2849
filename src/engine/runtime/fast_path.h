// The fast path as the floors below it see it: the entries that user
// functions and the higher-order built-ins try before the evaluator, and the
// compiled-body cell a user function carries. Declared here, defined by the
// fast path (engine/fast_path/), which sits above the user functions it
// compiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/parser/node.h"
#include "engine/runtime/environment.h"
#include "engine/runtime/row_map.h"
#include "engine/values/value.h"

namespace zelk::eval {

struct UserFunction;
// How a user function's body compiles, decided at its first call; complete
// only on the fast path.
struct FastBody;

// A new, not yet compiled body cell, one per user function.
std::shared_ptr<FastBody> new_fast_body();

// What a user function's call keeps from a fast run that gave up, for as
// long as the evaluator runs the call again: the user functions whose calls
// that run was inside of (the called one among them) stay on the evaluator
// meanwhile. A recursion that gives up at its bottom is then run on the fast
// path once, not again from every level the evaluator goes down through
// (depth squared over two levels): one give-up costs at most one more run
// of the call.
class FastRetreat {
 public:
  FastRetreat() = default;
  ~FastRetreat() {
    if (kept_from_ != kNothingKept) [[unlikely]]
      release();
  }
  FastRetreat(const FastRetreat&) = delete;
  FastRetreat& operator=(const FastRetreat&) = delete;

 private:
  friend std::optional<Value> fast_call(const UserFunction&, const std::vector<Value>&, FastRetreat&);
  static constexpr size_t kNothingKept = SIZE_MAX;
  void release();
  // Where the functions it keeps on the evaluator start in this thread's list.
  size_t kept_from_ = kNothingKept;
};

// A call of a user function on the fast path; none when it does not apply or
// gives up (then `retreat` keeps the functions the run was inside of on the
// evaluator while it lives).
std::optional<Value> fast_call(const UserFunction& function, const std::vector<Value>& args, FastRetreat& retreat);

// How many user-function calls the fast path has run on this thread only to
// give up on them (each call the give-up passed through, the entered one
// included): what a give-up costs beyond the evaluator's own run.
size_t fast_calls_given_up();

// reduce(elements, accumulator, expression) on the fast path.
std::optional<Value> fast_fold(const syntax::Node& expression, const Environment& env,
                               std::span<const Value> elements, const Value& accumulator);

// reduce over the ints of a range, counted rather than built.
std::optional<Value> fast_fold_range(const syntax::Node& expression, const Environment& env, int64_t start,
                                     int64_t step, size_t count, const Value& accumulator);

// The arguments of a call of the built-in range, evaluated as the evaluator
// evaluates them (in order, errors positioned); none when the node is no
// such call (a variable or a rewrite takes it over, or it is no call).
std::optional<std::vector<Value>> range_call_arguments(const syntax::Node& node, const Environment& env,
                                                       const RowMap* row);

// map(elements, expression) on the fast path: the results in order.
std::optional<std::vector<Value>> fast_map(const syntax::Node& expression, const Environment& env,
                                           std::span<const Value> elements);

// While one lives, every entry above gives none on this thread, so all of
// it runs through the evaluator: the tests compare both ways with it, and
// the benchmarks of the evaluator's own loops keep to it.
class EvaluatorOnly {
 public:
  EvaluatorOnly();
  ~EvaluatorOnly();
  EvaluatorOnly(const EvaluatorOnly&) = delete;
  EvaluatorOnly& operator=(const EvaluatorOnly&) = delete;

 private:
  bool saved_;
};

}  // namespace zelk::eval
