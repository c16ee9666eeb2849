// Window functions and extend over tables made here, for what scripts cannot
// build or see: cells of mixed kinds in one column, the check-time types of
// window columns, the recorded window calls, unnamed schema fields, and the
// column stores a result shares with its input, and the int running sum that
// walks the table once against the general walk partition by partition
// (over plain cells and over a compact int column).
#include "engine/functions/tables/windows/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "engine/evaluator/declared_scripts.h"
#include "engine/evaluator/table_verb_checks.h"
#include "engine/functions/registry/registry.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/parser/parser.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Table;

Type flat(std::string_view name) { return Type::flat(name); }
Type maybe(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }
Value I(int64_t v) { return Value::integer(v); }
Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }

Variables variables() {
  Variables v;
  const Value yes = Value::boolean(true);
  const Value no = Value::boolean(false);
  v["t"] = Value::table(Table::make({{"x", flat("int")}, {"y", maybe("int")}, {"ok", maybe("boolean")}},
                                    {{I(3), I(1), I(2)}, {I(1), Value::blank(), I(2)}, {yes, Value::blank(), no}}));
  // An int and an equal decimal in one column: different partition keys,
  // but equal for ranking.
  const Type number = Type::union_of({flat("int"), flat("decimal")});
  v["mixed"] = Value::table(Table::make({{"g", number}}, {{I(1), dec("1.0"), I(1), I(2)}}));
  return v;
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{variables(), builtin_functions()};
  return d;
}

TEST(Window, CheckTimeTypesOfWindowColumns) {
  const DeclaredScripts& d = declared();
  EXPECT_EQ(d.check("extend(t, \"a\", lag([x]), \"b\", lag([x], 1, 0), \"c\", lag([x], 1, blank()))"),
            "table{x: int, y: int?, ok: boolean?, a: int?, b: int, c: int}");
  EXPECT_EQ(d.check("extend(t, \"r\", rank([y]), \"p\", percent_rank([x]), \"m\", running_max([y]))"),
            "table{x: int, y: int?, ok: boolean?, r: int?, p: decimal, m: int?}");
  EXPECT_EQ(d.check("extend(t, \"any\", running_any([ok]), \"n\", ntile(2), \"avg\", running_avg([y]))"),
            "table{x: int, y: int?, ok: boolean?, any: boolean, n: int, avg: decimal?}");
  // Columns of the table only: the caller's row scope takes no part.
  EXPECT_EQ(d.check("extend(t, \"w\", [a])"), "Unknown column \"a\" in this row scope.");
}

TEST(Window, PartitionsKeepAnIntAndAnEqualDecimalApart) {
  const DeclaredScripts& d = declared();
  EXPECT_EQ(d.run("extend(mixed, array(\"g\"), \"n\", row_number())"),
            "g   | n\n----+--\n1   | 1\n1.0 | 1\n1   | 2\n2   | 1");
  // The ranking compares numbers by value: the two ones tie.
  const Value ranked = d.evaluate_unchecked("extend(mixed, \"r\", rank([g]))");
  const auto& r = ranked.as_table().columns[1];
  EXPECT_EQ(r[0].as_int(), 1);
  EXPECT_EQ(r[1].as_int(), 1);
  EXPECT_EQ(r[2].as_int(), 1);
  EXPECT_EQ(r[3].as_int(), 4);
}

TEST(Window, InnerWindowsAreRecordedFirst) {
  std::vector<window::WindowCall> windows;
  const syntax::NodePtr rewritten =
      window::extract_windows(DeclaredScripts::expression("lag(running_sum([x])) + rank([x], \"desc\")"), windows,
                              builtin_functions());
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].name, "running_sum");
  EXPECT_EQ(windows[1].name, "lag");
  EXPECT_EQ(windows[1].parameter, 1u);
  ASSERT_EQ(windows[1].arguments.size(), 1u);
  EXPECT_EQ(windows[1].arguments[0]->as<syntax::Node::Column>().name, "__window_0");
  EXPECT_TRUE(windows[2].descending);
  const auto& sum = rewritten->as<syntax::Node::Binary>();
  EXPECT_EQ(sum.left->as<syntax::Node::Column>().name, "__window_1");
  EXPECT_EQ(sum.right->as<syntax::Node::Column>().name, "__window_2");
}

