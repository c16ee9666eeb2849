// Lazy sequences: the stages map and filter add to an endless integer
// sequence, and take(), which walks the sequence and applies them, element
// by element, only as far as the count asks. take() of anything else is the
// table take's.
#include "engine/functions/higher_order/lazy.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/runtime/evaluation.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/limits.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/tables/sequences/table_sequence.h"

namespace zelk::eval {

namespace {

using syntax::Call;
using values::Kind;
using values::LazySequence;

constexpr std::string_view kStageName = "<lazy transform>";

// Every first argument that is not a lazy sequence goes to the table take,
// which this entry replaces in the registry.
Type take_result(const std::vector<Type>& args, const Call& call) {
  if (args[0].name() != "lazy") return table_ops::take_result(args, call);
  if (args[1].to_string() != "int") throw fail(call, "take()'s second argument (how many) must be an int.");
  return Type::array_of(args[0].fields()->front().type);
}

// The value after the stages, or none when a filter dropped it. A filter
// sees a copy of the value, which goes on unchanged when it passes.
std::optional<Value> staged(Value current, const std::vector<values::LazyTransform>& stages) {
  for (const values::LazyTransform& stage : stages) {
    eval::ArgumentBuffer args;
    args.values().push_back(stage.filter ? current : std::move(current));
    Value result = stage.spec->implementation.eager_body()(args.values());
    if (!stage.filter) {
      current = std::move(result);
    } else if (!(result.is(Kind::Bool) && result.as_bool())) {
      return std::nullopt;
    }
  }
  return current;
}

Value take_lazy(const LazySequence& seq, int64_t count) {
  if (count < 0) throw ExpressionError("take()'s count can't be negative.");
  std::vector<Value> collected;
  collected.reserve(static_cast<size_t>(std::min(count, kLazyTakeReserve)));
  int64_t position = seq.start;
  // Set once the next position lies past the 64-bit range: the sequence
  // fails when that element is needed instead of repeating its last one.
  bool past_range = false;
  int64_t examined = 0;
  while (static_cast<int64_t>(collected.size()) < count) {
    if (seq.end) {
      if (seq.step > 0 && position >= *seq.end) break;
      if (seq.step < 0 && position <= *seq.end) break;
      if (seq.step == 0) break;
    }
    if (past_range) throw ExpressionError::overflow();
    if (examined == kMaxLazyExamined) {
      throw ExpressionError(fmt::format(
          "take() examined {} elements without finding {}; its filters may be too restrictive for a sequence this size.",
          kMaxLazyExamined, count));
    }
    ++examined;
    // Under a budget every element examined is a step, stages or none.
    eval::RunBudget::spend_steps_here(1);
    if (auto value = staged(Value::integer(position), seq.transforms)) collected.push_back(std::move(*value));
    if (seq.step == 0 && !seq.end) break;
    past_range = __builtin_add_overflow(position, seq.step, &position);
  }
  return Value::array(values::Array::make(std::move(collected), seq.element_type));
}

// Every call that is not (lazy sequence, int) goes to the table take.
Value take_impl(std::vector<Value>& args) {
  if (args.size() != 2 || !args[0].is(Kind::Lazy) || !args[1].is_int())
    return table_ops::take_impl(std::move(args), table_ops::TakeMode::Take);
  return take_lazy(args[0].as_lazy(), args[1].as_int());
}

}  // namespace

values::LazyTransform build_transform(StageKind kind, syntax::NodePtr expression, const Environment& env) {
  EagerFn body = [expression = std::move(expression), env](std::vector<Value>& args) {
    const RowMap row = RowMap::element(std::move(args.front()));
    // evaluate_node gives an error without a position the expression's.
    return evaluate_node(*expression, env, &row);
  };
  ResultTypeFn refuse = [](const std::vector<Type>&, const Call& call) -> Type {
    throw fail(call, "a lazy transform is applied directly, not called by name.");
  };
  FunctionSpec spec = FunctionSpec::new_eager(std::string(kStageName), 1, 1, std::move(refuse), std::move(body));
  return values::LazyTransform{Type::flat("blank"), share(std::move(spec)), kind == StageKind::Filter};
}

Type transformed_element_type(const syntax::Node& expression, const Environment& env, const Type& element) {
  VariableTypes variables;
  for (const auto& [name, value] : env.variables) variables.insert_or_assign(name, values::type_of(value));
  RowScope row;
  row.insert_or_assign("_", element);
  const ProvisionalCheck from_values;
  return check_types(expression, variables, env.functions, &row);
}

void register_lazy(FunctionTable& table) {
  table.insert("take", share(FunctionSpec::new_eager("take", 2, 2, take_result, take_impl)));
}

}  // namespace zelk::eval
