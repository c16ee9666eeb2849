// The special functions' double-double arithmetic and closed forms they must
// meet exactly or to far beyond a double's digits (the oracle table checks
// the printed digits at hundreds of points against mpmath).
#include "engine/stdlib/special/functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zelk::stdlib::special {
namespace {

using values::Decimal;

Decimal decimal(const char* text) { return *Decimal::parse(text); }

// How far a is from b, relative to b: the functions promise 10^-25.
double gap(DoubleDouble a, DoubleDouble b) { return std::fabs(((a - b) / b).hi); }

// The value at the largest scale that fits (28 places at most), trailing
// zeros dropped.
std::string digits(DoubleDouble x) {
  const std::optional<Decimal> d = to_decimal(x);
  return d ? d->normalize().to_string() : "none";
}

TEST(DoubleDouble, KeepsThirtyDigitsThroughTheArithmetic) {
  const DoubleDouble third = DoubleDouble{1, 0} / 3.0;
  EXPECT_EQ(digits(third), "0.3333333333333333333333333333");
  EXPECT_EQ(digits(third * 3.0 - DoubleDouble{1, 0}), "0");
  EXPECT_EQ(digits(sqrt(DoubleDouble{2, 0})), "1.4142135623730950488016887242");
  EXPECT_EQ(digits(exp(DoubleDouble{1, 0})), "2.7182818284590452353602874714");
  EXPECT_EQ(digits(log(DoubleDouble{10, 0})), "2.3025850929940456840179914547");
  EXPECT_EQ(digits(log(exp(DoubleDouble{-20.25, 0}))), "-20.25");
  EXPECT_EQ(exp(DoubleDouble{-800, 0}).hi, 0.0);
}

// e^a - 1 and ln(1 + x) keep every digit near 0, where exp(a) - 1 and
// log(1 + x) keep only the places of 1 (about 20 digits of 10^-12); checked
// against mpmath at the very doubles given. The expected values come in
// through a decimal, which keeps 28 or 29 of their digits, so they are met
// to 27 digits: far beyond the 20 or fewer the forms through 1 keep.
TEST(DoubleDouble, ExpMinusOneAndLogOfOnePlusKeepTheirDigitsNearZero) {
  const struct {
    double x;
    const char* expm1;
    const char* log1p;
  } cases[] = {
      {1e-12, "1.000000000000499979886647795902169e-12", "9.999999999994999798866479626090621e-13"},
      {-1e-12, "-9.999999999994999798866477959423954e-13", "-1.000000000000499979886647962568835e-12"},
      {3e-20, "3.000000000000000286894645078387118e-20", "3.000000000000000286804645078387118e-20"},
      {0.3, "0.349858807576003088997301031688634", "0.2623642644674910434953188743797502"},
      {-0.3, "-0.259181779318282125708391764055348", "-0.3566749439387323630523097880246626"},
      {2.5, "11.18249396070347343807017595116797", "1.252762968495367995688120621985003"},
      {-0.9999, "-0.632083769044982017594061348821425", "-9.210340371976292870196008640331029"},
  };
  const auto parsed = [](const char* text) {
    // The digits, then the power of ten, as two exact parts.
    const std::string s = text;
    const size_t e = s.find('e');
    const DoubleDouble mantissa = from_decimal(decimal(s.substr(0, e).c_str()));
    // 10^k is an exact double for k up to 22.
    return e == std::string::npos ? mantissa : mantissa / std::pow(10.0, -std::stoi(s.substr(e + 1)));
  };
  for (const auto& c : cases) {
    EXPECT_LT(gap(expm1(DoubleDouble{c.x, 0}), parsed(c.expm1)), 1e-27) << c.x;
    EXPECT_LT(gap(log1p(DoubleDouble{c.x, 0}), parsed(c.log1p)), 1e-27) << c.x;
  }
}

TEST(DoubleDouble, DecimalsGoInAndComeBackWhole) {
  for (const char* text : {"0.1", "-3.7", "1234567890.0987654321", "0.0000000000000000000000000001",
                           "79228162514264337593543950", "-0.5772156649015328606065120901"})
    EXPECT_EQ(*to_decimal(from_decimal(decimal(text))), decimal(text)) << text;
}

// The functions promise 10^-25.
constexpr double kPromised = 1e-25;

TEST(SpecialFunctions, GammaAndItsLogarithmMeetTheirClosedForms) {
  // ln Γ is exactly 0 at 1 and 2, where a float kernel left -8.9e-16.
  EXPECT_EQ(digits(ln_gamma(decimal("1"))), "0");
  EXPECT_EQ(digits(ln_gamma(decimal("2"))), "0");
  EXPECT_EQ(digits(gamma(decimal("1"))), "1");
  // Γ(1/2) = √π, Γ(-1/2) = -2√π (where the old reflection had no value),
  // Γ(5/2) = 3√π/4.
  const DoubleDouble root_pi = sqrt(DoubleDouble{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53});
  EXPECT_LT(gap(gamma(decimal("0.5")), root_pi), kPromised);
  EXPECT_LT(gap(gamma(decimal("-0.5")), -(root_pi * 2.0)), kPromised);
  EXPECT_LT(gap(gamma(decimal("2.5")), root_pi * 3.0 / 4.0), kPromised);
  EXPECT_LT(gap(ln_gamma(decimal("-0.5")), log(root_pi * 2.0)), kPromised);
  // 9! and ln 9!, and Stirling's series against the product where they meet.
  EXPECT_EQ(digits(gamma(decimal("10"))), "362880");
  EXPECT_EQ(digits(ln_gamma(decimal("10"))), digits(log(DoubleDouble{362880, 0})));
  // Γ(29.5) = 28.5 Γ(28.5): the product below 30, Stirling above.
  const DoubleDouble product = gamma(decimal("28.5")) * 28.5;
  const DoubleDouble stirling = exp(ln_gamma(decimal("30.5")) - log(DoubleDouble{29.5, 0}));
  EXPECT_LT(gap(stirling, product), kPromised);
}

TEST(SpecialFunctions, GammaVanishesFarBelowZeroAndOverflowsAboveThirty) {
  EXPECT_EQ(gamma(decimal("-50.5")).hi, 0.0);
  EXPECT_TRUE(std::isinf(gamma(decimal("30.5")).hi));
  // The reflection below -50 agrees with the product above it:
  // ln |Γ(-50.5)| = ln |Γ(-49.5)| - ln 50.5.
  EXPECT_LT(gap(ln_gamma(decimal("-49.5")) - log(DoubleDouble{50.5, 0}), ln_gamma(decimal("-50.5"))), kPromised);
}

TEST(SpecialFunctions, ErrorFunctionsAreComplementsAndOdd) {
  for (const char* text : {"0.3", "2.4999", "2.5", "3.7", "-1.25", "-6"}) {
    const DoubleDouble x = from_decimal(decimal(text));
    EXPECT_NEAR((erf(x) + erfc(x) - DoubleDouble{1, 0}).hi, 0, 1e-30) << text;
    EXPECT_EQ(digits(erf(-x)), digits(-erf(x))) << text;
  }
  EXPECT_EQ(digits(erf(DoubleDouble{})), "0");
  EXPECT_EQ(digits(erfc(DoubleDouble{10, 0})), "0");
  EXPECT_EQ(digits(erfc(DoubleDouble{-10, 0})), "2");
}

}  // namespace
}  // namespace zelk::stdlib::special
