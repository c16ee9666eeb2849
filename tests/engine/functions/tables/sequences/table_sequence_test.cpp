// The sequence helpers, column moves, groupby and lookup where a script
// cannot see: which registered entry a name resolves to, the column stores
// a result shares with its input, the style rules it keeps, and grouping
// and matching over many keys.
#include "engine/functions/tables/sequences/table_sequence.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/formatting/format.h"
#include "engine/functions/registry/registry.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;
using values::Table;

Type flat(std::string_view name) { return Type::flat(name); }
Value T(std::string_view text) { return Value::text(text); }
Value I(int64_t v) { return Value::integer(v); }

const FunctionSpec& builtin(std::string_view name) { return *builtin_functions().get(name); }

Value call(std::string_view name, std::vector<Value> args) {
  return builtin(name).implementation.eager_body()(args);
}

std::string error_of(std::string_view name, std::vector<Value> args) {
  try {
    call(name, std::move(args));
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "no error";
}

// a: 1, blank, 3; b: x, y, z; c: blank, 2, blank; styled by a and c.
Value styled_table() {
  Table t = Table::make({{"a", Type::union_of({flat("int"), flat("blank")})},
                         {"b", flat("text")},
                         {"c", Type::union_of({flat("int"), flat("blank")})}},
                        {{I(1), Value::blank(), I(3)}, {T("x"), T("y"), T("z")}, {Value::blank(), I(2), Value::blank()}});
  const values::Bars bars{values::Color{1, 2, 3, 255}};
  t.rules = values::Rules{{values::Rule{{}, "a", bars}, values::Rule{{}, "c", bars}}};
  return Value::table(std::move(t));
}

Value lazy_naturals() {
  values::LazySequence seq;
  seq.element_type = flat("int");
  return Value::lazy(std::move(seq));
}

TEST(TableSequence, TakeResolvesToTheLazyEntryWhichHandsOtherInputsToTheTableTake) {
  const syntax::Call take_call{"take", {}, 0};
  const syntax::Call skip_call{"skip", {}, 0};
  const Type lazy = Type::lazy_of(flat("int"));
  // Only the lazy entry accepts a lazy sequence; take_last and skip stay the
  // table's, which refuse it.
  EXPECT_EQ(builtin("take").result_for({lazy, flat("int")}, take_call).to_string(), "array{int}");
  try {
    builtin("skip").result_for({lazy, flat("int")}, skip_call);
    ADD_FAILURE() << "skip accepted a lazy sequence";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "skip() takes a table, array or column, then a count.");
  }
  const Type column = Type::column_of("a", flat("int"));
  EXPECT_EQ(builtin("take").result_for({column, flat("int")}, take_call).to_string(), "array{int}");

  EXPECT_EQ(values::format_result(call("take", {lazy_naturals(), I(3)})), "[0, 1, 2]");
  const Table taken = call("take", {styled_table(), I(2)}).as_table();
  EXPECT_EQ(taken.row_count(), 2u);
  EXPECT_EQ(taken.rules.size(), 2u);
  // A lazy sequence with a count that is no int is not the lazy path's.
  EXPECT_EQ(error_of("take", {lazy_naturals(), T("2")}), "The count must be 0 or more.");
  try {
    call("take", {Value::array(values::Array{{I(1)}, flat("int")}), I(-1)});
    ADD_FAILURE() << "take accepted a negative count";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Value);
  }
}

TEST(TableSequence, ResultsShareTheColumnsTheyDoNotChange) {
  const Value input = styled_table();
  const Table& in = input.as_table();

  const Table moved = call("relocate", {input, T("c"), T("before"), T("A")}).as_table();
  ASSERT_EQ(moved.schema.size(), 3u);
  EXPECT_EQ(moved.schema[0].first, "c");
  EXPECT_TRUE(moved.columns[0].shares_cells_with(in.columns[2]));
  EXPECT_TRUE(moved.columns[1].shares_cells_with(in.columns[0]));
  EXPECT_TRUE(moved.columns[2].shares_cells_with(in.columns[1]));
  EXPECT_EQ(moved.rules.size(), 2u);

  // Only the filled column is copied; the input keeps its blanks.
  const Table filled = call("fill_down", {input, T("a")}).as_table();
  EXPECT_EQ(values::format_result(filled.columns[0][1]), "1");
  EXPECT_TRUE(in.columns[0][1].is_blank());
  EXPECT_FALSE(filled.columns[0].shares_cells_with(in.columns[0]));
  EXPECT_TRUE(filled.columns[1].shares_cells_with(in.columns[1]));
  EXPECT_EQ(filled.rules.size(), 2u);
  // A column with nothing to fill is not copied either.
  const Table nothing = call("fill_down", {input, T("b")}).as_table();
  EXPECT_TRUE(nothing.columns[1].shares_cells_with(in.columns[1]));

  const Table all = call("take", {input, I(10)}).as_table();
  for (size_t c = 0; c < in.columns.size(); ++c) EXPECT_TRUE(all.columns[c].shares_cells_with(in.columns[c]));
  const Table rows = table_ops::take_rows(in, std::vector<size_t>{2, 0});
  EXPECT_EQ(values::format_result(rows.columns[1][0]), "z");
  EXPECT_EQ(rows.rules.size(), 2u);

  // lookup keeps the first table's cells but not its style rules.
  const Value reference = Value::table(Table::make({{"key", flat("text")}, {"n", flat("int")}},
                                                   std::vector<std::vector<Value>>{{T("x"), T("y"), T("z")},
                                                                                   {I(1), I(2), I(3)}}));
  const Table looked = call("lookup", {input, T("b"), reference, T("key"), T("n")}).as_table();
  EXPECT_TRUE(looked.columns[0].shares_cells_with(in.columns[0]));
  EXPECT_EQ(looked.rules.size(), 0u);
}

