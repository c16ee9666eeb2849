// Fractions: the normal form, the operations' errors, prompt powers and the
// conversions to and from decimals.
#include "engine/values/fraction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/error/error.h"
#include "engine/values/value.h"

namespace zelk::values {
namespace {

// "n/d", or the error's headline.
std::string run(const std::function<Fraction()>& op) {
  try {
    Fraction f = op();
    return std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
  } catch (const ExpressionError& e) {
    // Only ExpressionError becomes text, so one table can hold both results and refusals. An
    // exception of another type leaves run and fails the test.
    return e.headline();
  }
}

const std::string kOverflow = "OverflowError: The result is too large to represent.";
const std::string kDivZero = "DivisionByZeroError: Cannot divide by zero.";

// Arguments are 64-bit here, so cases with larger inputs call Fraction::make directly with i128. A
// zero denominator throws from this helper too.
Fraction f(int64_t n, int64_t d) { return Fraction::make(n, d); }

TEST(FractionTest, NormalFormAndOperations) {
  struct Case {
    // The operation is stored rather than its result, so that a throw happens inside run's try
    // block and not while the table is being built.
    std::function<Fraction()> op;
    std::string expected;
  };
  // The sign moves to the numerator and the range is checked after reduction: -2^126 / -2^125
  // gives 2/1. The range is lopsided: a numerator of -2^63 fits but 2^63 does not, so 1 / -2^63
  // overflows once its denominator turns positive. Powers meet the same edge: (-2)^63 fits, 2^63
  // does not, and INT64_MIN to the power -1 would need the denominator 2^63.
  const Case cases[] = {
      {[] { return f(6, -4); }, "-3/2"},
      {[] { return f(0, -5); }, "0/1"},
      {[] { return f(1, 0); }, kDivZero},
      {[] { return Fraction::make(-(i128(1) << 63), 1); }, "-9223372036854775808/1"},
      {[] { return Fraction::make(i128(1) << 63, 1); }, kOverflow},
      {[] { return Fraction::make(1, -(i128(1) << 63)); }, kOverflow},
      {[] { return Fraction::make(-(i128(1) << 126), -(i128(1) << 125)); }, "2/1"},
      {[] { return Fraction::add(f(1, 2), f(1, 3)); }, "5/6"},
      {[] { return Fraction::sub(f(1, 2), f(1, 2)); }, "0/1"},
      {[] { return Fraction::mul(f(2, 3), f(3, 2)); }, "1/1"},
      {[] { return Fraction::div(f(1, 2), f(-1, 4)); }, "-2/1"},
      {[] { return Fraction::div(f(1, 2), f(0, 1)); }, kDivZero},
      // Unreduced products beyond 64 bits are fine when the result fits.
      {[] { return Fraction::mul(f(4294967296, 4294967297), f(4294967297, 4294967296)); }, "1/1"},
      {[] { return Fraction::add(f(INT64_MAX, 1), f(1, 1)); }, kOverflow},
      {[] { return Fraction::sub(f(INT64_MIN, 1), f(1, 1)); }, kOverflow},
      {[] { return Fraction::powi(f(-2, 3), -2); }, "9/4"},
      {[] { return Fraction::powi(f(0, 1), 0); }, "1/1"},
      {[] { return Fraction::powi(f(0, 1), -1); }, kDivZero},
      {[] { return Fraction::powi(f(0, 1), 5); }, "0/1"},
      {[] { return Fraction::powi(f(2, 1), 62); }, "4611686018427387904/1"},
      {[] { return Fraction::powi(f(2, 1), 63); }, kOverflow},
      {[] { return Fraction::powi(f(-2, 1), 63); }, "-9223372036854775808/1"},
      {[] { return Fraction::powi(f(1, 2), -63); }, kOverflow},
      {[] { return Fraction::powi(f(INT64_MIN, 1), -1); }, kOverflow},
      {[] { return Fraction::powi(f(INT64_MIN, 1), 1); }, "-9223372036854775808/1"},
      {[] { return Fraction::powi(f(-3, 7), -1); }, "-7/3"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.op), c.expected);
}

TEST(FractionTest, PowersOfOneAndMinusOneArePromptForAnyExponent) {
  // INT64_MAX is the one odd exponent here. INT64_MIN has no positive counterpart in 64 bits, so
  // an implementation can't simply negate it. Multiplying once per unit of the exponent would not
  // finish in practical time.
  for (int64_t k : {INT64_MAX, INT64_MIN, INT64_MAX - 1, int64_t(1) << 62}) {
    EXPECT_EQ(Fraction::powi(f(1, 1), k), f(1, 1)) << k;
    EXPECT_EQ(Fraction::powi(f(-1, 1), k), f(k % 2 ? -1 : 1, 1)) << k;
    // Both signs overflow: a positive k makes the numerator 3^k too large, and a negative one
    // swaps the parts, so that 3 becomes the growing denominator.
    EXPECT_EQ(run([&] { return Fraction::powi(f(3, 2), k); }), kOverflow) << k;
  }
  // Zero stays zero for a positive exponent, however large, while a negative one asks for the
  // reciprocal of zero.
  EXPECT_EQ(Fraction::powi(f(0, 1), INT64_MAX), f(0, 1));
  EXPECT_EQ(run([] { return Fraction::powi(f(0, 1), INT64_MIN); }), kDivZero);
}

TEST(FractionTest, DecimalConversions) {
  struct Case {
    const char* decimal;
    std::string fraction;
  };
  // The denominator must fit in 64 bits as well: 10^18 is below 2^63, about 9.22 * 10^18, but
  // 10^19 is not, so one more decimal place turns a result into an overflow. Trailing zeros vanish
  // in the reduction, as 250/100 becomes 5/2.
  const Case cases[] = {
      {"0.75", "3/4"},
      {"2.50", "5/2"},
      {"-0.1", "-1/10"},
      {"0.000000000000000001", "1/1000000000000000000"},
      {"0.0000000000000000001", kOverflow},
      {"79228162514264337593543950335", kOverflow},
      {"-9223372036854775808", "-9223372036854775808/1"},
      {"0.000", "0/1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run([&] { return Fraction::from_decimal(*Decimal::parse(c.decimal)); }), c.fraction) << c.decimal;

  // A quotient that doesn't end is given to 28 places with the last one rounded, so 2/3 ends in 7.
  // One that ends, such as -5/2, gets no padding.
  EXPECT_EQ(f(1, 3).to_decimal().to_string(), "0.3333333333333333333333333333");
  EXPECT_EQ(f(-5, 2).to_decimal().to_string(), "-2.5");
  EXPECT_EQ(f(INT64_MIN, 1).to_decimal().to_string(), "-9223372036854775808");
  EXPECT_EQ(f(2, 3).to_decimal().to_string(), "0.6666666666666666666666666667");
}

TEST(FractionTest, OrderIsNumeric) {
  // Comparing numerators and then denominators would put 1/2 before 1/3, because 2 < 3. The
  // negative pair below catches the opposite mistake of just reversing the denominators.
  EXPECT_LT(f(1, 3), f(1, 2));
  EXPECT_LT(f(-1, 2), f(-1, 3));
  EXPECT_LT(f(INT64_MIN, 1), f(INT64_MAX, 1));
  EXPECT_EQ(f(2, 4), f(1, 2));
}

TEST(FractionTest, FieldElementsFromValues) {
  struct Case {
    Value value;
    std::string expected;
  };
  // Only numeric kinds convert: the text "7" is not parsed, true is not taken as 1 and blank is
  // not taken as 0. Decimals meet the same 64-bit limit as from_decimal.
  const Case cases[] = {
      {Value::integer(7), "7/1"},
      {Value::integer(INT64_MIN), "-9223372036854775808/1"},
      {Value::decimal(*Decimal::parse("-2.50")), "-5/2"},
      {Value::decimal(Decimal::max()), kOverflow},
      {Value::fraction(f(-3, 4)), "-3/4"},
      {Value::text("7"), "ValueError: linalg works on numbers."},
      {Value::boolean(true), "ValueError: linalg works on numbers."},
      {Value::blank(), "ValueError: linalg works on numbers."},
  };
  for (const Case& c : cases) EXPECT_EQ(run([&] { return fraction_field::from_value(c.value); }), c.expected);
  // The refusal carries no category (the headline shows the default).
  try {
    // The exception is caught here because run keeps only its headline, which can't tell a missing
    // category from an explicit one.
    fraction_field::from_value(Value::text("x"));
    ADD_FAILURE() << "no error for a text";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, std::nullopt);
  }
}

}  // namespace
}  // namespace zelk::values
