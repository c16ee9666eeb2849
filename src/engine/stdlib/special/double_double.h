// Double-double numbers: an unevaluated sum hi + lo of two doubles with
// |lo| at most half an ulp of hi, about 32 significant digits. The special
// functions compute in them so that the 15 digits they print are right even
// where a double's own last bits would decide the rounding.
//
// Every step is plain IEEE double arithmetic in a fixed order (products are
// split by Dekker's method, not fused), so the results do not depend on the
// compiler contracting operations.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/values/decimal.h"

namespace zelk::stdlib::special {

struct DoubleDouble {
  double hi = 0;
  double lo = 0;
};

// Exact sums and products of two doubles, normalised.
DoubleDouble two_sum(double a, double b);
DoubleDouble two_product(double a, double b);

DoubleDouble operator-(DoubleDouble a);
DoubleDouble operator+(DoubleDouble a, DoubleDouble b);
DoubleDouble operator-(DoubleDouble a, DoubleDouble b);
DoubleDouble operator*(DoubleDouble a, DoubleDouble b);
DoubleDouble operator/(DoubleDouble a, DoubleDouble b);
inline DoubleDouble operator*(DoubleDouble a, double b) { return a * DoubleDouble{b, 0}; }
inline DoubleDouble operator/(DoubleDouble a, double b) { return a / DoubleDouble{b, 0}; }
inline DoubleDouble operator+(DoubleDouble a, double b) { return a + DoubleDouble{b, 0}; }
inline DoubleDouble operator-(DoubleDouble a, double b) { return a - DoubleDouble{b, 0}; }
inline bool operator<(DoubleDouble a, DoubleDouble b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
inline bool operator>(DoubleDouble a, DoubleDouble b) { return b < a; }

// e^a (0 below about -745), the natural logarithm of a > 0 and the square
// root of a >= 0.
DoubleDouble exp(DoubleDouble a);
DoubleDouble log(DoubleDouble a);
// e^a - 1 and ln(1 + x) for x > -1, every digit kept where a or x is
// near 0.
DoubleDouble expm1(DoubleDouble a);
DoubleDouble log1p(DoubleDouble x);
DoubleDouble sqrt(DoubleDouble a);

// The decimal's exact value to about 32 digits: its mantissa over its power
// of ten.
DoubleDouble from_decimal(const values::Decimal& d);

// The exact value hi + lo as a decimal (values::Decimal::from_f64_sum):
// none when it is not finite or lies beyond the decimal range.
std::optional<values::Decimal> to_decimal(DoubleDouble a);

}  // namespace zelk::stdlib::special
