// Quantity units and the rounding of amounts when quantities are built.
#include "engine/values/quantity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

// The text must be a valid decimal, because the parsed result is dereferenced without a check.
Decimal dec(const char* text) { return *Decimal::parse(text); }
// USD comes out of this helper as the plain currency unit, so a Money unit holding USD has to be
// built by hand, as one debug text case does.
Unit money(const char* code) { return Unit::money(CurrencyCode::of(code)); }

TEST(UnitTest, MoneyOfUsdIsPlainCurrency) {
  EXPECT_EQ(money("USD").kind, Unit::Kind::Currency);
  EXPECT_EQ(money("USD"), Unit::currency());
  EXPECT_EQ(money("EUR").kind, Unit::Kind::Money);
  EXPECT_EQ(money("XYZ").kind, Unit::Kind::Money);  // not in the table, still money
  EXPECT_EQ(money("usd").kind, Unit::Kind::Money);  // codes are read exactly
  EXPECT_NE(money("EUR"), money("GBP"));
}

TEST(UnitTest, NamesAndDebugText) {
  struct Case {
    Unit unit;
    const char* type_name;
    const char* debug;
  };
  // The numbers in the debug text are the ASCII codes of the letters: 69, 85, 82 is EUR. Both
  // currency kinds share one type name, so only the debug text tells them apart.
  const Case cases[] = {
      {Unit::currency(), "currency", "Currency"},
      {money("EUR"), "currency", "Money(CurrencyCode([69, 85, 82]))"},
      {Unit{Unit::Kind::Money, CurrencyCode::of("USD")}, "currency", "Money(CurrencyCode([85, 83, 68]))"},
      {Unit::tonnage(), "tonnage", "Tonnage"},
      {Unit::percent(), "percent", "Percent"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.unit.type_name(), c.type_name);
    EXPECT_EQ(c.unit.debug_text(), c.debug);
  }
}

TEST(QuantityTest, MakeRoundsHalfAwayFromZeroToTheUnitsPlaces) {
  struct Case {
    const char* value;
    Unit unit;
    const char* text;  // the amount with its exact scale
  };
  // The unit decides the places kept: 0 for JPY, 2 for EUR and plain currency, 3 for KWD and
  // tonnage, 4 for CLF and 6 for percent. Several inputs are exact halves that separate this rule
  // from others: 2.345 becomes 2.35 where rounding half to even gives 2.34, and -1.5 JPY becomes
  // -2 where rounding half up gives -1.
  const Case cases[] = {
      {"10.005", money("EUR"), "10.01"},
      {"10.5", money("JPY"), "11"},
      {"1.5", money("JPY"), "2"},
      {"-1.5", money("JPY"), "-2"},
      {"1.23456", money("KWD"), "1.235"},
      {"1.23456", money("CLF"), "1.2346"},
      {"1.239", money("XYZ"), "1.24"},  // outside the table: 2 places
      {"0.1234567", Unit::percent(), "0.123457"},
      {"2.0005", Unit::tonnage(), "2.001"},
      {"2.345", Unit::currency(), "2.35"},
      {"-2.345", Unit::currency(), "-2.35"},
      {"-0.004", Unit::currency(), "0.00"},  // no negative zero
      // Fewer places than the unit's are kept as they are, never padded.
      {"7", money("USD"), "7"},
      {"5", money("EUR"), "5"},
      {"2.5", Unit::currency(), "2.5"},
      {"1.20", Unit::tonnage(), "1.20"},
      {"0.5", Unit::percent(), "0.5"},
  };
  for (const auto& c : cases) {
    Quantity q = Quantity::make(dec(c.value), c.unit);
    // Comparing texts also checks the scale, which tells 7 from 7.00 and 1.20 from 1.2.
    EXPECT_EQ(q.value.to_string(), c.text) << c.value << " " << c.unit.debug_text();
    EXPECT_EQ(q.unit, c.unit);
  }
}

TEST(QuantityTest, InfiniteAmountsAreRefused) {
  struct Case {
    // The amount is a Decimal and not a text, so the table can use Decimal::max() itself, which
    // stands for infinity in either sign.
    Decimal value;
    Unit unit;
    const char* message;
  };
  // The message starts with the unit's type name, so EUR and JPY are both reported as currency,
  // without their code.
  const Case cases[] = {
      {Decimal::max(), money("USD"), "currency can't be infinite."},
      {Decimal::max(), money("EUR"), "currency can't be infinite."},
      {-Decimal::max(), money("JPY"), "currency can't be infinite."},
      {Decimal::max(), Unit::percent(), "percent can't be infinite."},
      {Decimal::max(), Unit::tonnage(), "tonnage can't be infinite."},
  };
  for (const auto& c : cases) {
    try {
      Quantity::make(c.value, c.unit);
      // Reached only when make returns normally; without it, a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.category, std::nullopt);
    }
  }
  // One below the largest magnitude is an ordinary amount.
  Decimal below = *Decimal::max().checked_sub(Decimal::one());
  // The amount must come back unchanged, which shows that the refusal is for the extreme value
  // itself and not for large amounts near it.
  EXPECT_EQ(Quantity::make(below, Unit::currency()).value, below);
}

}  // namespace
}  // namespace zelk::values
