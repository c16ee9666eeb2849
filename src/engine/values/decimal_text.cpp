// Decimal: reading from text, the plain text form, and conversion from and
// to 64-bit floats.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/values/decimal.h"
#include "engine/values/decimal_internal.h"

namespace zelk::values {

using namespace decimal_detail;
using wide::UInt;

namespace {

// Significant digits kept while reading; later digits only tell whether
// anything nonzero follows. More than the 29 a mantissa can hold, so the
// final rounding always sees a full guard digit.
constexpr int kKeptDigits = kU128Digits;
// Exponents beyond this cannot change the outcome (overflow or zero).
constexpr int64_t kExponentClamp = 1'000'000;
// Binary digits of a double's significand.
constexpr int kDoubleBits = 53;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// digits ("_" digits)*, starting at text[i]; false when no digit is there or
// an underscore does not stand between two digits.
template <class OnDigit>
bool read_digit_groups(std::string_view text, size_t& i, OnDigit on_digit) {
  if (i >= text.size() || !is_digit(text[i])) return false;
  while (i < text.size()) {
    if (is_digit(text[i])) {
      on_digit(text[i] - '0');
      ++i;
    } else if (text[i] == '_' && i + 1 < text.size() && is_digit(text[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return true;
}

// "00" to "99": writing two digits a step halves the chain of divisions.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[size_t(2 * i)] = char('0' + i / 10);
    t[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return t;
}();

// The digits of v written right to left so that they end at `end`, without
// leading zeros (nothing for 0); returns the first digit's place.
char* put_digits(char* end, uint64_t v) {
  while (v >= 100) {
    const size_t pair = size_t(v % 100);
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * size_t(v)], 2);
  } else if (v > 0) {
    *--end = char('0' + v);
  }
  return end;
}

// The everyday shape, [sign] digits [. digits] with at most 19 digits and no
// separator or exponent, read in one pass; false for any other text, which
// the general reader below then takes.
bool parse_short(std::string_view text, Decimal& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t m = 0;
  int digits = 0, scale = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      if (++digits > kU64Digits) return false;
      m = m * 10 + unsigned(c - '0');
      scale += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  out = make(m, scale, negative);
  return true;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  if (Decimal d; parse_short(text, d)) return d;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

  // The significant digits: the first 19 in 64 bits (cheaper), the rest
  // appended in 128 bits.
  uint64_t small = 0;
  u128 sig = 0;
  int kept = 0;           // significant digits read so far (up to kKeptDigits)
  int64_t exponent = 0;   // value = sig * 10^exponent (plus sticky)
  bool sticky = false;    // a nonzero digit was dropped
  bool after_point = false;
  auto on_digit = [&](int d) {
    if (kept < kKeptDigits) {
      if (kept < kU64Digits) {
        if (small != 0 || d != 0) {
          small = small * 10 + unsigned(d);
          ++kept;
        }
      } else {
        if (kept == kU64Digits) sig = small;
        sig = sig * 10 + unsigned(d);
        ++kept;
      }
      if (after_point) --exponent;
    } else {
      sticky |= d != 0;
      if (!after_point) ++exponent;
    }
  };

  bool any_digits = read_digit_groups(text, i, on_digit);
  if (i < text.size() && text[i] == '.') {
    ++i;
    after_point = true;
    any_digits |= read_digit_groups(text, i, on_digit);
  }
  if (!any_digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) exp_negative = text[i++] == '-';
    const size_t first_digit = i;
    int64_t e = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) e = std::min(e * 10 + (text[i] - '0'), kExponentClamp);
    if (i == first_digit) return std::nullopt;
    exponent += exp_negative ? -e : e;
  }
  if (i != text.size()) return std::nullopt;
  if (kept <= kU64Digits) sig = small;

  if (exponent >= 0) {
    if (sig == 0) return make(0, 0, false);
    if (exponent > kU128Digits || sig > kFitLimit[exponent]) return std::nullopt;
    return make(sig * kPow10[exponent], 0, negative);
  }
  // Scales far beyond the kept digits all round to zero at scale 28.
  const int scale = int(std::min<int64_t>(-exponent, 2 * (kScaleLimit + kKeptDigits)));
  return fit(sig, scale, negative, sticky);
}

std::string Decimal::to_string() const {
  // 29 digits, a sign, a point and up to 28 leading zeros.
  char buf[64];
  char* end = buf + sizeof buf;
  char* p = end;
  u128 m = mantissa();
  while (m >> 64) {
    // The low 19 digits, zeros included, then the rest.
    u128 chunk;
    m = div_pow10(m, kU64Digits, chunk);
    char* const chunk_end = p;
    p = put_digits(p, uint64_t(chunk));
    while (chunk_end - p < kU64Digits) *--p = '0';
  }
  p = put_digits(p, uint64_t(m));
  // At least one integer digit: pad with zeros up to scale + 1 digits.
  while (end - p < int(scale_) + 1) *--p = '0';
  if (scale_ > 0) {
    // Shift the integer digits left to open the point's place.
    char* const point = end - scale_;
    std::memmove(p - 1, p, size_t(point - p));
    --p;
    point[-1] = '.';
  }
  if (negative_) *--p = '-';
  return std::string(p, end);
}

std::optional<Decimal> Decimal::from_f64(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 0x1p96) return std::nullopt;
  char buf[64];
  // The shortest digits that read back as v. Scientific form, because the
  // fixed form spells out every digit of a large integral double
  // (265117435766887296 rather than 2.651174357668873e+17).
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return parse(std::string_view(buf, size_t(res.ptr - buf)));
}

namespace {

// A finite double as ±m · 2^e with a whole m below 2^53.
struct BinaryParts {
  uint64_t m;
  int e;
  bool negative;
};
BinaryParts binary_parts(double v) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);
  return {uint64_t(std::ldexp(fraction, kDoubleBits)), exponent - kDoubleBits, v < 0};
}

