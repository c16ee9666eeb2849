// Column inference's limits.
#pragma once

#include <cstddef>

namespace zelk::csv_inference {

// At most this many files' reports are remembered, as many as the cell cache
// holds reads.
inline constexpr std::size_t kRememberedReports = 8;

// A check made before any run, and the sidebar's list of a file's columns,
// learn a delimited or JSON-lines file's columns from at most this many of
// its first bytes (the records whole within them): a larger file is read in
// full only by a run. Each report of such a file says so.
inline constexpr std::size_t kInferenceBytes = std::size_t{4} << 20;

// A column's first cell that does not look numeric is kept, for the report
// that may name it, up to this many bytes (then "…"): a column of long texts
// must not keep a copy of one in every column.
inline constexpr std::size_t kMaxBreakTextBytes = 256;

}  // namespace zelk::csv_inference

// The digits a plain whole number or number with a point may have to be read
// in one look: any 18 digits fit a signed 64-bit integer.
inline constexpr std::size_t kShapeDigits = 18;
