// Limits of the value model.
#pragma once

#include <cstddef>

namespace zelk::values {

// The most bytes of a text that a message quotes or shows (a name, a
// header, a cell, a path): a longer one shows its first whole characters
// within them, then "…". A header or a cell may hold megabytes, and a
// message may be made for each of thousands of cells.
inline constexpr std::size_t kQuotedTextBytes = 256;

}  // namespace zelk::values
