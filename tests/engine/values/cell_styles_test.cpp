// Cell styles computed from a table's rules: highlights with their row maps
// and rename aliases, colour scales, data bars, rule order, the gradient, and
// rules kept in step with renames and schemas.
#include "engine/values/cell_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

Value I(int64_t v) { return Value::integer(v); }
Value T(std::string_view text) { return Value::text(text); }
Type flat(std::string_view name) { return Type::flat(name); }

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 128, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kYellow{255, 255, 0, 255};

Rule highlight(std::optional<std::string> column, RowPredicate predicate, Color fill,
               std::optional<Color> text = std::nullopt) {
  return Rule{{}, std::move(column),
              Highlight{std::make_shared<const RowPredicate>(std::move(predicate)), nullptr, fill, text}};
}
Rule scale(std::optional<std::string> column, std::vector<Color> stops) {
  return Rule{{}, std::move(column), Scale{std::move(stops)}};
}
Rule bars(std::optional<std::string> column, Color color) { return Rule{{}, std::move(column), Bars{color}}; }

// A one-column table under the name "n" with the given rules.
Table column_table(std::vector<Value> cells, std::vector<Rule> rules) {
  Table t = Table::make({{"n", flat("int")}}, {std::move(cells)});
  t.rules.items = std::move(rules);
  return t;
}

// True when the row's cell under `name` is the integer `v`.
RowPredicate cell_is(std::string name, int64_t v) {
  return [name, v](const RowMap& row) {
    auto it = row.find(name);
    return it != row.end() && it->second.is_int() && it->second.as_int() == v;
  };
}

TEST(CellStyles, PlainWithoutRules) {
  const auto styles = cell_styles(Table::make({{"a", flat("int")}, {"b", flat("int")}}, {{I(1), I(2)}, {I(3), I(4)}}));
  ASSERT_EQ(styles.size(), 2u);
  for (const auto& column : styles) {
    ASSERT_EQ(column.size(), 2u);
    for (const auto& s : column) EXPECT_TRUE(s.is_plain());
  }
  EXPECT_TRUE(cell_styles(Table::make({}, {})).empty());
}

TEST(CellStyles, HighlightTargetsAndRowMap) {
  Table t = Table::make({{"Amount", flat("int")}, {"Name", flat("text")}}, {{I(5), I(50)}, {T("a"), T("b")}});
  // The row map is keyed by lower-cased column names.
  t.rules.items = {highlight("AMOUNT", cell_is("amount", 50), kRed, kBlue)};
  auto styles = cell_styles(t);
  EXPECT_TRUE(styles[0][0].is_plain());
  EXPECT_EQ(styles[0][1].fill, kRed);
  EXPECT_EQ(styles[0][1].text, kBlue);
  EXPECT_TRUE(styles[1][1].is_plain());  // only the rule's column

  t.rules.items = {highlight(std::nullopt, cell_is("amount", 5), kRed)};
  styles = cell_styles(t);
  EXPECT_EQ(styles[0][0].fill, kRed);
  EXPECT_EQ(styles[1][0].fill, kRed);  // every column of the row
  EXPECT_TRUE(styles[1][1].is_plain());

  // A rule about a missing column is skipped, predicate never called.
  bool called = false;
  t.rules.items = {highlight("missing", [&](const RowMap&) { return called = true; }, kRed)};
  styles = cell_styles(t);
  EXPECT_FALSE(called);
  EXPECT_TRUE(styles[0][0].is_plain());

  // Names that match the rule's column alike: only the first is styled.
  Table twins = Table::make({{"amount", flat("int")}, {"AMOUNT", flat("int")}}, {{I(1)}, {I(2)}});
  twins.rules.items = {highlight("Amount", [](const RowMap&) { return true; }, kRed), bars("amount", kBlue)};
  styles = cell_styles(twins);
  EXPECT_EQ(styles[0][0].fill, kRed);
  EXPECT_TRUE(styles[0][0].bar);
  EXPECT_TRUE(styles[1][0].is_plain());
}

TEST(CellStyles, FailingPredicateLeavesOnlyThatRowPlain) {
  const RowPredicate fails_on_two = [](const RowMap& row) {
    if (row.at("n").as_int() == 2) throw ExpressionError("boom");
    return true;
  };
  const auto styles = cell_styles(column_table({I(1), I(2), I(3)}, {highlight("n", fails_on_two, kRed)}));
  EXPECT_EQ(styles[0][0].fill, kRed);
  EXPECT_TRUE(styles[0][1].is_plain());
  EXPECT_EQ(styles[0][2].fill, kRed);
}

