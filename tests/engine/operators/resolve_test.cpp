// Resolution: exact rows first, then lifting over columns, arrays and
// matrices, level by level, with the collection kernels' length checks.
#include <gtest/gtest.h>

#include "engine/operators/lift.h"
#include "engine/operators/number_kernels.h"
#include "engine/operators/unary_kernels.h"
#include "engine/operators/operator_test_support.h"

namespace zelk::ops::testing {
namespace {

using values::Type;
using values::TypeParam;

// These four helpers only shorten the tables below. They build a type directly and resolve
// nothing.
Type flat(std::string_view name) { return Type::flat(name); }
Type column(std::string name, Type element) { return Type::column_of(std::move(name), std::move(element)); }
Type array(Type element) { return Type::array_of(std::move(element)); }
Type matrix(Type element) { return Type::matrix_of(std::move(element)); }

// The display text of the resolved result type, or "none".
std::string resolved(std::string_view op, const Type& left, const Type& right) {
  // The result converts to false when no rule applies, so it is tested before being dereferenced.
  // "none" stands for that outcome in the tables.
  auto r = resolve_binary(op, left, right);
  return r ? r->result.to_string() : "none";
}

std::string resolved(std::string_view op, const Type& operand) {
  auto r = resolve_unary(op, operand);
  return r ? r->result.to_string() : "none";
}

TEST(Resolve, ResultTypes) {
  struct Case {
    const char* op;
    Type left;
    Type right;
    std::string expected;
  };
  // Lifting peels one container level, resolves the elements and wraps the result again. For
  // array{array{int}} * int it peels twice, finds int * int = int and rebuilds array{array{int}}.
  // The element result may differ from the operand's type: int / int is decimal, so array{int} /
  // int is array{decimal}. Two containers combine only when they are the same kind, and two
  // columns give the left one's name.
  const Case cases[] = {
      {"+", flat("int"), flat("int"), "int"},
      {"<", column("price", flat("decimal")), flat("decimal"), "none"},  // comparisons do not lift
      {"=", array(flat("int")), array(flat("int")), "none"},
      {"@", array(flat("int")), array(flat("int")), "none"},             // "@" is only the matrix product
      {"*", column("price", flat("decimal")), flat("int"), "column{price: decimal}"},
      {"-", flat("int"), column("qty", flat("int")), "column{qty: int}"},
      {"+", column("a", flat("int")), column("b", flat("int")), "column{a: int}"},
      {"+", column("a", flat("int")), array(flat("int")), "none"},
      {"+", array(flat("int")), column("a", flat("int")), "none"},
      {"+", matrix(flat("int")), column("a", flat("int")), "none"},
      {"+", array(flat("int")), matrix(flat("int")), "none"},
      {"/", array(flat("int")), flat("int"), "array{decimal}"},
      {"*", array(array(flat("int"))), flat("int"), "array{array{int}}"},
      {"*", column("c", array(flat("int"))), flat("decimal"), "column{c: array{decimal}}"},
      {"+", matrix(flat("fraction")), flat("int"), "matrix{fraction}"},
      {"*", flat("percent"), array(flat("currency")), "array{currency}"},
      {"+", array(flat("text")), flat("text"), "none"},
      {"//", column("n", flat("int")), flat("int"), "column{n: int}"},
      // Shapes that are not a column, an array or a matrix lift nothing.
      {"+", Type::make("column", std::vector<TypeParam>{TypeParam(flat("int"))}), flat("int"), "none"},
      {"+", Type::make("array", std::vector<TypeParam>{TypeParam(std::string("x"), flat("int"))}), flat("int"), "none"},
      {"+", Type::make("array", std::vector<TypeParam>{flat("int"), flat("int")}), flat("int"), "none"},
      {"+", Type::union_of({flat("int"), flat("blank")}), flat("int"), "none"},
  };
  for (const Case& c : cases) {
    // The cases share one assertion, so the message prints both types and the operator to show
    // which row failed.
    EXPECT_EQ(resolved(c.op, c.left, c.right), c.expected)
        << c.left.to_string() << " " << c.op << " " << c.right.to_string();
  }
  // "!" does have an exact row for int, so "none" here means that this operator is not lifted.
  EXPECT_EQ(resolved("!", array(flat("int"))), "none");
  EXPECT_EQ(resolved("-", matrix(flat("decimal"))), "matrix{decimal}");
  EXPECT_EQ(resolved("-", column("t", flat("duration"))), "column{t: duration}");
  EXPECT_EQ(resolved("+", array(array(flat("complex")))), "array{array{complex}}");
  EXPECT_EQ(resolved("-", array(flat("text"))), "none");
}

// Applies the kernel resolved for the two values' types.
Value run(std::string_view op, const Value& a, const Value& b) {
  auto r = resolve_binary(op, values::type_of(a), values::type_of(b));
  // Without this check a missing rule would dereference an empty result. Throwing fails the
  // calling test instead.
  if (!r) throw std::logic_error("no rule");
  return r->kernel(a, b);
}

TEST(Resolve, ColumnsCombineByIndexAndKeepTheLeftName) {
  // The full debug text pins the name, the scale and the element type together: 1.5 * 2 keeps one
  // decimal place as 3.0, while 2 * 2 prints as 4.
  EXPECT_EQ(apply("*", column_of("price", {D("1.5"), D("2")}, "decimal"), I(2)),
            "Column(Column { name: \"price\", values: [Number(Decimal(3.0)), Number(Decimal(4))], element_type: "
            "Type { name: \"decimal\", fields: None, error_set: false } })");
  const Value a = column_of("a", ints({1, 2, 3}), "int");
  const Value b = column_of("b", ints({10, 20, 30}), "int");
  const Value sum = run("+", a, b);
  EXPECT_EQ(sum.as_column().name, "a");
  EXPECT_TRUE(values::lists_equal(sum.as_column().values, ints({11, 22, 33})));
  // A scalar keeps its side: each element is 100 minus the element.
  const Value diff = run("-", I(100), b);
  // Only one operand is a column, so its name is kept even though it stands on the right.
  EXPECT_EQ(diff.as_column().name, "b");
  EXPECT_TRUE(values::lists_equal(diff.as_column().values, ints({90, 80, 70})));
  // The type read back from the value has to agree with the type the resolver promises for int -
  // column{b: int}.
  EXPECT_EQ(values::type_of(diff).to_string(), "column{b: int}");
}

TEST(Resolve, LengthAndShapeFailures) {
  // Types carry no lengths, so these operands resolve and fail only when the kernel runs. There is
  // no stretching: 3 against 4 is refused. Two empty arrays have equal lengths and give an empty
  // array that still has its element type. For matrices a different row count reports both shapes,
  // as with 2x3 and 3x3, while equal row counts with unequal widths, 2x3 and 2x2, report the rows.
  const BinaryCase cases[] = {
      {"+", column_of("a", ints({1, 2, 3}), "int"), column_of("b", ints({1, 2, 3, 4}), "int"),
       "None: Cannot combine a column of length 3 with a column of length 4."},
      {"+", array_of(ints({1, 2}), "int"), array_of(ints({1, 2, 3}), "int"),
       "None: Cannot combine an array of length 2 with an array of length 3."},
      {"+", array_of({}, "int"), array_of({}, "int"),
       "Array(Array { values: [], element_type: Type { name: \"int\", fields: None, error_set: false } })"},
      {"+", matrix_of({ints({1, 2, 3}), ints({4, 5, 6})}, "int"),
       matrix_of({ints({1, 2, 3}), ints({4, 5, 6}), ints({7, 8, 9})}, "int"),
       "None: Cannot combine a 2x3 matrix with a 3x3 matrix."},
      {"+", matrix_of({ints({1, 2, 3}), ints({4, 5, 6})}, "int"), matrix_of({ints({1, 2}), ints({4, 5})}, "int"),
       "None: Matrix rows have different lengths."},
      {"+", matrix_of({}, "int"), matrix_of({ints({1, 2}), ints({4, 5})}, "int"),
       "None: Cannot combine a 0x0 matrix with a 2x2 matrix."},
      // The first failing element ends the operation.
      {"/", I(1), array_of(ints({1, 0, 0}), "int"), "DivisionByZero: Cannot divide by zero."},
      {"*", array_of(ints({1, INT64_MAX}), "int"), I(2), "Overflow: The result is too large to represent."},
  };
  expect_binary_cases(cases);
}

TEST(Resolve, NestedAndUnaryLifting) {
  // The inner arrays have lengths 2 and 1. That is allowed because lengths are compared between
  // two operands, not between the elements of one array.
  const Value nested = Value::array(values::Array{{array_of(ints({1, 2}), "int"), array_of(ints({3}), "int")},
                                                  Type::array_of(Type::flat("int"))});
  auto r = resolve_binary("*", values::type_of(nested), flat("int"));
  // A fatal assertion is needed because the next statement dereferences the result.
  ASSERT_TRUE(r);
  // The outer kernel calls the inner one per element, and the scalar 2 is passed down unchanged:
  // [1, 2] becomes [2, 4] and [3] becomes [6].
  const Value doubled = r->kernel(nested, I(2));
  const Value expected = Value::array(values::Array{{array_of(ints({2, 4}), "int"), array_of(ints({6}), "int")},
                                                    Type::array_of(Type::flat("int"))});
  EXPECT_TRUE(doubled.eq(expected)) << doubled.debug_text();

  EXPECT_EQ(apply("-", matrix_of({{D("1.5"), D("-2")}}, "decimal")),
            matrix_of({{D("-1.5"), D("2")}}, "decimal").debug_text());
  // The negation of INT64_MIN is one more than INT64_MAX, so the second element overflows and no
  // partial column is returned.
  EXPECT_EQ(apply("-", column_of("n", ints({1, INT64_MIN}), "int")), "Overflow: The result is too large to represent.");
  // Unary "+" has no exact row for fraction, so there is nothing to lift over the array.
  EXPECT_EQ(apply("+", array_of({F(1, 2)}, "fraction")), "no rule");
}

// Lifted kernels applied to kinds they were not resolved for, and element
// results the element type does not accept.
TEST(Resolve, LiftedKernelRefusals) {
  // The call is stored rather than its value, so that building the kernel and running it both
  // happen inside outcome, which turns a failure into text.
  struct Case {
    std::function<Value()> run;
    std::string expected;
  };
  // The lambdas below capture this by reference, so it must outlive the table.
  const BinaryKernel plus(&numeric_add);
  // Resolution normally guarantees the operand kinds, so these kernels are built by hand to reach
  // their own checks. The decimal row gets past the kind check: 1 + 1 gives the int 2, which is
  // then refused because the kernel was built for decimal elements. In the blank row 1 + 1
  // succeeds and the second element fails inside numeric_add.
  const Case cases[] = {
      {[&] { return lift_column("a", plus, flat("int"))(I(1), I(2)); }, "None: Expected column"},
      {[&] { return lift_array(plus, flat("int"))(I(1), I(2)); }, "None: Expected array"},
      {[&] { return lift_matrix(plus, flat("int"))(I(1), I(2)); }, "None: Expected matrix"},
      {[] { return lift_unary_column("a", UnaryKernel(&numeric_negate), Type::flat("int"))(I(1)); },
       "None: Expected column"},
      {[] { return lift_unary_collection("array", UnaryKernel(&numeric_negate), Type::flat("int"))(I(1)); },
       "None: Expected collection"},
      {[] {
         // Holding elements is not enough. The kernel is built for one named collection and
         // refuses the other.
         return lift_unary_collection("matrix", UnaryKernel(&numeric_negate), Type::flat("int"))(
             array_of(ints({1}), "int"));
       },
       "None: Expected collection"},
      {[&] { return lift_array(plus, flat("decimal"))(array_of(ints({1}), "int"), I(1)); },
       "None: Expected decimal, got int."},
      // A blank element reaches the element kernel unchanged.
      {[&] { return lift_array(plus, flat("int"))(Value::array(values::Array{{I(1), blank()}, Type::union_of({flat("int"), flat("blank")})}), I(1)); },
       "None: Expected number"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.run), c.expected);
}

}  // namespace
}  // namespace zelk::ops::testing
