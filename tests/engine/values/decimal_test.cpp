// Decimal: the contract points that the Python oracle table does not pin
// down on its own: no negative zero, range checks of the constructors,
// scales kept by integral parts, and the prompt, exact powers.
#include "engine/values/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace zelk::values {
namespace {

// Unlike a check of the spelling, this only asks that the text parses, so "-1e-40" is allowed as
// input. ASSERT can't be used in a function that returns a value; a failed parse is recorded and
// the test goes on with a default Decimal.
Decimal dec(const std::string& t) {
  std::optional<Decimal> d = Decimal::parse(t);
  EXPECT_TRUE(d) << t;
  return d.value_or(Decimal());
}

std::string show(const std::optional<Decimal>& d) { return d ? d->to_string() : "none"; }

TEST(DecimalTest, ZeroIsNeverNegative) {
  // The common return type lets functions that give a Decimal and ones that give an optional share
  // one table. Each entry reaches zero from a negative side or operand: -0.004 floored to two
  // places is -0.01, and adding 0.01 cancels it; -0.000000000000001 times 0.000000000000001 is
  // -1e-30, too small for 28 places.
  const std::function<std::optional<Decimal>()> zeros[] = {
      [] { return dec("-0.5").trunc(); },
      [] { return dec("-0.5").ceil(); },
      [] { return dec("-2.0").fract(); },
      [] { return dec("-1").checked_mul(dec("0")); },
      [] { return dec("0").checked_div(dec("-5")); },
      [] { return dec("-3").checked_rem(dec("3")); },
      [] { return dec("5").checked_sub(dec("5.00")); },
      [] { return dec("-0.001").round_dp(2); },
      [] { return dec("-0.004").round_dp(2, Rounding::Floor).value().checked_add(dec("0.01")); },
      [] { return dec("-1e-40"); },
      [] { return dec("-0.00"); },
      [] { return Decimal::from_f64(-0.0); },
      [] { return Decimal::from_f64(-1e-40); },
      [] { return Decimal::from_parts(0, 2, true); },
      [] { return Decimal::from_mantissa_scale(0, 3); },
      [] { return Decimal::zero().negated(); },
      [] { return dec("-0.000000000000001").checked_mul(dec("0.000000000000001")); },
      [] { return dec("-0.0000000000001").powi(3); },
      [] { return dec("-0.5").sin().value().checked_mul(dec("0")); },
  };
  for (const auto& make : zeros) {
    std::optional<Decimal> z = make();
    // Must stop the test here, since the following checks dereference z.
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->is_zero());
    // The sign flag and the printed text are checked separately, so neither a stray flag nor a
    // stray minus can hide behind the other.
    EXPECT_FALSE(z->is_negative()) << z->to_string();
    EXPECT_EQ(z->to_string().find('-'), std::string::npos) << z->to_string();
  }
}

TEST(DecimalTest, ConstructorsCheckTheirRanges) {
  // The largest mantissa is 2^96 - 1, the 29-digit number in the next line. The checks go to each
  // limit and one step past it: max and max + 1 for the mantissa, 28 and 29 for the scale.
  const u128 max = Decimal::kMaxMantissa;
  EXPECT_EQ(show(Decimal::from_parts(max, 0, false)), "79228162514264337593543950335");
  EXPECT_EQ(show(Decimal::from_parts(max + 1, 0, false)), "none");
  EXPECT_EQ(show(Decimal::from_parts(15, 29, false)), "none");
  EXPECT_EQ(show(Decimal::from_parts(15, 28, true)), "-0.0000000000000000000000000015");
  // i128 holds 2^96 with room to spare, so neither the cast, the negation nor the step past the
  // limit overflows before from_i128 sees it.
  EXPECT_EQ(show(Decimal::from_i128(i128(max))), "79228162514264337593543950335");
  EXPECT_EQ(show(Decimal::from_i128(-i128(max))), "-79228162514264337593543950335");
  EXPECT_EQ(show(Decimal::from_i128(i128(max) + 1)), "none");
  EXPECT_EQ(show(Decimal::from_i128(-i128(max) - 1)), "none");
  // The magnitude of INT64_MIN is 2^63, one more than int64_t can hold as a positive number, so it
  // can't be negated in 64 bits. Its 19 digits at scale 28 leave nine zeros after the point.
  EXPECT_EQ(show(Decimal::from_mantissa_scale(INT64_MIN, 28)), "-0.0000000009223372036854775808");
  EXPECT_EQ(show(Decimal::from_mantissa_scale(1, 29)), "none");
  EXPECT_EQ(Decimal::from_i64(INT64_MIN).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::max().to_string(), "79228162514264337593543950335");
  EXPECT_EQ(*Decimal::max().to_i128(), i128(max));
  // Keeping the trailing zero would need a mantissa ten times the maximum, so the value has to be
  // held at scale 0.
  EXPECT_EQ(*dec("-79228162514264337593543950335.0").to_i128(), -i128(max));
}

