// The runtime's limits: how long a script may be, how the stack grows
// under deep recursion, how a run budget counts the walk of a text, and
// how large one value may grow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::eval {

// The longest script text a run or a check accepts, in bytes (65,536 pass,
// 65,537 fail with "The expression is too long."); a table's formula (a
// workbench file's computed column) is refused past it before it is read.
inline constexpr size_t kMaxScriptBytes = 65'536;

// The recursive checker and evaluator (and the declarations and user
// functions below them) move to a fresh stack segment when fewer than this
// many bytes remain on the current one ...
inline constexpr size_t kStackReserveBytes = 256 * 1024;
// ... and each fresh segment is this large.
inline constexpr size_t kStackSegmentBytes = 4 * 1024 * 1024;

// Under a run budget, a text or blob handed to an operation spends one step
// for every this many of its bytes (an array one for each element): about
// what one evaluated node costs, so that a cell of a few dozen bytes costs
// a step or two while a megabyte walked again and again is spent as work.
inline constexpr size_t kWalkBytesPerStep = 16;

// The most bytes one value a built-in makes may hold, counted as a run
// budget counts them (a text's or blob's bytes, a collection's cells at a
// value's size each): 2 GiB pass, one byte more fails before anything is
// made (RunBudget::refuse_oversized). What one call may make from small
// arguments (a replace, a join, a pivot) is then a clear error, budget or
// none, well before memory runs out part-way through making it.
inline constexpr uint64_t kMaxValueBytes = uint64_t{2} << 30;

}  // namespace zelk::eval
