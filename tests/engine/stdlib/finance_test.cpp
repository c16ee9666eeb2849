// The finance routines scripts cannot reach one by one: the float-to-decimal
// result, the search's sign rules and integer powers, the loan routines'
// edges and the day counts of the dated members.
#include "engine/stdlib/finance/finance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/error/error.h"
#include "engine/stdlib/finance/solve_rate.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::finance {
namespace {

using values::Date;
using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

template <class F>
ExpressionError error_of(F&& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return ExpressionError("");
}

TEST(FinanceFromFloat, ThirteenSignificantDigitsTiesToEvenNoTrailingZeros) {
  struct Row {
    double x;
    const char* text;
  };
  const Row rows[] = {
      {0.1 + 0.2, "0.3"},  // the shortest digits, not the binary expansion
      {1.0 / 3.0, "0.3333333333333"},
      {0.12345678901225, "0.1234567890122"},  // a tie goes to the even digit
      {0.12345678901235, "0.1234567890124"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {25.0, "25"},
      {1e20, "100000000000000000000"},
      {123456789012345678.0, "123456789012300000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Value v = from_float("irr", row.x);
    ASSERT_TRUE(v.is_decimal());
    EXPECT_EQ(v.as_decimal().to_string(), row.text);
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (double x : {std::numeric_limits<double>::quiet_NaN(), kInfinity, -kInfinity, 0x1p96, -0x1p97}) {
    const ExpressionError e = error_of([&] { from_float("mirr", x); });
    EXPECT_EQ(e.message, "finance::mirr has no finite result here.");
    EXPECT_EQ(e.category, ErrorCategory::Value);
  }
}

TEST(FinanceSolveRate, SignsPowersAndTheWaysOut) {
  EXPECT_EQ(signum(-0.0), -1.0);
  EXPECT_EQ(signum(0.0), 1.0);
  EXPECT_TRUE(std::isnan(signum(NAN)));
  EXPECT_NE(signum(NAN), signum(NAN));  // a NaN sign equals nothing, itself included

  EXPECT_EQ(integer_power(1.5, 0), 1.0);
  EXPECT_EQ(integer_power(1.5, 3), 3.375);
  EXPECT_EQ(integer_power(2.0, -3), 0.125);
  EXPECT_EQ(integer_power(0.0, -1), std::numeric_limits<double>::infinity());

  // Zero at the guess: the guess itself.
  EXPECT_EQ(solve_rate("irr", [](double, bool) { return Sample{0.0, 0.0}; }, 0.05).as_decimal().to_string(), "0.05");
  // Newton leaves at once (no slope); the bracket finds the root by bisection.
  auto step = [](double r, bool) { return Sample{r < 0.25 ? -1.0 : 1.0, 0.0}; };
  EXPECT_EQ(solve_rate("rate", step, 0.1).as_decimal().to_string(), "0.25");
  // No sign change up to 2^20.
  EXPECT_EQ(error_of([] { solve_rate("xirr", [](double, bool) { return Sample{1.0, 0.0}; }, 0.1); }).message,
            "finance::xirr found no rate: the cash flows need both payments and receipts.");
  // Not a number at the bracket's low end: every midpoint would read as a
  // sign change and the search would end at -0.9999.
  auto nan_low = [](double r, bool) { return Sample{r < -0.99 ? NAN : r - 0.5, 0.0}; };
  EXPECT_EQ(error_of([&] { solve_rate("irr", nan_low, -0.999999); }).message,
            "finance::irr has no finite result here.");
}

TEST(FinanceSolveRate, ShowsOnlyTheDigitsItsRoundingLeavesDecided) {
  // A root at 0.3 seen through rounding of 10^-13: the steps end in the
  // noise, and the result keeps the digits the noise leaves alone, not 13
  // of which the last few follow the jitter.
  auto jitter = [](double r, bool) { return Sample{r - 0.3 + 1e-13 * std::sin(1e9 * r), 1e-13}; };
  EXPECT_EQ(solve_rate("irr", jitter, 0.1).as_decimal().to_string(), "0.3");
  // Near 0, where a stop at a small value of f would end some 10^-10 from
  // the root, the search runs on to the root's own digits.
  auto small = [](double r, bool) { return Sample{(std::expm1(r) - std::expm1(1e-6)) * 1e-6, 0.0}; };
  EXPECT_EQ(solve_rate("rate", small, 0.1).as_decimal().to_string(), "0.000001");
  // 13 digits where the uncertainty leaves them all alike, fewer where it
  // straddles a rounding tie of the 13th (0.12345678901235 rounds half to
  // even when nothing is uncertain).
  EXPECT_EQ(from_float("irr", 0.1234567890123449, 2e-16).as_decimal().to_string(), "0.1234567890123");
  EXPECT_EQ(from_float("irr", 0.12345678901235, 1e-16).as_decimal().to_string(), "0.123456789012");
  EXPECT_EQ(from_float("irr", 0.12345678901235, 0).as_decimal().to_string(), "0.1234567890124");
}

TEST(FinanceLoans, GrowthPaymentBalanceAndInterestEdges) {
  EXPECT_EQ(growth(dec("-1"), 0), Decimal::one());
  const ExpressionError zero_base = error_of([] { growth(dec("-1"), -1); });
  EXPECT_EQ(zero_base.message, "The result is too large to represent.");
  EXPECT_EQ(zero_base.category, ErrorCategory::Overflow);
  EXPECT_EQ(error_of([] { growth(dec("1"), 100); }).category, ErrorCategory::Overflow);

  EXPECT_EQ(error_of([] { payment(dec("0.05"), 0, dec("1000")); }).message, "A loan needs at least one period.");
  // (1 + rate) ** nper is exactly 1 for rate -2 and an even nper: no payment.
  EXPECT_EQ(error_of([] { payment(dec("-2"), 2, dec("100")); }).category, ErrorCategory::Overflow);

  // A zero rate pays the loan off in equal parts.
  EXPECT_EQ(balance(Decimal::zero(), 4, dec("100.0"), 3), dec("25"));
  EXPECT_EQ(balance(dec("0.01"), 12, dec("1000.0"), 0), dec("1000"));
  EXPECT_LT(balance(dec("0.01"), 12, dec("1000.0"), 12).abs(), dec("0.000000000000000000001"));
  EXPECT_EQ(interest(dec("0.01"), 1, 12, dec("1000.0")), dec("10"));
  EXPECT_EQ(error_of([] { interest(dec("0.01"), 13, 12, dec("1000.0")); }).message,
            "The period must be 1 to 12, not 13.");
  // The period is checked before the loan.
  EXPECT_EQ(error_of([] { interest(dec("0.01"), 1, 0, dec("1000.0")); }).message, "The period must be 1 to 0, not 1.");
}

Value dates(std::initializer_list<Value> items) {
  return Value::array(values::Array::make(std::vector<Value>(items), Type::flat("date")));
}
Value day(int y, unsigned m, unsigned d) { return Value::date(*Date::from_ymd(y, m, d)); }

TEST(FinanceDates, YearFractionsFromTheFirstDateAndTheirChecksInOrder) {
  EXPECT_EQ(year_fractions(dates({day(2024, 1, 1), day(2024, 12, 31), day(2023, 12, 31)}), 3, "xnpv"),
            (std::vector<double>{0.0, 1.0, -1.0 / 365.0}));
  // Built around the checked constructor, which would refuse it.
  const Value mixed = Value::array(values::Array{{day(2024, 1, 1), Value::integer(3)}, Type::flat("date")});
  auto message = [](const Value& v, size_t n) { return error_of([&] { year_fractions(v, n, "xirr"); }).message; };
  // Not dates comes before the count, and the count before emptiness.
  EXPECT_EQ(message(mixed, 5), "finance::xirr's dates must be dates.");
  EXPECT_EQ(message(dates({day(2024, 1, 1)}), 2), "finance::xirr needs one date per cash flow (2 flows, 1 dates).");
  EXPECT_EQ(message(dates({}), 0), "finance::xirr needs cash flows.");
  EXPECT_EQ(message(Value::integer(1), 0), "finance::xirr needs cash flows.");
}

}  // namespace
}  // namespace zelk::stdlib::finance
