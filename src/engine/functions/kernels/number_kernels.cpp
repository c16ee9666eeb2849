// abs and round on unboxed numbers. round keeps the kind of its operand:
// an int rounds to an int and a decimal to a decimal, also at negative
// digits (round(1234.5, -2) is the decimal 1200).
#include "engine/functions/kernels/number_kernels.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/functions/registry/limits.h"

namespace zelk::eval::kernels {

namespace {

using values::Decimal;
using values::ExpressionError;
using values::Rounding;
using values::u128;

u128 power_of_ten(uint32_t exponent) {
  u128 p = 1;
  for (uint32_t i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// The places digits asks for, within what round takes.
void check_places(int64_t digits) {
  if (digits > kMaxRoundPlaces || digits < -kMaxRoundPlaces)
    throw ExpressionError(fmt::format("The number of decimal places can't exceed {}.", kMaxRoundPlaces));
}

// |x| / 10^shift rounded to a whole number with the mode, exactly: x's
// mantissa is below 2^96, so beyond 10^38 the quotient is 0 and the
// remainder is below half the divisor.
u128 rounded_quotient(u128 mantissa, uint32_t shift, RoundMode mode) {
  if (shift > 38) return mode == RoundMode::AwayFromZero && mantissa != 0 ? 1 : 0;
  const u128 divisor = power_of_ten(shift);
  u128 quotient = mantissa / divisor;
  const u128 remainder = mantissa % divisor;
  switch (mode) {
    case RoundMode::TowardZero: break;
    case RoundMode::AwayFromZero: quotient += remainder != 0 ? 1 : 0; break;
    case RoundMode::HalfAwayFromZero: quotient += remainder >= divisor - remainder ? 1 : 0; break;
  }
  return quotient;
}

// The magnitude of d rounded to a whole multiple of 10^places with the mode.
u128 whole_magnitude(const Decimal& d, uint32_t places, RoundMode mode) {
  const u128 quotient = rounded_quotient(d.mantissa(), d.scale() + places, mode);
  const u128 factor = power_of_ten(places);
  if (quotient != 0 && quotient > Decimal::kMaxMantissa / factor) throw ExpressionError::overflow();
  return quotient * factor;
}

// An int of that magnitude and sign.
int64_t whole_int(u128 magnitude, bool negative) {
  const u128 limit = negative ? (u128(1) << 63) : (u128(1) << 63) - 1;
  if (magnitude > limit) throw ExpressionError::overflow();
  return negative ? static_cast<int64_t>(-static_cast<values::i128>(magnitude)) : static_cast<int64_t>(magnitude);
}

Rounding decimal_rounding(RoundMode mode, bool negative) {
  switch (mode) {
    case RoundMode::TowardZero: return Rounding::TowardZero;
    case RoundMode::AwayFromZero: return negative ? Rounding::Floor : Rounding::Ceiling;
    case RoundMode::HalfAwayFromZero: break;
  }
  return Rounding::HalfAwayFromZero;
}

}  // namespace

int64_t abs_int(int64_t x) {
  if (x == INT64_MIN) throw ExpressionError::overflow();
  return x < 0 ? -x : x;
}

RoundMode round_mode(std::string_view word) {
  if (word == "up") return RoundMode::AwayFromZero;
  if (word == "down") return RoundMode::TowardZero;
  return RoundMode::HalfAwayFromZero;
}

int64_t round_to_int(const Decimal& x) {
  const auto whole = Decimal::from_parts(whole_magnitude(x, 0, RoundMode::HalfAwayFromZero), 0, x.is_negative());
  if (!whole) throw ExpressionError::overflow();
  auto n = whole->to_i64();
  if (!n) throw ExpressionError::overflow();
  return *n;
}

int64_t round_int(int64_t x, int64_t digits, RoundMode mode) {
  check_places(digits);
  if (digits >= 0) return x;
  const Decimal d = Decimal::from_i64(x);
  return whole_int(whole_magnitude(d, static_cast<uint32_t>(-digits), mode), d.is_negative());
}

Decimal round_decimal(const Decimal& x, int64_t digits, RoundMode mode) {
  check_places(digits);
  if (digits < 0) {
    auto whole = Decimal::from_parts(whole_magnitude(x, static_cast<uint32_t>(-digits), mode), 0, x.is_negative());
    if (!whole) throw ExpressionError::overflow();
    return *whole;
  }
  auto rounded = x.round_dp(static_cast<uint32_t>(digits), decimal_rounding(mode, x.is_negative()));
  if (!rounded) throw ExpressionError::overflow();
  return *rounded;
}

}  // namespace zelk::eval::kernels
