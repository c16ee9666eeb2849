// Evaluator rules for prefix operators (with try) and binary operators (with
// in, is and equality). Kernels come from the per-site operator cache, so an
// operator evaluated once per row resolves once.
#include <optional>

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/membership.h"
#include "engine/operators/resolve.h"
#include "engine/runtime/operator_cache.h"
#include "engine/runtime/run_budget.h"
#include "engine/evaluator/type_tests.h"
#include "engine/generics/annotations.h"

namespace zelk::eval {

using values::debug_quoted;

namespace {
// Operator texts are compared on every evaluation of their node; a
// string_view comparison checks the length first and inlines the rest.
bool is_op(const std::string& op, std::string_view text) { return std::string_view(op) == text; }

// A matrix product has a cell for each row of the first matrix and column
// of the second, whatever their shared length: a column by a row makes the
// square of what both hold. Refused by its cells before any is computed.
// (Matrices that can't be multiplied are left to the kernel's message.)
void refuse_product(const values::Matrix& x, const values::Matrix& y) {
  const size_t shared = x.rows.empty() ? 0 : x.rows.front().size();
  const size_t columns = y.rows.empty() ? 0 : y.rows.front().size();
  if (shared != y.rows.size()) return;
  RunBudget::refuse_oversized("'@'", RunBudget::cell_bytes(RunBudget::AheadBytes(x.rows.size()) * columns));
}

// An empty array that knows no element type of its own (a map over
// nothing). No rule reads its type; it stands for an array of the type the
// check gave it.
bool is_untyped_empty(const Value& v) {
  return v.is(values::Kind::Array) && v.as_array().values.empty() && v.as_array().element_type.is_flat_blank();
}

// What an operator that found no rule gives when an operand is such an
// array: beside an array of a type, the array takes that type and the
// operator runs as for two arrays of it; beside another such array or a
// scalar, an operator that lifts over arrays gives an empty array that
// knows no element type either, as lifting over no elements does. None
// when neither operand is one.
std::optional<Value> over_untyped_array(const Node::Binary& binary, const Value& left, const Value& right) {
  const bool untyped_left = is_untyped_empty(left);
  const bool untyped_right = is_untyped_empty(right);
  if (!untyped_left && !untyped_right) return std::nullopt;
  const Value& other = untyped_left ? right : left;
  if (other.is(values::Kind::Array) && !is_untyped_empty(other)) {
    const Value typed = Value::array(values::Array{{}, other.as_array().element_type});
    const Value& typed_left = untyped_left ? typed : left;
    const Value& typed_right = untyped_left ? right : typed;
    auto rule = ops::resolve_binary(binary.op, values::type_of(typed_left), values::type_of(typed_right));
    if (!rule) return std::nullopt;
    return rule->kernel(typed_left, typed_right);
  }
  const bool scalar = !other.is(values::Kind::Array) && !other.is(values::Kind::Column) &&
                      !other.is(values::Kind::Matrix) && !other.is(values::Kind::Table);
  if (!ops::lifts_binary(binary.op) || !(scalar || is_untyped_empty(other))) return std::nullopt;
  return Value::array(values::Array{{}, Type::flat(Type::kBlank)});
}

}  // namespace

Value evaluate_unary(const Node::Unary& unary, const Environment& env, const RowMap* row) {
  Value operand = evaluate_node(*unary.operand, env, row);
  RunBudget::spend_walk_here(operand);
  if (is_op(unary.op, "try")) {
    if (values::is_error_value(operand)) throw ExpressionError::propagate(operand, unary.position);
    return operand;
  }
  std::optional<Type> owned;
  const Type& type = values::type_of(operand, owned);
  ops::UnaryKernel kernel = cached_unary_kernel(&unary, unary.op, type);
  // Negating no elements gives none, whatever their type.
  if (!kernel && is_untyped_empty(operand) && ops::lifts_unary(unary.op)) return operand;
  if (!kernel) {
    throw ExpressionError(
        fmt::format("Unary operator {} not defined for {}.", debug_quoted(unary.op), type.to_string()),
        unary.position);
  }
  return kernel(operand);
}

Value evaluate_binary(const Node::Binary& binary, const Environment& env, const RowMap* row) {
  if (is_op(binary.op, "in")) return evaluate_membership(binary, env, row);
  if (is_op(binary.op, "is")) {
    Value subject = evaluate_node(*binary.left, env, row);
    return Value::boolean(value_is(subject, builtin_spellings(tested_type(binary), env.functions)));
  }
  // Both operands, left first; nothing short-circuits here (and/or are calls).
  Value left = evaluate_node(*binary.left, env, row);
  Value right = evaluate_node(*binary.right, env, row);
  // Under a budget an operator over collections is spent by their elements
  // (an equality of two arrays walks both).
  if (RunBudget* budget = RunBudget::current()) [[unlikely]] {
    budget->spend_walk(left);
    budget->spend_walk(right);
  }
  if (is_op(binary.op, "=") || is_op(binary.op, "<>")) {
    if (auto equal = equals(left, right, &binary)) return Value::boolean(is_op(binary.op, "=") ? *equal : !*equal);
  }
  std::optional<Type> left_owned;
  std::optional<Type> right_owned;
  const Type& left_type = values::type_of(left, left_owned);
  const Type& right_type = values::type_of(right, right_owned);
  ops::BinaryKernel kernel = cached_binary_kernel(&binary, binary.op, left_type, right_type);
  if (!kernel) {
    if (auto result = over_untyped_array(binary, left, right)) return std::move(*result);
    throw ExpressionError(fmt::format("Binary operator {} not defined for {} and {}.", debug_quoted(binary.shown_op()),
                                      left_type.to_string(), right_type.to_string()),
                          binary.position);
  }
  if (left.is(values::Kind::Matrix) && right.is(values::Kind::Matrix) && is_op(binary.op, "@"))
    refuse_product(left.as_matrix(), right.as_matrix());
  return kernel(left, right);
}

}  // namespace zelk::eval
