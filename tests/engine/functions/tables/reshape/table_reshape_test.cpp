// pivot, unpivot, transpose and split_column over tables that scripts
// cannot build: union-typed columns that mix kinds, many keys in an order
// no hash keeps, and the run-time refusals the check stands in front of.
#include "engine/functions/tables/reshape/table_reshape.h"

#include <gtest/gtest.h>

#include "engine/evaluator/declared_scripts.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::testing::arguments;
using values::Decimal;
using values::Table;

Type flat(std::string_view name) { return Type::flat(name); }
Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }
Value T(std::string_view text) { return Value::text(text); }
Value I(int64_t v) { return Value::integer(v); }

Variables variables() {
  Variables v;
  // A key column holding an int and an equal decimal, and a value column
  // mixing kinds.
  const Type number = Type::union_of({flat("int"), flat("decimal")});
  const Type mixed = Type::union_of({flat("int"), flat("text")});
  v["mixed"] = Value::table(
      Table::make({{"k", number}, {"n", flat("text")}, {"v", mixed}},
                  {{I(1), dec("1.0"), I(1)}, {T("x"), T("x"), T("x")}, {I(5), I(6), T("seven")}}));
  v["sales"] = Value::table(Table::make({{"k", flat("text")}, {"n", flat("text")}, {"v", flat("int")}},
                                        {{T("a")}, {T("x")}, {I(1)}}));
  v["empty"] = Value::table(
      Table::make({{"k", flat("text")}, {"n", flat("text")}, {"v", flat("int")}}, std::vector<std::vector<Value>>(3)));
  return v;
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{variables(), builtin_functions()};
  return d;
}

TEST(Pivot, CellTypes) {
  const Type int_or_blank = Type::union_of({flat("int"), flat("blank")});
  struct Case {
    std::string_view aggregate;
    Type value;
    std::string_view cell;
  };
  for (const Case& c : std::initializer_list<Case>{{"count", flat("text"), "int"},
                                                   {"avg", int_or_blank, "decimal"},
                                                   {"sum", int_or_blank, "int"},
                                                   {"max", flat("date"), "date"}})
    EXPECT_EQ(table_ops::pivot_value_type(c.aggregate, c.value).to_string(), c.cell) << c.aggregate;
  declared().expect_cases({
      {"pivot(sales, \"n\", \"v\", \"count\", array(\"x\"))", "table{k: text, x: int?}", "k | x\n--+--\na | 1"},
      {"pivot(sales, \"n\", \"v\", \"avg\", array(\"x\"))", "table{k: text, x: decimal?}", "k | x  \n--+----\na | 1.0"},
      // The same column may serve as names and values; it leaves the key once.
      {"pivot(sales, \"n\", \"N\", \"first\", array(\"x\"))", "table{k: text, v: int, x: text?}",
       "k | v | x\n--+---+--\na | 1 | x"},
  });
}

TEST(Pivot, MixedKindsAndTypedKeys) {
  // An int and an equal decimal are two keys; the value column's second
  // kind is refused by the array every aggregate but count goes through.
  declared().expect_cases({
      {"pivot(mixed, \"n\", \"v\", \"count\", array(\"x\"))", "table{k: int | decimal, x: int?}",
       "k   | x\n----+--\n1   | 2\n1.0 | 1"},
      {"pivot(mixed, \"n\", \"v\", \"first\", array(\"x\"))", "table{k: int | decimal, x: int | text | blank}",
       "Expected int, got text."},
      {"pivot(mixed, \"n\", \"v\", \"sum\", array(\"x\"))", "pivot() can't sum int | text values.",
       "pivot() can't sum int | text values."},
  });
}

TEST(Pivot, GroupsFollowTheRowsNotTheHash) {
  // 500 keys in a scrambled order, each seen twice.
  std::vector<Value> keys, names, amounts;
  std::vector<int64_t> order;
  for (int64_t i = 0; i < 500; ++i) order.push_back((i * 263) % 500);
  for (int pass = 0; pass < 2; ++pass) {
    for (const int64_t k : order) {
      keys.push_back(I(k));
      names.push_back(T(pass == 0 ? "a" : "b"));
      amounts.push_back(I(k + pass));
    }
  }
  Table input = Table::make({{"k", flat("int")}, {"n", flat("text")}, {"v", flat("int")}},
                            std::vector<std::vector<Value>>{keys, names, amounts});
  std::vector<Value> args{Value::table(std::move(input)), T("n"), T("v"), T("sum"),
                          Value::array(values::Array{{T("a"), T("b")}, flat("text")})};
  const Value result = table_ops::pivot_impl(args);
  const Table& out = result.as_table();
  ASSERT_EQ(out.row_count(), order.size());
  for (size_t row = 0; row < order.size(); ++row) {
    EXPECT_EQ(out.columns[0][row].as_int(), order[row]);
    EXPECT_EQ(out.columns[1][row].as_int(), order[row]);
    EXPECT_EQ(out.columns[2][row].as_int(), order[row] + 1);
  }
}

