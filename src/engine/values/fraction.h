// Fraction: an exact rational number, 64-bit numerator over a positive
// 64-bit denominator, always in lowest terms (so equality is fieldwise).
// Intermediates are 128-bit; only the reduced result must fit in 64 bits.
#pragma once

#include <compare>
#include <cstdint>

#include "engine/values/decimal.h"

namespace zelk::values {

class Value;

struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;

  // The normal form of n/d; throws DivisionByZero for d = 0 and Overflow
  // when a reduced part does not fit in 64 bits.
  static Fraction make(i128 n, i128 d);
  static Fraction from_decimal(const Decimal& d);  // exact, or Overflow

  static Fraction add(const Fraction& x, const Fraction& y);
  static Fraction sub(const Fraction& x, const Fraction& y);
  static Fraction mul(const Fraction& x, const Fraction& y);
  static Fraction div(const Fraction& x, const Fraction& y);
  static Fraction powi(const Fraction& x, int64_t exponent);
  Decimal to_decimal() const;

  // Numeric order (cross-multiplied in 128 bits).
  friend std::strong_ordering operator<=>(const Fraction& a, const Fraction& b) {
    return i128(a.numerator) * b.denominator <=> i128(b.numerator) * a.denominator;
  }
  friend bool operator==(const Fraction&, const Fraction&) = default;
};

// The element interface of the linear-algebra module, over fractions.
namespace fraction_field {
Fraction from_value(const Value& v);  // "linalg works on numbers." for non-numbers
inline Fraction plus(const Fraction& x, const Fraction& y) { return Fraction::add(x, y); }
inline Fraction minus(const Fraction& x, const Fraction& y) { return Fraction::sub(x, y); }
inline Fraction times(const Fraction& x, const Fraction& y) { return Fraction::mul(x, y); }
inline Fraction over(const Fraction& x, const Fraction& y) { return Fraction::div(x, y); }
}  // namespace fraction_field

}  // namespace zelk::values
