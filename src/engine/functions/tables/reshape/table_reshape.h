// The reshaping table functions: pivot and unpivot (table_pivot.cpp),
// transpose and split_column (table_reshape.cpp). The check cannot see cell
// values, so every new column name is written literally in the call; the
// checks compute the exact result schema from those names, and the bodies
// rebuild the same schema from the evaluated arguments.
#pragma once

#include <string_view>
#include <vector>

#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval::table_ops {

// The type of one aggregated pivot cell before it is made optional: the
// value type without blank; int under "count", decimal for "avg" of ints.
Type pivot_value_type(std::string_view aggregate, const Type& value_type);

Type pivot_result(const std::vector<Type>& args, const syntax::Call& call);
Value pivot_impl(std::vector<Value>& args);
Type unpivot_result(const std::vector<Type>& args, const syntax::Call& call);
Value unpivot_impl(std::vector<Value>& args);
Type transpose_result(const std::vector<Type>& args, const syntax::Call& call);
Value transpose_impl(std::vector<Value>& args);
Type split_column_result(const std::vector<Type>& args, const syntax::Call& call);
Value split_column_impl(std::vector<Value>& args);

// Shared by the four: the check's "{}()'s first argument must be a table."
// and the body's "{}() requires a table.".
void require_table_type(const std::vector<Type>& args, const syntax::Call& call, std::string_view name);
const values::Table& table_argument(const std::vector<Value>& args, std::string_view name);

}  // namespace zelk::eval::table_ops
