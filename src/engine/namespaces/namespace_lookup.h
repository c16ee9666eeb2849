// Names of imported modules inside expressions: whether a node names a
// module namespace, and the error for a member that a module lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/functions/function_table.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// The namespace name when the node is a bare name whose entry is a module
// marker; none for every other node (variables are not consulted).
std::optional<std::string> namespace_of(const syntax::Node& node, const FunctionTable& functions);

// "Module "stats" (imported as st) has no member "nope". Available: ..." at
// the position, no category; the namespace stands in for the module's name
// when the table holds no marker under it.
values::ExpressionError no_such_member(std::string_view namespace_name, std::string_view member,
                                       const FunctionTable& functions, uint64_t position);

}  // namespace zelk::eval
