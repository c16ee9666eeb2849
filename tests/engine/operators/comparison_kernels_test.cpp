// Comparisons through the rule tables: numbers mixed freely, text by bytes,
// quantities by amount once their units agree, fractions exactly.
#include <gtest/gtest.h>

#include "engine/operators/comparison_kernels.h"
#include "engine/operators/operator_test_support.h"

namespace zelk::ops::testing {
namespace {

// Outcomes are compared as text: a value in this printed form, an error as its category and
// message, with None standing for no category.
const std::string kTrue = "Bool(true)";
const std::string kFalse = "Bool(false)";

TEST(ComparisonKernels, SameTypeComparisons) {
  // Each row holds operator, left, right and expected outcome. "no rule" means the tables offer
  // nothing for that pairing: complex numbers and durations have equality here but no ordering.
  // Text "B" sorts before "a" because byte 0x42 is below 0x61.
  const BinaryCase cases[] = {
      {"=", I(1), D("1.0"), kTrue},
      {"<>", I(1), D("1.0"), kFalse},
      {"<", I(1), D("1.5"), kTrue},
      {"=", D("1.50"), D("1.5"), kTrue},
      {">=", D("2.5"), I(2), kTrue},
      {"<=", I(3), I(3), kTrue},
      {">", I(-1), I(3), kFalse},
      {"<", T("B"), T("a"), kTrue},
      {"<", T("a"), T("B"), kFalse},
      {"<", T(""), T("a"), kTrue},
      {"<", pct("0.1"), pct("0.2"), kTrue},
      {"=", usd("5"), usd("5.00"), kTrue},
      {"=", nanos(3600), nanos(3600), kTrue},
      {"=", blank(), blank(), kTrue},
      {"<>", blank(), blank(), kFalse},
      {"=", C("1", "2"), C("1.0", "2"), kTrue},
      {"<", C("1", "2"), C("1", "3"), "no rule"},
      {"<", nanos(1), nanos(2), "no rule"},
      {"<", B(false), B(true), "no rule"},
      {"=", usd("5"), tons("5"), "no rule"},
  };
  expect_binary_cases(cases);
}

// Amounts in different currencies are never simply unequal.
TEST(ComparisonKernels, CurrenciesMustAgree) {
  // Equality is refused like ordering, so a currency mismatch surfaces as an error instead of a
  // plain false.
  for (const char* op : {"=", "<>", "<", ">="}) {
    EXPECT_EQ(apply(op, usd("5"), money("5", "EUR")), "Value: Cannot compare USD and EUR; convert one first.") << op;
  }
  EXPECT_EQ(apply("<", money("5", "GBP"), money("6", "GBP")), kTrue);
  // Different non-currency units meet one kernel only when called directly.
  EXPECT_EQ(outcome([] { return make_comparator("=")(tons("1"), pct("1")); }),
            "None: Cannot compare quantities with different units");
}

TEST(ComparisonKernels, DurationsAreEqualByParts) {
  // The parts are months, then nanoseconds: 3600 * 10^9 is one hour. The next value differs only
  // in its unit, which equality ignores.
  const Value hour = Value::duration(values::Duration{0, values::i128(3600) * 1'000'000'000, values::DurationUnit::Hour});
  const Value minutes =
      Value::duration(values::Duration{0, values::i128(3600) * 1'000'000'000, values::DurationUnit::Minute});
  const Value month = Value::duration(values::Duration{1, 0, values::DurationUnit::Month});
  EXPECT_EQ(apply("=", hour, minutes), kTrue);
  EXPECT_EQ(apply("<>", hour, month), kTrue);
}

TEST(ComparisonKernels, Fractions) {
  // The INT64_MAX row needs exact arithmetic: as doubles both numerators round to 2^63 and compare
  // equal, and multiplying either by 2 overflows a signed 64-bit integer.
  const BinaryCase cases[] = {
      {"<", F(1, 2), F(2, 3), kTrue},
      {"=", F(2, 4), F(1, 2), kTrue},
      {"=", F(3, 1), I(3), kTrue},
      {">=", I(1), F(1, 2), kTrue},
      {"<>", F(1, 2), F(1, 3), kTrue},
      {"<=", F(-1, 2), F(-1, 2), kTrue},
      {">", F(INT64_MAX, 2), F(INT64_MAX - 1, 2), kTrue},
      {"=", F(1, 2), D("0.5"), "no rule"},
  };
  expect_binary_cases(cases);
}

TEST(ComparisonKernels, Refusals) {
  // Direct calls bypass the rule tables, so the kernels themselves must refuse an unknown operator
  // or a decimal operand.
  EXPECT_EQ(outcome([] { return make_comparator("<<")(I(1), I(2)); }), "None: Invalid comparison operator");
  EXPECT_EQ(outcome([] { return fraction_comparator("<")(F(1, 2), D("0.5")); }), "None: Expected fractions.");
}

}  // namespace
}  // namespace zelk::ops::testing
