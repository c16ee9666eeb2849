// Double-double arithmetic after Dekker and Knuth: error-free sums and
// products of doubles, and the exponential and logarithm built on them.
#include "engine/stdlib/special/double_double.h"

#include <array>
#include <cmath>
#include <limits>

namespace zelk::stdlib::special {

namespace {

// ln 2 as the sum of two doubles.
constexpr DoubleDouble kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
// Below this e^a is no double; above it, beyond every double.
constexpr double kExpUnderflow = -745.2;
constexpr double kExpOverflow = 709.7;
// exp works on a / 2^10 (|a / 2^10| < 0.00034 after taking out the powers of
// two), where twelve Taylor terms leave less than 10^-45, then squares ten
// times.
constexpr int kExpHalvings = 10;
constexpr int kExpTerms = 12;

// a + b when |a| >= |b|.
DoubleDouble quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as hi + lo with 26 significant bits each (Dekker's split).
DoubleDouble split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double t = kSplitter * a;
  const double hi = t - (t - a);
  return {hi, a - hi};
}

DoubleDouble scaled(DoubleDouble a, int power_of_two) {
  return {std::ldexp(a.hi, power_of_two), std::ldexp(a.lo, power_of_two)};
}

// 1/n! for n = 0 .. kExpTerms.
const std::array<DoubleDouble, kExpTerms + 1>& inverse_factorials() {
  static const std::array<DoubleDouble, kExpTerms + 1> table = [] {
    std::array<DoubleDouble, kExpTerms + 1> t{};
    t[0] = {1, 0};
    for (int n = 1; n <= kExpTerms; ++n) t[n] = t[n - 1] / static_cast<double>(n);
    return t;
  }();
  return table;
}

}  // namespace

DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble two_product(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = split(a);
  const DoubleDouble y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = two_sum(a.hi, b.hi);
  const DoubleDouble t = two_sum(a.lo, b.lo);
  s = quick_two_sum(s.hi, s.lo + t.hi);
  return quick_two_sum(s.hi, s.lo + t.lo);
}

DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + (-b); }

DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = two_product(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  // Three quotient digits, each from the remainder the previous left.
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return quick_two_sum(q1, q2) + q3;
}

namespace {

// e^r - 1 for |r| <= ln 2 / 2, to every digit: the series over r / 2^10,
// then (1 + s)^2 - 1 = 2s + s^2 once per halving, none of which subtracts.
DoubleDouble exp_less_one(DoubleDouble r) {
  r = scaled(r, -kExpHalvings);
  const auto& inverse = inverse_factorials();
  DoubleDouble s = inverse[kExpTerms];
  for (int n = kExpTerms - 1; n >= 1; --n) s = s * r + inverse[n];
  s = s * r;
  for (int i = 0; i < kExpHalvings; ++i) s = s * 2.0 + s * s;
  return s;
}

}  // namespace

DoubleDouble exp(DoubleDouble a) {
  if (a.hi < kExpUnderflow) return {};
  if (a.hi > kExpOverflow) return {std::numeric_limits<double>::infinity(), 0};
  // a = k ln 2 + r with |r| <= ln 2 / 2.
  const double k = std::nearbyint(a.hi / kLn2.hi);
  return scaled(exp_less_one(a - kLn2 * k) + 1.0, static_cast<int>(k));
}

DoubleDouble expm1(DoubleDouble a) {
  // Near 0, where e^a - 1 would cancel its digits, the series itself;
  // beyond, e^a - 1 is at least a third of e^a and loses none.
  if (std::fabs(a.hi) <= kLn2.hi / 2) return exp_less_one(a);
  return exp(a) - 1.0;
}

DoubleDouble log(DoubleDouble a) {
  // One Newton step on e^y = a from the double logarithm doubles its digits.
  const DoubleDouble y{std::log(a.hi), 0};
  return y + (a * exp(-y) - DoubleDouble{1, 0});
}

DoubleDouble log1p(DoubleDouble x) {
  // The Newton step of log at 1 + x, with (1 + x) e^-y - 1 written as
  // x + t + x t, t = e^-y - 1: near x = 0 no term of it is formed from 1,
  // so a small x keeps every digit where log(1 + x) would keep 32 places.
  const DoubleDouble y{std::log1p(x.hi), 0};
  const DoubleDouble t = expm1(-y);
  return y + (x + t + x * t);
}

DoubleDouble sqrt(DoubleDouble a) {
  if (a.hi <= 0) return {};
  // One Newton step from the double root.
  const double s = std::sqrt(a.hi);
  return quick_two_sum(s, (a - two_product(s, s)).hi / (2 * s));
}

DoubleDouble from_decimal(const values::Decimal& d) {
  // The 96-bit mantissa as two exact 48-bit halves, over 10^scale, which is
  // exact in a double-double up to 10^28 < 2^94.
  const values::u128 m = d.mantissa();
  const auto high = static_cast<double>(static_cast<uint64_t>(m >> 48));
  const auto low = static_cast<double>(static_cast<uint64_t>(m & ((values::u128{1} << 48) - 1)));
  const DoubleDouble mantissa = two_sum(std::ldexp(high, 48), low);
  DoubleDouble power{1, 0};
  for (uint32_t i = 0; i < d.scale(); ++i) power = power * 10.0;
  const DoubleDouble value = mantissa / power;
  return d.is_negative() ? -value : value;
}

std::optional<values::Decimal> to_decimal(DoubleDouble a) { return values::Decimal::from_f64_sum(a.hi, a.lo); }

}  // namespace zelk::stdlib::special
