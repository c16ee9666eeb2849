// Decimal: the exact decimal number of the language.
//
// A 96-bit unsigned mantissa, a sign and a scale of 0..28; the value is
// mantissa / 10^scale, negated when the sign is set. All arithmetic runs on
// 128-bit integers and never allocates.
//
// Contract (callers rely on every line of it):
//  * There is no negative zero. Every operation that yields zero yields it
//    positive, so texts never show "-0" or "-0.00".
//  * A result whose exact value needs more than 96 bits at its natural scale
//    (sum: the larger scale; product: the sum of the scales; quotient: the
//    smallest scale at which the exact quotient is representable, never below
//    dividend scale - divisor scale, or 28 when the quotient does not
//    terminate) is rounded half to even to the largest scale <= 28 at which
//    the mantissa fits. Overflow (an empty optional) is reported only when
//    even scale 0 does not fit, i.e. when the integer part needs more than
//    96 bits.
//  * Results never carry a scale above 28.
//  * Comparison is by value: 1.50 == 1.5.
//  * The largest value is 2^96 - 1 at scale 0 (`Decimal::max()`); the checked
//    layer of the language treats it as infinity, this type does not.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::values {

using u128 = unsigned __int128;
using i128 = __int128;

enum class Rounding : uint8_t {
  HalfAwayFromZero,  // 2.5 -> 3, -2.5 -> -3
  HalfEven,          // 2.5 -> 2, 3.5 -> 4
  TowardZero,        // truncation
  Floor,             // toward negative infinity
  Ceiling,           // toward positive infinity
};

class Decimal {
 public:
  static constexpr uint32_t kMaxScale = 28;
  // 2^96 - 1
  static constexpr u128 kMaxMantissa = (static_cast<u128>(1) << 96) - 1;

  // Zero, scale 0.
  constexpr Decimal() = default;

  // Exact constructors. `from_parts` refuses a mantissa above 2^96 - 1 or a
  // scale above 28; a zero mantissa drops the sign.
  static std::optional<Decimal> from_parts(u128 mantissa, uint32_t scale, bool negative);
  static constexpr Decimal from_i64(int64_t v) {
    Decimal d;
    uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    d.lo_ = m;
    d.negative_ = v < 0;
    return d;
  }
  static std::optional<Decimal> from_i128(i128 v);
  // mantissa / 10^scale; None when scale > 28.
  static std::optional<Decimal> from_mantissa_scale(int64_t mantissa, uint32_t scale);
  // The digits of the float's shortest round-trip text (so 0.1 gives 0.1, not
  // 0.1000000000000000055...), rounded to fit; None for NaN, infinities and
  // magnitudes at or beyond 2^96.
  static std::optional<Decimal> from_f64(double v);
  // The exact value hi + lo (a double-double), rounded half to even to the
  // largest scale <= 28 that fits: every binary digit counts, not only the
  // shortest text. None for NaN, infinities and sums at or beyond 2^96.
  static std::optional<Decimal> from_f64_sum(double hi, double lo);
  // Text: optional sign, digits with "_" between digits, at most one ".",
  // and as a fallback scientific notation ("1.5e3", "2E-4"). Leading and
  // trailing white space is not accepted. Digits beyond what fits are rounded
  // half to even (as for any other result); None when the integer part does
  // not fit or the text is malformed.
  static std::optional<Decimal> parse(std::string_view text);

  // 2^96 - 1 at scale 0.
  static constexpr Decimal max() {
    Decimal d;
    d.lo_ = ~uint64_t(0);
    d.hi_ = ~uint32_t(0);
    return d;
  }
  static constexpr Decimal zero() { return Decimal(); }
  static constexpr Decimal one() { return from_i64(1); }

  // Parts.
  constexpr u128 mantissa() const { return (static_cast<u128>(hi_) << 64) | lo_; }
  constexpr uint32_t scale() const { return scale_; }
  constexpr bool is_negative() const { return negative_; }
  constexpr bool is_zero() const { return lo_ == 0 && hi_ == 0; }
  bool is_integer() const;  // no non-zero digits after the point

  // Sign and magnitude.
  constexpr Decimal abs() const {
    Decimal d = *this;
    d.negative_ = false;
    return d;
  }
  constexpr Decimal negated() const {
    Decimal d = *this;
    d.negative_ = !d.negative_ && !d.is_zero();
    return d;
  }
  constexpr Decimal operator-() const { return negated(); }

  // Checked arithmetic: None on overflow (see the contract above); division
  // and remainder also give None for a zero divisor. The remainder is that of
  // truncating division and carries the dividend's sign.
  std::optional<Decimal> checked_add(const Decimal& o) const;
  std::optional<Decimal> checked_sub(const Decimal& o) const;
  std::optional<Decimal> checked_mul(const Decimal& o) const;
  std::optional<Decimal> checked_div(const Decimal& o) const;
  std::optional<Decimal> checked_rem(const Decimal& o) const;

