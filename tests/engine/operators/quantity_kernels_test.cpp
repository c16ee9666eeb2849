// Money, tonnage and percent arithmetic through the rule tables.
#include <gtest/gtest.h>

#include "engine/operators/operator_test_support.h"
#include "engine/operators/quantity_kernels.h"

namespace zelk::ops::testing {
namespace {

// Dollars print as the unit Currency, although usd builds them from the code USD. Other currencies
// print as Money with the bytes of their code, as the JPY row below shows.
std::string usd_text(std::string_view amount) {
  return fmt::format("Quantity(Quantity {{ value: {}, unit: Currency }})", amount);
}
std::string pct_text(std::string_view amount) {
  return fmt::format("Quantity(Quantity {{ value: {}, unit: Percent }})", amount);
}

TEST(QuantityKernels, Arithmetic) {
  // Money is rounded to the digits of its currency, with halves going away from zero: 0.01 / 2 is
  // 0.005 and becomes 0.01, -0.01 / 2 becomes -0.01, and 1.5 JPY times 3 is 4.5 and becomes 5.
  // Money over money of one currency is a plain decimal. A percentage is held as a fraction of
  // one, so 200 times 0.05 is 10.00: a decimal for a number, money for money.
  const BinaryCase cases[] = {
      {"+", usd("10.00"), usd("5.25"), usd_text("15.25")},
      {"-", usd("10.00"), usd("5.25"), usd_text("4.75")},
      {"/", usd("10"), usd("4"), dec_text("2.5")},
      {"/", usd("10"), I(3), usd_text("3.33")},
      {"/", usd("0.01"), I(2), usd_text("0.01")},
      {"/", usd("-0.01"), I(2), usd_text("-0.01")},
      {"/", usd("10"), I(0), "DivisionByZero: Cannot divide by zero."},
      {"/", I(10), usd("2"), "no rule"},
      {"*", I(3), usd("2.50"), usd_text("7.50")},
      {"*", usd("2.50"), D("0.5"), usd_text("1.25")},
      {"*", usd("2.5"), tons("1.234"), usd_text("3.09")},
      {"*", tons("1.234"), usd("2.5"), usd_text("3.09")},
      {"*", money("1.5", "JPY"), I(3), "Quantity(Quantity { value: 5, unit: Money(CurrencyCode([74, 80, 89])) })"},
      {"+", tons("1.5"), tons("0.25"), "Quantity(Quantity { value: 1.75, unit: Tonnage })"},
      {"*", I(200), pct("0.05"), dec_text("10.00")},
      {"*", pct("0.05"), I(200), dec_text("10.00")},
      {"*", pct("0.05"), usd("200"), usd_text("10.00")},
      {"*", usd("200"), pct("0.05"), usd_text("10.00")},
      {"*", pct("0.1"), pct("0.1"), pct_text("0.01")},
      {"/", pct("0.1"), pct("0.2"), dec_text("0.5")},
      {"/", pct("0.1"), I(2), pct_text("0.05")},
      {"+", pct("0.1"), pct("0.05"), pct_text("0.15")},
      {"*", usd("10"), inf(), "None: currency can't be infinite."},
  };
  expect_binary_cases(cases);
}

TEST(QuantityKernels, UnitsMustAgree) {
  const BinaryCase cases[] = {
      {"+", usd("10"), money("5", "EUR"), "Value: Cannot add USD and EUR; convert one first."},
      {"-", usd("10"), money("5", "EUR"), "Value: Cannot subtract USD and EUR; convert one first."},
      {"/", usd("10"), money("5", "EUR"), "Value: Cannot divide USD and EUR; convert one first."},
      {"+", money("1", "EUR"), money("2", "GBP"), "Value: Cannot add EUR and GBP; convert one first."},
  };
  expect_binary_cases(cases);
  // Called directly with tonnage and percent. Units that are not two currencies get a general
  // message without a category, since converting would not help.
  EXPECT_EQ(outcome([] { return quantity_add(tons("1"), pct("1")); }),
            "None: Cannot add quantities with different units");
  auto invalid = values::Unit::money(values::CurrencyCode{{0xFF, 0xFE, 0x41}});
  auto error = mismatched_units("add", values::Unit::currency(), invalid);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "Cannot add USD and ???; convert one first.");
  // Equal units give no error object, which is how a caller learns that it may go on.
  EXPECT_FALSE(mismatched_units("add", values::Unit::percent(), values::Unit::percent()).has_value());
}

TEST(QuantityKernels, WrongKindsAreRefused) {
  struct Refusal {
    std::function<Value()> run;
    std::string expected;
  };
  // The pairing of kinds and the number itself are checked apart. percent_apply_number with two
  // ints reports the missing percentage, while a blank beside a valid percentage gets as far as
  // the number check and reports that instead.
  const Refusal cases[] = {
      {[] { return quantity_add(usd("1"), I(1)); }, "None: Expected quantities"},
      {[] { return quantity_ratio(I(1), usd("1")); }, "None: Expected quantities"},
      {[] { return quantity_scale(I(1), I(1)); }, "None: Expected quantity"},
      {[] { return quantity_scale(usd("1"), blank()); }, "None: Expected number"},
      {[] { return quantity_divide(usd("1"), T("2")); }, "None: Expected number"},
      {[] { return percent_apply_number(I(1), I(1)); }, "None: Expected a number and a percentage"},
      {[] { return percent_apply_number(blank(), pct("0.5")); }, "None: Expected number"},
      {[] { return percent_apply_quantity(I(1), pct("0.5")); }, "None: Expected a quantity and a percentage"},
      {[] { return percent_times_percent(pct("0.5"), I(1)); }, "None: Expected two percentages"},
      {[] { return currency_times_tonnage(usd("1"), I(1)); }, "None: Expected currency and tonnage"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(outcome(c.run), c.expected);
}

}  // namespace
}  // namespace zelk::ops::testing
