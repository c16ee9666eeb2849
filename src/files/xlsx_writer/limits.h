// Limits of the workbook writer.
#pragma once

#include <cstddef>

namespace zelk::xlsx_writer {

// A column is never made wider than this many characters of content, so one
// long text does not push the rest of the sheet out of view.
inline constexpr size_t kMaxColumnChars = 60;
// Characters added to a column's content width as room around it.
inline constexpr size_t kColumnPaddingChars = 2;

}  // namespace zelk::xlsx_writer
