// The names an expression is checked and evaluated against: variables with
// their values (run time) or types (check time), the function table, and
// inside row expressions the row map or row scope.
#pragma once

#include <optional>
#include <string>

#include "engine/runtime/function_table.h"
#include "engine/runtime/row_map.h"
#include "engine/runtime/string_map.h"
#include "engine/values/value.h"

namespace zelk::eval {

using values::Type;
using values::Value;

using Variables = StringMap<Value>;
using VariableTypes = StringMap<Type>;
// Check time: lower-case column name (or "_", "acc") to its type.
using RowScope = StringMap<Type>;

// What the evaluator works in. It never changes an environment it is given;
// forms that bind names evaluate in a copy (the function table is shared by
// copies until one changes it).
struct Environment {
  Variables variables;
  FunctionTable functions;
};

}  // namespace zelk::eval
