// Limits of the file functions.
#pragma once

#include <cstddef>

namespace zelk::file_bridge {

// A loaded text of at least this many bytes is held once for all the cells
// of the very same bytes (a shared string in every cell of a sheet); shorter
// ones are coded by their column, which looks no further.
inline constexpr size_t kSharedTextBytes = 64;

// At most this many inferred loads are kept from a check for the run that
// follows (each holding its table's columns until the run takes them), and
// their schemas after.
inline constexpr size_t kKeptLoads = 4;

}  // namespace zelk::file_bridge
