// The finance routines the member bodies share: argument readers, the
// decimal loan arithmetic and the float-to-decimal result.
#include <fmt/format.h>

#include <algorithm>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/native_member.h"

namespace zelk::stdlib::finance {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::Rounding;
using values::throw_error;
using values::Type;
using values::Value;

bool numbers(std::span<const Type> types) {
  return std::all_of(types.begin(), types.end(), [](const Type& t) { return math::is_number(t); });
}

bool is_dates(const Type& type) {
  const std::optional<Type> element = element_of(type);
  return element && Param::exact("date").accepts(*element);
}

std::vector<double> flows(const Value& cashflows) {
  const std::span<const Value> items = elements_of(cashflows);
  std::vector<double> out;
  out.reserve(items.size());
  for (const Value& item : items) out.push_back(item.is_number() ? float_of(item) : 0.0);
  return out;
}

std::vector<double> year_fractions(const Value& dates, size_t flow_count, std::string_view member) {
  const std::span<const Value> items = elements_of(dates);
  for (const Value& item : items)
    if (!item.is(Kind::Date)) throw_error(ErrorCategory::Value, fmt::format("finance::{}'s dates must be dates.", member));
  if (items.size() != flow_count)
    throw_error(ErrorCategory::Value, fmt::format("finance::{} needs one date per cash flow ({} flows, {} dates).",
                                                  member, flow_count, items.size()));
  if (flow_count == 0) throw_error(ErrorCategory::Value, fmt::format("finance::{} needs cash flows.", member));
  const values::Date first = items.front().as_date();
  std::vector<double> out;
  out.reserve(items.size());
  for (const Value& item : items) out.push_back(static_cast<double>(item.as_date().days_since(first)) / 365.0);
  return out;
}

Decimal or_overflow(const std::optional<Decimal>& result) {
  if (!result) throw ExpressionError::overflow();
  return *result;
}

Decimal growth(const Decimal& rate, int64_t periods) {
  return or_overflow(or_overflow(Decimal::one().checked_add(rate)).powi(periods));
}

Decimal payment(const Decimal& rate, int64_t nper, const Decimal& principal) {
  if (nper < 1) throw_error(ErrorCategory::Value, "A loan needs at least one period.");
  if (rate.is_zero()) return or_overflow(principal.checked_div(Decimal::from_i64(nper)));
  const Decimal g = growth(rate, nper);
  const Decimal owed = or_overflow(or_overflow(principal.checked_mul(rate)).checked_mul(g));
  // g rounds to exactly 1 for a rate too small to show in nper periods:
  // the quotient has no value, which reads as an overflow.
  return or_overflow(owed.checked_div(or_overflow(g.checked_sub(Decimal::one()))));
}

Decimal balance(const Decimal& rate, int64_t nper, const Decimal& principal, int64_t paid) {
  return balance_after(rate, principal, payment(rate, nper, principal), paid);
}

Decimal balance_after(const Decimal& rate, const Decimal& principal, const Decimal& p, int64_t paid) {
  if (rate.is_zero()) return or_overflow(principal.checked_sub(or_overflow(p.checked_mul(Decimal::from_i64(paid)))));
  const Decimal g = growth(rate, paid);
  const Decimal grown = or_overflow(principal.checked_mul(g));
  const Decimal paid_grown = or_overflow(
      or_overflow(p.checked_mul(or_overflow(g.checked_sub(Decimal::one())))).checked_div(rate));
  return or_overflow(grown.checked_sub(paid_grown));
}

void check_period(int64_t per, int64_t nper) {
  if (per < 1 || per > nper)
    throw_error(ErrorCategory::Value, fmt::format("The period must be 1 to {}, not {}.", nper, per));
}

Decimal interest(const Decimal& rate, int64_t per, int64_t nper, const Decimal& principal) {
  check_period(per, nper);
  return or_overflow(balance(rate, nper, principal, per - 1).checked_mul(rate));
}

Value from_float(std::string_view member, double x) {
  const std::optional<Decimal> nearest = Decimal::from_f64(x);  // none for NaN, infinities and beyond 2^96
  if (!nearest) throw_error(ErrorCategory::Value, fmt::format("finance::{} has no finite result here.", member));
  const std::optional<Decimal> rounded = nearest->round_sf(13, Rounding::HalfEven);
  return decimal_result(rounded ? *rounded : *nearest);
}

double float_of(const Value& v) { return decimal_of(v).to_f64(); }

Value decimal_result(const Decimal& d) { return Value::decimal(d.normalize()); }

}  // namespace zelk::stdlib::finance
