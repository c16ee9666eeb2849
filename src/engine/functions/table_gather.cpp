// Row gathers: the result columns of joins, distinct and the set operations
// are built by copying cells at chosen row positions, one column at a time.
#include <fmt/format.h>

#include "engine/functions/table_combine.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"

namespace zelk::eval::table_ops {

namespace {

// True only when rows is exactly 0, 1, ..., length - 1. The size test alone is not enough: {1, 0}
// over two cells has the right count but fails at i = 0.
bool whole_column(std::span<const size_t> rows, size_t length) {
  if (rows.size() != length) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != i) return false;
  return true;
}

}  // namespace

values::ColumnStore gather(const values::ColumnStore& column, std::span<const size_t> rows) {
  // An identity gather hands back the column as it stands, skipping the cell-by-cell rebuild.
  if (whole_column(rows, column.size())) return column;
  const std::vector<Value>& source = column.cells();
  std::vector<Value> cells;
  values::reserve_cells(cells, rows.size());
  for (const size_t r : rows) {
    // kNoRow has to be caught before indexing, since it is no real position. Any other r is used
    // unchecked, so callers must pass positions below the column's size.
    if (r == kNoRow)
      cells.emplace_back();
    else
      cells.push_back(source[r]);
  }
  return values::ColumnStore(std::move(cells));
}

values::Table gather_rows(const values::Table& table, std::span<const size_t> rows) {
  std::vector<values::ColumnStore> columns;
  columns.reserve(table.columns.size());
  for (const auto& column : table.columns) columns.push_back(gather(column, rows));
  // Table::make is given only the schema and columns, so the style rules are attached in a
  // separate step.
  return values::Table::with_rules(values::Table::make(table.schema, std::move(columns)), table.rules);
}

values::ExpressionError column_clash(const syntax::Call& call, std::string_view name) {
  return values::ExpressionError::with_category(
      fmt::format("Both tables have a column {}. Rename one first, e.g. rename(b, {}, \"{}_2\").",
                  values::debug_quoted(name), values::debug_quoted(name), name),
      values::ErrorCategory::Name, call.position);
}

}  // namespace zelk::eval::table_ops
