// What may initialise a constant (and be folded at check time): literals,
// other constants and type names, operators, member access, struct literals,
// matches, and calls of built-in functions that do not depend on when or
// where the script runs, all over such operands.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/function_table.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// The functions a declaration pass declares: while its types, constants and
// defaults are checked, some are not in the table yet, and a call of one is
// still a call of a user function, not of an unknown name (nor of a built-in
// the script's own function shadows).
using PassFunctions = std::set<std::string, std::less<>>;

// Why this node itself is not constant (its operands aside), or none.
std::optional<std::string> constant_refusal(const syntax::Node& node, const FunctionTable& functions,
                                            const PassFunctions* pass_functions = nullptr);

// The operands that must be constant too, in the order they are checked.
void constant_operands(const syntax::Node& node, std::vector<const syntax::Node*>& out);

// Throws "{description} must be a constant expression: {reason}" at the
// first node, in walk order, that is not allowed.
void check_constant_expression(const syntax::Node& node, std::string_view description,
                               const FunctionTable& functions, const PassFunctions* pass_functions = nullptr);

}  // namespace zelk::eval
