// What the checker and the evaluator ask about module namespaces: whether a
// node names an imported module, the type that describes a module, and the
// error for a member a module does not have. The module markers themselves
// are entered by the import declarations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// The namespace name when the node is a bare name whose entry is a module
// marker; none otherwise.
std::optional<std::string> namespace_of(const syntax::Node& node, const FunctionTable& functions);

// "module{NAME}" for a module marker (NAME the module's own name); a flat
// "module" for any other entry.
Type module_type(const FunctionSpec& entry);

// "Module {} (imported as {}) has no member {}. Available: {}." at the
// position, no category.
values::ExpressionError no_such_member(std::string_view namespace_name, std::string_view member,
                                       const FunctionTable& functions, uint64_t position);

}  // namespace zelk::eval
