// Checker rules for prefix operators (with try) and binary operators (with
// in, is and equality).
#include <stdexcept>

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/error_sets.h"
#include "engine/evaluator/generic_operands.h"
#include "engine/evaluator/membership.h"
#include "engine/evaluator/type_tests.h"
#include "engine/generics/annotations.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

using values::debug_quoted;
using values::label;

namespace {

// The result is the operand's type with its errors removed: int | error gives int. The removed
// part isn't lost, as it is recorded for whoever collects propagated errors.
Type check_try(const Node::Unary& unary, const CheckScope& scope) {
  Type operand = check_types(*unary.operand, scope);
  auto errors = operand.errors();
  if (!errors) {
    throw ExpressionError(
        fmt::format("try needs a value that may be an error (T | error), but this is {}.", operand.to_string()),
        unary.position);
  }
  record_propagated_errors(*errors);
  auto rest = operand.without_errors();
  // With only errors in the operand there is no type left to give the expression.
  if (!rest) throw ExpressionError("try on a value that is always an error never produces anything.", unary.position);
  return *rest;
}

}  // namespace

const Type& tested_type(const Node::Binary& binary) {
  const auto* literal = binary.right->get<Node::Literal>();
  // Failing here means the tree is malformed, not that the user made a mistake, hence a
  // logic_error and not an ExpressionError.
  if (!literal || !literal->value.is(values::Kind::Type))
    throw std::logic_error("internal error: entered unreachable code: the parser always puts a type literal after 'is'");
  return literal->value.as_type();
}

Type check_unary(const Node::Unary& unary, const CheckScope& scope) {
  // Taken before the operand is checked, because check_try checks it itself.
  if (unary.op == "try") return check_try(unary, scope);
  Type operand = check_types(*unary.operand, scope);
  // The generic rule goes first, and its answer is final; the operator table is asked only when it
  // gives none.
  if (auto generic = generic_unary_type(unary.op, operand, unary.position)) return *generic;
  auto rule = ops::resolve_unary(unary.op, operand);
  if (!rule) {
    throw ExpressionError(
        fmt::format("Unary {} cannot be applied to {}.", debug_quoted(unary.op), label(operand.to_string())),
        unary.position);
  }
  return rule->result;
}

Type check_binary(const Node::Binary& binary, const CheckScope& scope) {
  // Handed over with both operands still unchecked, so membership_type gets the whole node.
  if (binary.op == "in") return membership_type(binary, scope);
  if (binary.op == "is") {
    Type subject = check_types(*binary.left, scope);
    // The right side is read as a type literal and never checked as an expression. It is
    // normalised as in a match's 'is' arm, so both forms test the same type.
    Type tested = with_error_sets(builtin_spellings(tested_type(binary), scope.functions), scope.functions);
    check_type_test(subject, tested, binary.position);
    return Type::flat("boolean");
  }
  Type left = check_types(*binary.left, scope);
  Type right = check_types(*binary.right, scope);
  if (auto generic = generic_binary_type(binary, left, right)) return *generic;
  if (binary.op == "=" || binary.op == "<>") {
    // No equality type isn't an error yet: the operator table below still gets its turn, and only
    // its refusal throws.
    if (auto equality = equality_type(left, right, scope.functions)) return *equality;
  }
  if (auto rule = ops::resolve_binary(binary.op, left, right)) return rule->result;
  // The narrowing advice is added only when an operand is a union; for int and text it would
  // mislead.
  const char* hint = left.is_union() || right.is_union()
                         ? " A value that may be blank or an error has to be narrowed first — with 'is', match, "
                           "coalesce(), or try."
                         : "";
  throw ExpressionError(fmt::format("{} is not defined for {} and {}.{}", debug_quoted(binary.shown_op()),
                                    label(left.to_string()), label(right.to_string()), hint),
                        binary.position);
}

}  // namespace zelk::eval
