// Limits of the built-in functions, each bounding what one call may ask of
// memory or time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::eval {

// The widest padding a built-in writes: pad_left/pad_right's width when the
// text is shorter than it, and format()'s zero-padding widths (the "0"s of a
// number pattern's integer part, a duration field's width). A wider request
// fails instead of allocating without bound.
inline constexpr int64_t kMaxPadWidth = 65'535;

// How deep the by-value hash looks into nested values (arrays in arrays,
// tables in cells); deeper levels count by kind only, so hashing a value
// needs a bounded stack however deep the value nests.
inline constexpr size_t kMaxHashDepth = 8;

// The most elements one range may produce (integer, character, date and
// date-time ranges alike): 10,000,000 pass, one more fails before anything
// is allocated (for dates, as the element past the limit qualifies).
inline constexpr int64_t kMaxRangeElements = 10'000'000;

// The most rows one cross_join may make: 10,000,000 pass, one more fails
// before any output column is allocated.
inline constexpr int64_t kMaxCrossJoinRows = 10'000'000;

// The most decimal places round() takes, either way of the point.
inline constexpr int64_t kMaxRoundPlaces = 28;

// The most elements take() examines in one walk of a lazy sequence: a
// filter that (almost) never passes ends in an error instead of running on.
inline constexpr int64_t kMaxLazyExamined = 50'000'000;

// The room take() reserves for its result up front, whatever the count; the
// list grows past it only as values are collected.
inline constexpr int64_t kLazyTakeReserve = 1'024;

// The fewest elements for which reduce and scan ask whether their step
// reads the accumulator once, to hand it over (RowMap::hand_over): below
// it, copying a short accumulator at each step costs less than asking.
inline constexpr size_t kMinHandOverElements = 32;

// How deeply a row expression may nest and still be evaluated a column at a
// time (each level holds its operands' columns while it runs); a deeper one
// runs row by row, as it always may.
inline constexpr size_t kMaxColumnPathDepth = 64;

}  // namespace zelk::eval
