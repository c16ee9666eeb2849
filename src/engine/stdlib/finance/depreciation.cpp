// Rate conversion (effect in decimals, nominal in doubles) and the four
// depreciation members: straight line, sum of the years' digits, declining
// balance with a factor, and fixed-rate declining balance with a partial
// first year.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::finance {

using values::Decimal;
using values::ErrorCategory;
using values::Rounding;
using values::throw_error;
using values::Value;

namespace {

// The check every depreciation member makes first.
void check_asset(std::string_view member, const Decimal& cost, const Decimal& salvage, const Decimal& life) {
  if (life <= Decimal::zero() || cost < Decimal::zero() || salvage < Decimal::zero())
    throw_error(ErrorCategory::Value, fmt::format("finance::{} needs a positive life and costs of 0 or more.", member));
}

Decimal add(const Decimal& a, const Decimal& b) { return or_overflow(a.checked_add(b)); }
Decimal sub(const Decimal& a, const Decimal& b) { return or_overflow(a.checked_sub(b)); }
Decimal mul(const Decimal& a, const Decimal& b) { return or_overflow(a.checked_mul(b)); }
Decimal div(const Decimal& a, const Decimal& b) { return or_overflow(a.checked_div(b)); }

// Up to this m |ln(1 + r/m)|, (1 + r/m)^m lies within e^0.5 of 1 and effect
// sums its binomial series; beyond it the power is far enough from 1.
constexpr double kEffectSeriesReach = 0.5;

[[noreturn]] void ddb_period() {
  throw_error(ErrorCategory::Value, "finance::ddb's period must be 1 to the asset's life.");
}

}  // namespace

Value effect(Args& args) {
  const Decimal nominal_rate = decimal_of(args[0]);
  const int64_t m = int_of(args[1]);
  if (m < 1) throw_error(ErrorCategory::Value, "finance::effect needs at least one period a year.");
  const Decimal periods = Decimal::from_i64(m);
  const double per_period = nominal_rate.to_f64() / static_cast<double>(m);
  if (static_cast<double>(m) * std::fabs(std::log1p(per_period)) <= kEffectSeriesReach) {
    // (1 + r/m)^m - 1 near 0, where the power would keep few digits of its
    // distance from 1: the sum of C(m, j) (r/m)^j from j = 1, each term
    // from the last as term × r (m - j) / ((j + 1) m), from the exact r.
    Decimal term = nominal_rate;
    Decimal sum = nominal_rate;
    for (int64_t j = 1; j < m; ++j) {
      term = or_overflow(term.scaled_ratio(mul(nominal_rate, Decimal::from_i64(m - j)),
                                           mul(Decimal::from_i64(j + 1), periods), 0, Decimal::kMaxScale));
      const Decimal next = add(sum, term);
      if (next == sum) break;
      sum = next;
    }
    return decimal_result(sum);
  }
  const Decimal g = growth(div(nominal_rate, periods), m);
  return decimal_result(sub(g, Decimal::one()));
}

Value nominal(Args& args) {
  const double e = float_of(args[0]);
  const int64_t m = int_of(args[1]);
  if (m < 1) throw_error(ErrorCategory::Value, "finance::nominal needs at least one period a year.");
  const double periods = static_cast<double>(m);
  // (1 + e)^(1/m) - 1 as e^(ln(1 + e)/m) - 1 taken whole: the power lies
  // near 1, and subtracting 1 from it kept as few digits of a small rate
  // as it lay near.
  return from_float("nominal", std::expm1(std::log1p(e) / periods) * periods);
}

Value sln(Args& args) {
  const Decimal cost = decimal_of(args[0]);
  const Decimal salvage = decimal_of(args[1]);
  const Decimal life = decimal_of(args[2]);
  check_asset("sln", cost, salvage, life);
  return decimal_result(div(sub(cost, salvage), life));
}

