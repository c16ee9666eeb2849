// Row-major ordering of sheet cells; see cell_order.h.
#include "files/readers/cell_order.h"

#include <algorithm>

namespace zelk::tabular {

namespace {

bool before(const SheetCell& a, const SheetCell& b) {
  return a.row != b.row ? a.row < b.row : a.col < b.col;
}

bool same_place(const SheetCell& a, const SheetCell& b) { return a.row == b.row && a.col == b.col; }

}  // namespace

void sort_cells(std::vector<SheetCell>& cells) {
  if (std::adjacent_find(cells.begin(), cells.end(),
                         [](const SheetCell& a, const SheetCell& b) { return !before(a, b); }) ==
      cells.end()) {
    return;
  }
  std::stable_sort(cells.begin(), cells.end(), before);
  // Keep the last of each run of equal positions.
  std::size_t out = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && same_place(cells[i], cells[i + 1])) continue;
    if (out != i) cells[out] = std::move(cells[i]);
    ++out;
  }
  cells.resize(out);
}

}  // namespace zelk::tabular
