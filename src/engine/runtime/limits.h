// The runtime's limits: how the stack grows under deep recursion, and how a
// run budget counts the walk of a text.
#pragma once

#include <cstddef>

namespace zelk::eval {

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

}  // namespace zelk::eval
