// Unary kernels. Each checks its operand's kind first; negating the most
// negative value of a fixed-width part is an overflow, never a wrap.
#include "engine/operators/unary_kernels.h"

#include "engine/error/error.h"

namespace zelk::ops {

using values::ExpressionError;
using values::Kind;

namespace {

// The shift is done unsigned because the top bit lies outside the positive range of the signed
// type.
constexpr values::i128 kI128Min = values::i128(values::u128(1) << 127);

}  // namespace

Value numeric_negate(const Value& v) {
  if (v.is_int()) {
    // The positive range ends one short of the negative one, so this value has no counterpart and
    // negating it would be undefined behaviour.
    if (v.as_int() == INT64_MIN) throw ExpressionError::overflow();
    return Value::integer(-v.as_int());
  }
  if (v.is_decimal()) return Value::decimal(v.as_decimal().negated());
  throw ExpressionError("Expected number");
}

// Has no kind check of its own and returns an operand of any kind unchanged, so the rule table
// alone decides where a plus sign is allowed.
Value unary_plus(const Value& v) { return v; }

Value factorial(const Value& v) {
  if (!v.is_int()) throw ExpressionError("Expected int");
  const int64_t n = v.as_int();
  if (n < 0) throw ExpressionError("Factorial (!) is not defined for negative numbers.");
  // This bound is what lets the loop multiply without overflow checks: 20! is 2432902008176640000
  // and fits, 21! does not.
  if (n > kMaxFactorial) {
    throw ExpressionError(
        "Factorial (!) overflows a 64-bit int above 20! — the largest value this engine can represent.");
  }
  int64_t product = 1;
  // Starting at 2 skips the loop for 0 and 1, which both give 1.
  for (int64_t i = 2; i <= n; ++i) product *= i;
  return Value::integer(product);
}

Value duration_negate(const Value& v) {
  if (!v.is(Kind::Duration)) throw ExpressionError("Expected duration");
  values::Duration d = v.as_duration();
  // Months and nanoseconds are separate fields of different widths, so each is tested against its
  // own minimum, before either is changed.
  if (d.months == INT64_MIN || d.nanos == kI128Min) throw ExpressionError::overflow();
  d.months = -d.months;
  d.nanos = -d.nanos;
  return Value::duration(d);
}

Value complex_negate(const Value& v) {
  if (!v.is(Kind::Complex)) throw ExpressionError("Expected complex");
  const values::Complex& c = v.as_complex();
  return Value::complex(values::Complex{c.real.negated(), c.imag.negated()});
}

Value quantity_negate(const Value& v) {
  if (!v.is(Kind::Quantity)) throw ExpressionError("Expected quantity");
  const values::Quantity& q = v.as_quantity();
  // The result is rebuilt through make with the same unit, so it meets the same rounding rule as
  // other quantities.
  return Value::quantity(values::Quantity::make(q.value.negated(), q.unit));
}

Value fraction_negate(const Value& v) {
  if (!v.is(Kind::Fraction)) throw ExpressionError("Expected a fraction.");
  const values::Fraction f = v.as_fraction();
  // The numerator is widened before the minus sign is applied, so the most negative one does not
  // wrap. The sign change stays in the numerator, and the denominator is passed on as it was.
  return Value::fraction(values::Fraction::make(-values::i128(f.numerator), f.denominator));
}

}  // namespace zelk::ops
