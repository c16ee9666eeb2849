// The sequence helpers and column moves of the table operations: first and
// last; take, take_last and skip; fill_down and fill_up; pull, relocate and
// column_names; near; index_of; sort_by. Each has a check-time result-type
// function reading the argument types (and the literal names and directions
// written in the call) and an eager body.
//
// The lazy sequences' take replaces the table take in the registry and hands
// every other input to take_result and take_impl, which therefore word their
// messages with the name as called.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval::table_ops {

// Which rows or elements a take keeps.
enum class TakeMode { Take, TakeLast, Skip };
// Which way a fill carries the last non-blank cell.
enum class FillDirection { Down, Up };

// first, last (table_sequence.cpp, with take, index_of and sort_by). `name` is "first" or "last".
Type first_last_result(const std::vector<Type>& args, const syntax::Call& call);
EagerFn first_last_impl(std::string name);

// take, take_last, skip: a table with a schema keeps its type; an array or
// column gives array{T}.
Type take_result(const std::vector<Type>& args, const syntax::Call& call);
Value take_impl(std::vector<Value> args, TakeMode mode);
// The table restricted to the given rows, in the given order, with its
// schema and style rules.
values::Table take_rows(const values::Table& table, std::span<const size_t> rows);

// index_of: the position of the first element with the value's key, or blank.
Type index_of_result(const std::vector<Type>& args, const syntax::Call& call);
Value index_of_impl(std::span<Value> args);

// sort_by: the values in the order of their keys, blank keys last.
Type sort_by_result(const std::vector<Type>& args, const syntax::Call& call);
Value sort_by_impl(std::vector<Value>& args);

// fill_down, fill_up, pull, relocate, column_names (table_columns.cpp).
Type fill_result(const std::vector<Type>& args, const syntax::Call& call);
EagerFn fill_impl(FillDirection direction);
Type pull_result(const std::vector<Type>& args, const syntax::Call& call);
Value pull_impl(std::vector<Value>& args);
Type relocate_result(const std::vector<Type>& args, const syntax::Call& call);
Value relocate_impl(std::vector<Value>& args);
Type column_names_result(const std::vector<Type>& args, const syntax::Call& call);
Value column_names_impl(std::vector<Value>& args);

// near (table_near.cpp): a - b <= tolerance and b - a <= tolerance.
Type near_result(const std::vector<Type>& args, const syntax::Call& call);
Value near_impl(std::vector<Value>& args);

}  // namespace zelk::eval::table_ops
