// Column inference's limits.
#pragma once

#include <cstddef>

namespace zelk::csv_inference {

// At most this many files' reports are remembered, as many as the cell cache
// holds reads.
inline constexpr std::size_t kRememberedReports = 8;

}  // namespace zelk::csv_inference