  // Order and equality by value, independent of scale.
  std::strong_ordering cmp(const Decimal& o) const;
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.cmp(b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) { return a.cmp(b); }
  // Same mantissa, scale and sign (1.50 and 1.5 are equal but not identical).
  constexpr bool identical(const Decimal& o) const {
    return lo_ == o.lo_ && hi_ == o.hi_ && scale_ == o.scale_ && negative_ == o.negative_;
  }

  // Integral and fractional parts; each keeps the scale of the input (floor
  // of 2.50 is 2.00). When rounding up to the next integer leaves no room
  // for all those places, floor and ceil keep as many as fit (the ceiling
  // of 7922816251426433759354395033.5 is 7922816251426433759354395034).
  Decimal trunc() const;
  Decimal floor() const;
  Decimal ceil() const;
  Decimal fract() const;  // this - trunc(this), sign of this

  // Rounding to `places` decimal places (0..28). A value with no more places
  // than asked is returned unchanged. Rounding up can add an integer digit;
  // None only when that no longer fits.
  std::optional<Decimal> round_dp(uint32_t places, Rounding mode = Rounding::HalfAwayFromZero) const;
  // Rounding to `digits` significant digits (>= 1; None for 0). Integer
  // digits beyond `digits` are rounded too (123456 to 2 digits is 120000),
  // and a carry does not add a place (9.99 to 2 digits is 10). A value with
  // no more digits than asked is returned unchanged; None when the rounded
  // integer does not fit.
  std::optional<Decimal> round_sf(uint32_t digits, Rounding mode = Rounding::HalfEven) const;
  // Same value at exactly `scale` places, rounding half to even when the
  // scale shrinks; None when the mantissa would not fit or scale > 28.
  std::optional<Decimal> rescale(uint32_t scale) const;
  // this × factor / divisor × 10^power, worked out from the exact operands
  // and rounded once, half to even, to `places` decimal places (at most 28),
  // or to as many places as the mantissa holds when the integer part leaves
  // fewer. A power of ten moves the scale and costs no rounding of its own.
  // None for a zero divisor, |power| above kMaxRatioPower, places above 28,
  // or an integer part beyond 96 bits.
  static constexpr int kMaxRatioPower = 64;
  std::optional<Decimal> scaled_ratio(const Decimal& factor, const Decimal& divisor, int power,
                                      uint32_t places) const;
  // Trailing zeros after the point removed; zero becomes plain 0.
  Decimal normalize() const;

  // Conversions. to_i64/to_i128 truncate toward zero and check the range.
  std::optional<int64_t> to_i64() const;
  std::optional<i128> to_i128() const;
  // The nearest double (correctly rounded).
  double to_f64() const;
  // Plain text: "-" when negative, the integer digits (at least one), and
  // when the scale is above 0 a "." with exactly `scale` digits. No
  // exponent, no separators.
  std::string to_string() const;

  // Functions. None when there is no result in the type (negative square
  // root or logarithm, overflow, an undefined power such as 0 ** -1).
  // An inexact result is correctly rounded (half to even) at the largest
  // scale <= 28 that fits, unless the true value lies within about 10^-45 of
  // a rounding tie; a result too small for 28 places is 0 at scale 28.
  // sqrt: an exact root has the smallest scale that holds it but at least
  // half the operand's (sqrt 2.25 is 1.5, sqrt 4.00 is 2.0).
  std::optional<Decimal> sqrt() const;
  // powi: exact when it fits, with the natural scale of the repeated product
  // (scale * exponent: 1.5 ** 2 is 2.25, 1.0 ** 2 is 1.00); a negative
  // exponent gives the quotient 1 / x ** -exponent with the scale rule of
  // division. x ** 0 is 1 for every x.
  std::optional<Decimal> powi(int64_t exponent) const;
  // powd: an integral exponent (2.0 included) is powi; otherwise
  // exp(exponent * ln x) for x > 0, 0 for x = 0 and a positive exponent, 1
  // for x = 1, None for a negative x.
  std::optional<Decimal> powd(const Decimal& exponent) const;
  // exp(0) is 1, ln(1) is 0, sin(0) and tan(0) are 0 and cos(0) is 1, all
  // exact at scale 0; tan has no value where the result does not fit.
  std::optional<Decimal> exp() const;
  std::optional<Decimal> ln() const;
  std::optional<Decimal> sin() const;
  std::optional<Decimal> cos() const;
  std::optional<Decimal> tan() const;

 private:
  friend struct DecimalBuilder;  // the implementation's unchecked constructor
  constexpr Decimal(uint64_t lo, uint32_t hi, uint32_t scale, bool negative)
      : lo_(lo), hi_(hi), scale_(uint8_t(scale)), negative_(negative) {}

  uint64_t lo_ = 0;   // low 64 bits of the mantissa
  uint32_t hi_ = 0;   // high 32 bits of the mantissa
  uint8_t scale_ = 0;
  bool negative_ = false;  // never set on zero
};

static_assert(sizeof(Decimal) == 16);

}  // namespace zelk::values
