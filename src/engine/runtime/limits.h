// The runtime's limits: how the stack grows under deep recursion.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The recursive checker and evaluator (and the declarations and user
// functions below them) move to a fresh stack segment when fewer than this
// many bytes remain on the current one ...
inline constexpr size_t kStackReserveBytes = 256 * 1024;
// ... and each fresh segment is this large.
inline constexpr size_t kStackSegmentBytes = 4 * 1024 * 1024;

}  // namespace zelk::eval
