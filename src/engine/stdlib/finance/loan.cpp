// The loan arithmetic the time-value members share: powers of 1 + rate
// applied to an amount, the annuity factor, the level payment, the balance
// and the parts of the payments. Each is a closed form in which no two
// large amounts are subtracted and no power is formed that the decimal
// cannot hold, so that a late period of a long loan at a high rate keeps
// every digit and a payment whose (1 + rate)^nper leaves the decimal's
// range is still found.
//
// With b = 1/(1 + rate) for a rate above 0 and b = 1 + rate for a rate
// between -1 and 0 (so 0 < b < 1 either way), the annuity factor is
// T(m) = 1 + b + ... + b^(m-1), and a loan of principal P over n periods
// has, above 0 and below it:
//   payment             P (1 + rate) / T(n)           P b^n / T(n)
//   balance after k     P T(n - k) / T(n)             P b^k T(n - k) / T(n)
//   principal part of   P b^(n - per) / T(n)          P b^(per - 1) / T(n)
//     payment per
//   principal repaid    P b^(n - end) T(m) / T(n)     P b^(start - 1) T(m) / T(n)
//     start..end, m = end - start + 1
// A rate of 0 and a rate of -1 or below keep the plain formulas.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/error/error.h"
#include "engine/stdlib/finance/finance.h"

namespace zelk::stdlib::finance {

using values::Decimal;
using values::ErrorCategory;
using values::throw_error;

namespace {

const Decimal& tenth() {
  static const Decimal value = *Decimal::from_mantissa_scale(1, 1);
  return value;
}

// base^count when it holds every digit it shows: representable, and for a
// base below 1 at least 0.1 (a smaller one lost digits to the 28 places),
// or the base itself, which is exact.
std::optional<Decimal> full_power(const Decimal& base, bool shrinks, int64_t count) {
  std::optional<Decimal> power = base.powi(count);
  if (power && shrinks && count > 1 && *power < tenth()) return std::nullopt;
  return power;
}

// The largest count whose power full_power gives: its logarithm's worth of
// digits, 28 above 1 and 1 below, checked and halved until it holds (a
// single factor below 0.1 is the base itself, which is exact).
int64_t largest_full_count(const Decimal& base, bool shrinks, int64_t limit) {
  const double digits_per_factor = std::fabs(std::log10(base.to_f64()));
  const double fit = (shrinks ? 1.0 : 28.0) / digits_per_factor;
  int64_t count = fit >= double(limit) ? limit : std::max<int64_t>(1, int64_t(fit));
  while (count > 1 && !full_power(base, shrinks, count)) count /= 2;
  return count;
}

Decimal apply(const Decimal& x, const Decimal& power, bool multiply) {
  return or_overflow(multiply ? x.checked_mul(power) : x.checked_div(power));
}

// Whether 1 + rate > 0: the closed forms need a positive base.
bool positive_base(const Decimal& rate) { return rate > -Decimal::one(); }

Decimal one_plus(const Decimal& rate) { return or_overflow(Decimal::one().checked_add(rate)); }

// Refuses a loan without periods.
void no_periods(int64_t nper) {
  if (nper < 1) throw_error(ErrorCategory::Value, "A loan needs at least one period.");
}

// How far (1 + rate)^m is from 1, as m |ln(1 + rate)|: up to this the
// annuity factor is summed from its binomial series, beyond it
// 1 - b^m keeps all its digits.
constexpr double kSeriesReach = 0.5;

// x × (1 + rate) ** count (multiply) or x / (1 + rate) ** count, for a rate
// above -1 and a count of any size.
Decimal scaled_by_power(const Decimal& x, const Decimal& rate, uint64_t count, bool multiply) {
  if (count == 0 || rate.is_zero() || x.is_zero()) return x;
  const Decimal base = one_plus(rate);
  const bool shrinks = base < Decimal::one();
  const int64_t limit = count > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(count);
  if (uint64_t(limit) == count) {
    if (const std::optional<Decimal> whole = full_power(base, shrinks, limit)) return apply(x, *whole, multiply);
  }
  // The power in pieces: the amount moves toward its result with every
  // piece, so it leaves the range only when the result does, and reaches
  // 0 only when the result is below the last place.
  const int64_t step = largest_full_count(base, shrinks, limit);
  const Decimal piece = *full_power(base, shrinks, step);
  Decimal result = x;
  uint64_t left = count;
  while (left >= uint64_t(step) && !result.is_zero()) {
    result = apply(result, piece, multiply);
    left -= uint64_t(step);
  }
  if (left > 0 && !result.is_zero()) result = apply(result, *full_power(base, shrinks, int64_t(left)), multiply);
  return result;
}

uint64_t magnitude(int64_t n) { return n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n); }

}  // namespace

