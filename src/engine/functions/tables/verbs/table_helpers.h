// Small helpers that table functions lean on and other built-ins share: the
// typed key that decides when two values count as the same, the readers of
// literal column-name arguments, and a few type utilities.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/parser/node.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/collection.h"

namespace zelk::eval {

// "i{}" for an int, "d{}" for a normalised decimal, "u{}:{}" for a
// duration's months and nanoseconds, "q{}{}" for a quantity's unit and
// normalised amount, "b" for blank, the debug text for any other value. An
// int and an equal decimal differ; 1.5 and 1.50 are one key; a duration's
// display unit takes no part.
std::string value_key(const values::Value& value);

// The type without its blank member: T? becomes T; any type that is not a
// union is returned as it is.
values::Type strip_blank(const values::Type& type);

// The value keys of one row's cells in the listed columns, in list order.
// Matching goes through value_hash.h; this is the text form of the same
// equality, for messages and tests.
std::vector<std::string> row_key(const values::Table& table, std::span<const size_t> positions, size_t row);

// What picking `rows` rows of every column of the table makes, each column
// in its own form (ColumnStore::gathered_bytes): a compact one its words,
// codes and texts, a plain one a cell a row. `missing`: some of the rows
// are past the end, blanks.
values::ByteCount picked_bytes(const values::Table& table, values::ByteCount rows, bool missing = false);

// The body of a table function with a CountedCells for "{name}()" around
// it (runtime/run_budget.h): the cells it makes reading a compact column
// as cells are counted as its own making, and refused past the bound. A
// pure body, which reads no table, stays as it is.
FunctionSpec::AnyBody counting_cells(std::string_view name, FunctionSpec::AnyBody body);

// For each name, the position of the first schema column equal to it with
// ASCII letters folded to one case. Names come from a check-time reader
// against the same schema; a name without a column is an Internal error.
std::vector<size_t> column_indices(const values::Table& table, std::span<const std::string> names);

// The text of argument `index` when it is a text literal; none otherwise,
// or when the call has no such argument.
std::optional<std::string_view> literal_arg_text(const syntax::Call& call, size_t index);

// Argument `index` of the call as a column name of `columns`, in the
// schema's spelling. Not a text literal: "{}'s column name must be literal
// text." (no category); no such column: "Table has no column {}." (Name).
std::string literal_column_arg(const syntax::Call& call, size_t index, std::span<const std::string> columns);

// Every argument after the first as a column name, in argument order, each
// read as literal_column_arg does (the message says "column names"); a
// column named twice: "{}() names {} twice.". Fewer than two arguments give
// an empty list; without columns only the second argument is examined.
std::vector<std::string> literal_column_args(const syntax::Call& call, std::span<const std::string> columns);

// Argument `index` of the call as the texts of array() of text literals, as
// written and in order (array() gives none). Anything else, or a missing
// argument: "{}()'s {} must be array() of literal text." with `label`.
std::vector<std::string> literal_names(const syntax::Call& call, size_t index, std::string_view label);

// T? (the union with blank); int? stays int?, blank stays blank.
values::Type optional(const values::Type& type);

// The labelled fields of a type, in order (a table type's schema); a type
// without fields gives none.
std::vector<std::pair<std::string, values::Type>> named_fields(const values::Type& type);
// The labels alone, the names a column argument may take: an open
// schema's marker is none.
std::vector<std::string> field_names(const values::Type& type);

// Whether a table type's fields hold an open schema's marker: the table may
// have more columns than they name. A table put together from open ones
// holds one marker.
bool is_open_schema(std::span<const values::TypeParam> fields);

// The element type of array{T} or column{T}; none for any other type.
std::optional<values::Type> element_of(const values::Type& type);

// The texts among the values, in order; other values are skipped.
std::vector<std::string> text_values(std::span<const values::Value> values);

}  // namespace zelk::eval
