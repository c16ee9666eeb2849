// Operators on values whose type is a type variable of a generic function:
// what the checker asks before the rule tables, which decide whenever no
// operand is a type variable.
#pragma once

#include <optional>
#include <string_view>

#include "engine/parser/node.h"
#include "engine/runtime/environment.h"

namespace zelk::eval {

// The result type of a prefix operator on a type variable ("+" always, "-"
// when it supports subtract; refused otherwise), or nothing.
std::optional<Type> generic_unary_type(std::string_view op, const Type& operand, uint64_t position);
// The result type of a binary operator with a type-variable operand, or
// nothing when neither operand is one; a missing capability or a mismatch
// is thrown at the operator, named as written.
std::optional<Type> generic_binary_type(const syntax::Node::Binary& binary, const Type& left, const Type& right);

}  // namespace zelk::eval