TEST(TableSequence, ColumnNamesOfATableWithoutColumns) {
  const Value names = call("column_names", {Value::table(Table::make({}, std::vector<values::ColumnStore>{}))});
  EXPECT_TRUE(names.as_array().values.empty());
  EXPECT_EQ(names.as_array().element_type.to_string(), "text");
}

// groupby's keys are equal as values: the int 1 and the decimal 1.0 are two
// groups, while 1.0 and 1.00 are one, also inside a struct, where their key
// texts would differ.
TEST(TableSequence, GroupbyGroupsByValueEquality) {
  const auto decimal = [](std::string_view text) { return Value::decimal(*values::Decimal::parse(text)); };
  const auto point = [](Value x) {
    return Value::struct_value(values::StructValue{"Point", {{"x", std::move(x)}}});
  };
  const Type number = Type::union_of({flat("int"), flat("decimal")});
  const Value numbers = Value::table(Table::make({{"k", number}, {"v", flat("int")}},
                                                 std::vector<std::vector<Value>>{
                                                     {I(1), decimal("1.0"), decimal("1.00"), I(1)},
                                                     {I(1), I(2), I(3), I(4)}}));
  const Table by_number = call("groupby", {numbers, T("k"), T("v"), T("count")}).as_table();
  ASSERT_EQ(by_number.row_count(), 2u);
  EXPECT_TRUE(by_number.columns[0][0].is_int());
  EXPECT_EQ(by_number.columns[1][0].as_int(), 2);
  EXPECT_EQ(by_number.columns[1][1].as_int(), 2);

  const Value points = Value::table(Table::make({{"k", flat("Point")}, {"v", flat("int")}},
                                                std::vector<std::vector<Value>>{
                                                    {point(decimal("1.0")), point(decimal("1.00")), point(I(1))},
                                                    {I(1), I(2), I(3)}}));
  const Table by_point = call("groupby", {points, T("k"), T("v"), T("sum")}).as_table();
  ASSERT_EQ(by_point.row_count(), 2u);
  EXPECT_EQ(by_point.columns[1][0].as_int(), 3);
}

// Many keys, each met several times: groups and fetched values come out in
// first-appearance order and row order, whatever the hash map does.
TEST(TableSequence, GroupbyAndLookupOverManyKeys) {
  constexpr int64_t kKeys = 3'000;
  constexpr int64_t kRows = 4 * kKeys;
  std::vector<Value> keys;
  std::vector<Value> amounts;
  for (int64_t r = 0; r < kRows; ++r) {
    keys.push_back(T(fmt::format("k{}", (r * 7) % kKeys)));
    amounts.push_back(I(r));
  }
  const Value sales = Value::table(Table::make({{"key", flat("text")}, {"amount", flat("int")}},
                                               std::vector<std::vector<Value>>{keys, amounts}));
  const Table grouped = call("groupby", {sales, T("key"), T("amount"), T("sum")}).as_table();
  ASSERT_EQ(grouped.row_count(), static_cast<uint64_t>(kKeys));
  for (int64_t g = 0; g < kKeys; ++g) {
    // Group g is the key of row g; its rows are g, g + kKeys, ... .
    ASSERT_EQ(grouped.columns[0][static_cast<size_t>(g)].as_text(), keys[static_cast<size_t>(g)].as_text());
    ASSERT_EQ(grouped.columns[1][static_cast<size_t>(g)].as_int(), 4 * g + 6 * kKeys);
  }

  std::vector<Value> ref_keys;
  std::vector<Value> prices;
  for (int64_t k = kKeys - 1; k >= 0; --k) {
    ref_keys.push_back(T(fmt::format("k{}", k)));
    prices.push_back(I(k * 10));
  }
  const Value reference = Value::table(Table::make({{"key", flat("text")}, {"price", flat("int")}},
                                                   std::vector<std::vector<Value>>{ref_keys, prices}));
  const Table looked = call("lookup", {sales, T("key"), reference, T("key"), T("price")}).as_table();
  ASSERT_EQ(looked.schema.size(), 3u);
  EXPECT_TRUE(looked.columns[0].shares_cells_with(sales.as_table().columns[0]));
  for (int64_t r = 0; r < kRows; ++r)
    ASSERT_EQ(looked.columns[2][static_cast<size_t>(r)].as_int(), ((r * 7) % kKeys) * 10);
}

}  // namespace
}  // namespace zelk::eval
