#include "engine/schema/validation.h"

#include <fmt/format.h>

namespace zelk::table_workbench {

std::string display_text(const ValidationError& problem) {
  if (const auto* cell = std::get_if<CellProblem>(&problem))
    return fmt::format("row {}, column {}: {}", cell->row + 1, cell->column + 1, cell->message);
  const auto& column = std::get<ColumnProblem>(problem);
  return fmt::format("column {}: {}", column.column + 1, column.message);
}

}  // namespace zelk::table_workbench
