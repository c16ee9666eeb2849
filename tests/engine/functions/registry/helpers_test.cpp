// The helpers built-ins share: value order, row maps, schema match, public
// types.
#include "engine/functions/registry/helpers.h"

#include <gtest/gtest.h>

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Fraction;
using values::Quantity;
using values::TypeParam;
using values::Unit;

// The helpers are called directly here, on values, types and tables built by hand, with no script,
// parser or evaluator between. Ordering is tested on pairs of values. Row maps are made from whole
// tables or from single elements and then looked up by key. The schema tests compare types with
// lists of labelled parameters, first for any labelled type and then for structs alone. The small
// builders dereference what they parse, so their text must be a valid number.
Value dec(const char* text) { return Value::decimal(*Decimal::parse(text)); }
Value frac(int64_t n, int64_t d) { return Value::fraction(Fraction::make(n, d)); }
Value money(const char* amount, const char* code) {
  return Value::quantity(Quantity::make(*Decimal::parse(amount), Unit::money(values::CurrencyCode::of(code))));
}

// Unordered means the pair has no order, which is not the same as unequal: true against true and
// blank against blank are both unordered. An integer compares with a decimal or a fraction, but a
// decimal and a fraction do not compare even at the same value, 0.5 and 1/2, whichever comes
// first. Text follows character codes, so "B" comes before "a".
TEST(CompareValues, OrdersNumbersTextTimesAndQuantities) {
  using O = std::partial_ordering;
  struct Row {
    Value a, b;
    O expected;
  };
  const Row rows[] = {
      {Value::integer(2), dec("2.0"), O::equivalent},
      {dec("1.0"), dec("1"), O::equivalent},
      {Value::integer(1), frac(1, 2), O::greater},
      {frac(1, 3), Value::integer(1), O::less},
      {frac(1, 3), frac(2, 6), O::equivalent},
      {frac(-9223372036854775807, 2), frac(9223372036854775807, 3), O::less},  // 128-bit cross products
      {dec("0.5"), frac(1, 2), O::unordered},
      {frac(1, 2), dec("0.5"), O::unordered},
      {Value::text("a"), Value::text("ab"), O::less},
      {Value::text("B"), Value::text("a"), O::less},
      {Value::date(*values::Date::from_ymd(2024, 1, 2)), Value::date(*values::Date::from_ymd(2024, 1, 1)), O::greater},
      {money("5", "USD"), money("3", "EUR"), O::greater},
      {Value::boolean(true), Value::boolean(true), O::unordered},
      {Value::blank(), Value::blank(), O::unordered},
      {Value::integer(1), Value::text("1"), O::unordered},
  };
  for (const Row& r : rows) {
    // The rows have no names, so the trace prints both operands when a comparison fails.
    SCOPED_TRACE(r.a.debug_text() + " vs " + r.b.debug_text());
    EXPECT_EQ(compare_values(r.a, r.b), r.expected);
  }
}

// Each inner list is one column's cells from top to bottom, not a row. Every column is declared
// int, so callers pass integer cells and one list for each name.
values::Table table(std::vector<std::string> names, std::vector<std::vector<Value>> columns) {
  values::Table t;
  for (auto& n : names) t.schema.emplace_back(n, Type::flat("int"));
  for (auto& cells : columns) t.columns.emplace_back(std::move(cells));
  return t;
}

// "Name" and "name" fall on one key, so three columns give two entries, and the first row holds 10
// from the second column instead of 1 from the first.
TEST(RowDicts, KeysAreLowerCaseAndTheLaterDuplicateWins) {
  auto rows = row_dicts(table({"Name", "name", "Qty"}, {{Value::integer(1), Value::integer(2)},
                                                      {Value::integer(10), Value::integer(20)},
                                                      {Value::integer(5), Value::integer(6)}}));
  // Stops the test here on a wrong count, since the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0].find("name")->as_int(), 10);
  EXPECT_EQ(rows[1].find("name")->as_int(), 20);
  EXPECT_EQ(rows[1].find("qty")->as_int(), 6);
  // find() compares the key exactly as given; a caller has to lower it first, as row_key() does.
  EXPECT_EQ(rows[0].find("Qty"), nullptr);
}

