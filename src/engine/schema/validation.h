// ValidationError: one problem found while building a table from columns
// and rows of cell texts. Indices are 0-based.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace zelk::table_workbench {

struct ColumnProblem {
  std::size_t column = 0;
  std::string message;
};

struct CellProblem {
  std::size_t row = 0;
  std::size_t column = 0;
  std::string message;
};

using ValidationError = std::variant<ColumnProblem, CellProblem>;

// "column {}: {}" or "row {}, column {}: {}", counting from 1.
std::string display_text(const ValidationError& problem);

}  // namespace zelk::table_workbench
