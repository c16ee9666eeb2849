// The one search that rate, irr and xirr share for the rate at which a
// function of the rate is zero: Newton steps from a guess, then a bracket
// from just above -1 closed by bisection. Every step is fixed, so a result
// is the same double on every run and reproducible outside the program.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/error/error.h"
#include "engine/stdlib/finance/finance.h"

namespace zelk::stdlib::finance {

// The search's fixed steps.
inline constexpr int kNewtonSteps = 100;
inline constexpr int kBisections = 300;
inline constexpr double kBracketLow = -0.9999;
inline constexpr double kBracketHighLimit = 1e6;  // hi doubles from 1 up to 2^20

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

// The rate at which f is zero, as the member's decimal (from_float). Fails
// with "finance::{member} found no rate: ..." when no bracket has a sign
// change, and with "finance::{member} has no finite result here." when f is
// not a number at the bracket's low end: there every midpoint would count as
// a sign change and the search would report -0.9999 for a rate it never saw.
template <class F>
values::Value solve_rate(std::string_view member, const F& f, double guess) {
  double r = guess;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double y = f(r);
    if (std::fabs(y) < 1e-12) return from_float(member, r);
    const double h = std::max(std::fabs(r), 0.001) * 1e-7;
    const double d = (f(r + h) - f(r - h)) / (h + h);
    if (d == 0.0 || !std::isfinite(d)) break;
    const double next = r - y / d;
    if (next <= -1.0 || !std::isfinite(next)) break;
    if (std::fabs(next - r) < std::max(std::fabs(r), 1.0) * 1e-14) return from_float(member, next);
    r = next;
  }

  double lo = kBracketLow;
  const double low_sign = signum(f(lo));
  if (std::isnan(low_sign))
    values::throw_error(values::ErrorCategory::Value, fmt::format("finance::{} has no finite result here.", member));
  double hi = 1.0;
  double high_sign = signum(f(hi));
  while (high_sign == low_sign && hi < kBracketHighLimit) {
    hi *= 2.0;
    high_sign = signum(f(hi));
  }
  if (high_sign == low_sign)
    values::throw_error(
        values::ErrorCategory::Value,
        fmt::format("finance::{} found no rate: the cash flows need both payments and receipts.", member));
  for (int step = 0; step < kBisections; ++step) {
    const double mid = (lo + hi) * 0.5;
    // f(lo) is evaluated afresh in every step, as the search is defined;
    // a function of the rate alone gives it the sign it had when lo was set.
    if (signum(f(mid)) == signum(f(lo)))
      lo = mid;
    else
      hi = mid;
  }
  return from_float(member, (hi + lo) * 0.5);
}

}  // namespace zelk::stdlib::finance