TEST(CellStyles, NoPredicateCallsWithoutRows) {
  int calls = 0;
  const RowPredicate count = [&](const RowMap&) { return ++calls > 0; };
  const auto styles = cell_styles(column_table({}, {highlight("n", count, kRed)}));
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_TRUE(styles[0].empty());
}

TEST(CellStyles, LaterRulesOverwriteOnlyWhatTheySet) {
  const RowPredicate always = [](const RowMap&) { return true; };
  struct Case {
    std::string what;
    std::vector<Rule> rules;
    CellStyle expected;
  };
  const std::vector<Case> cases = {
      {"later fill wins, later missing text clears text",
       {highlight("n", always, kRed, kBlue), highlight("n", always, kGreen)},
       CellStyle{std::nullopt, {}, kGreen, std::nullopt}},
      {"false predicate keeps the earlier look",
       {highlight("n", always, kRed, kBlue), highlight("n", cell_is("n", 99), kGreen)},
       CellStyle{std::nullopt, {}, kRed, kBlue}},
      {"scale replaces the fill and clears the text",
       {highlight("n", always, kRed, kBlue), scale("n", {kYellow})},
       CellStyle{std::nullopt, {}, kYellow, std::nullopt}},
      {"bar and fill combine",
       {bars("n", kBlue), highlight("n", always, kRed)},
       CellStyle{1.0, kBlue, kRed, std::nullopt}},
  };
  for (const auto& c : cases) {
    const CellStyle s = cell_styles(column_table({I(4)}, c.rules))[0][0];
    EXPECT_EQ(s.bar, c.expected.bar) << c.what;
    if (s.bar) {
      EXPECT_EQ(s.bar_color, c.expected.bar_color) << c.what;
    }
    EXPECT_EQ(s.fill, c.expected.fill) << c.what;
    EXPECT_EQ(s.text, c.expected.text) << c.what;
  }
}

TEST(CellStyles, ColourScale) {
  const auto styles = cell_styles(column_table({I(10), I(20), Value::blank(), T("x"), I(30)}, {scale("n", {kRed, kGreen})}));
  EXPECT_EQ(styles[0][0].fill, (Color{255, 0, 0, 255}));
  EXPECT_EQ(styles[0][1].fill, (Color{128, 64, 0, 255}));
  EXPECT_TRUE(styles[0][2].is_plain());
  EXPECT_TRUE(styles[0][3].is_plain());
  EXPECT_EQ(styles[0][4].fill, (Color{0, 128, 0, 255}));

  // All numbers equal: the middle of the gradient. No stops: white.
  EXPECT_EQ(cell_styles(column_table({I(7), I(7)}, {scale("n", {kRed, kGreen})}))[0][1].fill, (Color{128, 64, 0, 255}));
  EXPECT_EQ(cell_styles(column_table({I(1), I(2)}, {scale("n", {})}))[0][0].fill, Color::white());
}

TEST(CellStyles, ScaleReadsEveryNumericKind) {
  const Value month = Value::duration(Duration{1, 0, std::nullopt});
  const Value thirty_days = Value::duration(Duration{0, i128(30) * 86'400 * 1'000'000'000, std::nullopt});
  auto fills = [](std::vector<Value> cells) {
    std::vector<std::optional<Color>> out;
    const auto styles = cell_styles(column_table(std::move(cells), {scale("n", {kRed, kGreen})}));
    for (const auto& s : styles[0]) out.push_back(s.fill);
    return out;
  };
  // One month counts as 30.436875 days, so it is the larger value.
  EXPECT_EQ(fills({thirty_days, month}), (std::vector<std::optional<Color>>{kRed, kGreen}));
  EXPECT_EQ(fills({Value::fraction(Fraction{1, 2}), Value::fraction(Fraction{-1, 2})}),
            (std::vector<std::optional<Color>>{kGreen, kRed}));
  EXPECT_EQ(fills({Value::quantity(Quantity{Decimal::from_i64(3), Unit::percent()}), Value::decimal(Decimal::from_i64(-3))}),
            (std::vector<std::optional<Color>>{kGreen, kRed}));
  // Values without a magnitude take no part.
  EXPECT_EQ(fills({Value::boolean(true), Value::date(Date{}), I(1)}),
            (std::vector<std::optional<Color>>{std::nullopt, std::nullopt, Color{128, 64, 0, 255}}));
}