TEST(RowDicts, EmptyTablesGiveNoRows) {
  EXPECT_TRUE(row_dicts(table({}, {})).empty());
  EXPECT_TRUE(row_dicts(table({"a"}, {{}})).empty());
}

// Covers a row of twenty keys, then keys set on a map that began with only the accumulator and the
// element.
TEST(RowMap, WideRowsAndAddedKeys) {
  std::vector<std::string> names;
  std::vector<Value> cells;
  for (int i = 0; i < 20; ++i) {
    names.push_back(std::string("c").append(std::to_string(i)));
    cells.push_back(Value::integer(i));
  }
  RowMap row(std::make_shared<const RowKeys>(names), cells);
  EXPECT_EQ(row.find("c17")->as_int(), 17);
  EXPECT_EQ(row.find("c20"), nullptr);
  RowMap element = RowMap::accumulator_and_element(Value::integer(1), Value::integer(2));
  // "x" is a new key and gets added, while "_" below exists already and has its value replaced, 2
  // becoming 4.
  element.set("x", Value::integer(3));
  element.set("_", Value::integer(4));
  EXPECT_EQ(element.find("acc")->as_int(), 1);
  EXPECT_EQ(element.find("_")->as_int(), 4);
  EXPECT_EQ(element.find("x")->as_int(), 3);
  // The shared keys of other element maps are untouched.
  EXPECT_EQ(RowMap::element(Value::integer(9)).find("x"), nullptr);
  EXPECT_EQ(row_key("Price"), "price");
  // Lowering a key reaches beyond ASCII letters.
  EXPECT_EQ(row_key("ÄRGER"), "ärger");
}

// A bare table type, whose columns are unknown, does not match an empty list, while a table type
// made with zero columns does.
TEST(FieldsMatch, LabelsIgnoreAsciiCaseTypesMustBeEqual) {
  Type t = Type::make("table", std::vector<TypeParam>{TypeParam(std::string("Name"), Type::flat("int"))});
  EXPECT_TRUE(fields_match(t, {TypeParam(std::string("name"), Type::flat("int"))}));
  EXPECT_FALSE(fields_match(t, {TypeParam(std::string("name"), Type::flat("decimal"))}));
  EXPECT_FALSE(fields_match(t, {}));
  EXPECT_FALSE(fields_match(Type::flat("table"), {}));
  EXPECT_TRUE(fields_match(Type::make("table", std::vector<TypeParam>{}), {}));
}

// The last case is the pair that fields_match() accepts above: an empty table type and no columns.
// It is refused here because the type is a table.
TEST(RowMatches, OnlyAStructIsARow) {
  // A table or a column of the same columns is no row, whatever its labels.
  const std::vector<TypeParam> columns{TypeParam(std::string("name"), Type::flat("int"))};
  EXPECT_TRUE(row_matches(Type::make("Row", std::vector<TypeParam>{TypeParam(std::string("Name"), Type::flat("int"))}),
                          columns));
  EXPECT_FALSE(row_matches(Type::make("table", columns), columns));
  EXPECT_FALSE(row_matches(Type::make("column", columns), columns));
  EXPECT_FALSE(row_matches(Type::make("table", std::vector<TypeParam>{}), {}));
}

// type_of() keeps the column's name and public_type_of() drops it; a value that is not a column
// keeps its type.
TEST(PublicTypeOf, ColumnsLoseTheirName) {
  values::Column c{"price", {}, Type::flat("decimal")};
  EXPECT_EQ(public_type_of(Value::column(c)).to_string(), "column{decimal}");
  EXPECT_EQ(values::type_of(Value::column(c)).to_string(), "column{price: decimal}");
  EXPECT_EQ(public_type_of(Value::text("a")), Type::flat("text"));
}

}  // namespace
}  // namespace zelk::eval