Value syd(Args& args) {
  const Decimal cost = decimal_of(args[0]);
  const Decimal salvage = decimal_of(args[1]);
  const Decimal life = decimal_of(args[2]);
  const Decimal per = decimal_of(args[3]);
  check_asset("syd", cost, salvage, life);
  if (per < Decimal::one() || per > life)
    throw_error(ErrorCategory::Value, "finance::syd's period must be 1 to the asset's life.");
  const Decimal remaining = add(sub(life, per), Decimal::one());
  const Decimal numerator = mul(mul(sub(cost, salvage), remaining), Decimal::from_i64(2));
  return decimal_result(div(numerator, mul(life, add(life, Decimal::one()))));
}

Value ddb(Args& args) {
  const Decimal cost = decimal_of(args[0]);
  const Decimal salvage = decimal_of(args[1]);
  const Decimal life = decimal_of(args[2]);
  const Decimal factor = args.size() > 4 ? decimal_of(args[4]) : Decimal::from_i64(2);
  check_asset("ddb", cost, salvage, life);
  // The period counts whole periods: 2.0 is the second, 2.5 is none.
  const Decimal per = decimal_of(args[3]);
  if (!per.is_integer() || per < Decimal::one() || per > life) ddb_period();
  if (per > Decimal::from_i64(kMaxFinancePeriods))
    throw_error(ErrorCategory::Value, fmt::format("finance::ddb walks through at most {} periods.", kMaxFinancePeriods));
  const int64_t periods = *per.to_i64();
  Decimal depreciated;
  Decimal d;
  // A period is a handful of decimal operations on scalar arguments the
  // check charged nothing to walk: each pays its step.
  for (int64_t k = 1; k <= periods; ++k) {
    charge_work(1);
    const Decimal book = sub(cost, depreciated);
    const Decimal candidate = div(mul(book, factor), life);
    d = std::max(Decimal::zero(), std::min(candidate, sub(book, salvage)));
    // Nothing written off leaves the book value, and so every later
    // period's amount, as it is: all of them are 0.
    if (d.is_zero()) break;
    depreciated = add(depreciated, d);
  }
  return decimal_result(d);
}

Value db(Args& args) {
  const Decimal cost = decimal_of(args[0]);
  const Decimal salvage = decimal_of(args[1]);
  const int64_t life = int_of(args[2]);
  const int64_t per = int_of(args[3]);
  const int64_t months = args.size() > 4 ? int_of(args[4]) : 12;
  check_asset("db", cost, salvage, Decimal::from_i64(life));
  if (cost.is_zero() || months < 1 || months > 12)
    throw_error(ErrorCategory::Value, "finance::db needs a cost above 0 and months 1 to 12.");
  // A partial first year leaves the rest of a year after the life.
  const __int128 last = months < 12 ? __int128(life) + 1 : __int128(life);
  if (per < 1 || per > last)
    throw_error(ErrorCategory::Value,
                fmt::format("finance::db's period must be 1 to {}.", Decimal::from_i128(last)->to_string()));

  const Decimal ratio = div(salvage, cost);
  Decimal rate = Decimal::one();
  if (!ratio.is_zero()) {
    const Decimal p = or_overflow(ratio.powd(div(Decimal::one(), Decimal::from_i64(life))));
    rate = sub(Decimal::one(), p);
  }
  rate = or_overflow(rate.round_dp(3, Rounding::HalfEven));

  const Decimal share = div(Decimal::from_i64(months), Decimal::from_i64(12));
  Decimal d = mul(mul(cost, rate), share);
  Decimal depreciated = d;
  // The walk stays short without a limit of its own: a rate that rounds to
  // a nonzero third place needs |ln(salvage / cost)| / life of at least
  // about 0.0005, and no ratio of two decimals has a logarithm beyond 131,
  // so such a life has at most some 262,000 periods. A rate of 0 writes off
  // nothing, and once a period writes off nothing, neither does any later one.
  for (int64_t k = 2; k <= per && !d.is_zero(); ++k) {
    d = mul(sub(cost, depreciated), rate);
    if (months < 12 && k == last) d = mul(mul(sub(cost, depreciated), rate), sub(Decimal::one(), share));
    if (k < per) depreciated = add(depreciated, d);
  }
  return decimal_result(or_overflow(d.round_dp(10, Rounding::HalfEven)));
}

}  // namespace zelk::stdlib::finance
