// The text bodies over collections that scripts cannot yet build: contains
// looking among ints, decimals and enum values, and concat flattening
// nested arrays, matrices and columns.
#include "engine/functions/text/text_bodies.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval::text {
namespace {

using values::testing::arguments;
using values::Type;

// The element type is given apart from the values, so an empty list still makes an int array.
Value ints(std::initializer_list<int64_t> xs) {
  std::vector<Value> values;
  for (int64_t x : xs) values.push_back(Value::integer(x));
  return Value::array(values::Array{std::move(values), Type::flat("int")});
}

// A null pointer in the list becomes a blank, while the element type stays text. Only the kind
// "column" makes a column, named "c"; the default and other kinds make an array.
Value texts(std::initializer_list<const char*> xs, std::string_view kind = "array") {
  std::vector<Value> values;
  for (const char* x : xs) values.push_back(x ? Value::text(x) : Value::blank());
  const Type text = Type::flat("text");
  if (kind == "column") return Value::column(values::Column{"c", std::move(values), text});
  return Value::array(values::Array{std::move(values), text});
}

Value variant(std::string type, std::string name, uint64_t ordinal) {
  return Value::enum_value(values::EnumValue{std::move(type), std::move(name), ordinal, false});
}

bool contains(Value collection, Value sought) {
  return contains_impl(arguments({std::move(collection), std::move(sought)})).as_bool();
}

TEST(TextBodies, ContainsLooksAmongElementsWithTheLanguagesEquality) {
  EXPECT_TRUE(contains(ints({1, 2, 3}), Value::integer(2)));
  EXPECT_FALSE(contains(ints({1, 3}), Value::integer(2)));
  // An int element equals a decimal of the same value under "=".
  EXPECT_TRUE(contains(ints({1, 2}), Value::decimal(values::Decimal::from_i64(2))));
  // No "=" rule between the types: no element matches.
  EXPECT_FALSE(contains(ints({1, 2}), Value::text("2")));
  // The blank between the two texts must neither match nor stop the search, since "b" comes after
  // it.
  EXPECT_TRUE(contains(texts({"a", nullptr, "b"}, "column"), Value::text("b")));
  // With no elements there is nothing to compare, so the answer is false whatever is sought.
  EXPECT_FALSE(contains(texts({}), Value::text("")));

  const Value colours = Value::array(values::Array{
      {variant("Colour", "Red", 0), variant("Colour", "Green", 1)}, Type::flat("Colour")});
  EXPECT_TRUE(contains(colours, variant("Colour", "Green", 1)));
  // Name and ordinal equal those of the second element; only the type name differs, and that alone
  // must prevent a match.
  EXPECT_FALSE(contains(colours, variant("Shade", "Green", 1)));
}

TEST(TextBodies, ConcatFlattensCollectionsInOrder) {
  const Type text = Type::flat("text");
  const Value nested = Value::array(values::Array{{texts({"a", "b"}), texts({"c"})}, Type::array_of(text)});
  // The blank is the last cell of the last row, so the joins below show by their ending whether it
  // was dropped or kept.
  const Value matrix =
      Value::matrix(values::Matrix{text, {{Value::text("d"), Value::text("e")}, {Value::text("f"), Value::blank()}}});
  // Without a leading text and boolean the pieces are joined directly: "abc" from the nested
  // arrays, "x" from the column, whose blank adds nothing, then "def" from the matrix row by row.
  EXPECT_EQ(concat_impl(arguments({nested, texts({"x", nullptr}, "column"), matrix})).as_text(), "abcxdef");
  // A text followed by a boolean is the separator and the choice to skip blanks. With true the
  // matrix's last cell leaves no trace, so the result ends in "f".
  EXPECT_EQ(concat_impl(arguments({Value::text("-"), Value::boolean(true), nested, matrix})).as_text(), "a-b-c-d-e-f");
  // With false the blank counts as an empty piece: d, e, f and nothing, joined by "-", give a
  // trailing separator.
  EXPECT_EQ(concat_impl(arguments({Value::text("-"), Value::boolean(false), matrix})).as_text(), "d-e-f-");
  try {
    concat_impl(arguments({Value::text("a"), ints({1})}));
    // Reached only if the call returns, so a missing error fails the test instead of passing
    // unnoticed.
    ADD_FAILURE() << "an int element was joined";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "concat() accepts text, blank, or collections of text.");
    EXPECT_FALSE(e.category.has_value());
  }
}

TEST(TextBodies, LenCountsArraysOnly) {
  EXPECT_EQ(len_impl(arguments({ints({1, 2, 3})})).as_int(), 3);
  // A column is refused with an error, even one that holds a single text.
  EXPECT_THROW(len_impl(arguments({texts({"a"}, "column")})), values::ExpressionError);
}

}  // namespace
}  // namespace zelk::eval::text
