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
// The interest paid with payments start..end is the payments made less the
// principal repaid, m × payment - principal repaid; written as the sum of
// the periods' interest, r × the balances, it has no difference in it:
//   interest paid       r P m (T(a) + b^a V(m - 1)) / T(n),  a = n - end + 1
//     above 0, with V(q) = (T(1) + ... + T(q)) / (q + 1)
//   interest paid       r P (b^(start - 1) W(m) + m b^end T(n - end)) / T(n)
//     below 0, with W(m) = 1 + 2b + ... + m b^(m-1)
// A rate of 0 and a rate of -1 or below keep the plain formulas.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/error/error.h"
#include "engine/values/decimal_power.h"
#include "engine/stdlib/finance/finance.h"

namespace zelk::stdlib::finance {

using values::Decimal;
using values::ErrorCategory;
using values::throw_error;

namespace {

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
  // A power above 1 that fits holds every digit it shows: one product or
  // quotient applies it.
  if (base > Decimal::one() && count <= uint64_t(INT64_MAX)) {
    if (const std::optional<Decimal> whole = base.powi(int64_t(count))) return apply(x, *whole, multiply);
  }
  // A power below 1 keeps only the digits its 28 places hold, and one
  // beyond the range none: applied to the amount in one step instead,
  // rounded once at the result's size, so that it leaves the range only
  // when its result does and reaches 0 only when the result is below the
  // last place. A count past the 64-bit range takes its power in two steps.
  Decimal result = x;
  for (uint64_t left = count; left > 0;) {
    const int64_t step = left > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(left);
    result = or_overflow(values::times_power(result, base, multiply ? step : -step));
    left -= uint64_t(step);
  }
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
  // m level payments of P / n: one quotient, where a difference of two
  // balances would keep only the digits of the principal's last place.
  if (rate.is_zero()) {
    no_periods(nper);
    return or_overflow(
        principal.scaled_ratio(Decimal::from_i64(end - start + 1), Decimal::from_i64(nper), 0, Decimal::kMaxScale));
  }
  if (!positive_base(rate))
    return or_overflow(balance(rate, nper, principal, start - 1).checked_sub(balance(rate, nper, principal, end)));
  const Decimal share = or_overflow(
      principal.scaled_ratio(annuity(rate, end - start + 1), annuity(rate, nper), 0, Decimal::kMaxScale));
  return rate > Decimal::zero() ? discounted(share, rate, nper - end) : grown(share, rate, start - 1);
}

namespace {

// Up to this size of u = q |ln(1 + rate)| the sums V and W below are taken
// from their series, beyond it from their closed forms: near u = 1 each
// loses about as little to its alternating terms as the closed form loses
// to its one difference (a factor of 2 or so), and far from it one of them
// loses more.
constexpr double kSumsSeriesReach = 1.0;

bool within_series(const Decimal& rate, int64_t q) {
  return double(q) * std::fabs(std::log1p(rate.to_f64())) <= kSumsSeriesReach;
}

// Sums the alternating series first + t1 + t2 + ..., each term the one
// before times next(j, term) for j = 0, 1, ..., until a term is 0 or no
// longer moves the sum: within the reach each term is at most two thirds
// of the one before.
template <class Next>
Decimal series(const Decimal& first, Next next) {
  Decimal term = first;
  Decimal sum = first;
  for (int64_t j = 0; !term.is_zero(); ++j) {
    term = next(j, term);
    const Decimal following = or_overflow(sum.checked_add(term));
    if (following == sum) break;
    sum = following;
  }
  return sum;
}

Decimal times(const Decimal& a, int64_t k) { return or_overflow(a.checked_mul(Decimal::from_i64(k))); }
Decimal over(const Decimal& a, int64_t k) { return or_overflow(a.checked_div(Decimal::from_i64(k))); }

// x × a × b / d, overflowing only when the result does: a × b may pass the
// range where the result does not (a long loan's balances summed over its
// first). It is then at least d and a × b / d at least 1, where its 28
// places keep every digit it has: worked out first in one rounding, it
// costs x's product no digit.
Decimal product_over(const Decimal& x, const Decimal& a, const Decimal& b, const Decimal& d) {
  if (const std::optional<Decimal> product = a.checked_mul(b))
    return or_overflow(x.scaled_ratio(*product, d, 0, Decimal::kMaxScale));
  return or_overflow(x.checked_mul(or_overflow(a.scaled_ratio(b, d, 0, Decimal::kMaxScale))));
}

// V(q) = (T(1) + ... + T(q)) / (q + 1), for a rate above 0: q/2 - x q(q-1)/6
// + ..., the j-th term C(q, j + 1) (-x)^j / (j + 2) with x = 1 - b =
// rate / (1 + rate), each term from the one before in one rounding (a
// small x rounded on its own would keep few digits); beyond the series'
// reach (1 - T(q + 1) / (q + 1)) / x, a difference that keeps all but a
// digit.
Decimal mean_of_annuities(const Decimal& rate, int64_t q) {
  if (q <= 0) return Decimal::zero();
  if (within_series(rate, q)) {
    const Decimal base = one_plus(rate);
    return series(over(Decimal::from_i64(q), 2), [&](int64_t j, const Decimal& term) {
      if (q - 1 - j <= 0) return Decimal::zero();
      return or_overflow(term.scaled_ratio(times(-rate, q - 1 - j), times(base, j + 3), 0, Decimal::kMaxScale));
    });
  }
  const Decimal rest = or_overflow(Decimal::one().checked_sub(over(annuity(rate, q + 1), q + 1)));
  return or_overflow(rest.scaled_ratio(one_plus(rate), rate, 0, Decimal::kMaxScale));
}

// r P W(m) / T(n), `owed` being r P and `total` T(n), for a rate between -1
// and 0, with W(m) = 1 + 2b + ... + m b^(m-1) and x = -rate. Within the
// series' reach W(m) is m + 1 times m/2 - x m(m-1)/3 + ..., the j-th term
// (j + 1) C(m, j + 1) (-x)^j / (j + 2), a mean at least m / 2e; beyond it
// (T(m) - m b^m) / x, whose difference keeps all but a digit, taken over
// x T(n) = 1 - b^n, at least 1 - 1/e there. W(m) over m + 1 is never held on
// its own: beyond the reach it is far below 1 for a long loan, and its 28
// places would keep ever fewer digits of what m + 1 times it gives back.
Decimal weighted_share(const Decimal& owed, const Decimal& rate, int64_t m, const Decimal& total) {
  if (within_series(rate, m)) {
    const Decimal mean = series(over(Decimal::from_i64(m), 2), [&](int64_t j, const Decimal& term) {
      if (m - 1 - j <= 0) return Decimal::zero();
      const Decimal factor = times(times(rate, j + 2), m - 1 - j);
      return or_overflow(term.scaled_ratio(factor, times(Decimal::from_i64(j + 1), j + 3), 0, Decimal::kMaxScale));
    });
    return product_over(owed, mean, or_overflow(Decimal::from_i64(m).checked_add(Decimal::one())), total);
  }
  const Decimal rest = or_overflow(annuity(rate, m).checked_sub(grown(Decimal::from_i64(m), rate, m)));
  return or_overflow(owed.scaled_ratio(rest, or_overflow(rate.checked_mul(total)).negated(), 0, Decimal::kMaxScale));
}

// part(owed) × b^k, b = 1 + rate between 0 and 1, for a part linear in the
// amount owed: the part at the amount's size and the power applied last,
// rounded once at the size the result has. A part that passes the range on
// its own while the power brings it back (the interest of late periods of
// a long loan of a large principal, whose product of principal and period
// count passes it) takes the power's first j factors into the amount
// instead, j the fewest that keep the part in range: the amount then still
// holds every digit the result shows. Overflows only when the whole power
// taken into the amount leaves the part out of range.
template <class Part>
Decimal part_then_power(const Decimal& owed, const Decimal& rate, int64_t k, const Part& part) {
  const auto tried = [&](int64_t j) -> std::optional<Decimal> {
    try {
      return part(j == 0 ? owed : grown(owed, rate, j));
    } catch (const values::ExpressionError& error) {
      if (k == 0 || error.category != ErrorCategory::Overflow) throw;
      return std::nullopt;
    }
  };
  if (std::optional<Decimal> whole = tried(0)) return grown(*whole, rate, k);
  // The fewest factors that bring the part into range, between `fails` and
  // `fits`, by halves: a part shrinks with every factor.
  std::optional<Decimal> at_fits = tried(k);
  if (!at_fits) throw values::ExpressionError::overflow();
  int64_t fails = 0, fits = k;
  while (fits - fails > 1) {
    const int64_t middle = fails + (fits - fails) / 2;
    if (std::optional<Decimal> part_there = tried(middle)) {
      fits = middle;
      at_fits = std::move(part_there);
    } else {
      fails = middle;
    }
  }
  return grown(*at_fits, rate, k - fits);
}

}  // namespace

Decimal interest_paid(const Decimal& rate, int64_t nper, const Decimal& principal, int64_t start, int64_t end) {
  if (rate.is_zero()) return Decimal::zero();
  const int64_t m = end - start + 1;
  if (!positive_base(rate)) {
    // Payments made less principal repaid, by the plain formulas.
    const Decimal paid = times(payment(rate, nper, principal), m);
    return or_overflow(paid.checked_sub(principal_repaid(rate, nper, principal, start, end)));
  }
  const Decimal owed = or_overflow(principal.checked_mul(rate));
  const Decimal total = annuity(rate, nper);
  if (rate > Decimal::zero()) {
    // b^a V(m - 1) is added to T(a), at least 1: its own rounding is far
    // below the sum's last place.
    const int64_t a = nper - end + 1;
    const Decimal later = discounted(mean_of_annuities(rate, m - 1), rate, a);
    const Decimal mean = or_overflow(annuity(rate, a).checked_add(later));
    return product_over(owed, mean, Decimal::from_i64(m), total);
  }
  // Below 0 both parts may be far below 1 by their powers of b: each is
  // worked out at the amount's size and its power applied last, rounded
  // once at the size it has (28 places of a small number keep few digits).
  const Decimal early = part_then_power(owed, rate, start - 1, [&](const Decimal& amount) {
    return weighted_share(amount, rate, m, total);
  });
  const Decimal rest = annuity(rate, nper - end);
  const Decimal late = part_then_power(owed, rate, end, [&](const Decimal& amount) {
    return product_over(amount, rest, Decimal::from_i64(m), total);
  });
  return or_overflow(early.checked_add(late));
}

}  // namespace zelk::stdlib::finance
