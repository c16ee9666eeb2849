// The math module's functions computed in 64-bit floats: the error
// functions by their power series and, in the tails, a continued fraction;
// gamma and lgamma from the stats module's ln Γ. Results come back as
// decimals of 15 significant digits, the digits a double carries reliably.
#include <fmt/format.h>

#include <cmath>

#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/elementary.h"
#include "engine/stdlib/stats/stats.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::throw_error;

namespace {

constexpr double kTwoOverRootPi = 1.1283791670955126;
constexpr double kRootPi = 1.7724538509055159;
constexpr double kPi = 3.141592653589793;
// The error functions' series serves below this magnitude, the continued
// fraction from it on.
constexpr double kSeriesBound = 3.0;
constexpr int kSeriesTerms = 199;
constexpr double kSeriesTolerance = 1e-17;
constexpr int kFractionSteps = 299;
constexpr double kFractionTolerance = 1e-16;
// Lentz's method replaces a vanishing denominator by this.
constexpr double kLentzFloor = 1e-300;
// Whole arguments up to this get gamma as an exact product: 27! still
// fits the decimal type.
constexpr int64_t kExactGammaLimit = 28;
// Significant digits of a float result.
constexpr uint32_t kFloatDigits = 15;

// erf(f) by its Maclaurin series, for |f| < 3.
double erf_series(double f) {
  double term = f;
  double sum = f;
  double d = 3;
  for (int i = 1; i <= kSeriesTerms; ++i) {
    term = ((-f * f) / i) * term;
    sum = sum + term / d;
    if (std::fabs(sum) * kSeriesTolerance > std::fabs(term / d)) break;
    d = d + 2;
  }
  return sum * kTwoOverRootPi;
}

// erfc(b) for b ≥ 3 by the continued fraction, evaluated with the modified
// Lentz method.
double erfc_fraction(double b) {
  double f = b;
  double c = b;
  double d = 0;
  for (int n = 1; n <= kFractionSteps; ++n) {
    const double a = n / 2.0;
    c = b + a / c;
    if (std::fabs(c) < kLentzFloor) c = kLentzFloor;
    d = b + a * d;
    if (std::fabs(d) < kLentzFloor) d = kLentzFloor;
    d = 1 / d;
    f = f * c * d;
    if (std::fabs(c * d - 1) < kFractionTolerance) break;
  }
  return std::exp(-b * b) / (kRootPi * f);
}

double sine_of_pi_times(double f) { return std::sin(kPi * f); }

}  // namespace

Decimal special(std::string_view name, double value) {
  std::optional<Decimal> d;
  if (std::isfinite(value)) d = Decimal::from_f64(value);
  if (d) d = d->round_sf(kFloatDigits, values::Rounding::HalfEven);
  if (!d)
    throw_error(ErrorCategory::Overflow, fmt::format("math::{}'s result is too large to represent.", name));
  return *d;
}

// Every decimal has a nearest double (the largest is below 2^96), so the
// conversions below cannot fail.
Decimal erf(const Decimal& x) {
  const double f = x.to_f64();
  if (std::fabs(f) < kSeriesBound) return special("erf", erf_series(f));
  const double s = f < 0 ? -1 : 1;
  return special("erf", s * (1 - erfc_fraction(std::fabs(f))));
}

Decimal erfc(const Decimal& x) {
  const double f = x.to_f64();
  if (f >= kSeriesBound) return special("erfc", erfc_fraction(f));
  if (f <= -kSeriesBound) return special("erfc", 2 - erfc_fraction(-f));
  return special("erfc", 1 - erf_series(f));
}

Decimal gamma(const Decimal& x) {
  const bool whole = x.is_integer();
  if (whole && !(x > Decimal::zero()))
    throw_error(ErrorCategory::Value, "gamma() is undefined at 0 and the negative integers.");
  if (whole && x <= Decimal::from_i64(kExactGammaLimit)) {
    // (n - 1)! exactly.
    const int64_t n = *x.to_i64();
    Decimal product = Decimal::one();
    for (int64_t i = 2; i < n; ++i) product = steps::mul(product, Decimal::from_i64(i));
    return product;
  }
  const double f = x.to_f64();
  const double value = f < 0.5 ? kPi / (sine_of_pi_times(f) * std::exp(stats::ln_gamma(1 - f)))
                               : std::exp(stats::ln_gamma(f));
  return special("gamma", value);
}

Decimal lgamma(const Decimal& x) {
  const double f = x.to_f64();
  if (f <= 0 && std::floor(f) == f)
    throw_error(ErrorCategory::Value, "lgamma() is undefined at 0 and the negative integers.");
  const double value = f < 0.5 ? std::log(kPi / std::fabs(sine_of_pi_times(f))) - stats::ln_gamma(1 - f)
                               : stats::ln_gamma(f);
  return special("lgamma", value);
}

}  // namespace zelk::stdlib::math
