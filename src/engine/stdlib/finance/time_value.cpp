// The closed formulas for the value of money over time: npv, fv, pv, the
// loan members and nper in decimal arithmetic, xnpv in doubles. Products,
// quotients and sums are taken in the order the formulas are written, so
// each rounding happens where a reader of the formula expects it.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/limits.h"

namespace zelk::stdlib::finance {

using values::Decimal;
using values::ErrorCategory;
using values::Rounding;
using values::throw_error;
using values::Value;

Value npv(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  Decimal total;
  int64_t period = 0;
  for (const Value& flow : elements_of(args[1])) {
    const Decimal g = growth(rate, period++);
    total = or_overflow(total.checked_add(or_overflow(decimal_of(flow).checked_div(g))));
  }
  return decimal_result(total);
}

Value fv(Args& args) {
  return decimal_result(or_overflow(decimal_of(args[2]).checked_mul(growth(decimal_of(args[0]), int_of(args[1])))));
}

Value pv(Args& args) {
  return decimal_result(or_overflow(decimal_of(args[2]).checked_div(growth(decimal_of(args[0]), int_of(args[1])))));
}

Value pmt(Args& args) { return decimal_result(payment(decimal_of(args[0]), int_of(args[1]), decimal_of(args[2]))); }

Value ipmt(Args& args) {
  return decimal_result(interest(decimal_of(args[0]), int_of(args[1]), int_of(args[2]), decimal_of(args[3])));
}

Value ppmt(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const int64_t per = int_of(args[1]);
  const int64_t nper = int_of(args[2]);
  const Decimal principal = decimal_of(args[3]);
  // The payment first: a loan without periods is reported as such before
  // any period is looked at.
  const Decimal p = payment(rate, nper, principal);
  return decimal_result(or_overflow(p.checked_sub(interest(rate, per, nper, principal))));
}

Value cumipmt(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const int64_t nper = int_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  const int64_t start = int_of(args[3]);
  const int64_t end = int_of(args[4]);
  if (end < start) throw_error(ErrorCategory::Value, "finance::cumipmt's start comes after its end.");
  // The periods the sum takes before it ends or meets a period outside the
  // loan (where interest refuses it).
  if (start >= 1 && start <= nper && std::min(end, nper) - start >= kMaxFinancePeriods)
    throw_error(ErrorCategory::Value,
                fmt::format("finance::cumipmt adds up at most {} periods.", kMaxFinancePeriods));
  // The sum of interest(rate, per, nper, principal) over the periods, with
  // the loan's payment worked out once, after the first period's check.
  std::optional<Decimal> p;
  Decimal total;
  for (int64_t per = start;; ++per) {
    check_period(per, nper);
    if (!p) p = payment(rate, nper, principal);
    const Decimal owed = balance_after(rate, principal, *p, per - 1);
    total = or_overflow(total.checked_add(or_overflow(owed.checked_mul(rate))));
    if (per == end) break;
  }
  return decimal_result(total);
}

Value cumprinc(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const int64_t nper = int_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  const int64_t start = int_of(args[3]);
  const int64_t end = int_of(args[4]);
  if (!(end <= nper && start >= 1 && start <= end))
    throw_error(ErrorCategory::Value, fmt::format("finance::cumprinc needs 1 ≤ start ≤ end ≤ {}.", nper));
  const Decimal before = balance(rate, nper, principal, start - 1);
  const Decimal after = balance(rate, nper, principal, end);
  return decimal_result(or_overflow(before.checked_sub(after)));
}

Value nper(Args& args) {
  const Decimal rate = decimal_of(args[0]);
  const Decimal pay = decimal_of(args[1]);
  const Decimal principal = decimal_of(args[2]);
  if (pay <= Decimal::zero()) throw_error(ErrorCategory::Value, "finance::nper's payment must be positive.");
  if (rate.is_zero()) return decimal_result(or_overflow(principal.checked_div(pay)));
  const Decimal x =
      or_overflow(Decimal::one().checked_sub(or_overflow(or_overflow(principal.checked_mul(rate)).checked_div(pay))));
  if (x <= Decimal::zero())
    throw_error(ErrorCategory::Value,
                "finance::nper: that payment doesn't cover the interest, so the loan is never repaid.");
  const Decimal a = or_overflow(x.ln());
  // No logarithm for 1 + rate <= 0, and none worth dividing by when it
  // rounds to 0: both read as an overflow.
  const Decimal b = or_overflow(or_overflow(Decimal::one().checked_add(rate)).ln());
  const Decimal periods = or_overflow((-a).checked_div(b));
  return decimal_result(or_overflow(periods.round_dp(20, Rounding::HalfEven)));
}

Value xnpv(Args& args) {
  const std::vector<double> amounts = flows(args[1]);
  const std::vector<double> years = year_fractions(args[2], amounts.size(), "xnpv");
  const double base = float_of(args[0]) + 1.0;
  double sum = 0.0;
  for (size_t i = 0; i < amounts.size(); ++i) sum += amounts[i] / std::pow(base, years[i]);
  return from_float("xnpv", sum);
}

}  // namespace zelk::stdlib::finance
