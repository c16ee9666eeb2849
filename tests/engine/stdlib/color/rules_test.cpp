// The rule members seen through what they leave on the table: its Rules and
// the cell styles painted from them.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/error/error.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "engine/stdlib/color/color.h"
#include "engine/values/cell_styles.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::color {
namespace {

using values::Color;
using values::Highlight;
using values::Table;

const Color kTomato{255, 99, 71, 255};
const Color kRed{255, 0, 0, 255};

// Each call builds a new calculator, so no variable or import carries over from one script to the
// next, and every script has to import the color module itself.
Value run(std::string_view script) {
  eval::Calculator calc = eval::Calculator::with_functions(eval::default_functions());
  return calc.eval(script).value;
}

// std::get throws when the rule is of another kind, so a wrong kind fails the test instead of
// being read as a highlight.
const Highlight& highlight_of(const values::Rule& rule) { return std::get<Highlight>(rule.kind); }

TEST(ColorRules, HighlightMatchesItsColumnIgnoringCase) {
  const Value styled = run(R"(import "color" as c
let t = table(column("name", "a", "b", "c"), column("tons", 50t, 150t, 300t))
c::highlight(t, "TONS", [tons] > 100t, c::named("tomato")))");
  const Table& table = styled.as_table();
  ASSERT_EQ(table.rules.size(), 1u);
  const values::Rule& rule = table.rules.items[0];
  // The rule keeps the column name as the call spelled it, not as the table does; the styles below
  // show that it still finds "tons".
  EXPECT_EQ(rule.column, std::optional<std::string>("TONS"));
  EXPECT_TRUE(rule.renames.empty());
  EXPECT_EQ(highlight_of(rule).fill, kTomato);
  EXPECT_FALSE(highlight_of(rule).text);

  const auto styles = values::cell_styles(table);
  ASSERT_EQ(styles.size(), 2u);
  // Styles are indexed by column, then by row: styles[1] is "tons", where 50 t fails the predicate
  // and 150 t and 300 t pass it.
  EXPECT_FALSE(styles[1][0].fill);
  EXPECT_EQ(styles[1][1].fill, kTomato);
  EXPECT_EQ(styles[1][2].fill, kTomato);
  for (const values::CellStyle& name_cell : styles[0]) EXPECT_TRUE(name_cell.is_plain());
}

TEST(ColorRules, APredicateKeepsTheVariablesOfTheTimeOfTheCall) {
  const Value styled = run(R"(import "color" as c
let mut limit = 100t
let t = table(column("tons", 50t, 150t, 300t))
let h = c::highlight_row(t, [tons] > limit, c::named("red"), c::named("white"))
limit = 200t
h)");
  const values::Rule& rule = styled.as_table().rules.items.at(0);
  // A rule for whole rows has no column.
  EXPECT_FALSE(rule.column);
  const Highlight& h = highlight_of(rule);
  ASSERT_TRUE(h.source && h.source->node);
  // Only limit is captured. The name tons is a column, so its value has to come from the row being
  // tested.
  ASSERT_EQ(h.source->captured.count("limit"), 1u);
  EXPECT_EQ(h.source->captured.count("tons"), 0u);
  EXPECT_EQ(values::format_result(h.source->captured.at("limit")), "100.000 t");

  const auto styles = values::cell_styles(styled.as_table());
  EXPECT_FALSE(styles[0][0].fill);
  // 150 t tells the two limits apart: it is above the captured 100 t but below the 200 t assigned
  // later, so reading the variable late would leave this cell plain.
  EXPECT_EQ(styles[0][1].fill, kRed);
  EXPECT_EQ(styles[0][2].text, Color::white());
}

TEST(ColorRules, APredicateInARowClosureReadsTheClosuresElement) {
  // One table per limit, each highlighted above its own limit; both rule
  // members read the element of the closure around them.
  const Value styled = run(R"(import "color" as c
let t = table(column("tons", 50t, 150t, 300t))
map(array(100t, 200t), |limit| c::highlight_row(c::highlight(t, "tons", [tons] > limit, c::named("tomato")), [tons] > limit, c::named("red"))))");
  const std::vector<Value>& tables = styled.as_array().values;
  ASSERT_EQ(tables.size(), 2u);
  for (size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(t);
    const auto styles = values::cell_styles(tables[t].as_table());
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_FALSE(styles[0][0].fill);
    // The 150 t row is above the first table's limit of 100 t but not above the second's 200 t, so
    // it is filled in table 0 only.
    EXPECT_EQ(styles[0][1].fill, t == 0 ? std::optional<Color>(kRed) : std::nullopt);
    // 300 t passes both predicates in both tables; the red of the row rule, added after the tomato
    // one, is what shows.
    EXPECT_EQ(styles[0][2].fill, kRed);
    EXPECT_EQ(tables[t].as_table().rules.size(), 2u);
  }
}

TEST(ColorRules, APredicateStillReadsItsColumnAfterARename) {
  const Value renamed = run(R"(import "color" as c
let t = table(column("tons", 50t, 150t))
c::highlight(t, "tons", [tons] > 100t, c::named("tomato")) |> rename("tons", "weight"))");
  // The predicate still says [tons] though the column is now "weight". 150 t must be painted all
  // the same, and 50 t must not.
  const auto styles = values::cell_styles(renamed.as_table());
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_FALSE(styles[0][0].fill);
  EXPECT_EQ(styles[0][1].fill, kTomato);
}

TEST(ColorRules, ATableWithoutRowsTakesTheRuleWithoutRunningThePredicate) {
  const Value styled = run(R"(import "color" as c
let t = table(column("n", 1, 2)) |> filter([n] > 5)
c::highlight_row(t, 1 / ([n] - [n]) > 0, c::named("red")))");
  // The filter leaves neither 1 nor 2, so no row is left. On any row [n] - [n] is 0 and the
  // division would raise an error, so getting a table back at all shows that the predicate did not
  // run.
  EXPECT_EQ(styled.as_table().row_count(), 0u);
  EXPECT_EQ(styled.as_table().rules.size(), 1u);
}

TEST(ColorRules, ClearDropsOneColumnsRulesAndKeepsTheOthers) {
  // The calls nest, so the rules are added from the inside out: bars on "price", a scale on
  // "prices", a row highlight, then bars on "Price". Each check below appends its own last line to
  // this script.
  const std::string script = R"(import "color" as c
let red = c::named("red")
let t = table(column("price", 1, 2), column("prices", 3, 4))
let styled = c::bars(c::highlight_row(c::scale_column(c::bars(t, "price", red), "prices", array(red, c::named("blue"))), [price] > 1, red), "Price", red)
)";
  // The table is copied because the value returned by run is gone at the end of this statement.
  const Table cleared = run(script + R"(c::clear(styled, "PRICE"))").as_table();
  // Both bar rules go, however their column is spelled. The row highlight stays although its
  // predicate reads [price], since it is tied to no column, and the two rules left keep their
  // order.
  ASSERT_EQ(cleared.rules.size(), 2u);
  EXPECT_EQ(cleared.rules.items[0].column, std::optional<std::string>("prices"));
  EXPECT_TRUE(std::holds_alternative<values::Scale>(cleared.rules.items[0].kind));
  EXPECT_FALSE(cleared.rules.items[1].column);
  EXPECT_TRUE(std::holds_alternative<Highlight>(cleared.rules.items[1].kind));

