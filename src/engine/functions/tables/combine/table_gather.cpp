// Row gathers: the result columns of joins, distinct and the set operations
// are built by picking cells at chosen row positions, one column at a time.
#include <fmt/format.h>

#include "engine/functions/tables/combine/table_combine.h"
#include "engine/values/collection.h"

namespace zelk::eval::table_ops {

values::Table gather_rows(const values::Table& table, std::span<const size_t> rows) {
  std::vector<values::ColumnStore> columns;
  columns.reserve(table.columns.size());
  for (const auto& column : table.columns) columns.push_back(column.gather(rows));
  return values::Table::with_rules(values::Table::make(table.schema, std::move(columns)), table.rules);
}

values::ExpressionError column_clash(std::string_view name) {
  return values::ExpressionError::with_category(
      fmt::format("Both tables have a column {}. Rename one first, e.g. rename(b, {}, \"{}_2\").",
                  values::debug_quoted(name), values::debug_quoted(name), name),
      values::ErrorCategory::Name);
}

values::ExpressionError column_clash(const syntax::Call& call, std::string_view name) {
  values::ExpressionError clash = column_clash(name);
  clash.position = call.position;
  return clash;
}

}  // namespace zelk::eval::table_ops
