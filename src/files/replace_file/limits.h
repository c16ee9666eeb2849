// Limits of replacing a whole file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::file_bridge {

// Symbolic links followed from a written path before giving up (the
// kernel's own limit on a path's links).
inline constexpr int kMaxLinkHops = 40;

// Names tried for a temporary file beside a replaced file before giving up.
inline constexpr int kTemporaryNameAttempts = 16;

// Bytes of a file's name that begin the name of its temporary file, which
// adds 22 more: a name may have 255 bytes, and so may its temporary one.
inline constexpr size_t kTemporaryNamePrefixBytes = 200;

// Bytes a streamed save gathers before writing them out.
inline constexpr size_t kWriteBufferBytes = size_t{64} << 10;

}  // namespace zelk::file_bridge
