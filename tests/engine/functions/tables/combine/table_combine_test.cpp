// Joins, distinct, profile and the concatenations seen from inside: which
// results share their input's column stores, which keep its style rules,
// and a table without columns, which no script can build.
#include "engine/functions/tables/combine/table_combine.h"

#include <gtest/gtest.h>

#include "engine/functions/registry/registry.h"
#include "engine/values/cells_builder.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::Table;

Type flat(std::string_view name) { return Type::flat(name); }
Value T(std::string_view text) { return Value::text(text); }
Value I(int64_t v) { return Value::integer(v); }
// The value is the mantissa over ten to the scale, so D(150, 2) is 1.50. The result is
// dereferenced unchecked, so the pair must be one Decimal can hold.
Value D(int64_t mantissa, uint32_t scale) {
  return Value::decimal(*values::Decimal::from_mantissa_scale(mantissa, scale));
}
Value Day(int64_t days) { return Value::date(*values::Date::from_days(days)); }
Value B() { return Value::blank(); }

// Runs the registered body directly on finished values, with no script in between. Nothing checks
// the lookup, so the name must be registered and its implementation must have an eager body.
Value call(std::string_view name, std::vector<Value> args) {
  return builtin_functions().get(name)->implementation.eager_body()(args);
}

// Oslo repeats so that distinct by city has a row to drop, and the one style rule, set after the
// table is made, is what the rule tests count.
Value orders() {
  Table t = Table::make({{"id", flat("int")}, {"city", flat("text")}},
                        {{I(1), I(2), I(3)}, {T("Oslo"), T("Rome"), T("Oslo")}});
  const values::Bars bars{values::Color{1, 2, 3, 255}};
  t.rules = values::Rules{{values::Rule{{}, "city", bars}}};
  return Value::table(std::move(t));
}

// Each city appears once, so a join on it never multiplies the orders. The rows run in the other
// order from the first orders, so matching by position would give the wrong people.
Value cities() {
  return Value::table(
      Table::make({{"city", flat("text")}, {"people", flat("int")}}, {{T("Rome"), T("Oslo")}, {I(4), I(7)}}));
}

TEST(TableCombine, ResultsShareTheColumnsTheyKeepWhole) {
  const Value a = orders();
  const Table& in = a.as_table();
  // Every first-table row matched once, in order: its columns are kept whole.
  const Table joined = call("left_join", {a, cities(), T("city")}).as_table();
  ASSERT_EQ(joined.columns.size(), 3u);
  // This asks for the same storage, not equal values: a column copied cell by cell would fail
  // here.
  EXPECT_TRUE(joined.columns[0].shares_cells_with(in.columns[0]));
  EXPECT_TRUE(joined.columns[1].shares_cells_with(in.columns[1]));
  // The first order is in Oslo, the second row of cities, hence 7 and not 4.
  EXPECT_EQ(joined.columns[2][0].as_int(), 7);
  const Value b = Value::table(Table::make({{"n", flat("int")}}, {{I(5), I(6), I(7)}}));
  // The orders give columns 0 and 1, so the column n of b lands at index 2.
  const Table side = call("concat_cols", {a, b}).as_table();
  EXPECT_TRUE(side.columns[1].shares_cells_with(in.columns[1]));
  EXPECT_TRUE(side.columns[2].shares_cells_with(b.as_table().columns[0]));
}

TEST(TableCombine, RowFiltersKeepStyleRulesNewTablesCarryNone) {
  const Value a = orders();
  EXPECT_EQ(call("semi_join", {a, cities(), T("city")}).as_table().rules.size(), 1u);
  // Both cities have a match, so no order is left; the rule must survive even on a result without
  // rows.
  EXPECT_EQ(call("anti_join", {a, cities(), T("city")}).as_table().rules.size(), 1u);
  EXPECT_EQ(call("distinct", {a, T("city")}).as_table().rules.size(), 1u);
  EXPECT_EQ(call("inner_join", {a, cities(), T("city")}).as_table().rules.size(), 0u);
  EXPECT_EQ(call("union", {a, a}).as_table().rules.size(), 0u);
}

