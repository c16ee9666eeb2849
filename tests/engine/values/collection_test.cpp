// Checked constructors of arrays, matrices, columns and tables, rules
// attached to tables, and the snake case of column names.
#include "engine/values/collection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

Value I(int64_t v) { return Value::integer(v); }
Value D(std::string_view text) { return Value::decimal(Decimal::parse(text).value()); }
Value T(std::string_view text) { return Value::text(text); }
Type flat(std::string_view name) { return Type::flat(name); }
Type optional(const Type& t) { return Type::union_of({t, flat("blank")}); }

// The message of the error `op` throws, or "ok"; the constructors' errors
// carry nothing but a message.
std::string outcome(const std::function<void()>& op) {
  try {
    op();
    return "ok";
  } catch (const ExpressionError& e) {
    EXPECT_FALSE(e.position) << e.message;
    EXPECT_FALSE(e.category) << e.message;
    return e.message;
  }
}

TEST(CollectionMake, ElementChecks) {
  const Type ints = Type::array_of(flat("int"));
  struct Case {
    std::vector<Value> values;
    Type element;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{I(1), T("a")}, flat("int"), "Expected int, got text."},
      {{I(1), I(2)}, flat("decimal"), "Expected decimal, got int."},
      {{I(1), Value::blank()}, optional(flat("int")), "ok"},
      {{}, flat("int"), "ok"},
      {{}, flat("text"), "ok"},
      // A run of accepted values of one kind must not hide a later mismatch.
      {{I(1), I(2), I(3), D("2.5")}, flat("int"), "Expected int, got decimal."},
      {{I(1), Value::blank(), I(2)}, flat("int"), "Expected int, got blank."},
      {{Value::array(Array{{I(1)}, flat("int")}), Value::array(Array{{T("a")}, flat("text")})}, ints,
       "Expected array{int}, got array{text}."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] { Array::make(c.values, c.element); }), c.expected) << c.element.to_string();
    EXPECT_EQ(outcome([&] { Column::make("c", c.values, c.element); }), c.expected) << c.element.to_string();
  }
}

// An empty array that knows no element type (a map over nothing gives one)
// takes the type it is put among, at any depth; one that knows its own
// keeps it.
TEST(CollectionMake, UntypedEmptyArraysSettleIntoTheElementType) {
  const Type ints = Type::array_of(flat("int"));
  const Value untyped = Value::array(Array{{}, flat("blank")});
  const Value blanks = Value::array(Array{{Value::blank()}, flat("blank")});
  auto box = [](Value xs) {
    return Value::struct_value(StructValue{"Box", {{"xs", std::move(xs)}}});
  };
  const Type box_of_ints = Type::make("Box", std::vector<TypeParam>{TypeParam(std::string("xs"), ints)});
  struct Case {
    Value value;
    Type want;
    std::string settled;  // the settled value's type, or "none"
  };
  const std::vector<Case> cases = {
      {untyped, ints, "array{int}"},
      {untyped, optional(ints), "array{int}"},
      {Value::array(Array{{untyped, untyped}, Type::array_of(flat("blank"))}), Type::array_of(ints),
       "array{array{int}}"},
      {Value::array(Array{{Value::array(Array{{I(1)}, flat("int")}), untyped}, Type::array_of(flat("blank"))}),
       Type::array_of(ints), "array{array{int}}"},
      {box(untyped), box_of_ints, "Box{xs: array{int}}"},
      {blanks, Type::array_of(optional(flat("int"))), "array{int?}"},
      {Value::array(Array{{I(1)}, flat("int")}), ints, "array{int}"},
      // What fits neither as it is nor settled.
      {untyped, flat("int"), "none"},
      {Value::array(Array{{}, flat("text")}), ints, "none"},
      {blanks, ints, "none"},
      {Value::array(Array{{Value::array(Array{{T("a")}, flat("text")})}, Type::array_of(flat("text"))}),
       Type::array_of(ints), "none"},
  };
  for (const Case& c : cases) {
    const std::optional<Value> settled = settled_as(c.value, c.want);
    EXPECT_EQ(settled ? type_of(*settled).to_string() : "none", c.settled)
        << c.value.debug_text() << " as " << c.want.to_string();
  }
  // The constructors settle what they hold, so an element read back out has
  // the collection's element type.
  const Array a = Array::make({untyped, Value::array(Array{{I(1)}, flat("int")})}, ints);
  EXPECT_EQ(type_of(a.values[0]).to_string(), "array{int}");
  const Matrix m = Matrix::make(ints, {{untyped}});
  EXPECT_EQ(type_of(m.rows[0][0]).to_string(), "array{int}");
}

