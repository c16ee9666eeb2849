// Column inference's limits.
#pragma once

#include <cstddef>

namespace zelk::csv_inference {

// At most this many files' reports are remembered, as many as the cell cache
// holds reads.
inline constexpr std::size_t kRememberedReports = 8;

// A column's first cell that does not look numeric is kept, for the report
// that may name it, up to this many bytes (then "…"): a column of long texts
// must not keep a copy of one in every column.
inline constexpr std::size_t kMaxBreakTextBytes = 256;

}  // namespace zelk::csv_inference

// The digits a plain whole number or number with a point may have to be read
// in one look: any 18 digits fit a signed 64-bit integer.
inline constexpr std::size_t kShapeDigits = 18;
