// Limits of the value model.
#pragma once

#include <cstddef>

namespace zelk::values {

// The most bytes of a text that a message quotes or shows (a name, a
// header, a cell, a path): a longer one shows its first whole characters
// within them, then "…". A header or a cell may hold megabytes, and a
// message may be made for each of thousands of cells.
inline constexpr std::size_t kQuotedTextBytes = 256;

// The most bytes of a type's display text (Type::to_string), the text that
// keys the operator and cast tables and that messages name a type by: a
// longer one is its start within them, then "…". Type nodes are shared, so
// a type of a few nodes may stand for gigabytes of text (an alias naming
// the one before it three times, sixteen deep).
inline constexpr std::size_t kTypeTextBytes = std::size_t{64} << 10;

}  // namespace zelk::values
