// The normal distribution function, its density and its quantile in
// double-double arithmetic.
#include "engine/stdlib/stats/normal_cdf.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/error/error.h"
#include "engine/stdlib/special/functions.h"
#include "engine/stdlib/stats/float_kernels.h"

namespace zelk::stdlib::stats {

using special::DoubleDouble;
using values::Decimal;

namespace {

// Significant digits of a result.
constexpr uint32_t kResultDigits = 15;

// √(2π) as the sum of two doubles.
constexpr DoubleDouble kRootTwoPi{0x1.40d931ff62706p+1, -0x1.a6a0d6f814637p-53};

// The quantile's Newton steps at most: the float estimate is within about
// 10^-11 relative, and each step squares the error, so two reach beyond
// double-double precision; the others are a margin.
constexpr int kQuantileSteps = 4;
// A step smaller than this part of the quantile ends them.
constexpr double kQuantileStepTolerance = 1e-33;

const DoubleDouble& root_two() {
  static const DoubleDouble value = special::sqrt(DoubleDouble{2, 0});
  return value;
}

// The smaller tail below which the quantile is found through erfc; from it
// to 1/2 (|z| up to 0.674) through erf, where erfc's value near 1 would lose
// the digits of a p close to 1/2.
Decimal quantile_tail_below() { return *Decimal::from_mantissa_scale(25, 2); }

DoubleDouble density(DoubleDouble t) { return special::exp(-(t * t) * 0.5) / kRootTwoPi; }

// (x - mean)/sd from the decimals themselves. x - mean is taken as a
// decimal, exact or rounded only past its 28th digit, since in
// double-double a mean of 28 digits keeps only about 32: a difference in
// its last place would lose most of its own. Only a difference beyond the
// decimal range, which cancels nothing, is taken in double-double.
DoubleDouble standard_score(const Decimal& x, const Decimal& mean, const Decimal& sd) {
  const std::optional<Decimal> difference = x.checked_sub(mean);
  const DoubleDouble deviation = difference ? special::from_decimal(*difference)
                                            : special::from_decimal(x) - special::from_decimal(mean);
  return deviation / special::from_decimal(sd);
}

}  // namespace

values::Value shown(std::string_view name, DoubleDouble value) {
  if (!std::isfinite(value.hi))
    values::throw_error(values::ErrorCategory::Value, fmt::format("stats::{} has no finite result here.", name));
  std::optional<Decimal> d = special::to_decimal(value);
  if (!d) values::throw_error(values::ErrorCategory::Value, fmt::format("stats::{}'s result is out of range.", name));
  if (std::optional<Decimal> rounded = d->round_sf(kResultDigits, values::Rounding::HalfEven)) d = rounded;
  return values::Value::decimal(d->normalize());
}

DoubleDouble normal_cdf(DoubleDouble z) { return special::erfc(-(z / root_two())) * 0.5; }

values::Value normal_cdf_value(std::string_view name, const Decimal& x, const Decimal& mean, const Decimal& sd) {
  return shown(name, normal_cdf(standard_score(x, mean, sd)));
}

values::Value normal_density_value(std::string_view name, const Decimal& x, const Decimal& mean, const Decimal& sd) {
  return shown(name, density(standard_score(x, mean, sd)) / special::from_decimal(sd));
}

DoubleDouble normal_quantile(const Decimal& p) {
  // Both differences are exact: p has at most 28 places.
  const Decimal half = *Decimal::from_mantissa_scale(5, 1);
  const bool upper = p > half;
  const Decimal tail = upper ? *Decimal::one().checked_sub(p) : p;
  const bool central = !(tail < quantile_tail_below());
  // t = |z| solves g(t) = target, g increasing in the middle (erf) and
  // decreasing in the tail (erfc).
  const DoubleDouble target = special::from_decimal(central ? *half.checked_sub(tail) : tail);
  DoubleDouble t{-norm_inv(tail.to_f64()), 0};
  for (int step = 0; step < kQuantileSteps; ++step) {
    const DoubleDouble scaled = t / root_two();
    const DoubleDouble miss = (central ? special::erf(scaled) : special::erfc(scaled)) * 0.5 - target;
    const DoubleDouble change = miss / density(t);
    t = central ? t - change : t + change;
    if (std::fabs(change.hi) <= kQuantileStepTolerance * std::fabs(t.hi)) break;
  }
  return upper ? t : -t;
}

values::Value normal_quantile_value(std::string_view name, const Decimal& p, const Decimal& mean, const Decimal& sd) {
  const DoubleDouble z = normal_quantile(p);
  return shown(name, special::from_decimal(mean) + special::from_decimal(sd) * z);
}

}  // namespace zelk::stdlib::stats
