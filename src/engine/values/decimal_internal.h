// Internal helpers shared by the decimal type's source files: the unchecked
// constructor, powers of ten, rounding decisions, and the fitting of an exact
// (possibly wide) result into the 96-bit mantissa and the scale range.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "engine/values/decimal.h"
#include "engine/values/powers_of_ten.h"
#include "engine/values/wide_uint.h"

namespace zelk::values {

struct DecimalBuilder {
  // The caller guarantees mantissa <= kMaxMantissa and scale <= kScaleLimit;
  // a zero mantissa drops the sign.
  static constexpr Decimal make(u128 mantissa, uint32_t scale, bool negative) {
    return Decimal(uint64_t(mantissa), uint32_t(mantissa >> 64), scale, negative && mantissa != 0);
  }
};

namespace decimal_detail {

inline constexpr int kScaleLimit = int(Decimal::kMaxScale);  // as a signed number
inline constexpr u128 kMax = Decimal::kMaxMantissa;
inline constexpr const auto& kPow10 = kU128Pow10;

// The largest m whose product with 10^k does not wrap 128 bits, and the
// largest whose product stays within the mantissa range: tables, because a
// 128-bit division costs as much as the rest of an addition.
inline constexpr std::array<u128, kU128Digits + 1> kMulLimit = [] {
  std::array<u128, kU128Digits + 1> t{};
  for (int i = 0; i <= kU128Digits; ++i) t[i] = ~u128(0) / kPow10[i];
  return t;
}();
inline constexpr std::array<u128, kU128Digits + 1> kFitLimit = [] {
  std::array<u128, kU128Digits + 1> t{};
  for (int i = 0; i <= kU128Digits; ++i) t[i] = kMax / kPow10[i];
  return t;
}();

inline int bit_length(u128 v) {
  const uint64_t hi = uint64_t(v >> 64);
  return hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(uint64_t(v));
}

inline Decimal make(u128 mantissa, int scale, bool negative) {
  return DecimalBuilder::make(mantissa, uint32_t(scale), negative);
}

// Where the discarded part of a rounded value lies relative to one half of
// the last kept unit.
enum class Rest : uint8_t { Zero, BelowHalf, Half, AboveHalf };

// Whether a magnitude truncated to `kept` must be increased by one unit.
inline bool rounds_up(Rounding mode, bool negative, bool kept_odd, Rest rest) {
  if (rest == Rest::Zero) return false;
  switch (mode) {
    case Rounding::HalfAwayFromZero: return rest != Rest::BelowHalf;
    case Rounding::HalfEven: return rest == Rest::AboveHalf || (rest == Rest::Half && kept_odd);
    case Rounding::TowardZero: return false;
    case Rounding::Floor: return negative;
    case Rounding::Ceiling: return !negative;
  }
  return false;
}

inline Rest classify(u128 rem, u128 divisor, bool sticky) {
  if (rem == 0) return sticky ? Rest::BelowHalf : Rest::Zero;
  // rem < divisor, so 2*rem cannot wrap when divisor <= 2^127.
  u128 twice = rem * 2;
  if (twice < divisor) return Rest::BelowHalf;
  if (twice > divisor) return Rest::AboveHalf;
  return sticky ? Rest::AboveHalf : Rest::Half;
}

// n / d and its remainder for a divisor that fits in 64 bits.
inline u128 div_u64(u128 n, uint64_t d, uint64_t& rem) {
  const uint64_t hi = uint64_t(n >> 64), lo = uint64_t(n);
  if (hi == 0) {
    rem = lo % d;
    return lo / d;
  }
  const uint64_t q_hi = hi / d;
  const uint64_t q_lo = wide::div_2by1(hi % d, lo, d, rem);
  return (u128(q_hi) << 64) | q_lo;
}

// Powers of ten that fit in 64 bits.
inline constexpr int kU64Digits = 19;

// n / 10^k and its remainder, k <= kU128Digits.
inline u128 div_pow10(u128 n, int k, u128& rem) {
  if (k <= kU64Digits) {
    uint64_t r;
    const u128 q = div_u64(n, uint64_t(kPow10[k]), r);
    rem = r;
    return q;
  }
  const u128 q = n / kPow10[k];
  rem = n - q * kPow10[k];
  return q;
}

// n / 10^k rounded by `mode`; k <= kU128Digits. `sticky` tells that the true
// value lies a little above n (only meaningful with k > 0).
inline u128 round_pow10(u128 n, int k, Rounding mode, bool negative, bool sticky) {
  if (k == 0) return n;
  u128 r;
  const u128 q = div_pow10(n, k, r);
  return q + (rounds_up(mode, negative, q & 1, classify(r, kPow10[k], sticky)) ? 1 : 0);
}

// Digits to drop before a value of `bits` bits can fit in 96 bits: a lower
// bound (floor((bits - 97) * log10 2)), refined by the callers' loops.
inline int min_drop_for_bits(int bits) { return bits > 97 ? int(int64_t(bits - 97) * 30102 / 100000) : 0; }

// The exact magnitude n / 10^scale (plus a tiny nonzero amount when
// `sticky`), rounded half to even to the largest scale <= min(scale, 28) at
// which the mantissa fits; None when even scale 0 does not fit.
inline std::optional<Decimal> fit(u128 n, int scale, bool negative, bool sticky = false) {
  if (scale <= kScaleLimit && n <= kMax && !sticky) return make(n, scale, negative);
  for (int k = std::max({scale - kScaleLimit, min_drop_for_bits(bit_length(n)), sticky ? 1 : 0});; ++k) {
    if (scale - k < 0) return std::nullopt;
    if (k > kU128Digits) return make(0, scale - k, negative);
    u128 q = round_pow10(n, k, Rounding::HalfEven, negative, sticky);
    if (q <= kMax) return make(q, scale - k, negative);
  }
}

// The same for a wide magnitude.
template <int N>
std::optional<Decimal> fit(const wide::UInt<N>& n, int scale, bool negative, bool sticky = false) {
  if (n.fits_u128()) return fit(n.low128(), scale, negative, sticky);
  const int bits = n.bit_length();
  // A value below 10^(digits - 1) rounds to zero once k exceeds its digits.
  const int max_digits = int(int64_t(bits) * 30103 / 100000) + 1;
  for (int k = std::max({scale - kScaleLimit, min_drop_for_bits(bits), 1});; ++k) {
    if (scale - k < 0) return std::nullopt;
    if (k > max_digits) return make(0, scale - k, negative);
    wide::UInt<N + 1> d = wide::pow10<N + 1>(k);
    wide::UInt<N> q;
    wide::UInt<N + 1> r;
    wide::divmod(n, d, q, r);
    if (!q.fits_u128() || q.low128() > kMax) continue;
    // Compare the remainder with half the divisor (10^k is even).
    wide::UInt<N + 1> half = d;
    half.shr(1);
    int c = r.cmp(half);
    Rest rest = r.is_zero() ? (sticky ? Rest::BelowHalf : Rest::Zero)
                : c < 0     ? Rest::BelowHalf
                : c > 0     ? Rest::AboveHalf
                            : (sticky ? Rest::AboveHalf : Rest::Half);
    u128 m = q.low128();
    if (rounds_up(Rounding::HalfEven, negative, m & 1, rest)) ++m;
    if (m <= kMax) return make(m, scale - k, negative);
  }
}

// Trailing decimal zeros of m removed while the scale stays above `floor`.
inline void strip_zeros(u128& m, int& scale, int floor) {
  if (m == 0) {
    scale = floor;
    return;
  }
  while (scale > floor) {
    if (uint64_t(m >> 64) == 0) {  // 64-bit division is much cheaper
      uint64_t s = uint64_t(m);
      while (scale > floor && s % 10 == 0) {
        s /= 10;
        --scale;
      }
      m = s;
      return;
    }
    if (m % 10 != 0) return;
    m /= 10;
    --scale;
  }
}

}  // namespace decimal_detail
}  // namespace zelk::values
