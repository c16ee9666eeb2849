// Limits of building tables from schemas and cell texts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::table_workbench {

// Whole numbers of at most this many digits always lie in the 64-bit range,
// so a cell of them is read without an overflow test; longer ones take the
// text cast.
inline constexpr std::size_t kPlainIntDigits = 18;

// Backtracking steps one search for a column cast in a formula may take;
// a search over it ends the rewriting (the rest of the formula is kept).
inline constexpr uint32_t kFormulaMatchLimit = 1'000'000;

}  // namespace zelk::table_workbench
