// Fractions: the normal form, exact arithmetic in 128-bit intermediates, the
// integer power and the conversions to and from decimals.
#include "engine/values/fraction.h"

#include "engine/error/error.h"
#include "engine/values/value.h"

namespace zelk::values {

namespace {

using u128 = unsigned __int128;

constexpr u128 kI64Max = u128(INT64_MAX);
constexpr u128 kI64MinMagnitude = kI64Max + 1;
// Any power of a base other than 0, 1 and -1 with more factors than this
// overflows 64 bits.
constexpr uint64_t kMaxFactors = 63;

u128 magnitude(i128 v) { return v < 0 ? u128(0) - u128(v) : u128(v); }

u128 gcd(u128 a, u128 b) {
  while (b != 0) {
    u128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// A signed 64-bit value from a magnitude and a sign, or Overflow.
int64_t to_i64(u128 mag, bool negative) {
  if (mag > (negative ? kI64MinMagnitude : kI64Max)) throw ExpressionError::overflow();
  return negative ? int64_t(uint64_t(0) - uint64_t(mag)) : int64_t(mag);
}

// mag^count, or Overflow once it passes `limit`.
u128 checked_power(u128 mag, uint64_t count, u128 limit) {
  if (mag <= 1 || count == 0) return count == 0 ? 1 : mag;
  if (count > kMaxFactors) throw ExpressionError::overflow();
  u128 r = 1;
  for (uint64_t i = 0; i < count; ++i) {
    r *= mag;  // both factors below 2^64: no wrap
    if (r > limit) throw ExpressionError::overflow();
  }
  return r;
}

}  // namespace

Fraction Fraction::make(i128 n, i128 d) {
  if (d == 0) throw ExpressionError::division_by_zero();
  const bool negative = (n < 0) != (d < 0) && n != 0;
  u128 nm = magnitude(n), dm = magnitude(d);
  const u128 g = gcd(nm, dm);  // at least 1 because d is not zero
  if (g > 1) {
    nm /= g;
    dm /= g;
  }
  return Fraction{to_i64(nm, negative), to_i64(dm, false)};
}

Fraction Fraction::from_decimal(const Decimal& d) {
  const Decimal n = d.normalize();
  const i128 m = i128(n.mantissa());
  i128 scale = 1;
  for (uint32_t i = 0; i < n.scale(); ++i) scale *= 10;
  return make(n.is_negative() ? -m : m, scale);
}

Fraction Fraction::add(const Fraction& x, const Fraction& y) {
  return make(i128(x.numerator) * y.denominator + i128(y.numerator) * x.denominator,
              i128(x.denominator) * y.denominator);
}

Fraction Fraction::sub(const Fraction& x, const Fraction& y) {
  return make(i128(x.numerator) * y.denominator - i128(y.numerator) * x.denominator,
              i128(x.denominator) * y.denominator);
}

Fraction Fraction::mul(const Fraction& x, const Fraction& y) {
  return make(i128(x.numerator) * y.numerator, i128(x.denominator) * y.denominator);
}

Fraction Fraction::div(const Fraction& x, const Fraction& y) {
  return make(i128(x.numerator) * y.denominator, i128(x.denominator) * y.numerator);
}

Fraction Fraction::powi(const Fraction& x, int64_t exponent) {
  if (exponent == 0) return Fraction{1, 1};
  u128 num = magnitude(x.numerator);
  u128 den = u128(x.denominator);
  if (exponent < 0) {
    if (num == 0) throw ExpressionError::division_by_zero();
    if (num > kI64Max) throw ExpressionError::overflow();  // 1 / -2^63
    std::swap(num, den);
  }
  const uint64_t count = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
  const bool negative = x.numerator < 0 && (count & 1);
  // Powers of a fraction in lowest terms stay in lowest terms.
  const u128 n = checked_power(num, count, negative ? kI64MinMagnitude : kI64Max);
  const u128 d = checked_power(den, count, kI64Max);
  return Fraction{to_i64(n, negative), to_i64(d, false)};
}

Decimal Fraction::to_decimal() const {
  // The divisor is positive and the quotient at most 2^63: no failure.
  return *Decimal::from_i64(numerator).checked_div(Decimal::from_i64(denominator));
}

namespace fraction_field {

Fraction from_value(const Value& v) {
  if (v.is_int()) return Fraction{v.as_int(), 1};
  if (v.is_decimal()) return Fraction::from_decimal(v.as_decimal());
  if (v.is(Kind::Fraction)) return v.as_fraction();
  throw_error("linalg works on numbers.");
}

}  // namespace fraction_field

}  // namespace zelk::values
