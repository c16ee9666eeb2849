// Checking and evaluating `in`.
#include "engine/evaluator/membership.h"

#include <fmt/format.h>

#include "engine/runtime/operator_cache.h"
#include "engine/runtime/run_budget.h"
#include "engine/evaluator/type_tests.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

using values::debug_quoted;
using values::label;

namespace {

// The bounds of `x in lo..hi` (a call of range or range_inclusive with two
// arguments, recognised by its shape alone); null for the collection form.
const syntax::Call* range_form(const Node& right) {
  const auto* call = right.get<syntax::Call>();
  if (!call || call->args.size() != 2) return nullptr;
  if (call->name != "range" && call->name != "range_inclusive") return nullptr;
  return call;
}

// The checker and the evaluator both take the upper comparison from here, so they apply the same
// rule. For the value 5, range(1, 5) asks 5 < 5 and leaves it out, while range_inclusive(1, 5)
// asks 5 <= 5 and takes it in.
std::string_view upper_operator(const syntax::Call& range) { return range.name == "range" ? "<" : "<="; }

std::string_view phrase(const Type& t) { return label(t.to_string()); }

// Applies a comparison operator; a non-boolean result counts as false.
bool compare(const void* site, std::string_view op, const Value& a, const Value& b, uint64_t position) {
  Type ta = values::type_of(a), tb = values::type_of(b);
  // The kernel is picked by the types of the two values at hand. A pair the operator isn't defined
  // for yields a null kernel, which has to be caught before the call below.
  ops::BinaryKernel kernel = cached_binary_kernel(site, op, ta, tb);
  if (!kernel) {
    throw ExpressionError(
        fmt::format("{} is not defined for {} and {}.", debug_quoted(op), ta.to_string(), tb.to_string()), position);
  }
  Value answer = kernel(a, b);
  return answer.is(values::Kind::Bool) && answer.as_bool();
}

}  // namespace

// Gives boolean or throws at the operator's position. For a range, each bound is checked as an
// expression of its own and the call around them is not checked as a call.
Type membership_type(const Node::Binary& in, const CheckScope& scope) {
  Type element = check_types(*in.left, scope);
  if (const syntax::Call* range = range_form(*in.right)) {
    Type low = check_types(*range->args[0], scope);
    Type high = check_types(*range->args[1], scope);
    // The operands stand in the order evaluate_membership compares them, low with x and then x
    // with high. The bounds may differ in type as long as each one compares with the element.
    if (!ops::resolve_binary("<=", low, element) || !ops::resolve_binary(upper_operator(*range), element, high)) {
      throw ExpressionError(fmt::format("'in' can't test {} against a range of {} to {}; they must be comparable{}"
                                        "with '<='.",
                                        phrase(element), phrase(low), phrase(high), std::string(22, ' ')),
                            in.position);
    }
    return Type::flat("boolean");
  }
  Type collection = check_types(*in.right, scope);
  const auto& params = collection.fields();
  if ((collection.name() == "column" || collection.name() == "array") && params && params->size() == 1) {
    const Type& inner = (*params)[0].type;
    if (equality_type(element, inner, scope.functions)) return Type::flat("boolean");
    throw ExpressionError(fmt::format("'in' can't look for {} among {} elements.", phrase(element), phrase(inner)),
                          in.position);
  }
  const char* hint = collection.is_flat_named("text") ? " To look for text inside text, use contains(text, part)." : "";
  throw ExpressionError(
      fmt::format("'in' needs a range, array, or column on its right, got {}.{}", phrase(collection), hint),
      in.position);
}

Value evaluate_membership(const Node::Binary& in, const Environment& env, const RowMap* row) {
  Value x = evaluate_node(*in.left, env, row);
  if (const syntax::Call* range = range_form(*in.right)) {
    Value low = evaluate_node(*range->args[0], env, row);
    // A value below the low bound settles the answer, so the high bound is then not evaluated: 0
    // in range(1, 5) stops at 1 <= 0. Each comparison passes its own bound's node as the cache
    // site, which keeps the two apart.
    if (!compare(range->args[0].get(), "<=", low, x, in.position)) return Value::boolean(false);
    Value high = evaluate_node(*range->args[1], env, row);
    return Value::boolean(compare(range->args[1].get(), upper_operator(*range), x, high, in.position));
  }
  Value collection = evaluate_node(*in.right, env, row);
  // The scan below can visit every element without evaluating a node, so the walk is charged to
  // the run's budget before it starts.
  RunBudget::spend_walk_here(collection);
  const std::vector<Value>* elements = nullptr;
  if (collection.is(values::Kind::Column))
    elements = &collection.as_column().values;
  else if (collection.is(values::Kind::Array))
    elements = &collection.as_array().values;
  else
    throw ExpressionError(fmt::format("'in' needs a range, array, or column on its right, got {}.",
                                      values::type_of(collection).to_string()),
                          in.position);
  for (const Value& e : *elements) {
    // equals may come back without an answer; only a definite true is a match, and anything else
    // moves on to the next element. An empty collection therefore gives false.
    if (equals(x, e, &in) == std::optional<bool>(true)) return Value::boolean(true);
  }
  return Value::boolean(false);
}

}  // namespace zelk::eval
