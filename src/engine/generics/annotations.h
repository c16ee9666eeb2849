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

// The written type with every capitalised spelling of a built-in type name
// (Int, DECIMAL, Color) read as that built-in type, except a spelling that
// is exactly the name of a type the table declares (struct, enum, error set,
// alias or type variable): a declared type shadows the built-in name it
// differs from only in case, written as it was declared; any other spelling
// is the built-in type. The same type, no part copied, when nothing changes.
values::Type builtin_spellings(const values::Type& written, const FunctionTable& functions);

}  // namespace zelk::eval