TEST(TableCombine, ProfileOfATableWithoutColumns) {
  // The empty list names its element type because Table::make is also given plain cell vectors
  // elsewhere, and bare braces would not say which is meant.
  const Table p = call("profile", {Value::table(Table::make({}, std::vector<values::ColumnStore>{}))}).as_table();
  EXPECT_EQ(p.schema.size(), 7u);
  EXPECT_EQ(p.row_count(), 0u);
  EXPECT_EQ(Type::table_of(p.schema).to_string(), table_ops::profile_type().to_string());
}

// profile reads a compact column as its words and codes: the same figures
// as of the very cells in plain form, and none of its cells made.
TEST(TableCombine, ProfileReadsCompactColumnsWithoutMakingTheirCells) {
  const auto rows = [](size_t n, auto cell) {
    std::vector<Value> out;
    for (size_t r = 0; r < n; ++r) out.push_back(cell(r));
    return out;
  };
  struct Column {
    const char* name;
    const char* type;
    std::vector<Value> cells;
  };
  // The 300 ids are all different, since 7 and 300 share no factor, and run from -100 to 199.
  // Prices repeat 90 values from -2.00 to 6.90. In scales, row 1 holds 10 at scale 2 (0.10) and
  // row 10 holds 1 at scale 1 (0.1). A label is south only where the row divides by both 4 and 3.
  const Column columns[] = {
      {"ids", "int", rows(300, [](size_t r) { return I(int64_t(r * 7 % 300) - 100); })},
      // Words spread far wider than the rows: matched by hash.
      {"wide", "int?", rows(300, [](size_t r) { return r % 5 == 0 ? B() : I(int64_t(r % 40) * 1'000'000'007); })},
      {"days", "date?", rows(300, [](size_t r) { return r % 3 ? Day(int64_t(r % 50)) : B(); })},
      {"prices", "decimal", rows(300, [](size_t r) { return D(int64_t(r % 90) * 10 - 200, 2); })},
      // 0.1 and 0.10 are one key.
      {"scales", "decimal?",
       rows(300, [](size_t r) { return r % 7 == 0 ? B() : D(int64_t(r % 9) * (r % 2 ? 10 : 1), r % 2 + 1); })},
      {"labels", "text?",
       rows(300, [](size_t r) { return r % 11 == 0 ? B() : T(r % 4 ? "north" : r % 3 ? "East" : "south"); })},
  };
  std::vector<values::SchemaEntry> schema;
  std::vector<values::ColumnStore> compact;
  std::vector<values::ColumnStore> plain;
  for (const Column& column : columns) {
    values::CellsBuilder built(column.cells.size());
    for (const Value& cell : column.cells) built.push(cell);
    compact.push_back(built.finish());
    // Without this check a column that stayed plain would be compared with itself in effect, and
    // the test would pass while proving nothing.
    ASSERT_TRUE(compact.back().typed()) << column.name;
    plain.emplace_back(column.cells);
    schema.emplace_back(column.name, Type::flat(column.type));
  }
  // The sizes must be taken before profile runs, as they are the baseline for the last loop.
  std::vector<uint64_t> held;
  for (const auto& store : compact) held.push_back(store.counted_bytes());
  const Value described = call("profile", {Value::table(Table::make(schema, compact))});
  // Both tables have the same schema and cells, so any difference in the text comes from how the
  // columns are stored.
  EXPECT_EQ(described.debug_text(), call("profile", {Value::table(Table::make(schema, plain))}).debug_text());
  for (size_t c = 0; c < compact.size(); ++c) EXPECT_EQ(compact[c].counted_bytes(), held[c]) << columns[c].name;
}

}  // namespace
}  // namespace zelk::eval