Decimal grown(const Decimal& x, const Decimal& rate, int64_t periods) {
  if (!positive_base(rate)) return or_overflow(x.checked_mul(growth(rate, periods)));
  return scaled_by_power(x, rate, magnitude(periods), periods >= 0);
}

Decimal discounted(const Decimal& x, const Decimal& rate, int64_t periods) {
  if (!positive_base(rate)) return or_overflow(x.checked_div(growth(rate, periods)));
  return scaled_by_power(x, rate, magnitude(periods), periods < 0);
}

Decimal annuity(const Decimal& rate, int64_t m) {
  if (m <= 0) return Decimal::zero();
  const Decimal base = one_plus(rate);
  const bool above = rate > Decimal::zero();
  if (double(m) * std::fabs(std::log1p(rate.to_f64())) <= kSeriesReach) {
    // s = ((1 + rate)^m - 1) / rate = sum over j of C(m, j) rate^(j-1),
    // from m down: its terms shrink at least twice as fast as 1/2^j here,
    // and none is subtracted from an amount it nearly equals.
    const Decimal count = Decimal::from_i64(m);
    Decimal term = count;
    Decimal sum = count;
    for (int64_t j = 1; j < m; ++j) {
      const Decimal factor = or_overflow(rate.checked_mul(Decimal::from_i64(m - j)));
      term = or_overflow(or_overflow(term.checked_mul(factor)).checked_div(Decimal::from_i64(j + 1)));
      const Decimal next = or_overflow(sum.checked_add(term));
      if (next == sum) break;
      sum = next;
    }
    if (!above) return sum;
    // Above 0 the factor counts in powers of 1/(1 + rate): it is s over
    // (1 + rate)^(m - 1) = (1 + rate s) / (1 + rate), at most e^0.5.
    const Decimal power = or_overflow(Decimal::one().checked_add(or_overflow(rate.checked_mul(sum))));
    return or_overflow(sum.scaled_ratio(base, power, 0, Decimal::kMaxScale));
  }
  // 1 - b^m is at least 1 - e^-0.5: no digit of it cancels.
  const Decimal bm = or_overflow(base.powi(above ? -m : m));
  const Decimal rest = or_overflow(Decimal::one().checked_sub(bm));
  // 1 - b is rate / (1 + rate) above 0 and -rate below.
  return above ? or_overflow(rest.scaled_ratio(base, rate, 0, Decimal::kMaxScale))
               : or_overflow(rest.checked_div(-rate));
}

Decimal payment(const Decimal& rate, int64_t nper, const Decimal& principal) {
  no_periods(nper);
  if (rate.is_zero()) return or_overflow(principal.checked_div(Decimal::from_i64(nper)));
  if (!positive_base(rate)) {
    const Decimal g = growth(rate, nper);
    const Decimal owed = or_overflow(or_overflow(principal.checked_mul(rate)).checked_mul(g));
    // g is exactly 1 for a rate of -2 and an even nper: no quotient, which
    // reads as an overflow.
    return or_overflow(owed.checked_div(or_overflow(g.checked_sub(Decimal::one()))));
  }
  const Decimal t = annuity(rate, nper);
  if (rate > Decimal::zero())
    return or_overflow(principal.scaled_ratio(one_plus(rate), t, 0, Decimal::kMaxScale));
  return grown(or_overflow(principal.checked_div(t)), rate, nper);
}

