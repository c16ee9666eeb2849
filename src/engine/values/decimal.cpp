// Decimal: exact constructors, order by value and the checked arithmetic
// (sum, difference, product, quotient, remainder). Operands whose aligned
// mantissas fit in 128 bits take short paths; the rest use wide integers.
#include "engine/values/decimal.h"

#include "engine/values/decimal_internal.h"

namespace zelk::values {

using namespace decimal_detail;
using wide::UInt;

namespace {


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
    if (ma < kMulLimit[d] / 4) {  // the aligned sum stays below 2^127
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
    if (ma > kMulLimit[sb - sa]) {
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

bool Decimal::is_integer() const {
  u128 rem = 0;
  if (scale_ > 0) div_pow10(mantissa(), scale_, rem);
  return rem == 0;
}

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
  // The quotient mantissa at 28 places, ma * 10^e / mb, and its remainder.
  const int e = kScaleLimit - scale_ + o.scale_;
  u128 q, r;
  if (e <= kU128Digits && ma <= kMulLimit[e]) {
    const u128 n = ma * kPow10[e];
    if (uint64_t(mb >> 64) == 0) {
      uint64_t rem;
      q = div_u64(n, uint64_t(mb), rem);
      r = rem;
    } else {
      q = n / mb;
      r = n - q * mb;
    }
  } else {
    UInt<5> wq;
    UInt<2> wr;
    wide::divmod(scaled<5>(ma, e), UInt<2>::from(mb), wq, wr);
    r = wr.low128();
    if (!wq.fits_u128() || wq.low128() > kMax) {
      int scale = kScaleLimit;
      while (r == 0 && scale > floor_scale) {
        UInt<5> t = wq;
        if (t.div_small(10) != 0) break;
        wq = t;
        --scale;
      }
      return fit(wq, scale, neg, r != 0);
    }
    q = wq.low128();
  }
  int scale = kScaleLimit;
  if (r == 0) {
    strip_zeros(q, scale, floor_scale);
    return fit(q, scale, neg);
  }
  if (q <= kMax) {
    // The remainder against the divisor decides the last place.
    const u128 rounded = q + (rounds_up(Rounding::HalfEven, neg, q & 1, classify(r, mb, false)) ? 1 : 0);
    if (rounded <= kMax) return make(rounded, scale, neg);
  }
  // Too many digits for 28 places: the dropped places carry the rounding,
  // and the nonzero remainder breaks any tie among them.
  return fit(q, scale, neg, true);
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  const u128 ma = mantissa(), mb = o.mantissa();
  const int sa = scale_, sb = o.scale_;
  if (sa >= sb) {
    const u128 p = kPow10[sa - sb];
    // A divisor above the dividend leaves the dividend whole.
    if (mb > kMulLimit[sa - sb] || mb * p > ma) return make(ma, sa, negative_);
    return make(ma % (mb * p), sa, negative_);
  }
  const int d = sb - sa;
  if (ma <= kMulLimit[d]) return make((ma * kPow10[d]) % mb, sb, negative_);
  UInt<4> q;
  UInt<2> r;
  wide::divmod(scaled<4>(ma, d), UInt<2>::from(mb), q, r);
  return make(r.low128(), sb, negative_);
}

}  // namespace zelk::values
