// The evaluation core's limits.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The longest script text a run or a check accepts, in bytes (65,536 pass,
// 65,537 fail with "The expression is too long.").
inline constexpr size_t kMaxScriptBytes = 65'536;

// The stack reserve and segment size live with the stack growth, in
// engine/runtime/limits.h.

}  // namespace zelk::eval
