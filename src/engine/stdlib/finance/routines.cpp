// The finance routines the member bodies share: argument readers, the
// decimal loan arithmetic and the float-to-decimal result.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/native_member.h"

namespace zelk::stdlib::finance {

namespace {

// The significant digits of a result worked out in floating point.
constexpr uint32_t kResultDigits = 13;

}  // namespace

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::Rounding;
using values::throw_error;
using values::Type;
using values::Value;

// An empty list passes, since all_of is true of nothing, so this says nothing about the argument
// count.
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
  // An item that is not a number becomes 0.0 instead of being dropped, so later flows keep their
  // index and with it their period or date.
  for (const Value& item : items) out.push_back(item.is_number() ? float_of(item) : 0.0);
  return out;
}

std::vector<double> year_fractions(const Value& dates, size_t flow_count, std::string_view member) {
  const std::span<const Value> items = elements_of(dates);
  // Kinds are tested before any as_date call below, and before the counts are compared.
  for (const Value& item : items)
    if (!item.is(Kind::Date)) throw_error(ErrorCategory::Value, fmt::format("finance::{}'s dates must be dates.", member));
  if (items.size() != flow_count)
    throw_error(ErrorCategory::Value, fmt::format("finance::{} needs one date per cash flow ({} flows, {} dates).",
                                                  member, flow_count, items.size()));
  // The counts are equal by now, so no flows also means no dates; this must come before
  // items.front().
  if (flow_count == 0) throw_error(ErrorCategory::Value, fmt::format("finance::{} needs cash flows.", member));
  const values::Date first = items.front().as_date();
  std::vector<double> out;
  out.reserve(items.size());
  // Years are counted from the first date in the list, not the earliest: 730 days after it gives
  // 2.0, and a date before it gives a negative fraction.
  for (const Value& item : items) out.push_back(static_cast<double>(item.as_date().days_since(first)) / 365.0);
  return out;
}

Decimal or_overflow(const std::optional<Decimal>& result) {
  if (!result) throw ExpressionError::overflow();
  return *result;
}

// (1 + rate) ^ periods, so a rate of 0.1 over 2 periods gives 1.21. Either step failing raises the
// overflow error.
Decimal growth(const Decimal& rate, int64_t periods) {
  return or_overflow(or_overflow(Decimal::one().checked_add(rate)).powi(periods));
}

// An uncertainty of 0 takes the early return below, which shows all 13 digits.
Value from_float(std::string_view member, double x) { return from_float(member, x, 0); }

Value from_float(std::string_view member, double x, double uncertainty) {
  const std::optional<Decimal> nearest = Decimal::from_f64(x);  // none for NaN, infinities and beyond 2^96
  if (!nearest) throw_error(ErrorCategory::Value, fmt::format("finance::{} has no finite result here.", member));
  const std::optional<Decimal> rounded = nearest->round_sf(kResultDigits, Rounding::HalfEven);
  const Decimal shown = rounded ? *rounded : *nearest;
  const std::optional<Decimal> spread = Decimal::from_f64(uncertainty);
  // A flat slope in solve_rate can make the uncertainty infinite or NaN, which has no decimal; x
  // == 0 must leave here because log10 below needs a nonzero value.
  if (!spread || !(uncertainty > 0) || x == 0) return decimal_result(shown);
  // The digits every value within the uncertainty of x rounds to alike:
  // from the 13 significant ones toward fewer, the first place at which
  // both ends of the interval round to the same.
  const std::optional<Decimal> low = nearest->checked_sub(*spread);
  const std::optional<Decimal> high = nearest->checked_add(*spread);
  if (!low || !high) return decimal_result(shown);
  // The decimal place of the 13th significant digit: for x = 12.5 the floor of log10 is 1, giving
  // 11 places. From 10^13 up it is negative and the loop does not run.
  const int first = int(kResultDigits) - 1 - int(std::floor(std::log10(std::fabs(x))));
  for (int places = std::min(first, int(Decimal::kMaxScale)); places >= 0; --places) {
    const std::optional<Decimal> a = low->round_dp(uint32_t(places), Rounding::HalfEven);
    const std::optional<Decimal> b = high->round_dp(uint32_t(places), Rounding::HalfEven);
    // With x = 0.12345678 and a spread of 0.000001, the ends differ at 6 places (0.123456 and
    // 0.123458) and agree at 5, so 0.12346 is returned.
    if (a && b && *a == *b) return decimal_result(places == first ? shown : *a);
  }
  // No place agreed, as with 0.5 give or take 0.1, whose ends round to 0 and 1 even at 0 places;
  // the 13-digit value is returned.
  return decimal_result(shown);
}

Value from_double_double(std::string_view member, special::DoubleDouble x) {
  const std::optional<Decimal> exact = special::to_decimal(x);  // none when not finite or beyond 2^96
  if (!exact) throw_error(ErrorCategory::Value, fmt::format("finance::{} has no finite result here.", member));
  const std::optional<Decimal> rounded = exact->round_sf(kResultDigits, Rounding::HalfEven);
  return decimal_result(rounded ? *rounded : *exact);
}

// Goes through the decimal, so the double is the conversion of the same value that the decimal and
// double-double paths start from.
double float_of(const Value& v) { return decimal_of(v).to_f64(); }

Value decimal_result(const Decimal& d) { return Value::decimal(d.normalize()); }

}  // namespace zelk::stdlib::finance
