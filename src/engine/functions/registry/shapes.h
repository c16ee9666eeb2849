// The Type a name marker stands for, and the named columns of a table type.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// The type a marker's name denotes: a struct type with its fields, the flat
// enum or error-set type, "module{name}", a constant's type, or the type an
// alias or type variable carries.
Type type_from_shape(const std::string& name, const TypeShape& shape);

// The labelled parameters of a table type, in order (labels as they stand).
std::vector<std::pair<std::string, Type>> table_fields(const Type& table);

// "a function", "a struct type", "an enum type", "an error set", "a module",
// "a constant", "a type alias", "a type variable": what an entry is, as
// messages name it.
std::string_view kind_word(const FunctionSpec& entry);

}  // namespace zelk::eval
