// Where the evaluator and the built-ins enter the fast path: a user-function
// call, reduce and map. Each gives none when the fast path does not apply
// or gives up, and the caller then runs the evaluator from the start. None
// of them runs under a RunBudget: the evaluator spends every node of what
// it runs, and code compiled here would run uncounted (a reduce over a
// range of ints counts them without building them).
#include <algorithm>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/run_budget.h"
#include "engine/fast_path/code.h"
#include "engine/fast_path/limits.h"
#include "engine/user_functions/calls.h"
#include "engine/user_functions/limits.h"

namespace zelk::eval {

namespace {

thread_local bool t_evaluator_only = false;

// The user functions kept on the evaluator while it runs again calls whose
// fast runs gave up (FastRetreat), each retreat's at the end.
thread_local std::vector<const UserFunction*> t_kept_on_evaluator;

bool kept_on_evaluator(const UserFunction& function) {
  const std::vector<const UserFunction*>& kept = t_kept_on_evaluator;
  return !kept.empty() && std::find(kept.begin(), kept.end(), &function) != kept.end();
}

// Whether the entries leave this run to the evaluator.
bool declined() { return t_evaluator_only || RunBudget::current(); }

// f() on the fast path, its user-function calls running from depth
// `first_call` on; none when it gives up, and then `given_up` holds the
// functions of the calls it gave up inside of (noted where the run began
// to give up inside a call, or here when the give-up was thrown this far).
template <class F>
auto attempt(size_t first_call, GivenUp& given_up, F&& f) -> std::optional<decltype(f())> {
  const RunGiveUp run(first_call);
  try {
    auto result = f();
    if (!run.given_up()) return result;
  } catch (const FastBailout&) {
  } catch (const values::ExpressionError&) {
    // the evaluator raises it again, positioned
  }
  if (!run.given_up()) {
    given_up.functions.clear();
    collect_given_up(first_call, given_up);
  }
  return std::nullopt;
}

// An accumulator the fast path carries from one element to the next: a
// number or a boolean, which views nothing a run made.
bool carried(const Scalar& accumulator) { return accumulator.kind() <= Scalar::Kind::Bool; }

// One run of the code for an element: what the run before made is
// forgotten first.
inline Scalar run_once(const FastCode& code, Scalar* slots, const Context& context) {
  if (code.makes_values) run_arena().reset();
  return run_fast(code, slots, context);
}

// One step of a fold, the next accumulator: a number or boolean, so that it
// views nothing the next step forgets (code that makes no texts has none
// to view).
inline Scalar fold_step(const FastCode& code, Scalar* slots, const Context& context) {
  if (!code.makes_values) return run_fast(code, slots, context);
  const Scalar next = run_once(code, slots, context);
  if (!carried(next)) throw FastBailout{};
  return next;
}

// Whether the call hands the body a long text held alone (one the caller
// handed over, the accumulator of a fold, say) where it grows its argument:
// the evaluator grows such a text in place, the fast path would copy it.
bool grows_in_place(const FastCode& code, const std::vector<Value>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Value& arg = args[i];
    if ((code.grows >> i & 1) && arg.is_text() && arg.held_alone() && arg.as_text().size() >= kGrownTextBytes)
      return true;
  }
  return false;
}

constexpr std::string_view kElementColumns[] = {"_"};
constexpr std::string_view kFoldColumns[] = {"acc", "_"};

}  // namespace

EvaluatorOnly::EvaluatorOnly() : saved_(t_evaluator_only) { t_evaluator_only = true; }
EvaluatorOnly::~EvaluatorOnly() { t_evaluator_only = saved_; }

void FastRetreat::release() {
  t_kept_on_evaluator.resize(kept_from_);
  kept_from_ = kNothingKept;
}

