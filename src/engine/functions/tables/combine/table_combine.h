// The table functions that match rows or cells by value key or put tables
// together: the joins (table_joins.cpp), distinct and count_distinct
// (table_distinct.cpp), profile (table_profile.cpp), the set operations,
// concat_rows, concat_cols and zip (table_set_ops.cpp), and the row gathers
// they build their results with (table_gather.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval::table_ops {

using Schema = std::vector<std::pair<std::string, Type>>;

// A row position standing for "no row": its cells read as blank (the
// column's own gather, values::ColumnStore::gather, takes it).
inline constexpr size_t kNoRow = values::ColumnStore::kNoRow;
// The table restricted to `rows` in that order, keeping its schema and
// style rules.
values::Table gather_rows(const values::Table& table, std::span<const size_t> rows);

// "Both tables have a column {}. Rename one first, ..." at the call,
// category Name: the check of every function that puts the columns of two
// tables side by side. Its run refuses the same (without a position) where
// a table typed by an open schema brings a column its type does not name.
values::ExpressionError column_clash(const syntax::Call& call, std::string_view name);
values::ExpressionError column_clash(std::string_view name);

// Joins.
std::vector<std::string> literal_key_arg(const syntax::Call& call, size_t index);
std::vector<std::string> key_names(const Value& value);
Type join_result(const std::vector<Type>& args, const syntax::Call& call);
Value join_impl(std::string_view kind, std::vector<Value> args);
Type cross_join_result(const std::vector<Type>& args, const syntax::Call& call);
Value cross_join_impl(std::vector<Value>& args);

// distinct, count_distinct.
Type distinct_result(const std::vector<Type>& args, const syntax::Call& call);
Value distinct_impl(std::vector<Value>& args);
Type count_distinct_result(const std::vector<Type>& args, const syntax::Call& call);
Value count_distinct_impl(std::vector<Value>& args);

// profile.
Type profile_type();
Type profile_result(const std::vector<Type>& args, const syntax::Call& call);
Value profile_impl(std::vector<Value>& args);

// Set operations, concatenation, zip.
struct Alignment {
  std::vector<size_t> positions;  // the second table's column under each first-table column
  std::vector<Type> types;        // the result's column types
};
// The second schema's columns aligned by name to the first's, or the
// message saying why they cannot be.
std::variant<Alignment, std::string> aligned_columns(const Schema& first, const Schema& second, std::string_view name);
struct StackConflict {
  std::string name;
  Type earlier;
  Type later;
};
// The merged schema of tables stacked one under another, or the first
// column whose types disagree.
std::variant<Schema, StackConflict> stacked_schema(std::span<const Schema> schemas);

Type set_op_result(const std::vector<Type>& args, const syntax::Call& call);
Value set_op_impl(std::string_view name, std::vector<Value> args);
Type concat_rows_result(const std::vector<Type>& args, const syntax::Call& call);
Value concat_rows_impl(std::vector<Value>& args);
Type concat_cols_result(const std::vector<Type>& args, const syntax::Call& call);
Value concat_cols_impl(std::vector<Value>& args);
Type zip_result(const std::vector<Type>& args, const syntax::Call& call);
Value zip_impl(std::vector<Value>& args);

}  // namespace zelk::eval::table_ops
