// erf, erfc, Γ and ln |Γ| in double-double arithmetic.
#include "engine/stdlib/special/functions.h"

#include <array>
#include <cmath>
#include <limits>

namespace zelk::stdlib::special {

using values::Decimal;

namespace {

constexpr DoubleDouble kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// ---- the error functions ---------------------------------------------------

// Below this |x| the Maclaurin series serves: its largest term stays under
// 20, so cancellation costs no more than two of the 32 digits. From it on
// the continued fraction of erfc converges fast.
constexpr double kErfSeriesBound = 2.5;
constexpr int kErfSeriesTerms = 200;
// A series stops once a term adds less than this part of the sum.
constexpr double kSeriesTolerance = 1e-34;
// Terms of erfc's continued fraction, evaluated from the last one: 120
// leave less than 10^-27 at 2.5, and less the further out.
constexpr int kErfcFractionTerms = 120;
// erfc(10) is about 2 · 10^-45, far below a decimal's last place.
constexpr double kErfcNegligibleFrom = 10;

const DoubleDouble& root_pi() {
  static const DoubleDouble value = sqrt(kPi);
  return value;
}

// erf(x) = 2/√π Σ (-1)^n x^(2n+1) / (n! (2n + 1)).
DoubleDouble erf_series(DoubleDouble x) {
  const DoubleDouble minus_square = -(x * x);
  DoubleDouble term = x;
  DoubleDouble sum = x;
  for (int n = 1; n <= kErfSeriesTerms; ++n) {
    term = term * minus_square / static_cast<double>(n);
    const DoubleDouble added = term / static_cast<double>(2 * n + 1);
    sum = sum + added;
    if (std::fabs(added.hi) <= kSeriesTolerance * std::fabs(sum.hi)) break;
  }
  return sum * 2.0 / root_pi();
}

// erfc(x) for x >= kErfSeriesBound: e^(-x²) / √π over
// x + (1/2)/(x + 1/(x + (3/2)/(x + ...))), the fraction evaluated from its
// last term back, which keeps every rounding small.
DoubleDouble erfc_fraction(DoubleDouble x) {
  DoubleDouble tail = x;
  for (int n = kErfcFractionTerms; n >= 1; --n) tail = x + DoubleDouble{n / 2.0, 0} / tail;
  return exp(-(x * x)) / (tail * root_pi());
}

// ---- the gamma function ----------------------------------------------------

// The Taylor coefficients c1 ... c28 of 1/Γ(z) = Σ c_k z^k at 0, each the sum
// of two doubles (from a 80-digit evaluation); 1/Γ(1 + f) = Σ c_(k+1) f^k,
// and for |f| <= 1/2 the terms left out stay below 10^-26.
constexpr std::array<DoubleDouble, 28> kReciprocalGamma = {{
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.2788cfc6fb619p-1, -0x1.6cb90701fbfabp-58},
    {-0x1.4fcf4026afa2ep-1, 0x1.8a3db7a90c42ap-56},
    {-0x1.5815e8fa27048p-5, 0x1.b85ea59bc3638p-60},
    {0x1.5512320b43fbep-3, 0x1.77e9bfd84d0f8p-57},
    {-0x1.59af103c34092p-5, -0x1.ef8da0241c465p-59},
    {-0x1.3b4af28483e21p-7, -0x1.38dbcf40c139bp-61},
    {0x1.d919c527f60b2p-8, -0x1.a91714b11611fp-62},
    {-0x1.317112ce3a2a8p-10, 0x1.0b48922be53b9p-64},
    {-0x1.c364fe6f1563dp-13, 0x1.6707f71f86f2ep-69},
    {0x1.0c8a78cd9f9d2p-13, -0x1.6193e5e682992p-67},
    {-0x1.51ce8af47eabep-16, 0x1.26de8c501cb48p-75},
    {-0x1.4fad41fc34fbbp-20, -0x1.01776ab160dc8p-75},
    {0x1.302509dbc0de3p-20, -0x1.bf09003481b1ap-75},
    {-0x1.b9986666c225dp-23, -0x1.d12e45de59d01p-79},
    {0x1.a44b7ba22d629p-28, -0x1.4d6f19c81365fp-82},
    {0x1.57bc3fc384334p-28, -0x1.30a82205f48c5p-86},
    {-0x1.44b4cedca388fp-30, -0x1.f1c4c0ce1c9c5p-84},
    {0x1.cae7675c18607p-34, -0x1.d04082c7c66aap-89},
    {0x1.11d065bfaf067p-37, 0x1.16b58cf85bbf4p-91},
    {-0x1.0423bac8ca3fbp-38, 0x1.56e661d0c83b0p-92},
    {0x1.1f20151323cd0p-41, 0x1.c8f6862a8bddcp-96},
    {-0x1.72cb88ea5ae6ep-46, -0x1.de95486d20bfdp-100},
    {-0x1.815f72a05f16fp-48, -0x1.a4cb318673048p-103},
    {0x1.6198491a83bcdp-50, -0x1.07669bbb14734p-104},
    {-0x1.10613dde57a89p-53, 0x1.0ac528c8febccp-107},
    {0x1.5e3fee81de0eap-60, -0x1.bf04525509a98p-115},
    {0x1.a0dc770fb8a4ap-60, -0x1.92dc0de693e1ep-114},
}};

// Stirling's series ln Γ(x) = (x - 1/2) ln x - x + ln √(2π)
// + Σ B_2k / (2k (2k - 1) x^(2k - 1)): the coefficients as fractions, for
// k = 1 to 13. From x = 30 on, the terms left out stay below 10^-35.
struct Ratio {
  double numerator;
  double denominator;
};
constexpr Ratio kStirling[] = {
    {1, 12},          {-1, 360},          {1, 1260},         {-1, 1680},           {1, 1188},
    {-691, 360360},   {1, 156},           {-3617, 122400},   {43867, 244188},      {-174611, 125400},
    {854513, 63756},  {-236364091, 1506960}, {8553103, 3900},
};

// sin(y) / y = Σ (-1)^k y^(2k) / (2k + 1)! for |y| <= π/2, 18 terms leaving
// less than 10^-33.
constexpr int kSincTerms = 18;

template <size_t N>
DoubleDouble horner(const std::array<DoubleDouble, N>& coefficients, DoubleDouble x) {
  DoubleDouble sum = coefficients[N - 1];
  for (size_t k = N - 1; k-- > 0;) sum = sum * x + coefficients[k];
  return sum;
}

const std::array<DoubleDouble, std::size(kStirling)>& stirling_coefficients() {
  static const auto table = [] {
    std::array<DoubleDouble, std::size(kStirling)> t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = DoubleDouble{kStirling[k].numerator, 0} / kStirling[k].denominator;
    return t;
  }();
  return table;
}

const std::array<DoubleDouble, kSincTerms>& sinc_coefficients() {
  static const auto table = [] {
    std::array<DoubleDouble, kSincTerms> t{};
    t[0] = {1, 0};
    for (int k = 1; k < kSincTerms; ++k) t[k] = -t[k - 1] / static_cast<double>((2 * k) * (2 * k + 1));
    return t;
  }();
  return table;
}

DoubleDouble absolute(DoubleDouble a) { return a.hi < 0 ? -a : a; }

// ln Γ(x) for x >= kGammaProductAbove.
DoubleDouble stirling(DoubleDouble x) {
  static const DoubleDouble half_log_two_pi = log(kPi * 2.0) / 2.0;
  const DoubleDouble inverse = DoubleDouble{1, 0} / x;
  const DoubleDouble series = horner(stirling_coefficients(), inverse * inverse) * inverse;
  return (x - DoubleDouble{0.5, 0}) * log(x) - x + half_log_two_pi + series;
}

// x as n + f with n its nearest integer (ties to even) and |f| <= 1/2, f
// exact before it becomes a double-double.
struct Reduced {
  int64_t n;
  DoubleDouble f;
};
Reduced reduce(const Decimal& x) {
  const Decimal n = *x.round_dp(0, values::Rounding::HalfEven);
  return Reduced{*n.to_i64(), from_decimal(*x.checked_sub(n))};
}

// Γ(x) for kGammaVanishesBelow <= x <= kGammaProductAbove: Γ(n + f) is
// Γ(1 + f) (1 + f) ... (n - 1 + f), or Γ(1 + f) / (f (f - 1) ... (f + n))
// for n <= 0; each factor is exact before it is multiplied in.
DoubleDouble gamma_product(const Decimal& x) {
  const auto [n, f] = reduce(x);
  const DoubleDouble reciprocal = horner(kReciprocalGamma, f);  // 1/Γ(1 + f)
  DoubleDouble product{1, 0};
  if (n >= 1) {
    for (int64_t k = 1; k < n; ++k) product = product * (f + static_cast<double>(k));
    return product / reciprocal;
  }
  for (int64_t k = n; k <= 0; ++k) product = product * (f + static_cast<double>(k));
  return DoubleDouble{1, 0} / (reciprocal * product);
}

}  // namespace

