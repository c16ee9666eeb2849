// The evaluation core's limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/runtime/limits.h"

namespace zelk::eval {

// The longest script text a run or a check accepts: kMaxScriptBytes, in
// ../runtime/limits.h, where the formulas of a table, which the runtime
// runs, are held to it too.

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
// The same budget bounds each of the workspace's other requests that
// evaluate or read before any run: a module's member listing, a data
// file's columns.
inline constexpr uint64_t kCheckSteps = 1'000'000;
inline constexpr uint64_t kCheckBytes = uint64_t{64} << 20;
inline constexpr uint64_t kCheckGiveBacks = 8;
// The wall-clock time one such check or listing may take in all, both
// passes and every file it reads included (RunBudget polls the clock while
// files are read): what evaluates no node, a workbook read whole to learn
// its columns, is bounded by it alone.
// The sanitized build runs the same work ten to twenty times slower, so
// there the time is scaled, and what a check learns stays what it learns
// in a Release build.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_CHECK_TIME_SCALE 20
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_CHECK_TIME_SCALE 20
#endif
#endif
#ifndef ZELK_CHECK_TIME_SCALE
#define ZELK_CHECK_TIME_SCALE 1
#endif
inline constexpr std::chrono::milliseconds kCheckTime{2000 * ZELK_CHECK_TIME_SCALE};
#undef ZELK_CHECK_TIME_SCALE

// The stack reserve and segment size live with the stack growth, in
// engine/runtime/limits.h.

}  // namespace zelk::eval
