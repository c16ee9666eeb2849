// Limits of the workbook writer.
#pragma once

#include <cstddef>

namespace zelk::xlsx_writer {

// A column is never made wider than this many characters of content, so one
// long text does not push the rest of the sheet out of view.
inline constexpr size_t kMaxColumnChars = 60;
// Characters added to a column's content width as room around it.
inline constexpr size_t kColumnPaddingChars = 2;
// Characters of the longest text a worksheet cell holds: the workbook
// writer refuses a longer one, and a save checked without writing refuses
// it alike.
inline constexpr size_t kMaxCellTextChars = 32'767;

}  // namespace zelk::xlsx_writer
