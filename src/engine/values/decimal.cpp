// Decimal: exact constructors, order by value and the checked arithmetic
// (sum, difference, product, quotient, remainder). Operands whose aligned
// mantissas fit in 128 bits take short paths; the rest use wide integers.
#include "engine/values/decimal.h"

#include "engine/values/decimal_internal.h"

namespace zelk::values {

using namespace decimal_detail;
using wide::UInt;

namespace {

constexpr u128 kU128Max = ~u128(0);
// A sum of two magnitudes below this bound cannot wrap 128 bits.
constexpr u128 kSafeAddend = u128(1) << 126;
// Guard places of a quotient: computed one place past the largest scale so
// that the final rounding sees the next digit.
constexpr int kQuotientScale = kScaleLimit + 1;

u128 magnitude(i128 v) { return v < 0 ? u128(0) - u128(v) : u128(v); }

// m * 10^k as a wide number (k <= 57).
template <int N>
UInt<N> scaled(u128 m, int k) {
  UInt<N> r = UInt<N>::from(m);
  for (; k >= 19; k -= 19) r.mul_small(uint64_t(kPow10[19]));
  r.mul_small(uint64_t(kPow10[k]));
  return r;
}

// The signed sum of two magnitudes at the same scale, both wide.
template <int N>
std::optional<Decimal> signed_sum(UInt<N> a, bool na, UInt<N> b, bool nb, int scale) {
  if (na == nb) {
    a.add(b);
    return fit(a, scale, na);
  }
  if (a.cmp(b) >= 0) {
    a.sub(b);
    return fit(a, scale, na);
  }
  b.sub(a);
  return fit(b, scale, nb);
}

std::optional<Decimal> add_parts(u128 ma, int sa, bool na, u128 mb, int sb, bool nb) {
  if (sa != sb) {
    // Bring the operand with fewer places up to the other's scale.
    if (sa > sb) {
      std::swap(ma, mb);
      std::swap(sa, sb);
      std::swap(na, nb);
    }
    const int d = sb - sa;
    if (ma < kSafeAddend / kPow10[d]) {
      ma *= kPow10[d];
    } else {
      return signed_sum(scaled<4>(ma, d), na, UInt<4>::from(mb), nb, sb);
    }
  }
  // An aligned operand may exceed the mantissa range, so even a difference
  // can need rounding.
  if (na == nb) return fit(ma + mb, sb, na);
  if (ma >= mb) return fit(ma - mb, sb, na);
  return fit(mb - ma, sb, nb);
}

// -1, 0 or 1 as |a| is below, equal to or above |b|.
int compare_magnitudes(u128 ma, int sa, u128 mb, int sb) {
  if (sa != sb) {
    bool swapped = sa > sb;
    if (swapped) {
      std::swap(ma, mb);
      std::swap(sa, sb);
    }
    const u128 p = kPow10[sb - sa];
    int c;
    if (ma > kU128Max / p) {
      c = 1;  // above 2^128 > any mantissa
    } else {
      u128 x = ma * p;
      c = x < mb ? -1 : x > mb ? 1 : 0;
    }
    return swapped ? -c : c;
  }
  return ma < mb ? -1 : ma > mb ? 1 : 0;
}

}  // namespace

std::optional<Decimal> Decimal::from_parts(u128 mantissa, uint32_t scale, bool negative) {
  if (mantissa > kMax || scale > Decimal::kMaxScale) return std::nullopt;
  return make(mantissa, int(scale), negative);
}

std::optional<Decimal> Decimal::from_i128(i128 v) {
  u128 m = magnitude(v);
  if (m > kMax) return std::nullopt;
  return make(m, 0, v < 0);
}

std::optional<Decimal> Decimal::from_mantissa_scale(int64_t mantissa, uint32_t scale) {
  if (scale > Decimal::kMaxScale) return std::nullopt;
  return make(magnitude(mantissa), int(scale), mantissa < 0);
}

bool Decimal::is_integer() const { return scale_ == 0 || mantissa() % kPow10[scale_] == 0; }

std::strong_ordering Decimal::cmp(const Decimal& o) const {
  // Zero is never negative, so differing signs settle the order.
  if (negative_ != o.negative_) return negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
  int c = compare_magnitudes(mantissa(), scale_, o.mantissa(), o.scale_);
  if (negative_) c = -c;
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::optional<Decimal> Decimal::checked_add(const Decimal& o) const {
  if (scale_ == o.scale_ && hi_ == 0 && o.hi_ == 0 && negative_ == o.negative_) {
    // Two 64-bit mantissas at one scale: the sum has at most 65 bits.
    u128 s = u128(lo_) + o.lo_;
    if (s <= kMax) return make(s, scale_, negative_);
  }
  return add_parts(mantissa(), scale_, negative_, o.mantissa(), o.scale_, o.negative_);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& o) const {
  return add_parts(mantissa(), scale_, negative_, o.mantissa(), o.scale_, !o.negative_ && !o.is_zero());
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& o) const {
  const int scale = scale_ + o.scale_;
  const bool neg = negative_ != o.negative_;
  if (hi_ == 0 && o.hi_ == 0) return fit(u128(lo_) * o.lo_, scale, neg);
  return fit(wide::mul(UInt<2>::from(mantissa()), UInt<2>::from(o.mantissa())), scale, neg);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  const bool neg = negative_ != o.negative_;
  // An exact quotient keeps at least dividend scale - divisor scale places.
  const int floor_scale = std::max(int(scale_) - int(o.scale_), 0);
  const u128 ma = mantissa(), mb = o.mantissa();
  if (ma == 0) return make(0, floor_scale, false);
  // The quotient mantissa at kQuotientScale places: ma * 10^e / mb.
  const int e = kQuotientScale - scale_ + o.scale_;
  int scale = kQuotientScale;
  if (e <= kU128Digits && ma <= kU128Max / kPow10[e]) {
    const u128 n = ma * kPow10[e];
    u128 q = n / mb;
    const u128 r = n - q * mb;
    if (r != 0) return fit(q, scale, neg, true);
    strip_zeros(q, scale, floor_scale);
    return fit(q, scale, neg);
  }
  UInt<5> n = scaled<5>(ma, e);
  UInt<5> q;
  UInt<2> r;
  wide::divmod(n, UInt<2>::from(mb), q, r);
  if (!r.is_zero()) return fit(q, scale, neg, true);
  while (scale > floor_scale) {
    UInt<5> t = q;
    if (t.div_small(10) != 0) break;
    q = t;
    --scale;
  }
  return fit(q, scale, neg);
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  const u128 ma = mantissa(), mb = o.mantissa();
  const int sa = scale_, sb = o.scale_;
  if (sa >= sb) {
    const u128 p = kPow10[sa - sb];
    // A divisor above the dividend leaves the dividend whole.
    if (mb > kU128Max / p || mb * p > ma) return make(ma, sa, negative_);
    return make(ma % (mb * p), sa, negative_);
  }
  const int d = sb - sa;
  if (ma <= kU128Max / kPow10[d]) return make((ma * kPow10[d]) % mb, sb, negative_);
  UInt<4> q;
  UInt<2> r;
  wide::divmod(scaled<4>(ma, d), UInt<2>::from(mb), q, r);
  return make(r.low128(), sb, negative_);
}

}  // namespace zelk::values
