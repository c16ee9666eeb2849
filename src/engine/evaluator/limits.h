// The evaluation core's limits.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The longest script text a run or a check accepts, in bytes (65,536 pass,
// 65,537 fail with "The expression is too long.").
inline constexpr size_t kMaxScriptBytes = 65'536;

// The recursive checker and evaluator move to a fresh stack segment when
// fewer than this many bytes remain on the current one ...
inline constexpr size_t kStackReserveBytes = 256 * 1024;
// ... and each fresh segment is this large.
inline constexpr size_t kStackSegmentBytes = 4 * 1024 * 1024;

}  // namespace zelk::eval
