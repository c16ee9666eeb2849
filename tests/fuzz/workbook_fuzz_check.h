// The checks shared by the fuzz targets of our own workbook readers: a file
// either fails with a WorkbookError or gives every sheet's cells in row-major
// order, inside the sheet, with texts and sheet names in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/unicode.h"
#include "fuzz_support.h"
#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"

namespace zelk::fuzz {

template <class Open>
void check_workbook_bytes(Open&& open, const uint8_t* data, size_t size) {
  using namespace zelk::tabular;
  try {
    auto book = open(std::string(reinterpret_cast<const char*>(data), size));
    const auto names = book->sheet_names();
    for (const std::string& name : names) require(zelk::values::unicode::is_valid_utf8(name));
    for (std::size_t i = 0; i < names.size(); ++i) {
      try {
        const SheetData sheet = book->read_sheet(i);
        for (std::size_t c = 0; c < sheet.cells.size(); ++c) {
          const SheetCell& cell = sheet.cells[c];
          require(cell.row < kMaxSheetRows && cell.col < kMaxSheetColumns);
          if (cell.kind == SheetCellKind::Text || cell.kind == SheetCellKind::IsoText)
            require(zelk::values::unicode::is_valid_utf8(sheet.texts->text(cell.text)));
          if (c > 0) {
            const SheetCell& before = sheet.cells[c - 1];
            require(before.row < cell.row || (before.row == cell.row && before.col < cell.col));
          }
        }
      } catch (const WorkbookError&) {
      }
    }
  } catch (const WorkbookError&) {
  }
}

}  // namespace zelk::fuzz
