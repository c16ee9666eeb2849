// Grid actions as script text: filter conditions in the language itself,
// and pipeline steps appended to a script.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/edit/filter.h"
#include "engine/values/decimal.h"
#include "engine/parser/node.h"
#include "engine/values/type.h"

namespace zelk::workspace::edit {

// An edit that cannot be made: its text is the command's error.
struct EditError {
  std::string text;
};

// The text as a string literal of the language.
std::string text_literal(std::string_view text);
// The column reference "[column]", when the language reads exactly that
// name back from it; otherwise an EditError naming the column. Column names
// come from data files, so they reach script text only as a text literal or
// through this check.
std::string column_reference(std::string_view column);
// Whether column_reference writes a reference for that name.
bool writes_column_reference(std::string_view column);
// The grid's reading of a typed number: "," removed, then an exact decimal,
// or scientific notation when the text holds an "e"; none otherwise.
std::optional<values::Decimal> literal(std::string_view text);
// The condition for one filter on a column of that type.
std::string condition(std::string_view column, const values::Type& type, const Filter& filter);
// The conditions of all filters joined by " and "; "true" for none.
std::string filter_expression(std::span<const std::pair<std::string, values::Type>> schema,
                              std::span<const Filter> filters);
// The script with "\n  |> {step}" after its last significant token (before
// a final ";").
std::string append_step(std::string_view source, std::string_view step);

// One load() call whose path is a text literal, with byte ranges of its
// literals in the script (the ends come from the script's tokens).
struct LoadCall {
  std::string path;
  uint64_t path_start = 0;
  uint64_t path_end = 0;
  std::optional<std::string> schema;
  uint64_t schema_start = 0;
  uint64_t schema_end = 0;
};

// Appends the literal-path load() calls below the node, in walk order.
void collect_loads(const syntax::Node& node, std::vector<LoadCall>& out);
// Whether the type text without its trailing "?" marks is the name.
bool same_type(std::string_view type_text, std::string_view type_name);
// "[col]::TYPE", or a match keeping blanks blank when the current type is
// optional; an EditError when the column has no reference.
std::string cast_expression(std::string_view column, std::string_view type_name,
                            const std::optional<std::string>& current_type);

// The distinct names of the functions a step (text this layer wrote) calls,
// operators written as words ("and", "not") included.
std::vector<std::string> called_functions(std::string_view step);
// The first of the names that the script declares as a function or a
// constant, binds a closure to, imports by name or binds a module's
// namespace to, as its text reads; none for a script that does not parse.
// (What binds a function some other way, a flat import or a destructuring
// let, shows only in a run's bindings.)
std::optional<std::string> declared_function(std::string_view source, std::span<const std::string> names);

}  // namespace zelk::workspace::edit
