// Decimal: square root, integer and decimal powers, exponential, natural
// logarithm, sine, cosine and tangent.
//
// The square root and exact powers work on wide integers. Everything else is
// evaluated in signed binary fixed point with 256 fraction bits (about 77
// decimal places) and rounded once, half to even, to the largest scale <= 28
// at which the mantissa fits. Every error of the working arithmetic stays
// below 2^-150 absolute (relative for results above 1), far under half a
// unit of the 28th place, so results are correctly rounded except for values
// within about 10^-45 of a rounding tie.
#include <cmath>

#include "engine/values/decimal.h"
#include "engine/values/decimal_power.h"
#include "engine/values/decimal_internal.h"

namespace zelk::values {

using namespace decimal_detail;
using wide::UInt;

namespace {

constexpr int kLimbs = 8;                  // 512-bit magnitudes
constexpr int kFracBits = 256;             // fraction bits of the fixed point
constexpr int kFracLimbs = kFracBits / 64;
using Mag = UInt<kLimbs>;

// Arguments beyond these bounds give an exponential that overflows
// (e^67 > 2^96) or rounds to zero at 28 places (e^-66 < 0.5 * 10^-28).
constexpr int64_t kExpOverflow = 67;
constexpr int64_t kExpUnderflow = -66;
// Integer bits of the largest argument the fixed-point exponential takes.
constexpr int kExpArgumentBits = 7;
// An intermediate power with more integer bits than this already exceeds
// the mantissa range.
constexpr int kPowerOverflowBits = 100;
// Budget of the exact integer power paths, within the 1024 bits of PowInt:
// the bits of m^n, and the places of the dividend 10^(scale * n) of a
// reciprocal power (plus the 29 places of its quotient).
constexpr int kExactPowerBits = 1000;
constexpr int kExactPowerScale = 270;
using PowInt = UInt<16>;

// ---- signed fixed point ----------------------------------------------------

struct Fx {
  Mag mag;  // value * 2^256
  bool neg = false;
};

Fx fx_int(uint64_t v) {
  Fx r;
  r.mag.limb[kFracLimbs] = v;
  return r;
}

bool fx_zero(const Fx& a) { return a.mag.is_zero(); }

Fx fx_neg(Fx a) {
  a.neg = !a.neg && !fx_zero(a);
  return a;
}

Fx fx_add(Fx a, const Fx& b) {
  if (a.neg == b.neg) {
    a.mag.add(b.mag);
    return a;
  }
  if (a.mag.cmp(b.mag) >= 0) {
    a.mag.sub(b.mag);
    a.neg = a.neg && !fx_zero(a);
    return a;
  }
  Fx r = b;
  r.mag.sub(a.mag);
  return r;
}

Fx fx_sub(const Fx& a, const Fx& b) { return fx_add(a, fx_neg(b)); }

Fx fx_mul(const Fx& a, const Fx& b) {
  UInt<2 * kLimbs> p = wide::mul(a.mag, b.mag);
  Fx r;
  for (int i = 0; i < kLimbs; ++i) r.mag.limb[i] = p.limb[i + kFracLimbs];
  r.neg = (a.neg != b.neg) && !fx_zero(r);
  return r;
}

Fx fx_div(const Fx& a, const Fx& b) {
  UInt<kLimbs + kFracLimbs> n;
  for (int i = 0; i < kLimbs; ++i) n.limb[i + kFracLimbs] = a.mag.limb[i];
  UInt<kLimbs + kFracLimbs> q;
  Mag r;
  wide::divmod(n, b.mag, q, r);
  Fx out;
  out.mag = Mag::from(q);
  out.neg = (a.neg != b.neg) && !fx_zero(out);
  return out;
}

Fx fx_div_small(Fx a, uint64_t d) {
  a.mag.div_small(d);
  a.neg = a.neg && !fx_zero(a);
  return a;
}

Fx fx_mul_small(Fx a, uint64_t m) {
  a.mag.mul_small(m);
  return a;
}

// a * 2^k
Fx fx_shift(Fx a, int k) {
  if (k >= 0) {
    a.mag.shl(k);
  } else {
    a.mag.shr(-k);
  }
  a.neg = a.neg && !fx_zero(a);
  return a;
}

// Bits of the integer part (0 for values below 1).
int fx_int_bits(const Fx& a) { return std::max(a.mag.bit_length() - kFracBits, 0); }

Fx fx_from(const Decimal& d) {
  Fx r;
  const u128 m = d.mantissa();
  r.mag.limb[kFracLimbs] = uint64_t(m);
  r.mag.limb[kFracLimbs + 1] = uint64_t(m >> 64);
  if (d.scale() > 0) {
    Mag q;
    UInt<2> rem;
    wide::divmod(r.mag, UInt<2>::from(kPow10[d.scale()]), q, rem);
    r.mag = q;
  }
  r.neg = d.is_negative();
  return r;
}

// The value rounded half to even at the largest scale <= 28 whose mantissa
// fits; None when even scale 0 does not.
std::optional<Decimal> fx_to_decimal(const Fx& a) {
  const int int_bits = fx_int_bits(a);
  if (int_bits > 97) return std::nullopt;
  // v < 2^int_bits, so v * 10^t stays below 2^96 for t <= (96 - int_bits) log10 2.
  int t = std::min(kScaleLimit, int(int64_t(96 - int_bits) * 30103 / 100000) + 1);
  for (; t >= 0; --t) {
    UInt<kLimbs + 2> p = wide::mul(a.mag, UInt<2>::from(kPow10[t]));
    // The fraction bits decide the rounding: the top one is the half.
    const bool half = p.bit(kFracBits - 1);
    bool below = (p.limb[kFracLimbs - 1] << 1) != 0;
    for (int i = 0; i < kFracLimbs - 1; ++i) below = below || p.limb[i] != 0;
    const Rest rest = half ? (below ? Rest::AboveHalf : Rest::Half) : (below ? Rest::BelowHalf : Rest::Zero);
    p.shr(kFracBits);
    if (!p.fits_u128()) continue;
    u128 m = p.low128();
    if (rounds_up(Rounding::HalfEven, a.neg, m & 1, rest)) ++m;
    if (m <= kMax) return make(m, t, a.neg);
  }
  return std::nullopt;
}

struct Constants {
  Fx ln2;
  Fx half_pi;
};

// 1/n - 1/(3 n^3) + 1/(5 n^5) - ...
Fx atan_inverse(uint64_t n) {
  Fx power = fx_div_small(fx_int(1), n);
  Fx sum;
  for (uint64_t k = 0; !fx_zero(power); ++k) {
    Fx term = fx_div_small(power, 2 * k + 1);
    sum = k % 2 ? fx_sub(sum, term) : fx_add(sum, term);
    power = fx_div_small(power, n * n);
  }
  return sum;
}

const Constants& constants() {
  static const Constants c = [] {
    Constants k;
    // ln 2 = 2 atanh(1/3) = 2 (1/3 + 1/(3 3^3) + 1/(5 3^5) + ...)
    Fx power = fx_div_small(fx_int(1), 3);
    Fx sum;
    for (uint64_t j = 0; !fx_zero(power); ++j) {
      sum = fx_add(sum, fx_div_small(power, 2 * j + 1));
      power = fx_div_small(power, 9);
    }
    k.ln2 = fx_shift(sum, 1);
    // pi / 2 = 8 atan(1/5) - 2 atan(1/239)
    k.half_pi = fx_sub(fx_mul_small(atan_inverse(5), 8), fx_mul_small(atan_inverse(239), 2));
    return k;
  }();
  return c;
}

// e^x for |x| below about 70.
Fx fx_exp(const Fx& x) {
  const Constants& c = constants();
  // x = k ln 2 + r with |r| <= ln 2 / 2 (plus a hair).
  const Fx scaled = fx_div(x, c.ln2);
  int64_t k = int64_t(scaled.mag.limb[kFracLimbs]) + ((scaled.mag.limb[kFracLimbs - 1] >> 63) ? 1 : 0);
  if (scaled.neg) k = -k;
  const Fx kln2 = fx_mul_small(c.ln2, uint64_t(k < 0 ? -k : k));
  const Fx r = k < 0 ? fx_add(x, kln2) : fx_sub(x, kln2);
  Fx sum = fx_int(1), term = fx_int(1);
  for (uint64_t i = 1; !fx_zero(term); ++i) {
    term = fx_div_small(fx_mul(term, r), i);
    sum = fx_add(sum, term);
  }
  return fx_shift(sum, int(k));
}

// ln x for x > 0.
Fx fx_ln(const Fx& x) {
  // x = 2^b f with 0.75 <= f < 1.5; ln f = 2 atanh((f - 1) / (f + 1)).
  int b = x.mag.bit_length() - 1 - kFracBits;
  Fx f = fx_shift(x, -b);
  if (f.mag.bit(kFracBits - 1)) {  // f >= 1.5
    f = fx_shift(f, -1);
    ++b;
  }
  const Fx one = fx_int(1);
  const Fx z = fx_div(fx_sub(f, one), fx_add(f, one));
  const Fx z2 = fx_mul(z, z);
  Fx sum = z, power = z;
  for (uint64_t j = 1;; ++j) {
    power = fx_mul(power, z2);
    const Fx term = fx_div_small(power, 2 * j + 1);
    if (fx_zero(term)) break;
    sum = fx_add(sum, term);
  }
  const Fx kln2 = fx_mul_small(constants().ln2, uint64_t(b < 0 ? -b : b));
  const Fx log_f = fx_shift(sum, 1);
  return b < 0 ? fx_sub(log_f, kln2) : fx_add(log_f, kln2);
}

// sin r and cos r by their series, for |r| <= pi/4 (plus a hair).
void fx_sin_cos(const Fx& r, Fx& s, Fx& c) {
  const Fx r2 = fx_mul(r, r);
  s = r;
  Fx term = r;
  for (uint64_t i = 1; !fx_zero(term); ++i) {
    term = fx_neg(fx_div_small(fx_mul(term, r2), (2 * i) * (2 * i + 1)));
    s = fx_add(s, term);
  }
  c = fx_int(1);
  term = fx_int(1);
  for (uint64_t i = 1; !fx_zero(term); ++i) {
    term = fx_neg(fx_div_small(fx_mul(term, r2), (2 * i - 1) * (2 * i)));
    c = fx_add(c, term);
  }
}

// sin x and cos x for any decimal x: x = k pi/2 + r with |r| <= pi/4.
void sin_cos(const Decimal& x, Fx& s, Fx& c) {
  const Fx& half_pi = constants().half_pi;
  Fx ax = fx_from(x.abs());
  const Fx q = fx_div(ax, half_pi);
  u128 k = (u128(q.mag.limb[kFracLimbs + 1]) << 64) | q.mag.limb[kFracLimbs];
  if (q.mag.bit(kFracBits - 1)) ++k;
  Fx kpi;
  kpi.mag = Mag::from(wide::mul(half_pi.mag, UInt<2>::from(k)));
  const Fx r = fx_sub(ax, kpi);
  Fx sr, cr;
  fx_sin_cos(r, sr, cr);
  switch (unsigned(k % 4)) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = fx_neg(sr); break;
    case 2: s = fx_neg(sr), c = fx_neg(cr); break;
    default: s = fx_neg(cr), c = sr; break;
  }
  if (x.is_negative()) s = fx_neg(s);
}

// ---- exact powers -----------------------------------------------------------

PowInt int_power(u128 m, uint64_t n) {
  PowInt result = PowInt::from(u128(1));
  PowInt base = PowInt::from(m);
  for (; n; n >>= 1) {
    if (n & 1) result = PowInt::from(wide::mul(result, base));
    if (n > 1) base = PowInt::from(wide::mul(base, base));
  }
  return result;
}

// Whether m^n stays within the budget of the exact power paths.
bool exact_power_fits(u128 m, uint64_t n) {
  return n <= uint64_t(kExactPowerBits) && uint64_t(bit_length(m)) * n <= uint64_t(kExactPowerBits);
}

// (m / 10^scale)^n for n > 0, rounded once. An exact result takes back the
// places of the natural scale of the repeated product (1.0 ** 2 is 1.00)
// while they fit; `natural` is that scale, capped at 28.
std::optional<Decimal> exact_power(u128 m, int scale, uint64_t n, int natural, bool negative) {
  const int exact_scale = scale * int(n);  // n <= kExactPowerBits
  std::optional<Decimal> r = fit(int_power(m, n), exact_scale, negative);
  if (!r || int(r->scale()) != exact_scale) return r;
  u128 mant = r->mantissa();
  int places = exact_scale;
  for (; places < natural && mant <= kMax / 10; ++places) mant *= 10;
  return make(mant, places, negative);
}

// 10^places / m^n (the reciprocal of (m / 10^scale)^n, places = scale * n)
// with the scale rule of a quotient: exact at the fewest places, otherwise
// rounded at the largest scale that fits.
std::optional<Decimal> exact_reciprocal_power(u128 m, int places, uint64_t n, bool negative) {
  const int guard_scale = kScaleLimit + 1;
  PowInt q, r;
  wide::divmod(wide::pow10<16>(places + guard_scale), int_power(m, n), q, r);
  if (!r.is_zero()) return fit(q, guard_scale, negative, true);
  int scale = guard_scale;
  for (; scale > 0; --scale) {
    PowInt t = q;
    if (t.div_small(10) != 0) break;
    q = t;
  }
  return fit(q, scale, negative);
}

// |x|^n or |x|^-n in fixed point; None when it clearly exceeds the range.
std::optional<Fx> fx_power(const Decimal& x, uint64_t n, bool reciprocal) {
  Fx base = fx_from(x.abs());
  if (reciprocal) base = fx_div(fx_int(1), base);
  Fx result = fx_int(1);
  for (; n; n >>= 1) {
    if (n & 1) result = fx_mul(result, base);
    if (fx_int_bits(result) > kPowerOverflowBits) return std::nullopt;
    if (n > 1) {
      base = fx_mul(base, base);
      // When the base grows, every later partial result is larger still.
      if (fx_int_bits(base) > kPowerOverflowBits) return std::nullopt;
    }
  }
  return result;
}

Decimal zero_at_max_scale() { return make(0, kScaleLimit, false); }

}  // namespace

