// Puts a reader's cells in the row-major order `SheetData` promises.
#pragma once

#include <vector>

#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

// Sheets are nearly always written row by row, left to right, so this costs
// one pass; cells written out of order are sorted, and of two cells at the
// same position the one written last is kept, as a spreadsheet program shows it.
void sort_cells(std::vector<SheetCell>& cells);

}  // namespace zelk::tabular
