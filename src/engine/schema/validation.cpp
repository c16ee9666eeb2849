/*
 * Words table-building problems for messages, turning stored 0-based positions into ones counted
 * from 1.
 */
#include "engine/schema/validation.h"

#include <cstdint>

#include <fmt/format.h>

#include "engine/formatting/format.h"

namespace zelk::table_workbench {

std::string display_text(const ValidationError& problem) {
  if (const auto* cell = std::get_if<CellProblem>(&problem))
    return fmt::format("row {}, column {}: {}", cell->row + 1, cell->column + 1, cell->message);
  const auto& column = std::get<ColumnProblem>(problem);
  return fmt::format("column {}: {}", column.column + 1, column.message);
}

std::string more_problems(std::size_t unlisted) {
  // The newline comes first because ProblemList::text appends this straight after the last listed
  // problem.
  return fmt::format("\n  … and {} more", values::format_with_commas(static_cast<int64_t>(unlisted)));
}

}  // namespace zelk::table_workbench
