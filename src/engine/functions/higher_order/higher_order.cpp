// The higher-order built-ins: map, reduce, scan, any and all evaluate an
// element expression for every element of an array or a column (map also
// adds a stage to a lazy sequence), and reverse turns an array or a column
// around. The element expression reads the element as [_] and, in reduce
// and scan, the accumulator as [acc]: one row map per call holds only those
// entries, replaced in place for every element, so the columns of an
// enclosing table row are not visible there.
#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/runtime/environment.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/fast_path.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/collections/collection.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/limits.h"
#include "engine/functions/higher_order/lazy.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/collections/range.h"
#include "engine/values/collection.h"

namespace zelk::eval {

namespace {

using syntax::Call;
using syntax::NodePtr;
using values::Kind;

// Slots of the shared row keys: {"_"} and {"acc", "_"}.
constexpr size_t kElementSlot = 0;
constexpr size_t kAccumulatorSlot = 0;
constexpr size_t kAccumulatedElementSlot = 1;

bool is_collection_type(const Type& t) {
  return (t.name() == "array" || t.name() == "column") && t.fields() && !t.fields()->empty();
}

// --- Result rules ------------------------------------------------------------

Type map_result(const std::vector<Type>& args, const Call& call) {
  if (is_collection_type(args[0])) return Type::array_of(args[1]);
  if (args[0].name() == "lazy") return Type::lazy_of(args[1]);
  throw fail(call, "map()'s first argument must be an array, column, or lazy sequence.");
}

// A step may give a table whose columns the starting value's type names in
// another order or letter case (a type that takes the same tables). [acc]
// was checked as the starting value's type, so that type is kept on the
// starting value's node for the run to give every accumulator
// (fold_impl): a step reading the accumulator's columns by position
// (append's values, a struct row) then reads them where the check put them.
ResultTypeFn fold_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Type {
    if (!is_collection_type(args[0])) throw fail(call, fmt::format("{}()'s first argument must be an array or column.", name));
    if (!args[2].is_alike(args[1]))
      throw fail(call, fmt::format("{}()'s expression must produce the same type as its starting value.", name));
    if (call.args.size() > 1 && values::shows_inner_types(args[1])) keep_proved_type(call.args[1]->checked, args[1]);
    if (name == "scan") return Type::array_of(args[1]);
    return args[1];
  };
}

ResultTypeFn predicate_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Type {
    if (!is_collection_type(args[0])) throw fail(call, fmt::format("{}()'s first argument must be an array or column.", name));
    if (args[1].name() != "boolean") throw fail(call, fmt::format("{}()'s predicate must be a boolean.", name));
    return Type::flat("boolean");
  };
}

Type reverse_result(const std::vector<Type>& args, const Call& call) {
  if (!is_collection_type(args[0])) throw fail(call, "reverse() requires an array or column.");
  return args[0];
}

// --- The element loop ----------------------------------------------------------

// The elements of an evaluated first argument (kept alive by the caller).
const std::vector<Value>& elements_of(const Value& values, std::string_view name) {
  if (values.is(Kind::Array)) return values.as_array().values;
  if (values.is(Kind::Column)) return values.as_column().values;
  throw ExpressionError(fmt::format("{}() requires an array or column.", name));
}

// The element type of a mapped array: the type the results share (T with
// blank gives T?), else the first result's, or blank with no results.
Type mapped_element_type(std::span<const Value> results) {
  if (results.empty()) return Type::flat("blank");
  // Most maps give one scalar type throughout: compared by the cached type,
  // without building a type per result.
  if (const Type* first = values::flat_type_of(results.front())) {
    bool same = true;
    for (const Value& v : results.subspan(1)) {
      const Type* t = values::flat_type_of(v);
      if (t != first && !(t && *t == *first)) {
        same = false;
        break;
      }
    }
    if (same) return *first;
  }
  return runtime_element_type(results);
}

// A lazy sequence gets one more map stage; nothing is evaluated per element.
Value map_lazy(Value sequence, const NodePtr& expression, const Environment& env) {
  values::LazySequence& seq = sequence.mutable_lazy();
  seq.element_type = transformed_element_type(*expression, env, seq.element_type);
  seq.transforms.push_back(build_transform(StageKind::Map, expression, env));
  return sequence;
}

