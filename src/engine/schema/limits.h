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

// What the formulas of a table may spend together when it is built (each
// runs once per row, all under one RunBudget): kFormulaSteps evaluation
// steps and kFormulaStepsPerRow more for each row of each computed column,
// and kFormulaBytes of values made and kFormulaBytesPerRow more likewise. A
// formula that takes the total past either is stopped and its column is a
// problem, so no file of formulas can take a table build without bound.
inline constexpr uint64_t kFormulaSteps = 1'000'000;
inline constexpr uint64_t kFormulaStepsPerRow = 1'000;
inline constexpr uint64_t kFormulaBytes = uint64_t{64} << 20;
inline constexpr uint64_t kFormulaBytesPerRow = uint64_t{4} << 10;

}  // namespace zelk::table_workbench