TEST(CollectionMake, KeepsValuesAndNameAsGiven) {
  const Array a = Array::make({I(1), Value::blank()}, optional(flat("int")));
  ASSERT_EQ(a.values.size(), 2u);
  EXPECT_TRUE(a.values[0].is_int());  // no conversion
  const Column c = Column::make("Unit Price", {D("1.50")}, flat("decimal"));
  EXPECT_EQ(c.name, "Unit Price");
  EXPECT_EQ(c.values[0].debug_text(), "Number(Decimal(1.50))");
}

TEST(CollectionMake, MatrixShapeBeforeTypes) {
  const Type i = flat("int");
  using Rows = std::vector<std::vector<Value>>;
  const std::vector<std::pair<Rows, std::string>> cases = {
      {Rows{{I(1), I(2)}, {I(3)}}, "All rows must have the same length."},
      {Rows{{I(1), T("x")}, {I(3)}}, "All rows must have the same length."},
      {Rows{{I(1), I(2)}, {I(3), T("x")}}, "Expected int, got text."},
      {Rows{{I(1), I(2)}, {I(3), I(4)}}, "ok"},
      {Rows{}, "ok"},
      {Rows{{}, {}}, "ok"},
  };
  for (const auto& [rows, expected] : cases) {
    const Rows& shape = rows;  // clang 14 cannot capture a structured binding in a lambda
    EXPECT_EQ(outcome([&] { Matrix::make(i, shape); }), expected);
  }
}

TEST(CollectionMake, TableShape) {
  const Type i = flat("int");
  using Schema = std::vector<SchemaEntry>;
  using Columns = std::vector<std::vector<Value>>;
  struct Case {
    Schema schema;
    Columns columns;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"a", i}, {"b", i}}, {{I(1), I(2)}, {I(1), I(2), I(3)}}, "All columns must have the same length."},
      {{{"a", i}, {"b", i}}, {{I(1)}, {I(2)}, {I(3)}}, "Schema and columns must have the same length."},
      // Lengths are checked before the count of columns.
      {{{"a", i}}, {{I(1)}, {}}, "All columns must have the same length."},
      {{{"a", i}}, {}, "Schema and columns must have the same length."},
      {{}, {}, "ok"},
      // Cells are not checked against the schema, nor names for clashes.
      {{{"a", i}, {"A", i}}, {{T("x")}, {T("y")}}, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { Table::make(c.schema, c.columns); }), c.expected);
}

TEST(CollectionMake, TableRowCount) {
  EXPECT_EQ(Table::make({}, {}).row_count(), 0u);
  EXPECT_EQ(Table::make({{"a", flat("int")}}, {{I(1), I(2), I(3), I(4), I(5)}}).row_count(), 5u);
  const Table t = Table::make({{"a", flat("int")}}, {{I(1)}});
  EXPECT_TRUE(t.rules.empty());
}

Rule bars_on(std::optional<std::string> column) { return Rule{{}, std::move(column), Bars{Color{1, 2, 3, 255}}}; }

TEST(CollectionMake, WithRulesKeepsThoseForTheSchema) {
  Table t = Table::make({{"AMOUNT", flat("int")}, {"name", flat("text")}}, {{I(1)}, {T("a")}});
  t.rules.items.push_back(bars_on("old"));
  Rules given;
  given.items = {bars_on("amount"), bars_on("total"), bars_on(std::nullopt), bars_on("Name")};
  const Table styled = Table::with_rules(std::move(t), given);
  ASSERT_EQ(styled.rules.size(), 3u);  // the earlier rule is dropped, "total" left out
  EXPECT_EQ(styled.rules.items[0].column, "amount");
  EXPECT_EQ(styled.rules.items[1].column, std::nullopt);
  EXPECT_EQ(styled.rules.items[2].column, "Name");
  EXPECT_EQ(given.size(), 4u);
}

TEST(SnakeCase, NormalForms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Unit Price", "unit_price"},
      {"  Total (USD) ", "total_usd"},
      {"already_snake", "already_snake"},
      {"CamelCase", "camelcase"},
      {"A--B__C", "a_b_c"},
      {"__x__", "x"},
      {"3rd-quarter", "3rd_quarter"},
      {"Größe m²", "größe_m²"},
      {"!!!", ""},
      {"", ""},
      {"ÀÉÎ", "àéî"},
      {"İstanbul", "i\u0307stanbul"},  // full lower-case mapping: two characters
      {"ΣΑΣ", "σασ"},            // no word-final form: each letter on its own
      {"a\u00A0b", "a_b"},       // no-break space is not alphanumeric
      {"x\u2167y", "x\u2177y"},  // a letter number lowers like a letter
      {"٣ قيمة", "٣_قيمة"},
      {"price€", "price"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_snake_case(in), out) << in;
}

}  // namespace
}  // namespace zelk::values