Value map_impl(std::span<const NodePtr> args, const Environment& env, EvaluateCallback evaluate, const RowMap* row) {
  Value input = evaluate(*args[0], env, row);
  if (input.is(Kind::Lazy)) return map_lazy(std::move(input), args[1], env);
  const std::vector<Value>& elements = elements_of(input, "map");
  std::vector<Value> results;
  if (auto fast = fast_map(*args[1], env, elements)) {
    results = std::move(*fast);
  } else {
    results.reserve(elements.size());
    RowMap scope = RowMap::element(Value::blank());
    for (const Value& element : elements) {
      scope.mutable_cell(kElementSlot) = element;
      results.push_back(evaluate(*args[1], env, &scope));
    }
  }
  Type element_type = mapped_element_type(results);
  return Value::array(values::Array::make(std::move(results), std::move(element_type)));
}

// range(args) built from its evaluated arguments, its errors positioned at
// the call as the evaluator positions them.
Value built_range(std::vector<Value>& args, const syntax::Node& call) {
  try {
    return range_impl(args);
  } catch (ExpressionError& e) {
    e.at_if_unset(call.position());
    throw;
  }
}

// Whether a step that reads the accumulator once gets it held alone: a
// text, array or table the step's built-in (concat, extend, append,
// concat_rows) then grows in place, so the fold costs linear time. A fold
// of fewer elements copies as any call does, and asks nothing.
bool hand_over_accumulator(const Value& accumulator, size_t elements, const syntax::Node& step,
                           const RowMap& scope, const Environment& env) {
  const bool grows = accumulator.is_text() || accumulator.is(Kind::Array) || accumulator.is(Kind::Table);
  return grows && elements >= kMinHandOverElements &&
         reads_cell_once(step, *scope.keys(), kAccumulatorSlot, env);
}

// reduce and scan: the accumulator moves into the row map for each step and
// the step's result becomes the next accumulator, so a large accumulator
// (an array, a table) is never copied; a step that reads it once takes it
// from there (hand_over_accumulator).
LazyFn fold_impl(std::string name, bool keep_steps) {
  return [name = std::move(name), keep_steps](std::span<const NodePtr> args, const Environment& env,
                                              EvaluateCallback evaluate, const RowMap* row) {
    Value input;
    std::optional<Value> accumulator_first;
    // reduce over range(...) counts the ints instead of building them: on
    // the fast path when it takes the expression, else in the loop below
    // (but under a run budget, which spends what the evaluator builds).
    std::optional<IntRange> counted;
    if (auto range_args = keep_steps ? std::nullopt : range_call_arguments(*args[0], env, row)) {
      if (const std::optional<IntRange> ints = int_range_of(*range_args)) {
        accumulator_first = evaluate(*args[1], env, row);
        if (auto fast = fast_fold_range(*args[2], env, ints->start, ints->step, ints->count, *accumulator_first))
          return std::move(*fast);
        if (!RunBudget::current()) counted = ints;
      }
      if (!counted) input = built_range(*range_args, *args[0]);
    } else {
      input = evaluate(*args[0], env, row);
    }
    const std::vector<Value>* elements = counted ? nullptr : &elements_of(input, name);
    const size_t count = counted ? counted->count : elements->size();
    Value accumulator = accumulator_first ? std::move(*accumulator_first) : evaluate(*args[1], env, row);
    // The type the check gave [acc] (fold_result), which every accumulator
    // takes before a step reads it and the fold gives it back.
    const std::optional<Type> accumulator_type = proved_type_of(*args[1], env);
    if (accumulator_type) values::adopt_proved_type(accumulator, *accumulator_type);
    if (!keep_steps && elements) {
      if (auto fast = fast_fold(*args[2], env, *elements, accumulator)) return std::move(*fast);
    }
    Type start_type = keep_steps ? values::type_of(accumulator) : Type::flat("blank");
    std::vector<Value> steps;
    if (keep_steps) steps.reserve(count);
    RowMap scope = RowMap::accumulator_and_element(Value::blank(), Value::blank());
    // scan keeps every accumulator, which a step then never holds alone.
    if (!keep_steps && hand_over_accumulator(accumulator, count, *args[2], scope, env))
      scope.hand_over(kAccumulatorSlot);
    // An element of the input is copied into the row map, a counted int
    // moved there.
    const auto fold_in = [&](auto&& element) {
      scope.mutable_cell(kAccumulatorSlot) = std::move(accumulator);
      scope.mutable_cell(kAccumulatedElementSlot) = std::forward<decltype(element)>(element);
      accumulator = evaluate(*args[2], env, &scope);
      if (accumulator_type) values::adopt_proved_type(accumulator, *accumulator_type);
      if (keep_steps) steps.push_back(accumulator);
    };
    if (counted) {
      // start + k * step stays within the range's bounds, so it never
      // overflows.
      int64_t next = counted->start;
      for (size_t k = 0; k < count; ++k) {
        fold_in(Value::integer(next));
        if (k + 1 < count) next += counted->step;
      }
    } else {
      for (const Value& element : *elements) fold_in(element);
    }
    if (keep_steps) {
      // The steps' type joined with the starting value's (a struct whose
      // optional field is blank in some steps); the steps' own where the
      // starting value holds an empty array that knows no element type;
      // else the starting value's.
      Type step_type = std::move(start_type);
      if (!steps.empty()) {
        Type both[] = {step_type, runtime_element_type(steps)};
        if (auto shared = shared_element_type(both))
          step_type = std::move(*shared);
        else if (values::shows_untyped_array(step_type))
          step_type = std::move(both[1]);
      }
      return Value::array(values::Array::make(std::move(steps), std::move(step_type)));
    }
    return accumulator;
  };
}

