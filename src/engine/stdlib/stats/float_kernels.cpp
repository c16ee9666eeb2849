// The stats module's float kernels, each written as the sequence of
// operations that fixes its last bits: expressions are evaluated left to
// right as written (a · b · c is (a · b) · c).
#include "engine/stdlib/stats/float_kernels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/error/error.h"
#include "engine/stdlib/stats/stats.h"

namespace zelk::stdlib::stats {

using values::Decimal;
using values::ErrorCategory;
using values::Rounding;
using values::throw_error;
using values::Value;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrtTwoPi = 2.5066282746310002;
// Stand-ins for a denominator that vanishes in the continued fractions.
constexpr double kTiny = 1e-300;
constexpr double kHuge = 1e300;

}  // namespace

Value from_float(std::string_view name, double x) {
  if (!std::isfinite(x)) throw_error(ErrorCategory::Value, fmt::format("stats::{} has no finite result here.", name));
  std::optional<Decimal> d = Decimal::from_f64(x);
  if (!d) throw_error(ErrorCategory::Value, fmt::format("stats::{}'s result is out of range.", name));
  if (std::optional<Decimal> rounded = d->round_sf(15, Rounding::HalfEven)) d = rounded;
  return Value::decimal(d->normalize());
}

// ---- the normal distribution ---------------------------------------------

namespace {

// erf(z) by its Maclaurin series, for |z| < 3.
double erf_series(double z) {
  double sum = z;
  double term = z;
  for (int n = 1; n <= 199; ++n) {
    term = term * (-z * z) / n;
    const double added = term / (2 * n + 1);
    sum += added;
    if (std::fabs(sum) * 1e-17 > std::fabs(added)) break;
  }
  return 2.0 * std::numbers::inv_sqrtpi * sum;
}

// erfc(a), a > 0, by its continued fraction
// a + (1/2)/(a + 1/(a + (3/2)/(a + ...))), evaluated by modified Lentz.
double erfc_fraction(double a) {
  double f = a;
  double c = a;
  double d = 0;
  for (int i = 1; i <= 299; ++i) {
    const double numerator = i / 2.0;
    double denominator = a + numerator * d;
    if (std::fabs(denominator) < kTiny) denominator = kTiny;
    d = 1 / denominator;
    c = a + numerator / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    f = f * c * d;
    if (std::fabs(c * d - 1) < 1e-16) break;
  }
  return std::exp(-a * a) / std::sqrt(kPi) / f;
}

}  // namespace

double norm_cdf(double x) {
  const double z = x / std::numbers::sqrt2;
  if (x < -3 * std::numbers::sqrt2) return 0.5 * erfc_fraction(-z);
  if (std::fabs(z) < 3) return 0.5 * (1 + erf_series(z));
  const double sign = z < 0 ? -1.0 : 1.0;
  return 0.5 * (1 + sign * (1 - erfc_fraction(std::fabs(z))));
}

double norm_density(double x) { return std::exp(-x * x / 2) / kSqrtTwoPi; }

double norm_inv(double p) {
  // Acklam's rational approximation (relative error below 1.15e-9).
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double kLow = 0.02425;
  constexpr double kHigh = 1 - kLow;
  auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  };
  double x;
  if (p < kLow) {
    x = tail(std::sqrt(-2 * std::log(p)));
  } else if (p <= kHigh) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  } else {
    x = -tail(std::sqrt(-2 * std::log(1 - p)));
  }
  // Newton's steps bring the approximation to the precision of norm_cdf.
  for (int step = 0; step < 3; ++step) {
    const double density = norm_density(x);
    if (density == 0) break;
    x = x - (norm_cdf(x) - p) / density;
  }
  return x;
}

// ---- ln Γ and the incomplete beta function -------------------------------

namespace {

constexpr double kLanczos[9] = {
    0.9999999999998099, 676.5203681218851,    -1259.1392167224028,  771.3234287776531,     -176.6150291621406,
    12.507343278686905, -0.13857109526572012, 9.984369578019572e-6, 1.5056327351493116e-7,
};

}  // namespace

double ln_gamma(double x) {
  if (x < 0.5) return std::log(kPi / std::sin(kPi * x)) - ln_gamma(1.0 - x);
  const double y = x - 1.0;
  const double t = y + 7.5;
  double series = kLanczos[0];
  for (int k = 1; k <= 8; ++k) series += kLanczos[k] / (y + k);
  // ln √(2π) + (y + 0.5)·ln t − t + ln(series), left to right: the t
  // distribution's 15 digits follow this order.
  return std::log(std::sqrt(2.0 * kPi)) + (y + 0.5) * std::log(t) - t + std::log(series);
}

double incomplete_beta(double x, double a, double b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front = std::exp(ln_gamma(a + b) - ln_gamma(a) - ln_gamma(b) + a * std::log(x) + b * std::log(1 - x));
  // The fraction converges fast only below the mean; above it, by symmetry.
  if (x > (a + 1) / (a + b + 2)) return 1 - incomplete_beta(1 - x, b, a);
  double c = 1;
  const double g = 1 - (a + b) * x / (a + 1);
  double d = std::fabs(g) < kTiny ? kHuge : 1 / g;
  double h = d;
  auto step = [&](double coef) {
    const double next = 1 + coef * d;
    c = 1 + coef / c;
    d = std::fabs(next) < kTiny ? kHuge : 1 / next;
    if (std::fabs(c) < kTiny) c = kTiny;
    h = h * d * c;
  };
  for (int m = 1; m <= 499; ++m) {
    step(m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)));
    step(-(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1)));
    if (std::fabs(d * c - 1) < 1e-15) break;
  }
  return front * h / a;
}

// ---- Student's t -----------------------------------------------------------

double t_cdf(double t, double df) {
  const double i = incomplete_beta(df / (df + t * t), df / 2, 0.5);
  return t > 0 ? 1 - i / 2 : i / 2;
}

double t_density(double t, double df) {
  return std::exp(ln_gamma((df + 1) / 2) - ln_gamma(df / 2)) / std::sqrt(kPi * df) *
         std::pow(1 + t * t / df, -(df + 1) / 2);
}

double t_inv(double p, double df) {
  double t = norm_inv(p);
  for (int step = 0; step < 100; ++step) {
    const double next = t - (t_cdf(t, df) - p) / t_density(t, df);
    const double size = std::fabs(next - t);
    t = next;
    if (size < 1e-14 * std::max(std::fabs(t), 1.0)) break;
  }
  return t;
}

}  // namespace zelk::stdlib::stats