TEST(CellStyles, DataBars) {
  auto lengths = [](std::vector<Value> cells) {
    std::vector<std::optional<double>> out;
    const auto styles = cell_styles(column_table(std::move(cells), {bars("n", kBlue)}));
    for (const auto& s : styles[0]) out.push_back(s.bar);
    return out;
  };
  using Bars = std::vector<std::optional<double>>;
  EXPECT_EQ(lengths({I(-5), I(0), I(5), I(10)}), (Bars{0.0, 0.0, 0.5, 1.0}));
  EXPECT_EQ(lengths({I(-20), I(10)}), (Bars{0.0, 0.5}));
  EXPECT_EQ(lengths({I(0), I(0)}), (Bars{0.0, 0.0}));
  EXPECT_EQ(lengths({T("a"), I(4)}), (Bars{std::nullopt, 1.0}));
  EXPECT_EQ(cell_styles(column_table({I(4)}, {bars("n", kBlue)}))[0][0].bar_color, kBlue);
}

// A window of rows and columns is styled as the whole table styles those
// cells: scales and bars by the figures of their whole column, highlights
// by their predicate called for the window's rows only.
TEST(CellStyles, AWindowIsStyledAsTheWholeTable) {
  Table t = Table::make({{"a", flat("int")}, {"b", flat("int")}, {"c", flat("int")}},
                        {{I(1), I(-4), I(9), Value::blank(), I(3)},
                         {I(10), I(20), T("x"), I(40), I(5)},
                         {I(7), I(7), I(7), I(7), I(7)}});
  size_t calls = 0;
  t.rules.items = {scale("a", {kRed, kGreen}), bars("B", kBlue),
                   highlight(std::nullopt,
                             [&](const RowMap& row) {
                               ++calls;
                               return row.at("b").is_int() && row.at("b").as_int() >= 20;
                             },
                             kYellow),
                   scale("c", {kRed, kGreen, kBlue}), bars("missing", kRed)};
  const StyleSpans spans = style_spans(t);
  calls = 0;
  const auto whole = cell_styles(t);
  EXPECT_EQ(calls, 5u);
  const CellWindow windows[] = {{0, 5, 0, 3}, {1, 3, 0, 2}, {4, 5, 1, 3}, {2, 2, 0, 3}, {3, 9, 2, 7}, {0, 5, 3, 3}};
  for (const CellWindow& w : windows) {
    calls = 0;
    const auto part = cell_styles(t, spans, w);
    const size_t end = std::min<size_t>(w.end, 5);
    const size_t to = std::min<size_t>(w.to, 3);
    // The predicate is called for the window's rows, when it has a column.
    EXPECT_EQ(calls, w.from < to ? end - std::min(w.first, end) : 0);
    ASSERT_EQ(part.size(), to - std::min(w.from, to));
    for (size_t c = w.from; c < to; ++c) {
      ASSERT_EQ(part[c - w.from].size(), end - std::min(w.first, end));
      for (size_t r = w.first; r < end; ++r) {
        const CellStyle& a = part[c - w.from][r - w.first];
        const CellStyle& b = whole[c][r];
        EXPECT_EQ(a.fill, b.fill) << c << "," << r;
        EXPECT_EQ(a.text, b.text) << c << "," << r;
        EXPECT_EQ(a.bar, b.bar) << c << "," << r;
      }
    }
  }
  // The figures: a's range, b's largest magnitude, c's one number.
  for (size_t c = 0; c < 3; ++c) ASSERT_TRUE(spans.figures(c) && *spans.figures(c)) << c;
  EXPECT_EQ((*spans.figures(0))->least, -4);
  EXPECT_EQ((*spans.figures(0))->greatest, 9);
  EXPECT_EQ((*spans.figures(1))->largest, 40);
  EXPECT_EQ((*spans.figures(2))->least, 7);
  EXPECT_EQ((*spans.figures(2))->greatest, 7);
}

// A column's figures come of one pass over it, made the first time a
// window shows it, however many scales and bars style it; a column no
// window showed is never walked. (The first page of a table of a thousand
// bar rules made a pass over the whole column per rule.)
TEST(CellStyles, EachColumnIsWalkedOnceForItsFigures) {
  std::vector<std::vector<Value>> cells(3);
  for (int64_t r = 0; r < 100; ++r)
    for (auto& column : cells) column.push_back(I(r));
  Table t = Table::make({{"a", flat("int")}, {"b", flat("int")}, {"c", flat("int")}}, std::move(cells));
  for (int i = 0; i < 16; ++i)
    for (const char* column : {"a", "A", "b", "c"}) {
      t.rules.items.push_back(bars(column, kBlue));
      t.rules.items.push_back(scale(column, {kRed, kGreen}));
    }
  const StyleSpans spans = style_spans(t);
  const struct {
    CellWindow window;
    size_t passes;
  } windows[] = {{{0, 0, 0, 3}, 0}, {{0, 10, 0, 1}, 1}, {{90, 100, 1, 2}, 2}, {{0, 100, 0, 3}, 3}, {{5, 6, 0, 3}, 3}};
  for (const auto& w : windows) {
    const auto styles = cell_styles(t, spans, w.window);
    EXPECT_EQ(spans.passes(), w.passes) << w.window.first << ".." << w.window.end;
  }
  // Placed by the whole column: the last row's bar is full, the first's empty.
  const auto last = cell_styles(t, spans, {99, 100, 0, 1});
  EXPECT_EQ(last[0][0].bar, 1.0);
  EXPECT_EQ(last[0][0].fill, kGreen);
  EXPECT_EQ(cell_styles(t, spans, {0, 1, 0, 1})[0][0].bar, 0.0);
}

