// The normal distribution function as the cumulative members show it:
// computed from the decimal arguments in double-double arithmetic through
// the complementary error function, so that both tails keep every digit
// shown. (1 + erf(z))/2 in doubles cancels in the lower tail, where the
// value is small and erf(z) near -1: at -3.7 it kept only 11 of 15 digits.
#pragma once

#include <string_view>

#include "engine/stdlib/special/double_double.h"
#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::stdlib::stats {

// Φ(z) = erfc(-z/√2)/2, to about 10^-25 relative.
special::DoubleDouble normal_cdf(special::DoubleDouble z);

// Φ((x - mean)/sd) as a member's result: the exact value rounded once to 15
// significant digits (ties to even) and normalized; a value below the
// decimal's last place is 0. sd must be positive.
values::Value normal_cdf_value(std::string_view name, const values::Decimal& x, const values::Decimal& mean,
                               const values::Decimal& sd);

}  // namespace zelk::stdlib::stats
