// The limits of the fast path.
#pragma once

#include <cstddef>

namespace zelk::eval {

// User functions with more parameters than this run through the evaluator
// (a fast call keeps its arguments in a fixed array on the native stack).
inline constexpr size_t kMaxFastParams = 8;

// The slots of one compiled expression: its parameters (or the cells of a
// row) and the names its do blocks bind, each a slot of a frame on the
// native stack. An expression needing more runs through the evaluator.
inline constexpr size_t kMaxFastSlots = 16;

// Expressions nested deeper than this (operators, calls, branches) run
// through the evaluator, which moves deep trees onto fresh stack segments;
// the fast path's own recursion stays this shallow.
inline constexpr size_t kMaxFastNesting = 200;

// map and reduce compile their element expression only for at least this
// many elements; below it compiling costs more than it saves.
inline constexpr size_t kMinFastElements = 64;

// A user function's call handed a text at least this long, held alone, for
// a parameter its body grows by concat (FastCode::grows) runs on the
// evaluator, which grows the text in place: the fast path would copy it
// whole, twice, which for a shorter text costs less than the evaluator's
// call does.
inline constexpr size_t kGrownTextBytes = 4096;

// A text the run arena made keeps its room for the next run up to this
// many bytes; a longer one gives its room back as the next run starts.
inline constexpr size_t kKeptTextBytes = 4096;

}  // namespace zelk::eval
