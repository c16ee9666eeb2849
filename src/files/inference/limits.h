// Column inference's limits.
#pragma once

#include <cstddef>

namespace zelk::csv_inference {

// At most this many files' reports are remembered, as many as the cell cache
// holds reads.
inline constexpr std::size_t kRememberedReports = 8;

}  // namespace zelk::csv_inference

// The digits a plain whole number or number with a point may have to be read
// in one look: any 18 digits fit a signed 64-bit integer.
inline constexpr std::size_t kShapeDigits = 18;
