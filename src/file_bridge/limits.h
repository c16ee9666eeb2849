// Limits of the file functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::file_bridge {

// Symbolic links followed from a written path before giving up (the
// kernel's own limit on a path's links).
inline constexpr int kMaxLinkHops = 40;

// Names tried for a temporary file beside a replaced file before writing in
// place instead.
inline constexpr int kTemporaryNameAttempts = 16;

// Rows a saved text is built from before its whole size is guessed from
// them and reserved at once, sparing the copies of a growing buffer.
inline constexpr uint64_t kSizeSampleRows = 64;

// A loaded text of at least this many bytes is held once for all the cells
// of the very same bytes (a shared string in every cell of a sheet); shorter
// ones are coded by their column, which looks no further.
inline constexpr size_t kSharedTextBytes = 64;

}  // namespace zelk::file_bridge
