// What may initialise a constant (and be folded at check time): literals,
// other constants and type names, operators, member access, struct literals,
// matches, and calls of built-in functions that do not depend on when or
// where the script runs, all over such operands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/function_table.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// Why this node itself is not constant (its operands aside), or none.
std::optional<std::string> constant_refusal(const syntax::Node& node, const FunctionTable& functions);

// The operands that must be constant too, in the order they are checked.
void constant_operands(const syntax::Node& node, std::vector<const syntax::Node*>& out);

// Throws "{description} must be a constant expression: {reason}" at the
// first node, in walk order, that is not allowed.
void check_constant_expression(const syntax::Node& node, std::string_view description,
                               const FunctionTable& functions);

}  // namespace zelk::eval