TEST(Reshape, TablesWithoutRows) {
  const DeclaredScripts& d = declared();
  const Value pivoted = d.evaluate_unchecked("pivot(empty, \"n\", \"v\", \"sum\", array(\"x\", \"y\"))");
  EXPECT_EQ(pivoted.as_table().row_count(), 0u);
  EXPECT_EQ(values::type_of(pivoted).to_string(), "table{k: text, x: int?, y: int?}");
  EXPECT_EQ(d.evaluate_unchecked("unpivot(empty, array(\"v\"), \"a\", \"b\")").as_table().row_count(), 0u);
  EXPECT_EQ(d.run("transpose(select(empty, \"k\", \"n\"), \"x\")"),
            "transpose() needs one name per row: the table has 0 rows, and 1 names were given.");
}

TEST(Reshape, SplitColumnKeepsTheRulesOfTheColumnsItKeeps) {
  Table styled = Table::make({{"id", flat("int")}, {"path", flat("text")}}, {{I(1)}, {T("a,b")}});
  const values::Bars bars{values::Color{1, 2, 3, 255}};
  styled.rules = values::Rules{{values::Rule{{}, "id", bars}, values::Rule{{}, "path", bars}}};
  // The new column takes the split column's name; the rule that styled the
  // old cells does not pass to it.
  const Value split = table_ops::split_column_impl(
      arguments({Value::table(styled), T("path"), T(","),
                 Value::array(values::Array{{T("path"), T("rest")}, flat("text")})}));
  const Table& out = split.as_table();
  ASSERT_EQ(out.rules.size(), 1u);
  EXPECT_EQ(out.rules.items[0].column, "id");
  EXPECT_EQ(values::format_result(split), "id | path | rest\n---+------+-----\n1  | a    | b   ");
}

TEST(Reshape, UnpivotOfCompactColumnsMatchesThePlainCells) {
  // The same table with plain cells and with the compact columns a load
  // makes: kept int, text, date and decimal columns with blanks, and melted
  // ints, decimals of mixed scales, texts and a column listed twice.
  std::vector<std::vector<Value>> cells(7);
  for (int64_t r = 0; r < 40; ++r) {
    cells[0].push_back(I(r));
    cells[1].push_back(r % 7 == 0 ? Value::blank() : T(r % 3 == 0 ? "north" : "south"));
    cells[2].push_back(Value::date(values::Date::from_ymd(2024, 1, 1 + r % 28).value()));
    cells[3].push_back(r % 5 == 0 ? Value::blank() : dec(r % 2 == 0 ? "1.25" : "-3.5"));
    cells[4].push_back(r % 6 == 0 ? Value::blank() : I(r * 3));
    cells[5].push_back(I(-r));
    cells[6].push_back(T(r % 4 == 0 ? "a" : "b"));
  }
  const std::vector<values::SchemaEntry> schema = {{"id", flat("int")},  {"region", Type::union_of({flat("text"), flat("blank")})},
                                 {"day", flat("date")}, {"price", Type::union_of({flat("decimal"), flat("blank")})},
                                 {"q1", Type::union_of({flat("int"), flat("blank")})},
                                 {"q2", flat("int")},   {"tag", flat("text")}};
  std::vector<values::ColumnStore> built;
  for (const auto& column : cells) built.push_back(values::testing::built_column(column));
  ASSERT_NE(built[1].typed(), nullptr);
  const Value plain = Value::table(Table::make(schema, cells));
  const Value compact = Value::table(Table::make(schema, std::move(built)));
  const auto names = [](std::vector<Value> listed) { return Value::array(values::Array::make(listed, flat("text"))); };
  for (const Value& listed : {names({T("q1"), T("q2")}), names({T("q2"), T("Q1"), T("q2")}), names({T("q1")}),
                              names({T("tag")}), names({T("price")})}) {
    const auto melt = [&](const Value& table) {
      return table_ops::unpivot_impl(arguments({table, listed, T("field"), T("value")})).debug_text();
    };
    EXPECT_EQ(melt(compact), melt(plain)) << listed.debug_text();
  }
}

TEST(Reshape, BodiesRequireATable) {
  for (const char* call : {"pivot(1, \"n\", \"v\", \"sum\", array(\"x\"))", "unpivot(1, array(\"a\"), \"k\", \"v\")",
                           "transpose(1, \"x\")", "split_column(1, \"a\", \",\", array(\"x\"))"}) {
    const std::string name(call, std::string_view(call).find('('));
    EXPECT_EQ(declared().unchecked_error(call).message, name + "() requires a table.");
  }
}

}  // namespace
}  // namespace zelk::eval
