// Operators on values whose type is a type variable of a generic function.
#include "engine/evaluator/generic_operands.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/generics/generics.h"

namespace zelk::eval {

// An empty result means no rule here applies, not that the operator is refused: a concrete operand
// or a longer operator such as "try" leaves at once, and only "-" can reach the throw.
std::optional<Type> generic_unary_type(std::string_view op, const Type& operand, uint64_t position) {
  if (operand.name() != Type::kTypeVar || op.size() != 1) return std::nullopt;
  if (op == "+") return operand;
  if (op != "-") return std::nullopt;
  // Negation keeps the type variable itself, so "-" on a T gives a T.
  if (has_capability(operand, "subtract")) return operand;
  const std::string name = display(operand);
  throw values::ExpressionError(fmt::format("Negating a generic {} needs 'where {} supports subtract'.", name, name),
                                position);
}

std::optional<Type> generic_binary_type(const syntax::Node::Binary& binary, const Type& left, const Type& right) {
  // The outcome holds a type, a refusal's text or neither; the text becomes an error only here,
  // where the operator's position is known.
  GenericOutcome outcome = generic_binary(binary.op, binary.shown_op(), left, right);
  if (auto* type = std::get_if<Type>(&outcome)) return std::move(*type);
  if (auto* refusal = std::get_if<std::string>(&outcome))
    throw values::ExpressionError(std::move(*refusal), binary.position);
  // Neither a type nor a refusal: the caller goes on to the rule tables.
  return std::nullopt;
}

}  // namespace zelk::eval