// any stops at the first true predicate, all at the first false one; any
// other result (blank included) counts as neither.
LazyFn fold_predicate(std::string name, bool stop_at) {
  return [name = std::move(name), stop_at](std::span<const NodePtr> args, const Environment& env,
                                           EvaluateCallback evaluate, const RowMap* row) {
    const Value input = evaluate(*args[0], env, row);
    const std::vector<Value>& elements = elements_of(input, name);
    RowMap scope = RowMap::element(Value::blank());
    for (const Value& element : elements) {
      scope.mutable_cell(kElementSlot) = element;
      const Value verdict = evaluate(*args[1], env, &scope);
      if (verdict.is(Kind::Bool) && verdict.as_bool() == stop_at) return Value::boolean(stop_at);
    }
    return Value::boolean(!stop_at);
  };
}

Value reverse_impl(std::vector<Value>& args) {
  Value& input = args[0];
  if (input.is(Kind::Column)) {
    values::Column& column = input.mutable_column();
    std::reverse(column.values.begin(), column.values.end());
    return values::Value::column(
        values::Column::make(std::move(column.name), std::move(column.values), std::move(column.element_type)));
  }
  if (input.is(Kind::Array)) {
    values::Array& array = input.mutable_array();
    std::reverse(array.values.begin(), array.values.end());
    return Value::array(values::Array::make(std::move(array.values), std::move(array.element_type)));
  }
  throw ExpressionError("reverse() requires an array or column.");
}

struct HigherOrderRow {
  const char* name;
  size_t args;
  std::optional<size_t> row_argument;
  ResultTypeFn result;
  std::variant<EagerFn, LazyFn> body;
};

std::vector<HigherOrderRow> higher_order_rows() {
  return {
      {"map", 2, 1, map_result, LazyFn(map_impl)},
      {"reduce", 3, 2, fold_result("reduce"), fold_impl("reduce", false)},
      {"scan", 3, 2, fold_result("scan"), fold_impl("scan", true)},
      {"any", 2, 1, predicate_result("any"), fold_predicate("any", true)},
      {"all", 2, 1, predicate_result("all"), fold_predicate("all", false)},
      {"reverse", 1, std::nullopt, reverse_result, EagerFn(reverse_impl)},
  };
}

}  // namespace

void register_higher_order(FunctionTable& table) {
  for (HigherOrderRow& row : higher_order_rows()) {
    FunctionSpec spec = std::holds_alternative<EagerFn>(row.body)
                            ? FunctionSpec::new_eager(row.name, row.args, row.args, std::move(row.result),
                                                      std::move(std::get<EagerFn>(row.body)))
                            : FunctionSpec::new_lazy(row.name, row.args, row.args, std::move(row.result),
                                                     std::move(std::get<LazyFn>(row.body)));
    if (row.row_argument) spec = std::move(spec).with_row_argument(*row.row_argument);
    table.insert(row.name, share(std::move(spec)));
  }
}

}  // namespace zelk::eval
