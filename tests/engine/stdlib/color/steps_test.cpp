// The colour module's pure steps, each on the inputs where it can go wrong.
#include "engine/stdlib/color/steps.h"

#include <gtest/gtest.h>

#include "engine/values/cell_styles.h"
#include "engine/values/collection.h"
#include "engine/values/styles.h"

namespace zelk::stdlib::color {
namespace {

using values::Rule;
using values::Rules;

const Color kRed{255, 0, 0, 255};
const Color kBlue{0, 0, 255, 255};

TEST(ColorSteps, CollectionKeepsColoursInOrderAndSkipsTheRest) {
  const std::vector<Value> mixed = {Value::color(kRed), Value::integer(5), Value::blank(), Value::color(kBlue)};
  // The integer and the blank between the two colours are dropped without leaving a gap.
  EXPECT_EQ(colors(mixed), (std::vector<Color>{kRed, kBlue}));
  // Text that names a colour is still text and is not looked up.
  EXPECT_TRUE(colors(std::vector<Value>{Value::text("red")}).empty());
  // A column's values count like an array's elements; any other value has none.
  const Value column =
      Value::column(values::Column::make("c", {Value::color(kBlue), Value::color(kRed)}, values::Type::flat("color")));
  EXPECT_EQ(colors(elements_of(column)), (std::vector<Color>{kBlue, kRed}));
  // A single colour is not a list of one: it has no elements.
  EXPECT_TRUE(elements_of(Value::color(kRed)).empty());
}

TEST(ColorSteps, PaletteWordsUnpackToOpaqueColours) {
  // The bytes are read from the top as red, green and blue: 0x1F is 31, 0x77 is 119 and 0xB4 is
  // 180. The word has no alpha, so 255 is filled in.
  EXPECT_EQ(unpack(0x1F77B4), (Color{31, 119, 180, 255}));
  const uint32_t words[] = {0x000000, 0xFFFFFF};
  EXPECT_EQ(unpack_palette(words), (std::vector<Color>{Color::black(), Color::white()}));
}

TEST(ColorSteps, GradientSamplesRunFromTheFirstStopToTheLast) {
  const Color stops[] = {kRed, Color::white(), kBlue};
  // Two samples sit at the ends, 0 and 1, so the white stop in the middle does not appear. A third
  // sample lands at 0.5, exactly on that stop.
  EXPECT_EQ(sample_gradient(stops, 2), (std::vector<Color>{kRed, kBlue}));
  const std::vector<Color> three = sample_gradient(stops, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1], values::gradient(stops, 0.5));
  EXPECT_EQ(three[1], Color::white());
}

TEST(ColorSteps, CapturedVariablesAreTheNamesThatAreVariables) {
  eval::Variables variables;
  variables.emplace("x", Value::integer(3));
  variables.emplace("unused", Value::integer(4));
  const std::vector<std::string> names = {"price", "x"};
  // A name is captured only if it is both asked for and a variable: "price" has no variable and
  // "unused" is not among the names, which leaves x.
  const auto captured = captured_variables(names, variables);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_TRUE(captured.at("x").eq(Value::integer(3)));
  EXPECT_TRUE(captured_variables(names, eval::Variables{}).empty());
}

TEST(ColorSteps, RowMapHoldsEveryColumnsCellOfTheRow) {
  const std::vector<std::string> names = {"price", "qty"};
  const std::vector<values::ColumnStore> columns = {
      values::ColumnStore(std::vector<Value>{Value::integer(1), Value::integer(2)}),
      values::ColumnStore(std::vector<Value>{Value::text("a"), Value::text("b")})};
  // Rows count from 0, so row 1 is the second cell of each column. Names and columns are paired by
  // their place in the two lists.
  const values::RowMap row = row_map(names, columns, 1);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_TRUE(row.at("price").eq(Value::integer(2)));
  EXPECT_TRUE(row.at("qty").eq(Value::text("b")));
}

// Every rule is the same kind of bars in the same colour, so only the column can decide which ones
// are kept. Passing nullopt makes a rule without a column.
Rule bars_on(std::optional<std::string> column) { return Rule{{}, std::move(column), values::Bars{kRed}}; }

TEST(ColorSteps, ClearsFilterComparesWholeNamesIgnoringAsciiCase) {
  Rules rules;
  rules.items = {bars_on("price"), bars_on("prices"), bars_on(std::nullopt), bars_on("Price"), bars_on("PRICÉ")};
  // "price" and "Price" are dropped. "prices" only begins with the name, the rule without a column
  // matches no name, and the É of "PRICÉ" is not an ASCII letter equal to E, so these three stay
  // in their order.
  const Rules kept = without_column_rules(rules, "PRICE");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.items[0].column, std::optional<std::string>("prices"));
  EXPECT_EQ(kept.items[1].column, std::nullopt);
  EXPECT_EQ(kept.items[2].column, std::optional<std::string>("PRICÉ"));
}

TEST(ColorSteps, NumbersOnTheAxis) {
  struct Case {
    const char* what;
    Value value;
    double expected;
  };
  // Durations are placed in seconds. A month counts as a twelfth of a year of 365.2425 days:
  // 31,556,952 / 12 = 2,629,746. The day and a half is given in nanoseconds, 129,600 × 10^9, and
  // comes back as 129,600. Percent keeps its stored 0.3, and text counts as 0 even when it spells
  // a number.
  const Case cases[] = {
      {"int", Value::integer(-7), -7.0},
      {"decimal", Value::decimal(*values::Decimal::from_mantissa_scale(25, 1)), 2.5},
      {"percent", Value::quantity(values::Quantity::make(*values::Decimal::from_mantissa_scale(3, 1),
                                                         values::Unit::percent())),
       0.3},
      {"a month", Value::duration(values::Duration{1, 0, std::nullopt}), 2'629'746.0},
      {"a day and a half", Value::duration(values::Duration{0, static_cast<values::i128>(129'600) * 1'000'000'000,
                                                            std::nullopt}),
       129'600.0},
      {"a fraction", Value::fraction(values::Fraction{1, 4}), 0.25},
      {"a text", Value::text("12"), 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(axis_position(c.value), c.expected) << c.what;
}

}  // namespace
}  // namespace zelk::stdlib::color