// Operator == ignores trailing zeros, while identical also compares the scale. Tests that care
// about the scale therefore compare to_string or use identical.
TEST(DecimalTest, EqualityIsByValueIdentityBySpelling) {
  EXPECT_EQ(dec("1.50"), dec("1.5"));
  EXPECT_FALSE(dec("1.50").identical(dec("1.5")));
  EXPECT_TRUE(dec("1.50").identical(dec("1.50")));
  EXPECT_EQ(dec("0.000"), Decimal::zero());
  // The operands have scales 0 and 28. Bringing both to 28 places would take a 57-digit mantissa,
  // more than 128 bits hold, so this pins an order that plain scaling in u128 would get wrong.
  EXPECT_LT(dec("-79228162514264337593543950335"), dec("-0.0000000000000000000000000001"));
  EXPECT_TRUE(dec("3.000").is_integer());
  EXPECT_FALSE(dec("3.001").is_integer());
}

TEST(DecimalTest, IntegralPartsKeepTheScaleWhileItFits) {
  struct Case {
    const char* x;
    const char* floor;
    const char* ceil;
  };
  // At one place, 7922816251426433759354395033.0 has the mantissa 79228162514264337593543950330,
  // five below the maximum. The next integer would need ...340, which is too large, so that result
  // drops to scale 0. For the negative number floor and ceil swap roles.
  const Case cases[] = {
      {"2.50", "2.00", "3.00"},
      {"-2.5", "-3.0", "-2.0"},
      {"7", "7", "7"},
      // Rounding up adds a digit that no longer fits at one place.
      {"7922816251426433759354395033.5", "7922816251426433759354395033.0", "7922816251426433759354395034"},
      {"-7922816251426433759354395033.5", "-7922816251426433759354395034", "-7922816251426433759354395033.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dec(c.x).floor().to_string(), c.floor) << c.x;
    EXPECT_EQ(dec(c.x).ceil().to_string(), c.ceil) << c.x;
  }
}

TEST(DecimalTest, PowersArePromptForHugeExponents) {
  struct Case {
    const char* base;
    int64_t exponent;
    const char* expected;
  };
  // One multiplication per unit of the exponent would never finish here. INT64_MIN is even and
  // INT64_MAX odd, which decides the sign for -1. For bases near 1 the result follows e^(n·d):
  // 1e-19 times 9.22e18 is about 0.922, giving 2.515, while 1e-17 gives e^92, beyond the range.
  // Zero to a negative power has no value.
  const Case cases[] = {
      {"2", INT64_MAX, "none"},
      {"0.5", INT64_MAX, "0.0000000000000000000000000000"},
      {"0.5", INT64_MIN, "none"},
      {"-1", INT64_MIN, "1"},
      {"-1", INT64_MAX, "-1"},
      {"-1.000", INT64_MIN + 1, "-1"},
      {"1.0", INT64_MAX, "1.0000000000000000000000000000"},
      {"0", INT64_MAX, "0"},
      {"0.0", INT64_MAX, "0.0000000000000000000000000000"},
      {"0", INT64_MIN, "none"},
      {"1.0000000000000000001", INT64_MAX, "2.5151619715518830797471830834"},
      {"1.00000000000000001", INT64_MAX, "none"},
      {"0.9999999999999999999999999999", INT64_MAX, "0.9999999990776627967398753778"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(dec(c.base).powi(c.exponent)), c.expected) << c.base << " ** " << c.exponent;
}

// a × b / c × 10^power from the exact operands, rounded once.
TEST(DecimalTest, ScaledRatiosRoundOnceFromTheExactOperands) {
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    int power;
    uint32_t places;
    const char* expected;
  };
  // Ties go to even: 1/8 is 0.125 and gives 0.12, 3/8 is 0.375 and gives 0.38. The places asked
  // for are an upper limit: 10^10 has 11 digits, so 20 places would need 31 digits, and 18 are
  // kept. 10^29 exceeds the largest mantissa even at scale 0, and a zero divisor gives no value.
  const Case cases[] = {
      // A power of ten moves the scale: nothing of a tiny factor is lost.
      {"1", "0.000000000000000000160217653", "0.000000000000000000160217653", 3, 20, "1000.00000000000000000000"},
      {"415.875", "0.000000000000000000160217653", "0.000000000000000000160217653", -3, 20,
       "0.41587500000000000000"},
      {"1", "0.000000000000000000160217653", "1", -18, 28, "0.0000000000000000000000000000"},
      {"1", "1", "3", 0, 20, "0.33333333333333333333"},
      {"-1", "1", "3", 0, 2, "-0.33"},
      {"-2", "3", "-4", 0, 1, "1.5"},
      {"1", "1", "8", 0, 2, "0.12"},  // a tie, to even
      {"3", "1", "8", 0, 2, "0.38"},
      // An integer part that leaves fewer places takes as many as fit.
      {"1", "1", "1", 10, 20, "10000000000.000000000000000000"},
      {"79228162514264337593543950335", "1", "1", 0, 28, "79228162514264337593543950335"},
      {"1", "1", "1", 29, 0, "none"},
      {"1", "1", "0", 0, 20, "none"},
      {"1", "1", "1", 65, 0, "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(dec(c.a).scaled_ratio(dec(c.b), dec(c.c), c.power, c.places)), c.expected)
        << c.a << " * " << c.b << " / " << c.c << " * 10^" << c.power;
}

// The exact value of a double-double, not the shortest text of its parts.
TEST(DecimalTest, DoubleDoublesConvertByTheirExactValue) {
  // The double nearest to 0.1 lies slightly above it, and those extra digits must appear.
  EXPECT_EQ(show(Decimal::from_f64_sum(0.1, 0)), "0.1000000000000000055511151231");
  // Adding the parts as doubles first would give exactly 1 and lose the small one. The swapped
  // call below shows that the larger part may come second.
  EXPECT_EQ(show(Decimal::from_f64_sum(1, 1e-20)), "1.0000000000000000000100000000");
  EXPECT_EQ(show(Decimal::from_f64_sum(3, -0x1p-60)), "2.9999999999999999991326382620");
  EXPECT_EQ(show(Decimal::from_f64_sum(1e-20, 1)), "1.0000000000000000000100000000");
  EXPECT_EQ(show(Decimal::from_f64_sum(123456.789, 1e-12)), "123456.78900000000530736690760");
  // 2^95 + 2^94 is still below 2^96; 2^96 itself is one more than the largest mantissa.
  EXPECT_EQ(show(Decimal::from_f64_sum(0x1p95, 0x1p94)), "59421121885698253195157962752");
  // 5e-29 is half of the last place, and the 1e-40 outweighs the error of that double, so the sum
  // lies above the tie and rounds up. In the next line a quarter of the last place rounds to a
  // zero without a sign.
  EXPECT_EQ(show(Decimal::from_f64_sum(5e-29, 1e-40)), "0.0000000000000000000000000001");
  EXPECT_EQ(show(Decimal::from_f64_sum(-2.5e-29, -1e-45)), "0.0000000000000000000000000000");
  EXPECT_EQ(show(Decimal::from_f64_sum(0x1p96, 0)), "none");
  EXPECT_EQ(show(Decimal::from_f64_sum(std::nan(""), 0)), "none");
  EXPECT_EQ(show(Decimal::from_f64_sum(1, std::numeric_limits<double>::infinity())), "none");
}

TEST(DecimalTest, FunctionsGiveNoValueOutsideTheirDomain) {
  // The largest decimal is about e^66.54, so 67 is the first whole exponent out of range. Far
  // below zero the result is a zero at 28 places, not a missing value.
  EXPECT_EQ(show(dec("67").exp()), "none");
  EXPECT_EQ(show(dec("70").exp()), "none");
  EXPECT_EQ(show(dec("-1000").exp()), "0.0000000000000000000000000000");
  EXPECT_EQ(show(dec("0").ln()), "none");
  EXPECT_EQ(show(dec("-2").ln()), "none");
  EXPECT_EQ(show(dec("1.000").ln()), "0");
  EXPECT_EQ(show(dec("-4").sqrt()), "none");
  EXPECT_EQ(show(dec("4").sqrt()), "2");
  EXPECT_EQ(show(dec("0").powd(dec("-0.5"))), "none");
  EXPECT_EQ(show(dec("-8").powd(dec("0.5"))), "none");
  // An exponent with a zero fraction counts as an integer whatever its scale, so a negative base
  // is allowed. With 0.5 the same base has no real result.
  EXPECT_EQ(show(dec("-8").powd(dec("3.0"))), "-512");
  EXPECT_EQ(show(dec("79228162514264337593543950335").powd(dec("1.5"))), "none");
}

}  // namespace
}  // namespace zelk::values
