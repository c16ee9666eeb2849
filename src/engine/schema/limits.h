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

// A build asks the budget of the work it serves (a check that opens a
// workbench file) whether to go on once every this many rows of a column it
// reads (RunBudget::poll_here), so that past the check's time it stops.
inline constexpr std::size_t kPollRows = 256;

// A message listing the problems of a table's cells (a load's, an open's)
// names at most this many of them, then says how many more there were: a
// file of a million bad cells must not make a message of a million lines,
// and no one reads past the first few.
inline constexpr std::size_t kListedProblems = 20;

}  // namespace zelk::table_workbench
