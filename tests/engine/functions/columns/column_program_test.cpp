// The typed kernels of number row expressions against the boxed decimal and
// int arithmetic: over generated operands (scales 0 to 6, negatives, blanks,
// mantissas at the 64-bit edge, the decimal infinity) every value keeps the
// very scale and digits the per-row evaluation gives, and a row whose
// result overflows fails with the per-row path's error and row.
#include "engine/functions/columns/column_program.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/evaluator/declared_scripts.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Table;

constexpr int64_t kRows = 3'000;

Type maybe(std::string_view name) { return Type::union_of({Type::flat(name), Type::flat("blank")}); }

Value scaled(int64_t mantissa, uint32_t scale) {
  return Value::decimal(*Decimal::from_mantissa_scale(mantissa, scale));
}

// A decimal operand for row r at a scale of 0..6, of either sign, zero now
// and then, blank every 11th row; `salt` varies the mix per column.
Value operand(int64_t r, int64_t salt) {
  if ((r + salt) % 11 == 0) return Value::blank();
  const int64_t spread = (r * (7'919 + salt * 104'729)) % 200'001 - 100'000;
  return scaled((r + salt) % 13 == 0 ? 0 : spread, static_cast<uint32_t>((r / (salt + 1)) % 7));
}

// Decimals at the edges of what the typed cells hold: the largest 63-bit
// mantissas, the first that does not fit, one of 81 bits, the smallest
// step at 6 places, zero at 5 places.
Value edge(int64_t r) {
  switch (r % 7) {
    case 0: return scaled(INT64_MAX, 0);
    case 1: return scaled(-INT64_MAX, 3);
    case 2: return Value::decimal(*Decimal::from_parts(values::u128(INT64_MAX) + 1, 2, r % 2 == 0));
    case 3: return Value::decimal(*Decimal::from_parts(values::u128(1) << 80, 0, false));
    case 4: return scaled(1, 6);
    case 5: return scaled(0, 5);
    default: return scaled(r % 3 - 1, 1);
  }
}

// Ints at their edges, blank every 5th row.
Value int_edge(int64_t r) {
  if (r % 5 == 4) return Value::blank();
  if (r % 5 == 0) return Value::integer(INT64_MIN);
  if (r % 5 == 1) return Value::integer(INT64_MAX);
  return Value::integer(r % 2 == 0 ? r : -r);
}

