// The table verbs: select, drop, rename, append, setcell, droprow, sort,
// groupby and lookup.
// Their check-time functions compute the exact result schema from the
// literal column names written in the call; their bodies never change the
// input table. Verbs that only rearrange columns share the input's column
// stores with their result.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval::table_verbs {

// Whether two names are equal with the letters A to Z folded to one case.
bool ascii_equal(std::string_view a, std::string_view b);
// The position of the first schema column named like `name` (ASCII case),
// or none.
std::optional<size_t> column_position(std::span<const std::pair<std::string, Type>> schema, std::string_view name);
// The first column of the schema named like an earlier one (ASCII case), or
// none: a table never has two columns of one name.
std::optional<size_t> repeated_column(std::span<const std::pair<std::string, Type>> schema);
// "{}() would make two columns named {}." with the verb's name and the
// column's: the refusal of a verb that makes columns of names it is given.
std::string two_columns_named(std::string_view verb, std::string_view name);

// The type of the first field labelled like `name` (ASCII case), or none;
// an open schema's marker is no column.
std::optional<Type> column_type(const std::vector<values::TypeParam>& fields, std::string_view name);
// The same search, giving the label as the schema spells it and the type.
std::optional<std::pair<std::string, Type>> column_name_and_type(const std::vector<values::TypeParam>& fields,
                                                                 std::string_view name);
// "Table has no column {}." at the call, category Name.
values::ExpressionError no_such_column(const syntax::Call& call, std::string_view name);
// An int index 0 <= i < rows, else the verb's Value or Index error.
size_t row_index(const Value& value, std::string_view label, uint64_t rows);

Type select_result(const std::vector<Type>& args, const syntax::Call& call);
Value select_impl(std::vector<Value>& args);
Type drop_result(const std::vector<Type>& args, const syntax::Call& call);
Value drop_impl(std::vector<Value>& args);
Type rename_result(const std::vector<Type>& args, const syntax::Call& call);
Value rename_impl(std::vector<Value>& args);
Type append_result(const std::vector<Type>& args, const syntax::Call& call);
Value append_impl(std::vector<Value>& args);
Type setcell_result(const std::vector<Type>& args, const syntax::Call& call);
Value setcell_impl(std::vector<Value>& args);
Type droprow_result(const std::vector<Type>& args, const syntax::Call& call);
Value droprow_impl(std::vector<Value>& args);

// sort (table_sort.cpp).
// Whether values of the type have an order to sort or rank by: numbers,
// text, dates and times, and the quantities.
bool sortable(const Type& type);
// "asc" or "desc" for a text literal reading either in any ASCII case.
std::optional<std::string> direction_literal(const syntax::Node& node);
// The (argument position, key node) pairs of a table sort, from the second
// argument on; a direction before any key, or after another direction, is
// refused at its position.
std::vector<std::pair<size_t, const syntax::Node*>> sort_keys(std::span<const syntax::NodePtr> args);
// Whether the expression reads the current row (outside closures).
bool reads_row(const syntax::Node& node);
Type sort_result(const std::vector<Type>& args, const syntax::Call& call);
Value sort_impl(std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                const RowMap* row);

// groupby (table_groupby.cpp).
// Refuses an aggregate column type the function cannot take, at `position`.
void validate_agg(syntax::Position position, std::string_view function, std::string_view shown);
// The result type name of the aggregate over a column of that type.
std::string agg_result_label(std::string_view function, std::string_view shown);
Type groupby_result(const std::vector<Type>& args, const syntax::Call& call);
Value groupby_impl(std::vector<Value>& args);

// lookup (table_lookup.cpp).
// Whether the sixth argument is DuplicateKeys::Collect (false without one).
bool duplicate_keys_arg(const syntax::Call& call);
Type lookup_result(const std::vector<Type>& args, const syntax::Call& call);
Value lookup_impl(std::vector<Value>& args);

}  // namespace zelk::eval::table_verbs
