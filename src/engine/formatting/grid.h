// Layout of the grid forms: a table's header, rule and rows, and a matrix's
// right-aligned block, from cell texts already written one after another.
// The layout is written into a TextSink and stops where the sink is full.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/text_sink.h"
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

// The bytes a grid's cells need keep, each, for the first `room` bytes of
// its layout to be what their whole texts give: a cell cut past it is
// wider than the room, so the room ends inside it and after its start, and
// its column is as over-wide (unpadded) as the whole texts' would be.
size_t grid_cell_room(size_t room);

// The cells of a table column by column (cell (c, r) is c * rows + r).
void layout_table(TextSink& out, std::span<const SchemaEntry> schema, size_t rows, const CellTexts& cells);
// The cells of a matrix row by row (cell (r, c) is r * width + c).
void layout_matrix(TextSink& out, size_t rows, size_t width, const CellTexts& cells, const Type& element_type);

}  // namespace zelk::values::display
