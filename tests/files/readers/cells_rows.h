// Tables of cells as plain rows of texts, for tests: built from rows, and
// read back as rows (exactly one text a header) to compare.
#pragma once

#include <string>
#include <vector>

#include "files/readers/cells.h"

namespace zelk::tabular::testing_support {

using Rows = std::vector<std::vector<std::string>>;

inline Cells cells_of(std::vector<std::string> headers, const Rows& rows) {
  Cells cells;
  cells.headers = std::move(headers);
  std::vector<std::uint32_t> numbers;
  for (const auto& row : rows) {
    numbers.clear();
    for (const std::string& text : row) numbers.push_back(cells.texts.add(text));
    cells.add_row(numbers);
  }
  return cells;
}

inline Rows rows_of(const Cells& cells) {
  Rows rows;
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; i < cells.row_count(); ++i) {
    cells.row(i, texts);
    rows.emplace_back(texts.begin(), texts.end());
  }
  return rows;
}

}  // namespace zelk::tabular::testing_support