  // Without a column name clear drops everything, the row rule included.
  EXPECT_TRUE(run(script + "c::clear(styled)").as_table().rules.empty());
  EXPECT_EQ(run(script + "styled").as_table().rules.size(), 4u);
}

// The header is "N" while the predicates below read [n], so they depend on column names being
// matched without regard to case.
Table numbers(std::vector<int64_t> ns) {
  std::vector<Value> cells;
  for (int64_t n : ns) cells.push_back(Value::integer(n));
  return Table::make({{"N", Type::flat("int")}}, std::vector<std::vector<Value>>{std::move(cells)});
}

TEST(ColorRules, APredicateThatGivesNoBooleanCountsAsFalse) {
  const eval::Environment env{{}, eval::default_functions()};
  // [n] gives the integer 1 for the row below, which is no boolean: it has to count as false, not
  // as true or as an error.
  const Predicate made = predicate(syntax::parse("[n]"), env, numbers({1, 2}), eval::evaluate_node);
  EXPECT_FALSE((*made.function)(values::RowMap{{"n", Value::integer(1)}}));
  // The counterpart with a real boolean. The row with 0 is not in the table, so the function must
  // judge the row it is handed, not one it saw when it was built.
  const Predicate holds = predicate(syntax::parse("[n] > 1"), env, numbers({1, 2}), eval::evaluate_node);
  EXPECT_TRUE((*holds.function)(values::RowMap{{"n", Value::integer(2)}}));
  EXPECT_FALSE((*holds.function)(values::RowMap{{"n", Value::integer(0)}}));
}

TEST(ColorRules, TheFirstFailingRowFailsThePredicateAtItsPosition) {
  const eval::Environment env{{}, eval::default_functions()};
  try {
    // 10 / 5 > 1 holds, then the second row divides by zero. The error comes out of building the
    // predicate, before anything calls its function or paints a cell.
    predicate(syntax::parse("10 / [n] > 1"), env, numbers({5, 0, 0}), eval::evaluate_node);
    FAIL() << "no error";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.category, values::ErrorCategory::DivisionByZero);
    EXPECT_TRUE(e.position);
  }
}

}  // namespace
}  // namespace zelk::stdlib::color