std::optional<Value> fast_call(const UserFunction& function, const std::vector<Value>& args, FastRetreat& retreat) {
  if (declined() || kept_on_evaluator(function)) return std::nullopt;
  if (args.size() != function.params.size() || args.size() > kMaxFastParams) return std::nullopt;
  const FastCode* code = fast_body(function);
  if (!code) return std::nullopt;
  if (code->grows && grows_in_place(*code, args)) [[unlikely]]
    return std::nullopt;
  Scalar slots[kMaxFastSlots];
  for (size_t i = 0; i < args.size(); ++i)
    if (!to_scalar(args[i], slots[i])) return std::nullopt;
  // The call itself counts toward the recursion limit, as in the evaluator.
  const size_t active = active_calls().size();
  if (active >= kRecursionLimit) return std::nullopt;
  GivenUp& given_up = given_up_calls();
  const auto result =
      attempt(active + 2, given_up, [&] { return run_once(*code, slots, Context{active + 1, stack_floor_here()}); });
  if (result) return value_of(*result);
  given_up.note(function);
  retreat.kept_from_ = t_kept_on_evaluator.size();
  for (const UserFunction* passed : given_up.functions) t_kept_on_evaluator.push_back(passed);
  return std::nullopt;
}

size_t fast_calls_given_up() { return given_up_calls().calls; }

std::optional<Value> fast_fold(const syntax::Node& expression, const Environment& env,
                               std::span<const Value> elements, const Value& accumulator) {
  if (elements.size() < kMinFastElements || declined()) return std::nullopt;
  Scalar start;
  if (!to_scalar(accumulator, start) || !carried(start)) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kFoldColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  const auto result = attempt(context.depth + 1, given_up_calls(), [&] {
    Scalar slots[kMaxFastSlots];
    slots[0] = start;
    for (const Value& element : elements) {
      if (!to_scalar(element, slots[1])) throw FastBailout{};
      slots[0] = fold_step(*code, slots, context);
    }
    return slots[0];
  });
  if (!result) return std::nullopt;
  return value_of(*result);
}

std::optional<Value> fast_fold_range(const syntax::Node& expression, const Environment& env, int64_t start,
                                     int64_t step, size_t count, const Value& accumulator) {
  if (count < kMinFastElements || declined()) return std::nullopt;
  Scalar first;
  if (!to_scalar(accumulator, first) || !carried(first)) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kFoldColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  const auto result = attempt(context.depth + 1, given_up_calls(), [&] {
    Scalar slots[kMaxFastSlots];
    slots[0] = first;
    slots[1] = Scalar::integer(start);
    // start + k * step stays within the range's bounds, so it never overflows.
    for (size_t k = 0; k < count; ++k) {
      slots[0] = fold_step(*code, slots, context);
      if (k + 1 < count) slots[1].i += step;
    }
    return slots[0];
  });
  if (!result) return std::nullopt;
  return value_of(*result);
}

std::optional<std::vector<Value>> range_call_arguments(const syntax::Node& node, const Environment& env,
                                                       const RowMap* row) {
  const auto* call = node.get<syntax::Call>();
  if (!call || call->name != "range" || env.variables.contains(call->name) || (row && row->find(call->name)))
    return std::nullopt;
  const FunctionSpec* entry = env.functions.find(call->name);
  if (!entry || !entry->is_builtin() || entry->name != "range" || !entry->implementation.is_eager() ||
      rewrite_evaluated_call(*call, *entry, env))
    return std::nullopt;
  std::vector<Value> args;
  args.reserve(call->args.size());
  for (const auto& arg : call->args) args.push_back(evaluate_node(*arg, env, row));
  return args;
}

std::optional<std::vector<Value>> fast_map(const syntax::Node& expression, const Environment& env,
                                           std::span<const Value> elements) {
  if (elements.size() < kMinFastElements || declined()) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kElementColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  return attempt(context.depth + 1, given_up_calls(), [&] {
    std::vector<Value> results;
    results.reserve(elements.size());
    Scalar slots[kMaxFastSlots];
    for (const Value& element : elements) {
      if (!to_scalar(element, slots[0])) throw FastBailout{};
      results.push_back(value_of(run_once(*code, slots, context)));
    }
    return results;
  });
}

}  // namespace zelk::eval
