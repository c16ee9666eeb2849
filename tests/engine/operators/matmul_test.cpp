// The matrix product: sizes, result types, and products of matrices whose
// elements are numbers, fractions, complex numbers or quantities.
#include <gtest/gtest.h>

#include "engine/operators/matmul.h"
#include "engine/operators/operator_test_support.h"

namespace zelk::ops::testing {
namespace {

using values::Type;

// Looks only at the rule and multiplies nothing. The printed type names the element and not the
// size, so a size mismatch cannot show here; it appears when the kernel runs.
std::string product_type(const Type& left, const Type& right) {
  auto r = resolve_binary("@", left, right);
  return r ? r->result.to_string() : "none";
}

// The element type of the result follows from multiplying and adding elements: int with decimal
// gives decimal, and percent with currency gives currency. Elements without a product, such as
// text or currency by currency, leave the matrices without a rule. Arrays and columns of ints have
// none either.
TEST(Matmul, ResultTypes) {
  const Type m_int = Type::matrix_of(Type::flat("int"));
  const Type m_dec = Type::matrix_of(Type::flat("decimal"));
  EXPECT_EQ(product_type(m_int, m_int), "matrix{int}");
  EXPECT_EQ(product_type(m_int, m_dec), "matrix{decimal}");
  EXPECT_EQ(product_type(Type::matrix_of(Type::flat("fraction")), m_int), "matrix{fraction}");
  EXPECT_EQ(product_type(Type::matrix_of(Type::flat("percent")), Type::matrix_of(Type::flat("currency"))),
            "matrix{currency}");
  EXPECT_EQ(product_type(Type::array_of(Type::flat("int")), Type::array_of(Type::flat("int"))), "none");
  EXPECT_EQ(product_type(m_int, Type::flat("int")), "none");
  EXPECT_EQ(product_type(Type::column_of("a", Type::flat("int")), Type::column_of("a", Type::flat("int"))), "none");
  EXPECT_EQ(product_type(Type::matrix_of(Type::flat("text")), Type::matrix_of(Type::flat("text"))), "none");
  EXPECT_EQ(product_type(Type::matrix_of(Type::flat("currency")), Type::matrix_of(Type::flat("currency"))), "none");
  // A matrix type without parameters has no element type to work from, so no rule is found.
  EXPECT_EQ(product_type(Type::make("matrix", std::vector<values::TypeParam>{}), m_int), "none");
}

// Each row runs through resolution and kernel together, and the expected text is either the debug
// text of a matrix or an error outcome.
TEST(Matmul, Products) {
  struct Case {
    Value left;
    Value right;
    std::string expected;  // a matrix's debug text or an outcome
  };
  // The first entry of the first row is 1*7 + 2*9 + 3*11 = 58. With an inner size of 0 there is
  // nothing to add up, yet the two rows of the left matrix remain, both empty. In the overflow row
  // both products fit, and only their sum passes 64 bits. The fractions give 1/4 + 1/9 = 13/36,
  // and the complex row gives (1+i)(1-i) + 2i = 2+2i. In the last row both products are valid, and
  // the error comes from adding USD to EUR.
  const Case cases[] = {
      {matrix_of({ints({1, 2, 3}), ints({4, 5, 6})}, "int"), matrix_of({ints({7, 8}), ints({9, 10}), ints({11, 12})}, "int"),
       matrix_of({ints({58, 64}), ints({139, 154})}, "int").debug_text()},
      {matrix_of({ints({1, 2})}, "int"), matrix_of({{D("0.5")}, {D("1.25")}}, "decimal"),
       matrix_of({{D("3.00")}}, "decimal").debug_text()},
      {matrix_of({ints({1, 2, 3}), ints({4, 5, 6})}, "int"), matrix_of({ints({1, 2, 3}), ints({4, 5, 6})}, "int"),
       "None: Cannot multiply a 2x3 matrix by a 2x3 matrix with '@': the first matrix's column count (3) must match "
       "the second's row count (2)."},
      {matrix_of({{}, {}}, "int"), matrix_of({}, "int"), matrix_of({{}, {}}, "int").debug_text()},
      {matrix_of({}, "int"), matrix_of({}, "int"), matrix_of({}, "int").debug_text()},
      {matrix_of({ints({INT64_MAX, 1})}, "int"), matrix_of({ints({1}), ints({1})}, "int"),
       "Overflow: The result is too large to represent."},
      // Elements other than numbers multiply and add with their own rules.
      {matrix_of({{F(1, 2), F(1, 3)}}, "fraction"), matrix_of({{F(1, 2)}, {F(1, 3)}}, "fraction"),
       matrix_of({{F(13, 36)}}, "fraction").debug_text()},
      {matrix_of({{C("1", "1"), I(2)}}, "complex"), matrix_of({{C("1", "-1")}, {C("0", "1")}}, "complex"),
       matrix_of({{C("2", "2")}}, "complex").debug_text()},
      {matrix_of({{usd("2.50"), usd("1")}}, "currency"), matrix_of({ints({2}), ints({3})}, "int"),
       matrix_of({{usd("8.00")}}, "currency").debug_text()},
      {matrix_of({{usd("1"), money("1", "EUR")}}, "currency"), matrix_of({ints({1}), ints({1})}, "int"),
       "Value: Cannot add USD and EUR; convert one first."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply("@", c.left, c.right), c.expected) << c.left.debug_text() << " @ " << c.right.debug_text();
  }
}

TEST(Matmul, KernelRefusesOtherValues) {
  // The kernel is fetched with valid types and then called with an int, a pairing that resolution
  // would not hand it, so its own check is what answers.
  auto r = resolve_binary("@", Type::matrix_of(Type::flat("int")), Type::matrix_of(Type::flat("int")));
  ASSERT_TRUE(r);
  EXPECT_EQ(outcome([&] { return r->kernel(I(1), matrix_of({}, "int")); }),
            "None: Expected two matrices for '@'.");
}

}  // namespace
}  // namespace zelk::ops::testing
