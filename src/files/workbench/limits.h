// Limits of the workbench file's reader.
#pragma once

#include <cstddef>

namespace zelk::table_workbench {

// Nesting depth of arrays and objects the workbench file's reader follows
// (skipped values included); deeper documents are refused, not recursed.
inline constexpr std::size_t kMaxJsonDepth = 128;

// A workbench file of more than this many bytes is refused by its size,
// before any of it is read: the document is read whole, and no more of it
// than a data file's read holds of texts (tabular::kMaxTextBytes).
inline constexpr std::size_t kMaxTableFileBytes = std::size_t{1} << 30;

}  // namespace zelk::table_workbench