DoubleDouble erf(DoubleDouble x) {
  if (std::fabs(x.hi) < kErfSeriesBound) return erf_series(x);
  const DoubleDouble one{1, 0};
  if (std::fabs(x.hi) >= kErfcNegligibleFrom) return x.hi < 0 ? -one : one;
  const DoubleDouble magnitude = one - erfc_fraction(absolute(x));
  return x.hi < 0 ? -magnitude : magnitude;
}

DoubleDouble erfc(DoubleDouble x) {
  const DoubleDouble one{1, 0};
  if (std::fabs(x.hi) < kErfSeriesBound) return one - erf_series(x);
  if (x.hi >= kErfcNegligibleFrom) return {};
  if (x.hi <= -kErfcNegligibleFrom) return one * 2.0;
  return x.hi > 0 ? erfc_fraction(x) : one * 2.0 - erfc_fraction(-x);
}

DoubleDouble gamma(const Decimal& x) {
  if (x > Decimal::from_i64(kGammaProductAbove)) return {std::numeric_limits<double>::infinity(), 0};
  if (x < Decimal::from_i64(kGammaVanishesBelow)) return {};
  return gamma_product(x);
}

DoubleDouble ln_gamma(const Decimal& x) {
  if (x > Decimal::from_i64(kGammaProductAbove)) return stirling(from_decimal(x));
  if (x >= Decimal::from_i64(kGammaVanishesBelow)) return log(absolute(gamma_product(x)));
  // Reflection: ln |Γ(x)| = ln π - ln |sin πx| - ln Γ(1 - x), with
  // sin πx = ±π r sinc(π r) for r = x - n, and Γ(1 - x) = -x Γ(-x).
  const Decimal n = *x.round_dp(0, values::Rounding::HalfEven);
  const DoubleDouble r = from_decimal(*x.checked_sub(n));
  const DoubleDouble y = kPi * r;
  const DoubleDouble sinc = horner(sinc_coefficients(), y * y);
  const DoubleDouble minus_x = from_decimal(x.negated());
  return -(log(absolute(r)) + log(sinc) + log(minus_x) + stirling(minus_x));
}

}  // namespace zelk::stdlib::special