TEST(Window, RunningSumFailsOnOperandsWithoutARule) {
  try {
    window::binary("+", Value::text("a"), I(1));
    FAIL() << "no error";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "Cannot apply + to text and int.");
    EXPECT_FALSE(e.category.has_value());
  }
  const DeclaredScripts& d = declared();
  EXPECT_EQ(d.unchecked_error("rank(1)").message, "A window function ran outside extend().");
}

// The running sums of `values` by the general walk, partition after
// partition (partitions by value key, as extend makes them), or its error.
std::pair<std::vector<Value>, std::string> general_running_sum(const std::vector<Value>& keys,
                                                               const std::vector<Value>& values) {
  std::vector<Value> distinct;
  std::vector<std::vector<size_t>> partitions;
  for (size_t r = 0; r < keys.size(); ++r) {
    size_t p = 0;
    while (p < distinct.size() && !key_equal(distinct[p], keys[r])) ++p;
    if (p == distinct.size()) {
      distinct.push_back(keys[r]);
      partitions.emplace_back();
    }
    partitions[p].push_back(r);
  }
  const window::WindowCall call{"running_sum", {}, 1, 0, false};
  std::vector<Value> column(values.size());
  try {
    for (const auto& rows : partitions) window::compute_window(call, rows, {&values}, column);
  } catch (const values::ExpressionError& e) {
    return {{}, e.message};
  }
  return {column, ""};
}

TEST(Window, RunningSumOverIntsMatchesTheGeneralWalk) {
  std::mt19937 random(35);
  auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
  constexpr size_t kRows = 3000;
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  const std::vector<Value> group_values = {Value::text("a"), Value::text("b"), Value::blank(), I(1), dec("1.0"),
                                           Value::text(std::string(40, 'k'))};
  std::vector<Value> keys, ints, blank_first, mixed, overflow, wide;
  for (size_t r = 0; r < kRows; ++r) {
    keys.push_back(group_values[pick(group_values.size())]);
    const Value small = I(static_cast<int64_t>(pick(201)) - 100);
    ints.push_back(pick(8) == 0 ? Value::blank() : small);
    blank_first.push_back(r < 500 ? Value::blank() : small);
    // a decimal among the ints: the general walk's sums turn decimal
    mixed.push_back(r == 1700 ? dec("0.5") : small);
    // the sums pass the largest int late in the table
    overflow.push_back(r >= 2900 ? I(kLargest / 2) : small);
    // sums near either edge that never pass it
    wide.push_back(r == 10 ? I(kLargest - 100'000) : r == 20 ? I(-kLargest + 100'000) : small);
  }
  const Type number = Type::union_of({flat("int"), flat("decimal"), flat("text"), flat("blank")});
  struct Case {
    const char* name;
    const std::vector<Value>& values;
    bool fails;
  };
  for (const Case& test : {Case{"ints with blanks", ints, false}, Case{"blanks first", blank_first, false},
                           Case{"a decimal among ints", mixed, false}, Case{"an overflow", overflow, true},
                           Case{"sums near the edge", wide, false}}) {
    const auto [expected, error] = general_running_sum(keys, test.values);
    EXPECT_EQ(!error.empty(), test.fails) << test.name << ": " << error;
    const std::string script = "extend(w, array(\"g\"), \"s\", running_sum([v]))";
    // The values as plain cells, and as the compact column a load makes of
    // them where they fit (read and summed as words).
    for (const bool compact : {false, true}) {
      const std::string name = std::string(test.name) + (compact ? ", compact" : "");
      const values::ColumnStore v =
          compact ? values::testing::built_column(test.values) : values::ColumnStore(test.values);
      const Table made = Table::make({{"g", number}, {"v", maybe("decimal")}}, {keys, v});
      const Variables table{{"w", Value::table(made)}};
      if (!error.empty()) {
        EXPECT_EQ(declared().unchecked_error(script, table).message, error) << name;
        continue;
      }
      const Value result = declared().evaluate_unchecked(script, table);
      const auto& sums = result.as_table().columns.at(2);
      ASSERT_EQ(sums.size(), kRows) << name;
      for (size_t r = 0; r < kRows; ++r)
        ASSERT_EQ(sums[r].debug_text(), expected[r].debug_text()) << name << ", row " << r;
      EXPECT_EQ(values::type_of(result).to_string(),
                values::type_of(declared().evaluate_unchecked(script, {{"w", Value::table(Table::make(
                    {{"g", number}, {"v", maybe("decimal")}}, {keys, test.values}))}})).to_string())
          << name;
    }
  }
  // No partition columns: one partition of every row.
  const Variables whole{{"w", Value::table(Table::make({{"v", maybe("int")}}, {ints}))}};
  const Value result = declared().evaluate_unchecked("extend(w, \"s\", running_sum([v]))", whole);
  const auto [expected, error] = general_running_sum(std::vector<Value>(kRows, I(0)), ints);
  const auto& sums = result.as_table().columns.at(1);
  for (size_t r = 0; r < kRows; ++r) ASSERT_EQ(sums[r].debug_text(), expected[r].debug_text()) << "row " << r;
}

