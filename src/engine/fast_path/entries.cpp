// Where the evaluator and the built-ins enter the fast path: a user-function
// call, reduce and map. Each gives none when the fast path does not apply
// or gives up, and the caller then runs the evaluator from the start. None
// of them runs under a RunBudget: the evaluator spends every node of what
// it runs, and code compiled here would run uncounted (a reduce over a
// range of ints counts them without building them).
#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/run_budget.h"
#include "engine/fast_path/code.h"
#include "engine/fast_path/limits.h"
#include "engine/user_functions/calls.h"
#include "engine/user_functions/limits.h"

namespace zelk::eval {

namespace {

// f() on the fast path; none when it gives up.
template <class F>
auto attempt(F&& f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const FastBailout&) {
    return std::nullopt;
  } catch (const values::ExpressionError&) {
    return std::nullopt;  // the evaluator raises it again, positioned
  }
}

constexpr std::string_view kElementColumns[] = {"_"};
constexpr std::string_view kFoldColumns[] = {"acc", "_"};

}  // namespace

std::optional<Value> fast_call(const UserFunction& function, const std::vector<Value>& args) {
  if (RunBudget::current()) return std::nullopt;
  if (args.size() != function.params.size() || args.size() > kMaxFastParams) return std::nullopt;
  const FastCode* code = fast_body(function);
  if (!code) return std::nullopt;
  Scalar slots[kMaxFastParams];
  for (size_t i = 0; i < args.size(); ++i)
    if (!to_scalar(args[i], slots[i])) return std::nullopt;
  // The call itself counts toward the recursion limit, as in the evaluator.
  const size_t active = active_calls().size();
  if (active >= kRecursionLimit) return std::nullopt;
  const auto result = attempt([&] { return run_fast(*code, slots, Context{active + 1, stack_floor_here()}); });
  if (!result) return std::nullopt;
  return value_of(*result);
}

std::optional<Value> fast_fold(const syntax::Node& expression, const Environment& env,
                               std::span<const Value> elements, const Value& accumulator) {
  if (elements.size() < kMinFastElements || RunBudget::current()) return std::nullopt;
  Scalar start;
  if (!to_scalar(accumulator, start)) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kFoldColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  const auto result = attempt([&] {
    Scalar slots[2] = {start, Scalar::integer(0)};
    for (const Value& element : elements) {
      if (!to_scalar(element, slots[1])) throw FastBailout{};
      slots[0] = run_fast(*code, slots, context);
    }
    return slots[0];
  });
  if (!result) return std::nullopt;
  return value_of(*result);
}

std::optional<Value> fast_fold_range(const syntax::Node& expression, const Environment& env, int64_t start,
                                     int64_t step, size_t count, const Value& accumulator) {
  if (count < kMinFastElements || RunBudget::current()) return std::nullopt;
  Scalar first;
  if (!to_scalar(accumulator, first)) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kFoldColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  const auto result = attempt([&] {
    Scalar slots[2] = {first, Scalar::integer(start)};
    // start + k * step stays within the range's bounds, so it never overflows.
    for (size_t k = 0; k < count; ++k) {
      slots[0] = run_fast(*code, slots, context);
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
  if (elements.size() < kMinFastElements || RunBudget::current()) return std::nullopt;
  const auto code = compile_row_expression(expression, env, kElementColumns);
  if (!code) return std::nullopt;
  const Context context{active_calls().size(), stack_floor_here()};
  return attempt([&] {
    std::vector<Value> results;
    results.reserve(elements.size());
    Scalar slot;
    for (const Value& element : elements) {
      if (!to_scalar(element, slot)) throw FastBailout{};
      results.push_back(value_of(run_fast(*code, &slot, context)));
    }
    return results;
  });
}

}  // namespace zelk::eval
