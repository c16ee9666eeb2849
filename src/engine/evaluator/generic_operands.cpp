// Placeholder rules for operators on type variables: none occur before
// generic functions can be declared.
#include "engine/evaluator/generic_operands.h"

namespace zelk::eval {

std::optional<Type> generic_unary_type(std::string_view, const Type&, uint64_t) { return std::nullopt; }

std::optional<Type> generic_binary_type(std::string_view, const Type&, const Type&, uint64_t) {
  return std::nullopt;
}

}  // namespace zelk::eval