TEST(Window, UnnamedFieldsKeepTheirPlaceBeforeTheNewColumns) {
  const std::vector<values::TypeParam> fields{values::TypeParam(flat("text")),
                                              values::TypeParam(std::string("a"), flat("int"))};
  const Type table = Type::make("table", fields);
  const syntax::NodePtr node = DeclaredScripts::expression("extend(t, \"B\", [a] + 1)");
  const VariableTypes types{{"t", table}};
  const Type result = check_extend(node->as<syntax::Call>(), table, CheckScope{types, builtin_functions()});
  ASSERT_EQ(result.fields()->size(), 3u);
  EXPECT_FALSE((*result.fields())[0].label.has_value());
  EXPECT_EQ((*result.fields())[1].label, "a");
  EXPECT_EQ((*result.fields())[2].label, "b");
  EXPECT_EQ((*result.fields())[2].type.to_string(), "int");
}

TEST(ColumnSharing, RowExpressionVerbsShareTheColumnsTheyKeep) {
  const DeclaredScripts& d = declared();
  const Table& in = d.variables.at("t").as_table();
  const Value extended = d.evaluate_unchecked("extend(t, \"z\", [x] + 1)");
  for (size_t c = 0; c < in.columns.size(); ++c)
    EXPECT_TRUE(extended.as_table().columns[c].shares_cells_with(in.columns[c])) << c;
  const Value set = d.evaluate_unchecked("set_column(t, \"y\", 0)");
  EXPECT_TRUE(set.as_table().columns[0].shares_cells_with(in.columns[0]));
  EXPECT_FALSE(set.as_table().columns[1].shares_cells_with(in.columns[1]));
  EXPECT_TRUE(set.as_table().columns[2].shares_cells_with(in.columns[2]));
  // A filter that keeps every row is its input.
  const Value kept = d.evaluate_unchecked("filter(t, true)");
  EXPECT_TRUE(kept.as_table().columns[0].shares_cells_with(in.columns[0]));
}

TEST(RowExpressionVerbs, StyleRulesFollowTheTable) {
  Table styled = variables().at("t").as_table();
  const values::Bars bars{values::Color{1, 2, 3, 255}};
  styled.rules = values::Rules{{values::Rule{{}, "x", bars}}};
  const Variables styled_table{{"s", Value::table(styled)}};
  const DeclaredScripts& d = declared();
  for (std::string_view script : {"filter(s, [x] > 1)", "set_column(s, \"x\", [x] * 2)", "extend(s, \"z\", lag([x]))"})
    EXPECT_EQ(d.evaluate_unchecked(script, styled_table).as_table().rules.size(), 1u) << script;
}

}  // namespace
}  // namespace zelk::eval
