// allocate: a total split in proportion to weights so that the parts are
// whole steps of the total's kind (1 for an int, one unit of its last
// place for a decimal, the unit's minor unit for a quantity) and add up to
// the total exactly. Every part starts at its exact share rounded down to
// a step; the steps left over go to the largest remainders, the earlier
// weight first among equal ones.
#include <algorithm>
#include <numeric>

#include "engine/error/error.h"
#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/members.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/values/collection.h"
#include "engine/values/powers_of_ten.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::math {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Quantity;
using values::throw_error;
using values::Type;
using values::u128;
using values::Value;

namespace {

std::optional<Type> allocate_check(const ArgTypes& args) {
  if (!(is_number(args[0]) || is_quantity_type(args[0])) || !is_number_list(args[1])) return std::nullopt;
  return Type::array_of(args[0]);
}

// The smallest amount two parts may differ by. A decimal total's step
// comes from the places it carries, so 100.00 splits into cents.
Decimal step_of(const Value& total) {
  uint32_t places = 0;
  if (total.is_decimal()) places = total.as_decimal().scale();
  if (total.is(values::Kind::Quantity)) places = Quantity::places(total.as_quantity().unit);
  return *Decimal::from_mantissa_scale(1, places);
}

// A part in the total's kind, with the total's sign.
Value part_value(const Decimal& amount, const Value& total) {
  if (total.is_int()) {
    const std::optional<int64_t> n = amount.to_i64();
    if (!n) throw ExpressionError::overflow();
    return Value::integer(*n);
  }
  if (total.is(values::Kind::Quantity)) return Value::quantity(Quantity::make(amount, total.as_quantity().unit));
  return Value::decimal(amount);
}

// The part of a share below a whole step, as a count of units of the 28th
// place: shares carry at most 28 places and the remainder is below one
// step, at most 1, so the count is exact and fits. Comparing these counts
// orders the remainders without comparing decimals of mixed scales.
u128 remainder_key(const Decimal& remainder) { return steps::got(remainder.rescale(Decimal::kMaxScale)).mantissa(); }

Value allocate_body(std::vector<Value>& args) {
  const Value& total = args[0];
  const Decimal signed_total = decimal_of(total);
  const Decimal magnitude = signed_total.abs();
  const std::vector<Value>& weights = elements_of(args[1]);
  const size_t n = weights.size();

  Decimal weight_sum;
  bool negative_weight = false;
  for (size_t i = 0; const Value& v : weights) {
    values::poll_element(i++);
    const Decimal w = decimal_of(v);
    negative_weight = negative_weight || w.is_negative();
    weight_sum = steps::add(weight_sum, w);
  }
  if (negative_weight || weight_sum.is_zero())
    throw_error(ErrorCategory::Value, "allocate()'s weights must be 0 or more and not all 0.");

  // Each part starts as its share rounded down to whole steps; the share's
  // remainder past those steps decides who gets a leftover one. Dividing by
  // the step 10^-places is multiplying by 10^places, and count × step
  // carries exactly the step's places.
  const Decimal step = step_of(total);
  const Decimal steps_per_unit = *Decimal::from_parts(values::kU128Pow10[step.scale()], 0, false);
  const bool negative = signed_total.is_negative();
  std::vector<Value> parts;
  std::vector<u128> remainders;
  parts.reserve(n);
  remainders.reserve(n);
  Decimal floors_sum;
  for (size_t i = 0; const Value& v : weights) {
    values::poll_element(i++);
    const Decimal share = steps::div(steps::mul(magnitude, decimal_of(v)), weight_sum);
    const Decimal count = steps::got(steps::mul(share, steps_per_unit).floor().rescale(0));
    const Decimal floor = steps::mul(count, step);
    remainders.push_back(remainder_key(steps::sub(share, floor)));
    floors_sum = steps::add(floors_sum, floor);
    parts.push_back(part_value(negative ? floor.negated() : floor, total));
  }
  const std::optional<Decimal> leftover =
      steps::mul(steps::sub(magnitude, floors_sum), steps_per_unit).round_dp(0, values::Rounding::HalfEven);
  const std::optional<int64_t> leftover_steps = leftover ? leftover->to_i64() : std::nullopt;

  if (leftover_steps && *leftover_steps > 0 && n > 0) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return remainders[a] > remainders[b]; });
    // More steps than parts go round the order again from its start.
    const uint64_t k = static_cast<uint64_t>(*leftover_steps);
    const uint64_t rounds = k / n;
    const uint64_t extra = k % n;
    for (size_t rank = 0; rank < n; ++rank) {
      values::poll_element(rank);
      const uint64_t given = rounds + (rank < extra ? 1 : 0);
      if (given == 0) continue;
      Value& part = parts[order[rank]];
      const Decimal added = steps::mul(Decimal::from_i64(static_cast<int64_t>(given)), step);
      const Decimal amount = steps::add(decimal_of(part).abs(), added);
      part = part_value(negative ? amount.negated() : amount, total);
    }
  }
  return Value::array(values::Array::make(std::move(parts), values::type_of(total)));
}

}  // namespace

ModuleMember allocate_member() {
  return checked_member("math", "allocate", SpecName::Bare, 2, 2,
                        "(total: a number or quantity, weights: array of numbers)", allocate_check, allocate_body);
}

}  // namespace zelk::stdlib::math