Decimal balance(const Decimal& rate, int64_t nper, const Decimal& principal, int64_t paid) {
  if (rate.is_zero() || !positive_base(rate)) {
    const Decimal p = payment(rate, nper, principal);
    if (rate.is_zero())
      return or_overflow(principal.checked_sub(or_overflow(p.checked_mul(Decimal::from_i64(paid)))));
    const Decimal g = growth(rate, paid);
    const Decimal grown_principal = or_overflow(principal.checked_mul(g));
    const Decimal paid_grown =
        or_overflow(or_overflow(p.checked_mul(or_overflow(g.checked_sub(Decimal::one())))).checked_div(rate));
    return or_overflow(grown_principal.checked_sub(paid_grown));
  }
  no_periods(nper);
  const Decimal share =
      or_overflow(principal.scaled_ratio(annuity(rate, nper - paid), annuity(rate, nper), 0, Decimal::kMaxScale));
  return rate > Decimal::zero() ? share : grown(share, rate, paid);
}

void check_period(int64_t per, int64_t nper) {
  if (per < 1 || per > nper)
    throw_error(ErrorCategory::Value, fmt::format("The period must be 1 to {}, not {}.", nper, per));
}

Decimal interest(const Decimal& rate, int64_t per, int64_t nper, const Decimal& principal) {
  check_period(per, nper);
  return or_overflow(balance(rate, nper, principal, per - 1).checked_mul(rate));
}

Decimal principal_part(const Decimal& rate, int64_t per, int64_t nper, const Decimal& principal) {
  if (rate.is_zero() || !positive_base(rate)) {
    const Decimal p = payment(rate, nper, principal);
    return or_overflow(p.checked_sub(interest(rate, per, nper, principal)));
  }
  no_periods(nper);
  check_period(per, nper);
  const Decimal level = or_overflow(principal.checked_div(annuity(rate, nper)));
  return rate > Decimal::zero() ? discounted(level, rate, nper - per) : grown(level, rate, per - 1);
}

Decimal principal_repaid(const Decimal& rate, int64_t nper, const Decimal& principal, int64_t start, int64_t end) {
  if (rate.is_zero() || !positive_base(rate))
    return or_overflow(balance(rate, nper, principal, start - 1).checked_sub(balance(rate, nper, principal, end)));
  const Decimal share = or_overflow(
      principal.scaled_ratio(annuity(rate, end - start + 1), annuity(rate, nper), 0, Decimal::kMaxScale));
  return rate > Decimal::zero() ? discounted(share, rate, nper - end) : grown(share, rate, start - 1);
}

Decimal interest_paid(const Decimal& rate, int64_t nper, const Decimal& principal, int64_t start, int64_t end) {
  if (rate.is_zero()) return Decimal::zero();
  if (rate > Decimal::zero()) {
    // r P (T(n - end + 1) + ... + T(n - start + 1)) / T(n), the factors
    // from the smallest up by T(m + 1) = 1 + T(m) / (1 + rate), which
    // shrinks every earlier rounding rather than growing it.
    const Decimal base = one_plus(rate);
    Decimal t = annuity(rate, nper - end + 1);
    Decimal sum = t;
    for (int64_t m = nper - end + 1; m < nper - start + 1; ++m) {
      t = or_overflow(Decimal::one().checked_add(or_overflow(t.checked_div(base))));
      sum = or_overflow(sum.checked_add(t));
    }
    const Decimal owed = or_overflow(principal.checked_mul(rate));
    return or_overflow(owed.scaled_ratio(sum, annuity(rate, nper), 0, Decimal::kMaxScale));
  }
  Decimal total;
  for (int64_t per = start; per <= end; ++per)
    total = or_overflow(total.checked_add(interest(rate, per, nper, principal)));
  return total;
}

}  // namespace zelk::stdlib::finance
