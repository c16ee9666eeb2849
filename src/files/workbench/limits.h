// Limits of the table builder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::table_workbench {

// Whole numbers of at most this many digits always lie in the 64-bit range,
// so a cell of them is read without an overflow test; longer ones take the
// text cast.
inline constexpr std::size_t kPlainIntDigits = 18;

}  // namespace zelk::table_workbench

// Nesting depth of arrays and objects the workbench file's reader follows
// (skipped values included); deeper documents are refused, not recursed.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Backtracking steps one search for a column cast in a formula may take;
// a search over it ends the rewriting (the rest of the formula is kept).
inline constexpr uint32_t kFormulaMatchLimit = 1'000'000;
