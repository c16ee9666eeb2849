// Student's t distribution in double-double arithmetic.
#include "engine/stdlib/stats/student_t.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/special/functions.h"
#include "engine/stdlib/work.h"
#include "engine/stdlib/stats/float_kernels.h"

namespace zelk::stdlib::stats {

using special::DoubleDouble;
using values::Decimal;

namespace {

// The continued fraction stops when a step changes it by less than this
// part, and after kFractionSteps steps at the latest (it needs about
// √(df) of them where it is used).
constexpr double kFractionTolerance = 1e-31;
constexpr int kFractionSteps = 20000;
// Stand-in for a denominator that vanishes.
constexpr double kTiny = 1e-300;

// The quantile's Newton steps at most, from an estimate within about 10^-9;
// and the step, relative to the quantile, after which they stop: each
// step's error is about the square of the one before, so after a step this
// small what is left is far below double-double's 32 digits.
constexpr int kQuantileSteps = 6;
constexpr double kQuantileStepTolerance = 1e-17;

const DoubleDouble kOne{1, 0};

// ln Γ(1/2) = ln √π.
const DoubleDouble& log_root_pi() {
  static const DoubleDouble value = special::ln_gamma(*Decimal::from_mantissa_scale(5, 1));
  return value;
}
const DoubleDouble kHalf{0.5, 0};

double magnitude(DoubleDouble a) { return std::fabs(a.hi); }

// The continued fraction of I_x(a, b) (without its front factor), by the
// modified Lentz method; it converges fast for x < (a + 1)/(a + b + 2).
// Each coefficient is kept as its numerator and denominator, so that a step
// takes two double-double divisions instead of three.
DoubleDouble beta_fraction(DoubleDouble x, DoubleDouble a, DoubleDouble b) {
  const DoubleDouble ab = a + b;
  // One Lentz step with the coefficient top / bottom: d = 1 / (1 + k d)
  // and c = 1 + k / c, a vanishing denominator replaced by a tiny one.
  DoubleDouble c = kOne;
  DoubleDouble d;
  auto step = [&](DoubleDouble top, DoubleDouble bottom) {
    DoubleDouble below = bottom + top * d;
    if (magnitude(below) < kTiny * magnitude(bottom)) below = bottom * kTiny;
    d = bottom / below;
    const DoubleDouble scaled = bottom * c;
    c = (scaled + top) / scaled;
    if (magnitude(c) < kTiny) c = {kTiny, 0};
    return d * c;
  };
  const DoubleDouble first = kOne - ab * x / (a + 1.0);
  d = kOne / (magnitude(first) < kTiny ? DoubleDouble{kTiny, 0} : first);
  DoubleDouble h = d;
  for (int m = 1; m <= kFractionSteps; ++m) {
    const double twice = 2.0 * m;
    h = h * step((b - double(m)) * x * double(m), (a + (twice - 1.0)) * (a + twice));
    const DoubleDouble last = step(-((a + double(m)) * (ab + double(m)) * x), (a + twice) * (a + (twice + 1.0)));
    h = h * last;
    if (magnitude(last - kOne) < kFractionTolerance) break;
  }
  return h;
}

}  // namespace

StudentT::StudentT(const Decimal& df)
    : df_binary_(df.to_f64()),
      df_(special::from_decimal(df)),
      a_(special::from_decimal(df) * 0.5) {
  const Decimal half = *Decimal::from_mantissa_scale(5, 1);
  const Decimal a = *df.checked_mul(half);
  const Decimal a_plus_half = *a.checked_add(half);
  log_scale_ = special::ln_gamma(a_plus_half) - special::ln_gamma(a) - log_root_pi();
}

StudentT::Split StudentT::split(DoubleDouble u) const {
  if (u.hi == 0) return {kOne, {}};
  const DoubleDouble u2 = u * u;
  const DoubleDouble sum = df_ + u2;
  const DoubleDouble x = df_ / sum;  // P(|T| > u) = I_x(a, 1/2)
  const DoubleDouble y = u2 / sum;   // 1 - x, without the cancellation
  const DoubleDouble front =
      special::exp(log_scale_ + a_ * special::log(x) + kHalf * special::log(y));
  if (x < (a_ + 1.0) / (a_ + 2.5)) {
    const DoubleDouble outer = front * beta_fraction(x, a_, kHalf) / a_;
    return {outer, kOne - outer};
  }
  const DoubleDouble inner = front * beta_fraction(y, kHalf, a_) / kHalf;
  return {kOne - inner, inner};
}

DoubleDouble StudentT::tails(DoubleDouble u) const { return split(u).outer; }

DoubleDouble StudentT::cdf(DoubleDouble t) const {
  if (t.hi == 0) return kHalf;
  const Split s = split(t.hi < 0 ? -t : t);
  return t.hi < 0 ? s.outer * 0.5 : kHalf + s.inner * 0.5;
}

DoubleDouble StudentT::density(DoubleDouble t) const {
  const DoubleDouble power = (df_ + 1.0) * 0.5 * special::log(kOne + t * t / df_);
  return special::exp(log_scale_ - power) / special::sqrt(df_);
}

DoubleDouble StudentT::quantile(const Decimal& p) const {
  const Decimal half = *Decimal::from_mantissa_scale(5, 1);
  const bool upper = p > half;
  const Decimal tail = upper ? *Decimal::one().checked_sub(p) : p;
  const bool central = !(tail < *Decimal::from_mantissa_scale(25, 2));
  // u = |t| solves P(|T| < u)/2 = 1/2 - tail in the middle, P(|T| > u)/2 =
  // tail in the tails; both sides exact differences of the decimal p.
  const DoubleDouble target = special::from_decimal(central ? *half.checked_sub(tail) : tail);
  if (central && target.hi == 0) return {};  // p = 1/2
  DoubleDouble u{std::fabs(t_inv(tail.to_f64(), df_binary_)), 0};
  // A p within a double's reach of 1/2: the line through the middle.
  if (u.hi == 0) u = target / density({});
  for (int step = 0; step < kQuantileSteps; ++step) {
    const Split s = split(u);
    const DoubleDouble miss = (central ? s.inner : s.outer) * 0.5 - target;
    const DoubleDouble change = miss / density(u);
    u = central ? u - change : u + change;
    if (magnitude(change) <= kQuantileStepTolerance * magnitude(u)) break;
  }
  return upper ? u : -u;
}

namespace {

// Each pass over a sample after the walk that read it is charged ahead
// (work.h).
DoubleDouble mean_of(std::span<const DoubleDouble> values) {
  charge_work(values.size());
  DoubleDouble sum;
  for (const DoubleDouble& v : values) sum = sum + v;
  return sum / static_cast<double>(values.size());
}

// Σ (v − mean)², in list order.
DoubleDouble squares_about(std::span<const DoubleDouble> values, DoubleDouble mean) {
  charge_work(values.size());
  DoubleDouble sum;
  for (const DoubleDouble& v : values) sum = sum + (v - mean) * (v - mean);
  return sum;
}

// difference / spread, as doubles divide: over no spread an infinity of the
// difference's sign, or not a number for no difference either.
DoubleDouble over_spread(DoubleDouble difference, DoubleDouble spread) {
  if (spread.hi == 0) return {difference.hi / spread.hi, 0};
  return difference / spread;
}

std::vector<DoubleDouble> wide(std::span<const Decimal> values) {
  charge_work(values.size());
  std::vector<DoubleDouble> out;
  out.reserve(values.size());
  for (const Decimal& v : values) out.push_back(special::from_decimal(v));
  return out;
}

}  // namespace

TStatistic t_statistic(std::span<const Decimal> a, std::span<const Decimal> b, int kind) {
  const auto na = static_cast<double>(a.size());
  const auto nb = static_cast<double>(b.size());
  if (kind == 1) {
    // Each difference exactly, as a decimal where it fits.
    std::vector<DoubleDouble> differences(a.size());
    charge_work(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      const std::optional<Decimal> d = a[i].checked_sub(b[i]);
      differences[i] = d ? special::from_decimal(*d) : special::from_decimal(a[i]) - special::from_decimal(b[i]);
    }
    const DoubleDouble m = mean_of(differences);
    const DoubleDouble v = squares_about(differences, m) / (na - 1);
    if (v.hi == 0) values::throw_error(values::ErrorCategory::Value, "stats::t_test's differences don't vary.");
    return {m / (special::sqrt(v) / special::sqrt(DoubleDouble{na, 0})), DoubleDouble{na - 1, 0}};
  }
  const std::vector<DoubleDouble> x = wide(a);
  const std::vector<DoubleDouble> y = wide(b);
  const DoubleDouble m1 = mean_of(x);
  const DoubleDouble m2 = mean_of(y);
  const DoubleDouble ss1 = squares_about(x, m1);
  const DoubleDouble ss2 = squares_about(y, m2);
  if (kind == 2) {
    const DoubleDouble pooled = (ss1 + ss2) / (na + nb - 2);
    const DoubleDouble spread = special::sqrt(pooled * (DoubleDouble{1, 0} / na + DoubleDouble{1, 0} / nb));
    return {over_spread(m1 - m2, spread), DoubleDouble{na + nb - 2, 0}};
  }
  const DoubleDouble va = ss1 / (na - 1) / na;
  const DoubleDouble vb = ss2 / (nb - 1) / nb;
  const DoubleDouble total = va + vb;
  return {over_spread(m1 - m2, special::sqrt(total)), total * total / (va * va / (na - 1) + vb * vb / (nb - 1))};
}

}  // namespace zelk::stdlib::stats
