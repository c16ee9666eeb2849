// Number and fraction arithmetic through the rule tables, as the evaluator
// applies it, and the unary kernels.
#include <gtest/gtest.h>

#include "engine/operators/number_kernels.h"
#include "engine/operators/unary_kernels.h"
#include "engine/operators/operator_test_support.h"

namespace zelk::ops::testing {
namespace {

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

// Outcome texts, so the category comes before the message, as in the results that apply returns.
const std::string kOverflow = "Overflow: The result is too large to represent.";
const std::string kByZero = "DivisionByZero: Cannot divide by zero.";

TEST(NumberKernels, IntegerAndDecimalArithmetic) {
  // The expected texts fix the digits after the point as well as the value, so 7.0 // 2 must print
  // 3.0 and not 3. As "//" floors and "%" truncates, the two do not fit together for mixed signs:
  // -7 // 2 is -4 and -7 % 2 is -1, and -4 * 2 - 1 is -9. The smallest int by -1 needs care in
  // both operators, since the raw C++ operations are undefined there: the quotient 2^63 overflows,
  // while the remainder is 0.
  const BinaryCase cases[] = {
      // Ints never promote on overflow; a decimal operand widens the int.
      {"+", I(kMax), I(1), kOverflow},
      {"+", I(kMax), D("1.0"), dec_text("9223372036854775808.0")},
      {"-", I(kMin), I(1), kOverflow},
      {"*", I(kMax), I(2), kOverflow},
      {"*", I(-3), I(4), int_text("-12")},
      {"+", I(2), D("0.5"), dec_text("2.5")},
      // "/" always gives a decimal.
      {"/", I(7), I(2), dec_text("3.5")},
      {"/", I(6), I(3), dec_text("2")},
      {"/", I(1), I(0), kByZero},
      {"/", D("1.5"), I(0), kByZero},
      // Floor division rounds toward negative infinity; "%" truncates.
      {"//", I(7), I(2), int_text("3")},
      {"//", I(-7), I(2), int_text("-4")},
      {"//", I(7), I(-2), int_text("-4")},
      {"//", I(-8), I(2), int_text("-4")},
      {"//", D("7.0"), I(2), dec_text("3.0")},
      {"//", D("-7.5"), I(2), dec_text("-4.00")},
      {"//", I(1), I(0), kByZero},
      {"%", I(-7), I(2), int_text("-1")},
      {"%", I(7), I(-2), int_text("1")},
      {"%", I(-7), I(3), int_text("-1")},
      {"%", I(7), I(-3), int_text("1")},
      {"%", D("7.5"), I(2), dec_text("1.5")},
      {"%", I(1), I(0), kByZero},
      {"%", D("1"), D("0"), kByZero},
      // The edges of the 64-bit range.
      {"%", I(kMin), I(-1), int_text("0")},
      {"//", I(kMin), I(-1), kOverflow},
      {"//", I(kMin), I(1), int_text("-9223372036854775808")},
      {"//", I(kMax), I(-1), int_text("-9223372036854775807")},
  };
  expect_binary_cases(cases);
}

TEST(NumberKernels, Infinities) {
  // Infinity is a decimal value, so an int beside it yields a decimal: 5 / ∞ is 0 and 5 % ∞ is 5,
  // both decimals. Forms without a definite value, such as ∞ - ∞ or ∞ * 0, are errors in the Value
  // category.
  const BinaryCase cases[] = {
      {"+", I(1), inf(), inf().debug_text()},
      {"-", inf(), inf(), "Value: ∞ - ∞ is undefined."},
      {"*", inf(), I(0), "Value: ∞ * 0 is undefined."},
      {"*", neg_inf(), I(2), neg_inf().debug_text()},
      {"/", inf(), inf(), "Value: ∞ / ∞ is undefined."},
      {"/", I(5), inf(), dec_text("0")},
      {"/", inf(), I(-2), neg_inf().debug_text()},
      {"%", inf(), I(2), "Value: ∞ % x is undefined."},
      {"%", I(5), inf(), dec_text("5")},
  };
  expect_binary_cases(cases);
}

TEST(NumberKernels, Power) {
  // Two ints still give a decimal, so 2 ** 10 is the decimal 1024. An exponent of 100 passes the
  // size check and 101 does not, which is why 10 ** 100 fails later, with overflow. The check also
  // comes before the look at the base: 0 ** -101 reports the exponent, 0 ** -1 an overflow. What
  // counts for a negative base is whether the exponent is integral, not its type, so 2.0 is
  // accepted. Negative infinity with 2.5 gives positive infinity and is not refused.
  const BinaryCase cases[] = {
      {"**", I(2), I(10), dec_text("1024")},
      {"**", I(2), I(-1), dec_text("0.5")},
      {"**", D("1.5"), I(2), dec_text("2.25")},
      {"**", I(4), D("0.5"), dec_text("2.0000000000000000000000000000")},
      // The exponent's magnitude is checked before anything is computed.
      {"**", I(2), I(101), "None: The exponent is too large."},
      {"**", I(0), I(-101), "None: The exponent is too large."},
      {"**", I(1), inf(), "None: The exponent is too large."},
      {"**", I(10), I(100), kOverflow},
      {"**", I(0), I(-1), kOverflow},
      // An infinite base.
      {"**", inf(), I(0), dec_text("1")},
      {"**", inf(), I(-2), dec_text("0")},
      {"**", neg_inf(), I(3), neg_inf().debug_text()},
      {"**", neg_inf(), I(2), inf().debug_text()},
      {"**", neg_inf(), D("2.5"), inf().debug_text()},
      // A negative base has no real power for a non-integral exponent.
      {"**", I(-8), D("0.5"), "Value: -8 ** 0.5 is undefined."},
      {"**", D("-2.5"), D("1.5"), "Value: -2.5 ** 1.5 is undefined."},
      {"**", I(-2), I(3), dec_text("-8")},
      {"**", I(-2), D("2.0"), dec_text("4")},
  };
  expect_binary_cases(cases);
}

TEST(NumberKernels, Fractions) {
  // Results are in lowest terms and stay fractions even when whole: 1/2 + 1/2 is 1/1. A negative
  // exponent inverts the base first, so (2/3) ** -2 is (3/2) ** 2 = 9/4. Inverting zero is a
  // division by zero here, unlike 0 ** -1 on ints, which overflows. A decimal exponent has no
  // rule, although the other operators accept a decimal operand.
  const BinaryCase cases[] = {
      {"+", F(1, 2), F(1, 2), frac_text(1, 1)},
      {"+", F(1, 2), I(1), frac_text(3, 2)},
      {"-", I(1), F(1, 3), frac_text(2, 3)},
      {"*", F(2, 3), F(3, 4), frac_text(1, 2)},
      {"/", F(1, 2), F(1, 4), frac_text(2, 1)},
      {"/", F(1, 2), I(0), kByZero},
      {"*", F(kMax, 1), I(2), kOverflow},
      // With a decimal the fraction widens and the result is a decimal.
      {"+", F(1, 2), D("0.25"), dec_text("0.75")},
      {"-", D("1"), F(1, 4), dec_text("0.75")},
      {"/", F(1, 2), D("0"), kByZero},
      {"**", F(2, 3), I(-2), frac_text(9, 4)},
      {"**", F(-1, 2), I(3), frac_text(-1, 8)},
      {"**", F(5, 7), I(0), frac_text(1, 1)},
      {"**", F(0, 1), I(-1), kByZero},
      {"**", F(1, 2), D("2"), "no rule"},
  };
  expect_binary_cases(cases);
}

TEST(NumberKernels, UnaryOperators) {
  struct Case {
    const char* op;
    Value operand;
    std::string expected;
  };
  // Negating the smallest int overflows, also as the numerator of a fraction. Factorial takes ints
  // only, so the decimal 3 has no rule, and 20! is the last one that fits in 64 bits. Unary plus
  // has rows for decimals and percentages but none for fractions.
  const Case cases[] = {
      {"-", I(5), int_text("-5")},
      {"-", I(kMin), kOverflow},
      {"-", D("1.50"), dec_text("-1.50")},
      {"+", D("1.50"), dec_text("1.50")},
      {"-", F(1, 2), frac_text(-1, 2)},
      {"-", F(kMin, 1), kOverflow},
      {"+", F(1, 2), "no rule"},
      {"!", I(0), int_text("1")},
      {"!", I(1), int_text("1")},
      {"!", I(5), int_text("120")},
      {"!", I(20), int_text("2432902008176640000")},
      {"!", I(21),
       "None: Factorial (!) overflows a 64-bit int above 20! — the largest value this engine can represent."},
      {"!", I(-1), "None: Factorial (!) is not defined for negative numbers."},
      {"!", D("3"), "no rule"},
      {"-", C("1", "-2"), "Complex(Complex { real: -1, imag: 2 })"},
      {"-", usd("2.50"), "Quantity(Quantity { value: -2.50, unit: Currency })"},
      {"+", pct("0.05"), "Quantity(Quantity { value: 0.05, unit: Percent })"},
      {"-", nanos(5), "Duration(Duration { months: 0, nanos: -5, unit: None })"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply(c.op, c.operand), c.expected) << c.op << c.operand.debug_text();
}

// A kernel meeting a kind its rows never pair it with refuses it with a
// message instead of reading the wrong payload (lifting hands blanks on).
TEST(NumberKernels, WrongKindsAreRefused) {
  // The call is stored and not run while the table is built, so its error is raised inside
  // outcome, which turns it into text.
  struct Case {
    std::function<Value()> run;
    std::string expected;
  };
  // fraction_op and widened_fraction_op return the kernel for an operator sign, and the second
  // pair of brackets calls it. The plain kernel refuses a decimal operand. The widened one reads
  // its other side as a number, so a blank there gives the number message.
  const Case cases[] = {
      {[] { return numeric_add(T("a"), I(1)); }, "None: Expected number"},
      {[] { return numeric_multiply(I(1), blank()); }, "None: Expected number"},
      {[] { return numeric_divide(blank(), I(1)); }, "None: Expected number"},
      {[] { return numeric_floordiv(I(1), T("x")); }, "None: Expected number"},
      {[] { return numeric_modulo(D("1"), blank()); }, "None: Expected number"},
      {[] { return numeric_power(blank(), I(2)); }, "None: Expected number"},
      {[] { return fraction_op("+")(T("a"), F(1, 2)); }, "None: Expected fractions."},
      {[] { return fraction_op("*")(F(1, 2), D("0.5")); }, "None: Expected fractions."},
      {[] { return widened_fraction_op("+")(F(1, 2), blank()); }, "None: Expected number"},
      {[] { return fraction_power(F(1, 2), D("2")); }, "None: Expected a fraction and an int."},
      {[] { return numeric_negate(blank()); }, "None: Expected number"},
      {[] { return factorial(D("3")); }, "None: Expected int"},
      {[] { return duration_negate(I(1)); }, "None: Expected duration"},
      {[] { return complex_negate(I(1)); }, "None: Expected complex"},
      {[] { return quantity_negate(I(1)); }, "None: Expected quantity"},
      {[] { return fraction_negate(I(1)); }, "None: Expected a fraction."},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.run), c.expected);
}

TEST(NumberKernels, UnaryPlusCopiesAndDurationNegationKeepsTheUnit) {
  // The 3600 here are nanoseconds, not an hour. The Hour unit is only a label that negation must
  // carry over, and it does not scale the amount.
  const Value hours = Value::duration(values::Duration{0, 3600, values::DurationUnit::Hour});
  EXPECT_EQ(outcome([&] { return duration_negate(hours); }),
            "Duration(Duration { months: 0, nanos: -3600, unit: Some(Hour) })");
  // Unary plus hands back even a text unchanged: the kernel does not check the kind, so limiting
  // "+" to sensible operands is left to the rules.
  EXPECT_EQ(outcome([&] { return unary_plus(T("kept")); }), "Text(\"kept\")");
  // The overflow must come from the month part, as the nanoseconds are 0.
  const Value most_negative = Value::duration(values::Duration{INT64_MIN, 0, std::nullopt});
  EXPECT_EQ(outcome([&] { return duration_negate(most_negative); }), kOverflow);
}

}  // namespace
}  // namespace zelk::ops::testing