TEST(Gradient, Interpolation) {
  const std::vector<Color> two = {kRed, kGreen};
  const std::vector<Color> three = {kRed, kYellow, kGreen};
  struct Case {
    std::vector<Color> stops;
    double t;
    Color expected;
  };
  const std::vector<Case> cases = {
      {{}, 0.3, Color::white()},
      {{kBlue}, 0.9, kBlue},
      {two, 0.0, kRed},
      {two, 1.0, kGreen},
      {two, 0.5, Color{128, 64, 0, 255}},  // 127.5 rounds away from zero
      {two, -3.0, kRed},
      {two, 7.0, kGreen},
      {two, std::nan(""), kRed},
      {three, 0.5, kYellow},
      {three, 0.75, Color{128, 192, 0, 255}},
      {three, 1.0, kGreen},
      {{Color{0, 0, 0, 0}, Color{0, 0, 0, 255}}, 0.5, Color{0, 0, 0, 128}},  // alpha too
  };
  for (const auto& c : cases) EXPECT_EQ(gradient(c.stops, c.t), c.expected) << c.t;
}

TEST(RulesRenamed, MovesColumnsAndRecordsAliases) {
  Rules rules;
  rules.items = {bars("Price", kBlue), bars(std::nullopt, kRed), bars("qty", kGreen)};
  const Rules renamed = rules.renamed("price", "Cost");
  ASSERT_EQ(renamed.size(), 3u);
  EXPECT_EQ(renamed.items[0].column, "Cost");
  EXPECT_EQ(renamed.items[1].column, std::nullopt);
  EXPECT_EQ(renamed.items[2].column, "qty");
  for (const Rule& r : renamed.items)
    EXPECT_EQ(r.renames.back(), (std::pair<std::string, std::string>{"price", "cost"}));
  EXPECT_TRUE(rules.items[0].renames.empty());  // the given rules stay as they were
  EXPECT_EQ(rules.items[0].column, "Price");
}

TEST(RulesRenamed, PredicateFindsOldNamesThroughAliases) {
  // The predicate was written against "price"; the column is renamed twice.
  Table t = Table::make({{"Total", flat("int")}}, {{I(1), I(9)}});
  Rules rules;
  rules.items = {highlight(std::nullopt, cell_is("price", 9), kRed)};
  rules = rules.renamed("price", "amount").renamed("amount", "total");
  t = Table::with_rules(std::move(t), rules);
  const auto styles = cell_styles(t);
  EXPECT_TRUE(styles[0][0].is_plain());
  EXPECT_EQ(styles[0][1].fill, kRed);

  // An alias never hides a real column of the old name.
  Table both = Table::make({{"price", flat("int")}, {"total", flat("int")}}, {{I(1), I(2)}, {I(9), I(9)}});
  both.rules = rules;
  const auto styles_both = cell_styles(both);
  EXPECT_TRUE(styles_both[0][0].is_plain());
  EXPECT_TRUE(styles_both[0][1].is_plain());
}

TEST(RulesForSchema, KeepsRulesOnColumnsOfTheSchema) {
  Rules rules;
  rules.items = {bars("amount", kBlue), bars("total", kBlue), bars(std::nullopt, kBlue)};
  const std::vector<SchemaEntry> schema = {{"AMOUNT", flat("int")}};
  const Rules kept = rules.for_schema(schema);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.items[0].column, "amount");
  EXPECT_EQ(kept.items[1].column, std::nullopt);
}

TEST(CellStyle, TextOrReadable) {
  EXPECT_EQ((CellStyle{std::nullopt, {}, Color::white(), std::nullopt}).text_or_readable(), Color::black());
  EXPECT_EQ((CellStyle{std::nullopt, {}, Color::black(), std::nullopt}).text_or_readable(), Color::white());
  EXPECT_EQ((CellStyle{std::nullopt, {}, Color::white(), kRed}).text_or_readable(), kRed);
  EXPECT_EQ(CellStyle{}.text_or_readable(), std::nullopt);
  EXPECT_TRUE(CellStyle{}.is_plain());
  EXPECT_FALSE((CellStyle{0.0, kBlue, std::nullopt, std::nullopt}).is_plain());
}

}  // namespace
}  // namespace zelk::values
