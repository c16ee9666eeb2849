// The normal distribution function, its density and its quantile as the
// members show them: computed from the decimal arguments in double-double
// arithmetic (the distribution function through the error functions), so
// that both tails keep every digit shown. (1 + erf(z))/2 in doubles cancels
// in the lower tail, where the value is small and erf(z) near -1: at -3.7 it
// kept only 11 of 15 digits, and a quantile found on it lost as many. A
// binary z loses the digits of the decimals it is made of (999999.9 less a
// mean of 1000000 over 0.025 is -4 only nearly), and e^(-z²/2) turns that
// into up to half the digits of a density.
#pragma once

#include <string_view>

#include "engine/stdlib/special/double_double.h"
#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::stdlib::stats {

// A double-double value as a member's result: the exact value rounded once
// to 15 significant digits (ties to even) and normalized; a value below the
// decimal's last place is 0. Not finite: "stats::{} has no finite result
// here."; beyond the decimal range: "stats::{}'s result is out of range."
// (both Value).
values::Value shown(std::string_view name, special::DoubleDouble value);

// Φ(z) = erfc(-z/√2)/2, to about 10^-25 relative.
special::DoubleDouble normal_cdf(special::DoubleDouble z);

// Φ((x - mean)/sd) as a member's result: the exact value rounded once to 15
// significant digits (ties to even) and normalized; a value below the
// decimal's last place is 0. sd must be positive.
values::Value normal_cdf_value(std::string_view name, const values::Decimal& x, const values::Decimal& mean,
                               const values::Decimal& sd);

// φ((x - mean)/sd)/sd as a member's result, rounded as normal_cdf_value
// rounds; sd must be positive.
values::Value normal_density_value(std::string_view name, const values::Decimal& x, const values::Decimal& mean,
                                   const values::Decimal& sd);

// The z with Φ(z) = p, 0 < p < 1, to about 10^-25 relative: Newton's steps
// in double-double from the float estimate, on erfc(t/√2)/2 = q for the
// smaller tail q = min(p, 1 - p) below 1/4 and on erf(t/√2)/2 = |p - 1/2|
// from there to the middle, q and |p - 1/2| taken exactly from the decimal
// p, so that p near 0, near 1 and near 1/2 keeps its digits.
special::DoubleDouble normal_quantile(const values::Decimal& p);

// mean + sd · z as a member's result, rounded as normal_cdf_value rounds;
// sd must be positive.
values::Value normal_quantile_value(std::string_view name, const values::Decimal& p, const values::Decimal& mean,
                                    const values::Decimal& sd);

}  // namespace zelk::stdlib::stats