// a, b, c: decimal operands; e: decimal edges; i: int edges; small: ints
// 1..4; big: 2^31 at row 2,500 only, else 1..10 (its cube overflows there
// alone); infinity: the decimal infinity at row 10 only. `compact` keeps
// every column that has one in its compact form, as a load does.
Value generated_table(bool compact) {
  std::vector<std::vector<Value>> cells(8);
  for (int64_t r = 0; r < kRows; ++r) {
    cells[0].push_back(operand(r, 0));
    cells[1].push_back(operand(r, 1));
    cells[2].push_back(operand(r, 2));
    cells[3].push_back(edge(r));
    cells[4].push_back(int_edge(r));
    cells[5].push_back(Value::integer(r % 4 + 1));
    cells[6].push_back(Value::integer(r == 2'500 ? int64_t{1} << 31 : r % 10 + 1));
    cells[7].push_back(r == 10 ? Value::decimal(Decimal::max()) : scaled(r, 2));
  }
  std::vector<values::ColumnStore> stores;
  for (std::vector<Value>& column : cells)
    stores.push_back(compact ? values::testing::built_column(column) : values::ColumnStore(std::move(column)));
  return Value::table(Table::make({{"a", maybe("decimal")},
                                   {"b", maybe("decimal")},
                                   {"c", maybe("decimal")},
                                   {"e", Type::flat("decimal")},
                                   {"i", maybe("int")},
                                   {"small", Type::flat("int")},
                                   {"big", Type::flat("int")},
                                   {"infinity", Type::flat("decimal")}},
                                  std::move(stores)));
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{
      Variables{{"t", generated_table(false)}, {"tc", generated_table(true)}, {"limit", scaled(-1'250, 3)}},
                                 builtin_functions()};
  return d;
}

std::string outcome(std::string_view script) { return declared().full_outcome(script); }

std::string per_row_outcome(std::string_view script) { return declared().per_row_outcome(script); }

TEST(ColumnProgram, TypedKernelsGiveTheBoxedArithmetic) {
  const char* const scripts[] = {
      "extend(t, \"x\", coalesce([a], 0.0) + coalesce([b], 0.5))",
      "extend(t, \"x\", coalesce([a], 1.0) - coalesce([b], -2.25))",
      "extend(t, \"x\", coalesce([a], 3.0) * coalesce([b], 0.001) * coalesce([c], 1.0))",
      "extend(t, \"x\", -coalesce([a], [b], [c], 0.0) * 1.5 - limit)",
      "extend(t, \"x\", [small] * coalesce([a], 0.00) * (1 - coalesce([c], 0.00)))",
      "extend(t, \"x\", [small] - coalesce([b], 7.000001) + [big])",
      "extend(t, \"x\", coalesce([a], [b]))",
      "extend(t, \"x\", coalesce([a], [a]))",  // blank first: the new column's type is optional
      "set_column(t, \"e\", coalesce([a], [a]))",
      "extend(t, \"x\", coalesce([i], 0) * 1.5)",
      "extend(t, \"x\", coalesce([i], 0) - 0.001)",
      "extend(t, \"x\", [e] + [small])",
      "extend(t, \"x\", [e] - 1.0)",
      "extend(t, \"x\", -[e] * [small])",
      "extend(t, \"x\", [e] * 0.0000000000000000000000001)",  // past 28 places the product rounds
      "extend(t, \"x\", coalesce([a], 0.0) * 0.000000000000000000001 + 10000000000)",
      "extend(t, \"x\", [infinity] + [small])",
      "extend(t, \"x\", [infinity] * 2)",
      "set_column(t, \"small\", [small] * 2 - [big])",
      // Failures: the per-row order names the first failing row.
      "extend(t, \"x\", coalesce([i], 0) + 1)",  // INT64_MAX + 1 at row 2
      "extend(t, \"x\", -coalesce([i], 0))",     // -INT64_MIN at row 1
      "extend(t, \"x\", [big] * [big] * [big])",  // row 2,501
      "extend(t, \"x\", [e] * [e])",
      "extend(t, \"x\", [big] * [small] / ([big] - 5))",  // a division by zero at row 5
      "filter(t, coalesce([a], 0.0) > coalesce([b], 0.0))",
      "filter(t, coalesce([a], 0.0) = coalesce([b], 0.0) + 0.0)",
      "filter(t, coalesce([a], 1.0) <> 0)",
      "filter(t, [small] <= 2.50)",
      "filter(t, [e] >= 0.000001)",
      "filter(t, [e] < -[small])",
      "filter(t, coalesce([i], 7) > -[small])",
      "filter(t, coalesce([c], limit) = limit)",
      "filter(t, [big] * [big] * [big] > 0)",
      "filter(t, [infinity] > 100)",
      // Two ints under each comparison, blanks among them.
      "filter(t, [small] = 2)",
      "filter(t, coalesce([i], 3) <> 3)",
      "filter(t, [small] < [big])",
      "filter(t, [big] <= 5)",
      "filter(t, [big] > [small])",
      "filter(t, coalesce([i], 0) >= [small])",
  };
  for (const std::string script : scripts) {
    const std::string expected = per_row_outcome(script);
    EXPECT_EQ(outcome(script), expected) << script;
    // The same over columns in compact form, read without their cells.
    std::string over_compact = script;
    over_compact.replace(over_compact.find("(t,"), 3, "(tc,");
    const std::string computed = outcome(over_compact);
    EXPECT_EQ(computed, per_row_outcome(over_compact)) << over_compact;
  }
  // Both failures name the row the per-row order meets first.
  EXPECT_NE(outcome("set_column(t, \"big\", [big] * [big] * [big])").find("row 2501)"), std::string::npos);
}

TEST(ColumnProgram, CompilesNumberExpressionsOverColumnsOnly) {
  const DeclaredScripts& d = declared();
  const Environment env{d.variables, d.functions};
  const Table& table = d.variables.at("t").as_table();
  const RowCursor cursor(RowCursor::columns_of(table));
  const auto compiles = [&](std::string_view text) {
    return ColumnProgram::compile(*DeclaredScripts::expression(text), cursor, env).has_value();
  };
  EXPECT_TRUE(compiles("[small] * 2 - -[big]"));
  EXPECT_TRUE(compiles("coalesce([a], [b]) >= limit"));
  EXPECT_TRUE(compiles("coalesce([i], 0) < [small]"));
  EXPECT_FALSE(compiles("[small]"));        // a bare column is shared, not computed
  EXPECT_FALSE(compiles("limit * 2"));      // no column
  EXPECT_FALSE(compiles("[small] / 2"));    // a quotient's scale is the boxed kernel's to find
  EXPECT_FALSE(compiles("[small] % 2 = 0"));
}

TEST(ColumnProgram, LeavesColumnsItDoesNotTakeToTheBoxedPath) {
  const DeclaredScripts& d = declared();
  const Environment env{d.variables, d.functions};
  const Table& table = d.variables.at("t").as_table();
  const RowCursor cursor(RowCursor::columns_of(table));
  // The program reads its nodes: they must outlive it.
  const auto times_one = DeclaredScripts::expression("[e] * 1");
  const auto program = ColumnProgram::compile(*times_one, cursor, env);
  ASSERT_TRUE(program);
  // Most edge cells fit; the ones that do not are computed boxed, in place.
  const auto cells = program->compute(kRows);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), static_cast<size_t>(kRows));
  EXPECT_EQ((*cells)[2].as_decimal().mantissa(), values::u128(INT64_MAX) + 1);
  EXPECT_EQ((*cells)[3].as_decimal().mantissa(), values::u128(1) << 80);
  // Texts everywhere: the node-at-a-time path takes the whole column.
  const values::ColumnStore texts(std::vector<Value>(kRows, Value::text("x")));
  const RowCursor text_cursor({{"s", &texts}});
  const auto equal_text = DeclaredScripts::expression("[s] = \"x\"");
  const auto text_program = ColumnProgram::compile(*equal_text, text_cursor, env);
  ASSERT_TRUE(text_program);
  EXPECT_FALSE(text_program->rows_where(kRows));
}

}  // namespace
}  // namespace zelk::eval
