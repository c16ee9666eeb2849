// The exact kernels of the stats module: descriptive statistics in the
// decimal type, every operation checked. A result beyond the decimal range
// ends the member with "The result is too large to represent." (Overflow);
// the member's own errors name it (`name`). Results are not normalized
// here: the members normalize what they return.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/stdlib/stats/numbers.h"

namespace zelk::stdlib::stats {

using values::Decimal;

// Σ (v − mean)² / (n − ddof), mean = Σ v / n, in list order. Fewer than
// ddof + 1 values: "stats::{} needs at least {} values." (Value).
Decimal variance_over(std::span<const Decimal> values, int ddof, std::string_view name);
// The square root of variance_over, at the decimal type's full precision.
Decimal stdev_over(std::span<const Decimal> values, int ddof, std::string_view name);

// Σ (x − mean x)(y − mean y) over the common positions / (count of xs −
// ddof), each mean over its own list. Its callers pass at least 2 pairs.
Decimal covariance(std::span<const Decimal> xs, std::span<const Decimal> ys, int ddof);

// cov(xs, ys) / (√var xs · √var ys), and cov(xs, ys)² / (var xs · var ys),
// both rounded to 27 places, ties to even. A list that does not vary:
// "stats::correl needs values that vary." / "stats::rsq needs values that
// vary." (Value).
Decimal correl(std::span<const Decimal> xs, std::span<const Decimal> ys);
Decimal rsq(std::span<const Decimal> ys, std::span<const Decimal> xs);

// The least-squares line of ys over xs (lists of one length, at least 2).
// All xs equal: "stats::{} needs x values that aren't all the same." (Value).
struct Line {
  Decimal slope;
  Decimal intercept;
};
Line regression(std::span<const Decimal> ys, std::span<const Decimal> xs, std::string_view name);
// intercept + slope · x.
Decimal forecast(const Line& line, const Decimal& x);

// The inclusive percentile: linear interpolation between the closest ranks
// of the sorted values, p = 0 the minimum and p = 1 the maximum. No values:
// "stats::{} of no values."; p outside 0 to 1: "stats::{} needs a fraction
// from 0 to 1 (or 0% to 100%)." (both Value, in that order). The list is
// reordered in place.
Decimal percentile(Decimals values, const Decimal& p, std::string_view name);

// The value that occurs most often (equal by value: 2 and 2.0 are one), the
// first to reach the highest count on a tie. No value occurs twice: "stats::mode
// needs a value that appears more than once." (Value).
Decimal mode(std::span<const Decimal> values);

// The k-th largest (or smallest) value, k from 1. k outside 1 to n:
// "stats::{}'s k must be 1 to {}." (Value). The list is reordered in place.
Decimal kth(Decimals values, int64_t k, bool largest, std::string_view name);

// 1 + the number of values above x (below it, ascending): ties share a
// rank. x not among the values: "stats::rank's value isn't among the
// values." (Value).
int64_t rank(const Decimal& x, std::span<const Decimal> values, bool ascending);

}  // namespace zelk::stdlib::stats
