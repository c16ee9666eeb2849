// What the stats members read: the type rules of their checks ("array of
// numbers") and, at run time, number lists and scalar numbers.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/values/value.h"

namespace zelk::stdlib::stats {

using Decimals = std::vector<values::Decimal>;
using Types = std::vector<values::Type>;

// An array or column type with one element type which, its blank members
// dropped (T? is T), is exactly int or decimal: array{decimal?} and
// column{x: int} pass; array{int | decimal}, array{percent} and a matrix do
// not.
bool is_numbers(const values::Type& type);
// The first argument, or the first two, pass is_numbers.
bool seq1(const Types& args);
bool seq2(const Types& args);

// The elements of an array or column value; nothing for any other value.
std::span<const values::Value> elements(const values::Value& value);

// The number list of an array or column: its elements in order, blanks
// skipped, each read by `decimal_of` (a percent is its fraction: 50% reads 0.5).
Decimals numbers(const values::Value& value);

// The two number lists of a paired member (correl, slope, ...). Each list
// skips its own blanks; "stats::{name} needs two sequences of the same
// length ({} vs {}).", "stats::{name} needs blanks at the same positions in
// both sequences." and "stats::{name} needs at least 2 pairs." (Value), in
// that order.
struct Pairs {
  Decimals first;
  Decimals second;
};
Pairs pairs(const values::Value& a, const values::Value& b, std::string_view name);

// Refuses two sequences of one length whose blanks stand in different rows
// (given their counts after skipping agree): skipping each list's blanks on
// its own would pair values across rows.
void require_aligned_blanks(const values::Value& a, const values::Value& b, std::string_view name);

}  // namespace zelk::stdlib::stats
