// Quantity and percent kernels. Every quantity result goes through the
// quantity constructor, which rounds to the unit's places.
#include "engine/operators/quantity_kernels.h"

#include <fmt/format.h>

#include "engine/operators/number_kernels.h"
#include "engine/values/checked.h"

namespace zelk::ops {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::Quantity;
using values::Unit;

namespace {

// Both kinds count as money, so a clash between a Currency unit and a Money unit gets the message
// that names the two currencies, not the general one.
bool is_money(const Unit& u) { return u.kind == Unit::Kind::Currency || u.kind == Unit::Kind::Money; }

// Meant for units that passed is_money: a Currency unit prints as "USD" without its code being
// read, any other unit prints its code.
std::string currency_text(const Unit& u) { return u.kind == Unit::Kind::Currency ? "USD" : u.code.text(); }

// Both operands must be quantities; `message` otherwise.
void require_quantities(const Value& a, const Value& b, const char* message) {
  // Has to run before as_quantity is called on either operand, which is why each kernel here that
  // takes two quantities starts with it.
  if (!a.is(Kind::Quantity) || !b.is(Kind::Quantity)) throw ExpressionError(message);
}

// Both operands must already be known to be quantities. The left unit is passed first, so the
// message names the currencies in the order they were written.
void check_units(std::string_view verb, const Value& a, const Value& b) {
  if (auto error = mismatched_units(verb, a.as_quantity().unit, b.as_quantity().unit)) throw *error;
}

// Takes the finished amount, so rounding happens once, after the arithmetic and not on its inputs.
Value quantity_of(const Decimal& amount, const Unit& unit) { return Value::quantity(Quantity::make(amount, unit)); }

}  // namespace

// Returns the error instead of throwing it, so a caller can test units without a try block. For
// "add" with a Currency unit and a Money unit whose code is EUR, the text is "Cannot add USD and
// EUR; convert one first."
std::optional<ExpressionError> mismatched_units(std::string_view verb, const Unit& left, const Unit& right) {
  if (left == right) return std::nullopt;
  if (is_money(left) && is_money(right)) {
    return ExpressionError::with_category(
        fmt::format("Cannot {} {} and {}; convert one first.", verb, currency_text(left), currency_text(right)),
        ErrorCategory::Value);
  }
  // Also reached when only one side is money, because currency names would then describe just half
  // of the mismatch.
  return ExpressionError(fmt::format("Cannot {} quantities with different units", verb));
}

Value quantity_add(const Value& a, const Value& b) {
  require_quantities(a, b, "Expected quantities");
  check_units("add", a, b);
  const Quantity& x = a.as_quantity();
  return quantity_of(values::checked::add(x.value, b.as_quantity().value), x.unit);
}

Value quantity_subtract(const Value& a, const Value& b) {
  require_quantities(a, b, "Expected quantities");
  check_units("subtract", a, b);
  const Quantity& x = a.as_quantity();
  // Subtraction is the checked addition of the negated right operand, so swapping a and b would
  // flip the sign of the result.
  return quantity_of(values::checked::add(x.value, b.as_quantity().value.negated()), x.unit);
}

Value quantity_scale(const Value& q, const Value& n) {
  if (!q.is(Kind::Quantity)) throw ExpressionError("Expected quantity");
  const Quantity& x = q.as_quantity();
  // widen_number is also the type check for n: anything but an int or a decimal fails there with
  // "Expected number".
  return quantity_of(values::checked::mul(x.value, widen_number(n)), x.unit);
}

Value quantity_divide(const Value& q, const Value& n) {
  if (!q.is(Kind::Quantity)) throw ExpressionError("Expected quantity");
  const Quantity& x = q.as_quantity();
  return quantity_of(values::checked::div(x.value, widen_number(n)), x.unit);
}

Value quantity_ratio(const Value& a, const Value& b) {
  require_quantities(a, b, "Expected quantities");
  check_units("divide", a, b);
  // The units cancel, so the ratio is a plain decimal and skips quantity_of; it is not rounded to
  // the unit's places.
  return Value::decimal(values::checked::div(a.as_quantity().value, b.as_quantity().value));
}

// The stored value of the percentage is the factor itself, with no division by 100 here: a stored
// 0.15 applied to 200 gives 30. Only the kind of p is checked, so the caller must see to it that
// its unit is a percentage.
Value percent_apply_number(const Value& n, const Value& p) {
  if (!p.is(Kind::Quantity)) throw ExpressionError("Expected a number and a percentage");
  return Value::decimal(values::checked::mul(widen_number(n), p.as_quantity().value));
}

// The result keeps the unit of q, so the order matters: with the operands exchanged, the amount
// would come back in the unit of p.
Value percent_apply_quantity(const Value& q, const Value& p) {
  require_quantities(q, p, "Expected a quantity and a percentage");
  const Quantity& x = q.as_quantity();
  return quantity_of(values::checked::mul(x.value, p.as_quantity().value), x.unit);
}

// The product of the stored values keeps the unit of a: 0.5 times 0.5 is stored as 0.25.
Value percent_times_percent(const Value& a, const Value& b) {
  require_quantities(a, b, "Expected two percentages");
  const Quantity& x = a.as_quantity();
  return quantity_of(values::checked::mul(x.value, b.as_quantity().value), x.unit);
}

// There is no unit check because the units are expected to differ. The result stays in the unit of
// c, and the unit of t is dropped.
Value currency_times_tonnage(const Value& c, const Value& t) {
  require_quantities(c, t, "Expected currency and tonnage");
  const Quantity& x = c.as_quantity();
  return quantity_of(values::checked::mul(x.value, t.as_quantity().value), x.unit);
}

}  // namespace zelk::ops