std::optional<Decimal> Decimal::sqrt() const {
  if (negative_) return std::nullopt;
  const int s = scale_;
  const int floor_scale = (s + 1) / 2;
  const u128 m = mantissa();
  if (m == 0) return make(0, floor_scale, false);
  // The root's mantissa at t places is isqrt(m * 10^(2t - s)); start from
  // the largest t whose root can fit and go down until it does.
  const double root = std::sqrt(to_f64());
  int t = kScaleLimit;
  if (root >= 1) t = std::min(kScaleLimit, int(std::floor(std::log10(7.9e28 / root))) + 1);
  for (; t >= floor_scale; --t) {
    UInt<5> n = UInt<5>::from(m);
    for (int k = 2 * t - s; k > 0; k -= std::min(k, 19)) n.mul_small(uint64_t(kPow10[std::min(k, 19)]));
    // Newton's iteration from above converges to floor(sqrt(n)).
    UInt<5> x;
    x.limb[0] = 1;
    x.shl((n.bit_length() + 1) / 2);
    for (;;) {
      UInt<5> q, r;
      wide::divmod(n, x, q, r);
      q.add(x);
      q.shr(1);
      if (q.cmp(x) >= 0) break;
      x = q;
    }
    UInt<10> sq = wide::mul(x, x);
    UInt<10> n10 = UInt<10>::from(n);
    n10.sub(sq);  // the remainder n - x^2, at most 2x
    const bool exact = n10.is_zero();
    // (x + 1/2)^2 = x^2 + x + 1/4: the root is above x + 1/2 when the
    // remainder exceeds x (a tie is impossible).
    if (!exact && UInt<10>::from(x).cmp(n10) < 0) x.add(UInt<5>::from(u128(1)));
    if (!x.fits_u128() || x.low128() > kMax) continue;
    u128 mant = x.low128();
    int scale = t;
    if (exact) strip_zeros(mant, scale, floor_scale);
    return make(mant, scale, false);
  }
  return std::nullopt;  // unreachable: a root always fits at 14 places
}

