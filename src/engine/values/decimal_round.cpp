// Decimal: integral and fractional parts, rounding to places or significant
// digits, rescaling, normalisation and conversion to integers.
#include "engine/values/decimal.h"
#include "engine/values/decimal_internal.h"

namespace zelk::values {

using namespace decimal_detail;

namespace {

constexpr u128 kI64Limit = u128(1) << 63;  // |INT64_MIN|

int digit_count(u128 m) {
  int n = 1;
  while (n <= kU128Digits && m >= kPow10[n]) ++n;
  return n;
}

// An integral magnitude at `scale` places, or at fewer places when its
// mantissa would not fit (the value stays exact since it is integral).
Decimal integral(u128 int_part, int scale, bool negative) {
  while (scale > 0 && int_part > kFitLimit[scale]) --scale;
  return make(int_part * kPow10[scale], scale, negative);
}

}  // namespace

Decimal Decimal::trunc() const {
  if (scale_ == 0) return *this;
  u128 rem;
  const u128 whole = div_pow10(mantissa(), scale_, rem);
  return make(whole * kPow10[scale_], scale_, negative_);
}

Decimal Decimal::floor() const {
  if (scale_ == 0) return *this;
  u128 rem;
  const u128 whole = div_pow10(mantissa(), scale_, rem);
  return integral(whole + (negative_ && rem != 0 ? 1 : 0), scale_, negative_);
}

Decimal Decimal::ceil() const {
  if (scale_ == 0) return *this;
  u128 rem;
  const u128 whole = div_pow10(mantissa(), scale_, rem);
  return integral(whole + (!negative_ && rem != 0 ? 1 : 0), scale_, negative_);
}

Decimal Decimal::fract() const {
  if (scale_ == 0) return make(0, 0, false);
  u128 rem;
  div_pow10(mantissa(), scale_, rem);
  return make(rem, scale_, negative_);
}

std::optional<Decimal> Decimal::round_dp(uint32_t places, Rounding mode) const {
  if (places >= scale_) return *this;
  // Dropping at least one digit divides the mantissa by ten or more, so
  // rounding up cannot leave the mantissa range.
  const int k = int(scale_) - int(places);
  return make(round_pow10(mantissa(), k, mode, negative_, false), int(places), negative_);
}

std::optional<Decimal> Decimal::round_sf(uint32_t digits, Rounding mode) const {
  if (digits == 0) return std::nullopt;
  const u128 m = mantissa();
  if (m == 0) return *this;
  const int have = digit_count(m);
  if (have <= int(digits)) return *this;
  const int k = have - int(digits);
  u128 r = round_pow10(m, k, mode, negative_, false);
  if (k <= int(scale_)) {
    int scale = int(scale_) - k;
    // 9.99 to two digits is 10, not 10.0.
    if (r == kPow10[digits] && scale > 0) {
      r /= 10;
      --scale;
    }
    return make(r, scale, negative_);
  }
  // Integer digits are rounded too: the result is an integer at scale 0.
  const int zeros = k - int(scale_);
  if (r > kFitLimit[zeros]) return std::nullopt;
  return make(r * kPow10[zeros], 0, negative_);
}

std::optional<Decimal> Decimal::rescale(uint32_t scale) const {
  if (scale > Decimal::kMaxScale) return std::nullopt;
  if (scale < scale_) return round_dp(scale, Rounding::HalfEven);
  if (mantissa() > kFitLimit[scale - scale_]) return std::nullopt;
  return make(mantissa() * kPow10[scale - scale_], int(scale), negative_);
}

std::optional<Decimal> Decimal::scaled_ratio(const Decimal& factor, const Decimal& divisor, int power,
                                             uint32_t places) const {
  using wide::UInt;
  if (divisor.is_zero() || power > kMaxRatioPower || power < -kMaxRatioPower || places > Decimal::kMaxScale)
    return std::nullopt;
  const bool neg = (negative_ != factor.negative_) != divisor.negative_;
  // The result times 10^places is (this × factor × 10^e) / divisor with
  // both mantissas whole; |e| <= 28 + 64 + 28, so 10^|e| takes 7 limbs.
  const int e = int(divisor.scale_) - int(scale_) - int(factor.scale_) + power + int(places);
  const UInt<4> product = wide::mul(UInt<2>::from(mantissa()), UInt<2>::from(factor.mantissa()));
  const UInt<7> shift = wide::pow10<7>(e < 0 ? -e : e);
  const UInt<11> n = e >= 0 ? wide::mul(product, shift) : UInt<11>::from(product);
  const UInt<11> d = e >= 0 ? UInt<11>::from(UInt<2>::from(divisor.mantissa()))
                            : UInt<11>::from(wide::mul(UInt<2>::from(divisor.mantissa()), shift));
  UInt<11> q, r;
  wide::divmod(n, d, q, r);
  if (r.is_zero()) return fit(q, int(places), neg);
  if (q.fits_u128() && q.low128() <= kMax) {
    UInt<11> twice = r;
    twice.shl(1);
    const int c = twice.cmp(d);
    const Rest rest = c < 0 ? Rest::BelowHalf : c > 0 ? Rest::AboveHalf : Rest::Half;
    const u128 m = q.low128() + (rounds_up(Rounding::HalfEven, neg, q.low128() & 1, rest) ? 1 : 0);
    if (m <= kMax) return make(m, int(places), neg);
  }
  // Too many digits for `places`: fewer places, the remainder breaking any
  // tie among the dropped ones.
  return fit(q, int(places), neg, true);
}

Decimal Decimal::normalize() const {
  u128 m = mantissa();
  int scale = scale_;
  strip_zeros(m, scale, 0);
  return make(m, scale, negative_);
}

std::optional<int64_t> Decimal::to_i64() const {
  u128 rem;
  const u128 whole = div_pow10(mantissa(), scale_, rem);
  if (whole > (negative_ ? kI64Limit : kI64Limit - 1)) return std::nullopt;
  return negative_ ? int64_t(uint64_t(0) - uint64_t(whole)) : int64_t(whole);
}

std::optional<i128> Decimal::to_i128() const {
  u128 rem;
  const u128 whole = div_pow10(mantissa(), scale_, rem);  // below 2^96: always fits
  return negative_ ? i128(u128(0) - whole) : i128(whole);
}

}  // namespace zelk::values
