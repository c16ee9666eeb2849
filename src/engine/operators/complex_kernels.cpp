// Complex kernels over the plain decimal operations: the largest decimal has
// no meaning of infinity here, and a part beyond the decimal range is an
// overflow.
#include "engine/operators/complex_kernels.h"

#include <optional>

#include "engine/error/error.h"

namespace zelk::ops {

using values::Complex;
using values::Decimal;
using values::ExpressionError;

namespace {

Complex complex_operand(const Value& v) {
  if (v.is(values::Kind::Complex)) return v.as_complex();
  if (v.is_int()) return Complex{Decimal::from_i64(v.as_int()), Decimal::zero()};
  if (v.is_decimal()) return Complex{v.as_decimal(), Decimal::zero()};
  throw ExpressionError("Expected complex");
}

Decimal fits(const std::optional<Decimal>& d) {
  if (!d) throw ExpressionError::overflow();
  return *d;
}

Decimal add(const Decimal& x, const Decimal& y) { return fits(x.checked_add(y)); }
Decimal sub(const Decimal& x, const Decimal& y) { return fits(x.checked_sub(y)); }
Decimal mul(const Decimal& x, const Decimal& y) { return fits(x.checked_mul(y)); }
Decimal div(const Decimal& x, const Decimal& y) { return fits(x.checked_div(y)); }

}  // namespace

Value complex_add(const Value& a, const Value& b) {
  const Complex x = complex_operand(a), y = complex_operand(b);
  return Value::complex(Complex{add(x.real, y.real), add(x.imag, y.imag)});
}

Value complex_subtract(const Value& a, const Value& b) {
  const Complex x = complex_operand(a), y = complex_operand(b);
  return Value::complex(Complex{sub(x.real, y.real), sub(x.imag, y.imag)});
}

Value complex_multiply(const Value& a, const Value& b) {
  const Complex x = complex_operand(a), y = complex_operand(b);
  const Decimal ac = mul(x.real, y.real), bd = mul(x.imag, y.imag);
  const Decimal ad = mul(x.real, y.imag), bc = mul(x.imag, y.real);
  return Value::complex(Complex{sub(ac, bd), add(ad, bc)});
}

Value complex_divide(const Value& a, const Value& b) {
  const Complex x = complex_operand(a), y = complex_operand(b);
  // The test is on the computed denominator: parts whose squares round to
  // zero divide by zero too.
  const Decimal denominator = add(mul(y.real, y.real), mul(y.imag, y.imag));
  if (denominator.is_zero()) throw ExpressionError::division_by_zero();
  const Decimal real = div(add(mul(x.real, y.real), mul(x.imag, y.imag)), denominator);
  const Decimal imag = div(sub(mul(x.imag, y.real), mul(x.real, y.imag)), denominator);
  return Value::complex(Complex{real, imag});
}

}  // namespace zelk::ops