std::optional<Decimal> Decimal::powi(int64_t exponent) const {
  if (exponent == 0) return one();
  const uint64_t n = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
  const bool neg = negative_ && (n & 1);
  if (is_zero()) {
    if (exponent < 0) return std::nullopt;
    // The natural scale of 0.00 ** 3 is 6; any larger one rounds to 28.
    const int scale = n > uint64_t(kScaleLimit) ? (scale_ ? kScaleLimit : 0) : std::min<int>(scale_ * int(n), kScaleLimit);
    return make(0, scale, false);
  }
  // The exact paths work on the base without trailing zeros.
  const Decimal base = normalize();
  const u128 m = base.mantissa();
  if (exponent > 0) {
    const int natural = int(std::min<uint64_t>(uint64_t(scale_) * n, uint64_t(kScaleLimit)));
    if (m == 1 && base.scale_ == 0) return make(kPow10[natural], natural, neg);
    if (exact_power_fits(m, n)) return exact_power(m, base.scale_, n, natural, neg);
  } else {
    if (m == 1 && base.scale_ == 0) return make(1, 0, neg);
    if (exact_power_fits(m, n) && uint64_t(base.scale_) * n <= uint64_t(kExactPowerScale))
      return exact_reciprocal_power(m, int(base.scale_ * n), n, neg);
  }
  std::optional<Fx> v = fx_power(*this, n, exponent < 0);
  if (!v) return std::nullopt;
  if (neg) v->neg = !fx_zero(*v);
  return fx_to_decimal(*v);
}

