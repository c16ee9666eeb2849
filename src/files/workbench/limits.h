// Limits of the workbench file's reader.
#pragma once

#include <cstddef>

namespace zelk::table_workbench {

// Nesting depth of arrays and objects the workbench file's reader follows
// (skipped values included); deeper documents are refused, not recursed.
inline constexpr std::size_t kMaxJsonDepth = 128;

}  // namespace zelk::table_workbench
