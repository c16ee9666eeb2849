// The closed formulas for the value of money over time: npv, fv, pv, the
// loan members and nper in decimal arithmetic, xnpv in double-double. The loan
// members rest on loan.cpp's closed forms, which subtract no two large
// amounts; nper takes its two logarithms over the rate.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/special/double_double.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::finance {

using special::DoubleDouble;
using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Rounding;
using values::throw_error;
using values::Value;

Value npv(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  Decimal total;
  int64_t period = 0;
  for (const Value& flow : elements_of(args[1])) {
    // Each flow takes a power of 1 + rate: a step a multiplication (work.h).
    charge_work(std::bit_width(uint64_t(period)));
    total = or_overflow(total.checked_add(discounted(decimal_of(flow), rate, period++)));
  }
  return decimal_result(total);
}

Value fv(Args& args) { return decimal_result(grown(decimal_of(args[2]), decimal_of(args[0]), int_of(args[1]))); }

Value pv(Args& args) {
  return decimal_result(discounted(decimal_of(args[2]), decimal_of(args[0]), int_of(args[1])));
}

Value pmt(Args& args) { return decimal_result(payment(decimal_of(args[0]), int_of(args[1]), decimal_of(args[2]))); }

Value ipmt(Args& args) {
  return decimal_result(interest(decimal_of(args[0]), int_of(args[1]), int_of(args[2]), decimal_of(args[3])));
}

Value ppmt(Args& args) {
  return decimal_result(principal_part(decimal_of(args[0]), int_of(args[1]), int_of(args[2]), decimal_of(args[3])));
}

Value cumipmt(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const int64_t nper = int_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  const int64_t start = int_of(args[3]);
  const int64_t end = int_of(args[4]);
  if (end < start) throw_error(ErrorCategory::Value, "finance::cumipmt's start comes after its end.");
  // The first period outside 1 to nper is refused, in order.
  check_period(start, nper);
  if (end > nper) check_period(nper + 1, nper);
  return decimal_result(interest_paid(rate, nper, principal, start, end));
}

Value cumprinc(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const int64_t nper = int_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  const int64_t start = int_of(args[3]);
  const int64_t end = int_of(args[4]);
  if (!(end <= nper && start >= 1 && start <= end))
    throw_error(ErrorCategory::Value, fmt::format("finance::cumprinc needs 1 ≤ start ≤ end ≤ {}.", nper));
  return decimal_result(principal_repaid(rate, nper, principal, start, end));
}

namespace {

// Up to this size of z, ln(1 + z) / z is summed from its series; beyond it
// ln(1 + z) itself keeps its digits.
const Decimal& log_series_reach() {
  static const Decimal value = *Decimal::from_mantissa_scale(1, 1);
  return value;
}

// ln(1 + z) / z, z > -1 and not 0. Near 0 by 1 - z/2 + z^2/3 - ..., a value
// near 1 that keeps every digit a small ln(1 + z), with at most 28 places,
// would lose.
Decimal log_ratio(const Decimal& z) {
  if (z.abs() > log_series_reach())
    return or_overflow(or_overflow(or_overflow(Decimal::one().checked_add(z)).ln()).checked_div(z));
  Decimal sum = Decimal::one();
  Decimal power = Decimal::one();
  for (int64_t k = 1;; ++k) {
    power = or_overflow(power.checked_mul(-z));
    const Decimal next = or_overflow(sum.checked_add(or_overflow(power.checked_div(Decimal::from_i64(k + 1)))));
    if (next == sum) return sum;
    sum = next;
  }
}

}  // namespace

Value nper(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const Decimal pay = decimal_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  if (pay <= Decimal::zero()) throw_error(ErrorCategory::Value, "finance::nper's payment must be positive.");
  if (rate.is_zero()) return decimal_result(or_overflow(principal.checked_div(pay)));
  const Decimal owed = or_overflow(principal.checked_mul(rate));
  // The part of a payment the first period's interest takes.
  const Decimal share = or_overflow(owed.checked_div(pay));
  const Decimal x = or_overflow(Decimal::one().checked_sub(share));
  if (x <= Decimal::zero())
    throw_error(ErrorCategory::Value,
                "finance::nper: that payment doesn't cover the interest, so the loan is never repaid.");
  // No logarithm of 1 + rate <= 0: an overflow.
  if (!(rate > -Decimal::one())) throw ExpressionError::overflow();
  // -ln(1 - share) / ln(1 + rate), both logarithms over rate, where they
  // are near 1 when small: -ln(1 - share) / rate is
  // (principal / pay) × ln(1 - share) / -share.
  Decimal top;
  if (share.abs() <= log_series_reach()) {
    top = or_overflow(or_overflow(principal.checked_div(pay)).checked_mul(log_ratio(-share)));
  } else {
    // ln(1 - share) as ln(pay - principal × rate) - ln(pay), exact
    // differences both, so that a payment just above the interest keeps
    // the digits a small 1 - share would lose.
    const std::optional<Decimal> left = pay.checked_sub(owed);
    const Decimal ln_x = left && *left > Decimal::zero()
                             ? or_overflow(or_overflow(left->ln()).checked_sub(or_overflow(pay.ln())))
                             : or_overflow(x.ln());
    top = or_overflow((-ln_x).checked_div(rate));
  }
  const Decimal periods = or_overflow(top.checked_div(log_ratio(rate)));
  return decimal_result(or_overflow(periods.round_dp(20, Rounding::HalfEven)));
}

Value xnpv(Args& args) {
  const std::vector<double> amounts = flows(args[1]);
  const std::vector<double> years = year_fractions(args[2], amounts.size(), "xnpv");
  const double base = float_of(args[0]) + 1.0;
  if (!(base > 0)) {
    // No logarithm: the double power, whose answer for a base of 0 or below
    // is an infinity or not a number, which has no finite result.
    double sum = 0.0;
    for (size_t i = 0; i < amounts.size(); ++i) sum += amounts[i] / std::pow(base, years[i]);
    return from_float("xnpv", sum);
  }
  // In double-double from the decimals: the flows of a net present value
  // cancel, often to a few parts in a thousand of them, and every one of
  // them then shows in its digits. Each flow over (1 + rate)^(days / 365)
  // as e^(-(days / 365) ln(1 + rate)).
  const DoubleDouble growth_rate = special::log(special::from_decimal(decimal_of(args[0])) + 1.0);
  const std::span<const Value> items = elements_of(args[1]);
  DoubleDouble sum;
  for (size_t i = 0; i < items.size(); ++i) {
    // A step a flow for its exponential (work.h).
    charge_work(1);
    if (!items[i].is_number()) continue;
    const DoubleDouble days{static_cast<double>(std::llround(years[i] * 365.0)), 0};
    const DoubleDouble discount = special::exp(-(growth_rate * days / 365.0));
    sum = sum + special::from_decimal(decimal_of(items[i])) * discount;
  }
  return from_double_double("xnpv", sum);
}

}  // namespace zelk::stdlib::finance