namespace {

// A positive number as a significand in [1, 2) of 256 fraction bits and a
// power of two: a ×= 2^-k, e += k, so that a × 2^e keeps its value.
void normalize_binary(Fx& a, int64_t& e) {
  const int shift = kFracBits + 1 - a.mag.bit_length();
  a = fx_shift(a, shift);
  e -= shift;
}

// Beyond this power of two, once the result has taken one factor of it, it
// is out of the decimal's range or below its last place for any operand.
constexpr int64_t kFarBinaryPower = int64_t{1} << 20;

}  // namespace

std::optional<Decimal> times_power(const Decimal& x, const Decimal& base, int64_t exponent) {
  if (base.is_negative() || base.is_zero()) return std::nullopt;
  if (x.is_zero() || exponent == 0 || base == Decimal::one()) return x;
  Fx factor = fx_from(base);
  int64_t factor_power = 0;
  normalize_binary(factor, factor_power);
  if (exponent < 0) {
    factor = fx_div(fx_int(1), factor);
    factor_power = -factor_power;
    normalize_binary(factor, factor_power);
  }
  // Whether every factor is at least 1: then the result only grows.
  const bool grows = factor_power >= 0;
  Fx power = fx_int(1);
  int64_t power_power = 0;
  for (uint64_t n = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);;) {
    if (n & 1) {
      power = fx_mul(power, factor);
      power_power += factor_power;
      normalize_binary(power, power_power);
    }
    n >>= 1;
    if (n == 0) break;
    if (factor_power > kFarBinaryPower || factor_power < -kFarBinaryPower) {
      // One more factor takes the result past 2^(2^20) one way or the other.
      if (grows) return std::nullopt;
      return zero_at_max_scale();
    }
    factor = fx_mul(factor, factor);
    factor_power *= 2;
    normalize_binary(factor, factor_power);
  }
  Fx product = fx_mul(fx_from(x.abs()), power);
  // |x| < 2^96 and the power's significand below 2: the product has at most
  // 97 integer bits before its power of two is applied, and the decimal
  // holds at most 97 after.
  if (int64_t{product.mag.bit_length()} - kFracBits + power_power > 97) return std::nullopt;
  if (power_power < -(int64_t{kLimbs} * 64)) return zero_at_max_scale();
  product = fx_shift(product, int(power_power));
  product.neg = x.is_negative() && !fx_zero(product);
  if (fx_zero(product)) return zero_at_max_scale();
  return fx_to_decimal(product);
}

