// Limits of display texts shown to a person a cell at a time.
#pragma once

#include <cstddef>

namespace zelk::values::display {

// One shown cell (a grid row's cell, a printed table's cell) carries at
// most this many bytes of its display text: a longer text is cut and ends
// with the cut mark. A sheet may hold megabytes in one cell, which no one
// reads in a grid cell.
inline constexpr std::size_t kShownCellBytes = 64 * 1024;

}  // namespace zelk::values::display
