// The one search that rate, irr and xirr share for the rate at which a
// function of the rate is zero: Newton steps from a guess, then a bracket
// from just above -1 closed by bisection. Every step is fixed, so a result
// is the same double on every run and reproducible outside the program.
//
// The function gives, with its value, how far that value may be off by
// the rounding of its own arithmetic (its noise). The search stops when a
// step no longer moves a digit the result shows (or leaves a rate that
// close, shrinking as Newton's steps do), when the value is 0, or when the
// steps stop shrinking though far below the digits shown: they only follow
// the rounding then. What the noise leaves undecided of the
// rate (the noise over the slope) is not shown: the result keeps 13
// significant digits, and none finer than that.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/error/error.h"
#include "engine/stdlib/finance/finance.h"

namespace zelk::stdlib::finance {

// The search's fixed steps.
inline constexpr int kNewtonSteps = 100;
inline constexpr int kBisections = 300;
inline constexpr double kBracketLow = -0.9999;
inline constexpr double kBracketHighLimit = 1e6;  // hi doubles from 1 up to 2^20

// A step this small against the rate moves none of its 13 digits.
inline constexpr double kSettledStep = 1e-15;
// Nor does one this small that is at most this part of the step before:
// the steps shrink as Newton's do near a simple root, each about the
// square of the one before, so the rate after it is off by far less.
inline constexpr double kConvergingStep = 1e-12;
inline constexpr double kConvergingShrink = 1e-3;
// Below this part of the rate a step that is no longer at most half the
// one before follows the rounding of f, not its root.
inline constexpr double kRoundingStep = 1e-11;

// f at one rate: its value, the most its rounding may have moved it, and
// how far the rate it was worked out for may lie from the one asked (1 + r
// rounded to a double moves the rate by up to half its last place). f(r,
// noise) works out the two bounds only when `noise` is true: the search
// asks for them where a step may end, not for the slope or the bracket.
struct Sample {
  double value;
  double noise;
  double rate_noise = 0;
};

// NaN for NaN, else 1 with the sign of x (so -0.0 gives -1). Signs compare
// as doubles: a NaN sign equals nothing.
inline double signum(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }

// base ** exponent by binary exponentiation from the lowest bit; a negative
// exponent gives 1 over the power of its magnitude.
inline double integer_power(double base, int64_t exponent) {
  uint64_t n = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
  double result = 1.0;
  for (; n != 0; n >>= 1) {
    if (n & 1) result *= base;
    base *= base;
  }
  return exponent < 0 ? 1.0 / result : result;
}

// f's slope at r, by the central difference the search uses.
template <class F>
double slope(const F& f, double r) {
  const double h = std::max(std::fabs(r), 0.001) * 1e-7;
  return (f(r + h, false).value - f(r - h, false).value) / (h + h);
}

// The rate at which f is zero, as the member's decimal. Fails with
// "finance::{member} found no rate: ..." when no bracket has a sign change,
// and with "finance::{member} has no finite result here." when f is not a
// number at the bracket's low end: there every midpoint would count as a
// sign change and the search would report -0.9999 for a rate it never saw.
template <class F>
values::Value solve_rate(std::string_view member, const F& f, double guess) {
  // The rate a result stands for and how much of it f's rounding leaves
  // open: its noise over its slope, and the rounding of 1 + rate itself.
  auto result = [&](double rate, const Sample& at, double d) {
    return from_float(member, rate, at.noise / std::fabs(d) + at.rate_noise);
  };
  double r = guess;
  double last_step = std::numeric_limits<double>::infinity();
  for (int step = 0; step < kNewtonSteps; ++step) {
    const Sample y = f(r, true);
    if (y.value == 0) return result(r, y, slope(f, r));
    const double d = slope(f, r);
    if (d == 0.0 || !std::isfinite(d)) break;
    const double next = r - y.value / d;
    if (next <= -1.0 || !std::isfinite(next)) break;
    const double size = std::fabs(next - r);
    const double scale = std::fabs(next);
    if (size <= kSettledStep * scale || (size <= kConvergingStep * scale && size <= kConvergingShrink * last_step) ||
        (size <= kRoundingStep * scale && size > 0.5 * last_step))
      return result(next, y, d);
    last_step = size;
    r = next;
  }

  double lo = kBracketLow;
  const double low_sign = signum(f(lo, false).value);
  if (std::isnan(low_sign))
    values::throw_error(values::ErrorCategory::Value, fmt::format("finance::{} has no finite result here.", member));
  double hi = 1.0;
  double high_sign = signum(f(hi, false).value);
  while (high_sign == low_sign && hi < kBracketHighLimit) {
    hi *= 2.0;
    high_sign = signum(f(hi, false).value);
  }
  if (high_sign == low_sign)
    values::throw_error(
        values::ErrorCategory::Value,
        fmt::format("finance::{} found no rate: the cash flows need both payments and receipts.", member));
  for (int step = 0; step < kBisections; ++step) {
    const double mid = (lo + hi) * 0.5;
    // f(lo) is evaluated afresh in every step, as the search is defined;
    // a function of the rate alone gives it the sign it had when lo was set.
    if (signum(f(mid, false).value) == signum(f(lo, false).value))
      lo = mid;
    else
      hi = mid;
  }
  const double root = (hi + lo) * 0.5;
  return result(root, f(root, true), slope(f, root));
}

}  // namespace zelk::stdlib::finance
