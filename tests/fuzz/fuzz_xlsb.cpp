// Feeds arbitrary bytes to the xlsb reader as a whole zip archive: it must fail with
// a WorkbookError or give every sheet's cells in row-major order, inside the
// sheet, with texts in UTF-8; never crash, loop or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/unicode.h"
#include "fuzz_support.h"
#include "tabular/limits.h"
#include "tabular/xlsb_reader.h"

using namespace zelk::tabular;
using zelk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto book = open_xlsb_bytes(std::string(reinterpret_cast<const char*>(data), size));
    const auto names = book->sheet_names();
    for (const std::string& name : names) require(zelk::values::unicode::is_valid_utf8(name));
    for (std::size_t i = 0; i < names.size(); ++i) {
      try {
        const SheetData sheet = book->read_sheet(i);
        for (std::size_t c = 0; c < sheet.cells.size(); ++c) {
          const SheetCell& cell = sheet.cells[c];
          require(cell.row < kMaxSheetRows && cell.col < kMaxSheetColumns);
          require(zelk::values::unicode::is_valid_utf8(cell.text));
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
  return 0;
}