// Below this many binary places under hi, lo cannot reach a decimal place.
constexpr int kNegligibleGap = 160;

}  // namespace

std::optional<Decimal> Decimal::from_f64_sum(double hi, double lo) {
  if (!std::isfinite(hi) || !std::isfinite(lo) || std::fabs(hi) >= 0x1p97) return std::nullopt;
  BinaryParts a = binary_parts(hi);
  BinaryParts b = binary_parts(lo);
  // a the larger part; b dropped when it cannot matter.
  if (a.m == 0 || (b.m != 0 && b.e > a.e)) std::swap(a, b);
  if (b.m == 0 || b.e < a.e - kNegligibleGap) b = {0, a.e, false};
  // n * 2^low is the exact sum.
  const int low = std::min(a.e, b.e);
  UInt<6> x = UInt<6>::from(u128(a.m));
  x.shl(a.e - low);
  UInt<6> y = UInt<6>::from(u128(b.m));
  y.shl(b.e - low);
  bool negative = a.negative;
  if (a.negative == b.negative) {
    x.add(y);
  } else if (x.cmp(y) >= 0) {
    x.sub(y);
  } else {
    y.sub(x);
    x = y;
    negative = b.negative;
  }
  if (low >= 0) {
    if (x.bit_length() + low > 96) return std::nullopt;
    x.shl(low);
    return make(x.low128(), 0, negative);
  }
  // The value at 28 places, x * 10^28 / 2^-low, truncated, and what is left.
  const int shift = -low;
  x.mul_small(uint64_t(kPow10[19]));
  x.mul_small(uint64_t(kPow10[9]));
  if (shift > x.bit_length()) return make(0, kScaleLimit, false);  // below half the last place
  UInt<6> q = x;
  q.shr(shift);
  UInt<6> rest = q;
  rest.shl(shift);
  x.sub(rest);  // x is now the dropped part
  if (q.fits_u128() && q.low128() <= kMax) {
    UInt<6> half = UInt<6>::from(u128(1));
    half.shl(shift - 1);
    const int c = x.cmp(half);
    const Rest dropped = x.is_zero() ? Rest::Zero : c < 0 ? Rest::BelowHalf : c > 0 ? Rest::AboveHalf : Rest::Half;
    const u128 m = q.low128() + (rounds_up(Rounding::HalfEven, negative, q.low128() & 1, dropped) ? 1 : 0);
    if (m <= kMax) return make(m, kScaleLimit, negative);
  }
  return fit(q, kScaleLimit, negative, !x.is_zero());
}

double Decimal::to_f64() const {
  static constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const u128 m = mantissa();
  const double sign = negative_ ? -1.0 : 1.0;
  if (m == 0) return 0.0;
  // Both operands exact: the one rounding of the division is the answer.
  if (m < (u128(1) << kDoubleBits) && scale_ <= 22) return sign * (double(uint64_t(m)) / kExactPow10[scale_]);

  // q = m * 2^shift / 10^scale with 64 to 66 significant bits, then rounded
  // to 53 bits half to even with every discarded bit remembered.
  const int shift = 64 - bit_length(m) + (int(scale_) * 3322 + 999) / 1000;  // >= scale * log2 10
  UInt<4> n = UInt<4>::from(m);
  bool sticky = false;
  if (shift >= 0) {
    n.shl(shift);
  } else {
    sticky = (m & ((u128(1) << -shift) - 1)) != 0;
    n.shr(-shift);
  }
  UInt<4> q;
  UInt<2> r;
  wide::divmod(n, UInt<2>::from(kPow10[scale_]), q, r);
  sticky |= !r.is_zero();
  const u128 qv = q.low128();  // at most 66 bits
  const int drop = bit_length(qv) - kDoubleBits;
  u128 kept = qv >> drop;
  const u128 rest = qv & ((u128(1) << drop) - 1);
  const u128 half = u128(1) << (drop - 1);
  if (rest > half || (rest == half && (sticky || (kept & 1)))) ++kept;
  return sign * std::ldexp(double(uint64_t(kept)), drop - shift);
}

}  // namespace zelk::values
