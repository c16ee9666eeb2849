// The evaluation core's limits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::eval {

// The longest script text a run or a check accepts, in bytes (65,536 pass,
// 65,537 fail with "The expression is too long.").
inline constexpr size_t kMaxScriptBytes = 65'536;

// What a check made before any run (the editor's check of a script) may
// spend evaluating constants, declared defaults and the constant parts of
// expressions, in each of its two passes (the session's pre-pass and the
// check pass): kCheckSteps evaluation steps and kCheckBytes of values made
// (RunBudget). Past it a constant or default is left to the run, known by
// its expression's type, and what was spent on it is given back, for the
// first kCheckGiveBacks of them, so that what comes after is still worked
// out; a pass thus spends at most kCheckGiveBacks + 1 budgets. Past those,
// all that is left is left to the run, and the expressions left are not
// folded. The run evaluates them all.
inline constexpr uint64_t kCheckSteps = 1'000'000;
inline constexpr uint64_t kCheckBytes = uint64_t{64} << 20;
inline constexpr uint64_t kCheckGiveBacks = 8;

// The stack reserve and segment size live with the stack growth, in
// engine/runtime/limits.h.

}  // namespace zelk::eval
