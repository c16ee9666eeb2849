// parse_schema_spec: each item split at its first ":", the name brought to
// snake_case form (so names that differ only in case or punctuation
// collide), the type checked against the column types.
#include "engine/schema/schema_spec.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/schema/editor_types.h"

namespace zelk::table_workbench {

using values::ExpressionError;
using values::unicode::trim_white_space;

std::vector<ColumnSpec> parse_schema_spec(std::string_view text) {
  // The names so far, so that a wide schema costs no more than its length.
  const size_t items = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  std::vector<ColumnSpec> columns;
  columns.reserve(items);
  std::unordered_set<std::string> names;
  names.reserve(items);
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view item = trim_white_space(text.substr(0, comma));
    if (!item.empty()) {
      const size_t colon = item.find(':');
      if (colon == std::string_view::npos)
        throw ExpressionError(fmt::format("Schema item {} must use name:type.", values::debug_quoted(item)));
      const std::string_view name = trim_white_space(item.substr(0, colon));
      std::string type = values::unicode::to_lower(trim_white_space(item.substr(colon + 1)));
      if (name.empty()) throw ExpressionError("Column name cannot be empty.");
      std::string column = values::to_snake_case(name);
      if (column.empty())
        throw ExpressionError(fmt::format("Column name {} has no letters or digits to build a column name from.",
                                          values::debug_quoted(name)));
      if (!names.insert(column).second)
        throw ExpressionError(fmt::format("Duplicate column name {}.", values::debug_quoted(column)));
      if (!editor_type(type))
        throw ExpressionError(
            fmt::format("Unknown type {}. Choose from: {}.", values::debug_quoted(type), editor_type_list()));
      columns.push_back(ColumnSpec{std::move(column), std::move(type), {}});
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (columns.empty()) throw ExpressionError("Define at least one column, for example name:text, qty:tonnage.");
  return columns;
}

}  // namespace zelk::table_workbench
