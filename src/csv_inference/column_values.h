// A column as inference sees it: its non-blank cells, trimmed, with their
// 0-based row index among all data rows.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "csv_inference/inference.h"

namespace zelk::csv_inference {

struct CellValue {
  std::size_t row = 0;
  std::string_view text;  // trimmed, never empty
};

// Appends the cell to `values` unless it is blank.
void add_cell(std::vector<CellValue>& values, std::size_t row, std::string_view cell);

// The report of a column of `cell_count` cells whose non-blank ones are `values`.
ColumnReport infer_values(std::string_view name, std::span<const CellValue> values, std::size_t cell_count);

}  // namespace zelk::csv_inference
