// summarize: one row per group of a table (or one row for the whole table),
// the group columns first, then one column per (name, aggregate expression)
// pair, each expression evaluated once per group with every column bound to
// the group's cells as a whole column.
//
// The type checker checks summarize itself (table_verb_checks.h) with the
// shape reader and the aggregate-shape walk declared here; the registry's
// result-type function only refuses.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/tables/grouping/group_pairs.h"
#include "engine/parser/node.h"

namespace zelk::eval::table_ops {

// The column that count() without arguments reads inside summarize: the
// number of rows of the current group, an int.
inline constexpr std::string_view kGroupRows = "__group_rows";

// summarize's arguments as read: group names as written, and pairs whose
// names are already in snake_case and whose count() calls already read
// kGroupRows (those that read the groups' rows: not in a closure or in the
// row expression of a call written there, which reads rows of its own).
struct SummarizeShape {
  std::vector<std::string> groups;
  NamedExpressions pairs;
};

// Reads a call of summarize; errors are groups_and_pairs'.
SummarizeShape summarize_shape(const syntax::Call& call, const FunctionTable& functions);

// count() without arguments becomes [__group_rows] at the call's position;
// any other call is kept (null).
syntax::NodePtr rewrite_group_count(const syntax::Call& call);

namespace check_aggregate_shape {
// Refuses a column reference outside a call of an aggregate built-in (bar
// kGroupRows), at the reference: on its own it would be the whole group's
// column, not one value per group. `output` is the pair's column name.
void walk(const syntax::Node& node, bool inside_aggregate, std::string_view output);
}  // namespace check_aggregate_shape

// The row scope summarize's expressions are checked in: each column's
// lower-cased name as the whole group's column of its type (a later column
// of the same lower-cased name wins), then kGroupRows as int.
RowScope summarize_row_scope(std::span<const std::pair<std::string, Type>> columns);

// Always refuses: the type checker handles summarize calls itself.
Type summarize_result(const std::vector<Type>& args, const syntax::Call& call);

Value summarize_impl(std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                     const RowMap* row);

}  // namespace zelk::eval::table_ops
