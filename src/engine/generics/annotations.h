// Type annotations: a type as the user wrote it (parameter, result, struct
// field, alias, closure parameter, accepted type) turned into the Type the
// checker works with. Declared structs, enums, error sets, aliases and type
// variables are looked up in the function table; the written forms that
// mean nothing (a bare table, an array without element type, a general
// union) are refused.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/runtime/function_table.h"
#include "engine/values/type.h"

namespace zelk::eval {

// The resolved type, or an ExpressionError (thrown) with the message naming
// the role ("parameter \"x\"", "return", "accepts", ...), at the position,
// without a category.
values::Type resolve_annotation(const values::Type& written, std::string_view role, uint64_t position,
                                const FunctionTable& functions);

}  // namespace zelk::eval
