// Limits of the file functions.
#pragma once

#include <cstddef>

namespace zelk::file_bridge {

// A loaded text of at least this many bytes is held once for all the cells
// of the very same bytes (a shared string in every cell of a sheet); shorter
// ones are coded by their column, which looks no further.
inline constexpr size_t kSharedTextBytes = 64;

}  // namespace zelk::file_bridge
