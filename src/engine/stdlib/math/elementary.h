// The bodies of the math module's elementary and special functions over
// decimals and 64-bit integers, shared by its member table (and, for the
// angles, by the linear-algebra module through angle_of). Each returns the
// value or throws the ExpressionError the member reports, without a
// position: the call adds its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/stdlib/special/double_double.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::math {

using values::Decimal;

// Angles (angles.cpp).
// Arctangent by argument halving and the power series; never fails.
Decimal atan(const Decimal& x);
// atan(x) after at most three Newton steps on sin a - x cos a = 0.
Decimal refined_atan(const Decimal& x);
// |x| > 1: "asin() and acos() need -1 ≤ x ≤ 1." (Value).
Decimal asin(const Decimal& x);
Decimal acos(const Decimal& x);
// The angle of the point (x, y), from -π to π; "atan2(0, 0) has no angle."
// (Value) at the origin.
Decimal atan2(const Decimal& y, const Decimal& x);

// Direct functions, logarithms, hyperbolic functions and roots
// (elementary.cpp).
Decimal sin(const Decimal& x);
Decimal cos(const Decimal& x);
Decimal tan(const Decimal& x);
Decimal exp(const Decimal& x);
Decimal sqrt(const Decimal& x);
Decimal cbrt(const Decimal& x);
Decimal radians(const Decimal& x);
Decimal degrees(const Decimal& x);
// ln x; `name` is the member the messages name ("ln() needs a positive
// number.", "math::ln's result is too large to represent.").
Decimal ln(const Decimal& x, std::string_view name);
// log of x to the base: an exact integer when base^k is x.
Decimal log(const Decimal& x, const Decimal& base);
// combine(eˣ, e⁻ˣ), both taken from e^|x| so that a negative x keeps all
// its digits; "math::exp's result is too large to represent." (Overflow).
using Combine = Decimal (*)(const Decimal& e_x, const Decimal& e_minus_x);
Decimal hyperbolic(const Decimal& x, Combine combine);
Decimal sinh(const Decimal& x);
Decimal cosh(const Decimal& x);
Decimal tanh(const Decimal& x);
Decimal asinh(const Decimal& x);
Decimal acosh(const Decimal& x);
Decimal atanh(const Decimal& x);
// floor or, for any other name, trunc, as a 64-bit integer.
int64_t whole_part(const Decimal& x, std::string_view name);

// Functions computed in double-double arithmetic (special.cpp,
// ../special/functions.h).
// The value as the nearest decimal, rounded to 15 significant digits, ties
// to even; "math::{name}'s result is too large to represent." (Overflow)
// for a value that is not finite or beyond the decimal range.
Decimal special(std::string_view name, special::DoubleDouble value);
Decimal erf(const Decimal& x);
Decimal erfc(const Decimal& x);
Decimal gamma(const Decimal& x);
Decimal lgamma(const Decimal& x);

// Integer functions (integers.cpp).
int64_t gcd(int64_t a, int64_t b);
int64_t lcm(int64_t a, int64_t b);
int64_t isqrt(int64_t n);
// C(n, k) when `choose`, else the k-permutations of n.
int64_t combinations(int64_t n, int64_t k, bool choose);

}  // namespace zelk::stdlib::math
