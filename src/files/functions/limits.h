// Limits of the file functions.
#pragma once

#include <cstdint>

namespace zelk::file_bridge {

// Rows a saved text is built from before its whole size is guessed from
// them and reserved at once, sparing the copies of a growing buffer.
inline constexpr uint64_t kSizeSampleRows = 64;

}  // namespace zelk::file_bridge
