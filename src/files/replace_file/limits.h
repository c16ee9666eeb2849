// Limits of replacing a whole file.
#pragma once

namespace zelk::file_bridge {

// Symbolic links followed from a written path before giving up (the
// kernel's own limit on a path's links).
inline constexpr int kMaxLinkHops = 40;

// Names tried for a temporary file beside a replaced file before writing in
// place instead.
inline constexpr int kTemporaryNameAttempts = 16;

}  // namespace zelk::file_bridge
