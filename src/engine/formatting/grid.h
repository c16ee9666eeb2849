// Layout of the grid forms: a table's header, rule and rows, and a matrix's
// right-aligned block, from cell texts already written one after another.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::values::display {

// Columns wider than this many bytes are written unpadded: their texts stay
// as they are, neither cut nor failing.
inline constexpr size_t kMaxPaddedWidth = 65'535;

// Cell texts stored back to back: cell i ends at ends[i].
struct CellTexts {
  std::string_view texts;
  std::span<const size_t> ends;

  std::string_view at(size_t i) const {
    const size_t start = i == 0 ? 0 : ends[i - 1];
    return texts.substr(start, ends[i] - start);
  }
};

// The cells of a table column by column (cell (c, r) is c * rows + r).
void layout_table(std::string& out, std::span<const SchemaEntry> schema, size_t rows, const CellTexts& cells);
// The cells of a matrix row by row (cell (r, c) is r * width + c).
void layout_matrix(std::string& out, size_t rows, size_t width, const CellTexts& cells, const Type& element_type);

}  // namespace zelk::values::display