std::optional<Decimal> Decimal::powd(const Decimal& exponent) const {
  if (exponent.is_integer()) {
    // Integral exponents are exact. Beyond the 64-bit range only the
    // parity still matters (for bases 0, 1 and -1); others overflow or
    // vanish either way.
    const i128 e = *exponent.to_i128();
    const i128 lo = INT64_MIN, hi = INT64_MAX;
    int64_t n = e < lo ? (e % 2 ? INT64_MIN + 1 : INT64_MIN) : e > hi ? (e % 2 ? INT64_MAX : INT64_MAX - 1) : int64_t(e);
    return powi(n);
  }
  if (negative_) return std::nullopt;
  if (is_zero()) {
    if (exponent.is_negative()) return std::nullopt;
    return zero();
  }
  if (mantissa() == kPow10[scale_]) return one();  // 1 to any power
  const Fx e = fx_mul(fx_from(exponent), fx_ln(fx_from(*this)));
  // |e| >= 128: far beyond the range either way.
  if (fx_int_bits(e) > kExpArgumentBits) return e.neg ? std::optional(zero_at_max_scale()) : std::nullopt;
  return fx_to_decimal(fx_exp(e));
}

std::optional<Decimal> Decimal::exp() const {
  if (is_zero()) return one();
  if (*this > Decimal::from_i64(kExpOverflow)) return std::nullopt;
  if (*this < Decimal::from_i64(kExpUnderflow)) return zero_at_max_scale();
  return fx_to_decimal(fx_exp(fx_from(*this)));
}

std::optional<Decimal> Decimal::ln() const {
  if (negative_ || is_zero()) return std::nullopt;
  if (mantissa() == kPow10[scale_]) return zero();  // ln 1 is exactly 0
  return fx_to_decimal(fx_ln(fx_from(*this)));
}

std::optional<Decimal> Decimal::sin() const {
  if (is_zero()) return zero();
  Fx s, c;
  sin_cos(*this, s, c);
  return fx_to_decimal(s);
}

std::optional<Decimal> Decimal::cos() const {
  if (is_zero()) return one();
  Fx s, c;
  sin_cos(*this, s, c);
  return fx_to_decimal(c);
}

std::optional<Decimal> Decimal::tan() const {
  if (is_zero()) return zero();
  Fx s, c;
  sin_cos(*this, s, c);
  if (fx_zero(c)) return std::nullopt;
  return fx_to_decimal(fx_div(s, c));
}

}  // namespace zelk::values
