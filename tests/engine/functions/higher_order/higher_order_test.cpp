// The higher-order built-ins over arrays and columns made here directly:
// their values and messages, their result types, when they stop, and that
// an element expression sees only [_] and [acc].
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::Array;
using values::Column;
using values::Decimal;

Value ints(std::vector<int64_t> xs) {
  std::vector<Value> cells;
  for (int64_t x : xs) cells.push_back(Value::integer(x));
  return Value::array(Array::make(std::move(cells), Type::flat("int")));
}

// xs: 1, 2, 3; words: "ab", "c"; ds: 1.5, 2.5 (decimals); none: no ints; price: a column of
// 1, 2, 3.
Calculator session() {
  Calculator calc = Calculator::with_functions(default_functions());
  calc.set("xs", ints({1, 2, 3}));
  calc.set("none", ints({}));
  calc.set("words", Value::array(Array::make({Value::text("ab"), Value::text("c")}, Type::flat("text"))));
  calc.set("ds", Value::array(Array::make({Value::decimal(*Decimal::from_mantissa_scale(15, 1)),
                                           Value::decimal(*Decimal::from_mantissa_scale(25, 1))},
                                          Type::flat("decimal"))));
  calc.set("price", Value::column(Column::make(
                        "price", {Value::integer(1), Value::integer(2), Value::integer(3)}, Type::flat("int"))));
  return calc;
}

std::string outcome(Calculator& calc, std::string_view script) {
  try {
    return values::format_result(calc.eval(script).value);
  } catch (const values::ExpressionError& e) {
    return e.headline();
  }
}

struct Case {
  std::string_view script;
  std::string_view expected;
};

void run_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Calculator calc = session();
    EXPECT_EQ(outcome(calc, c.script), c.expected) << c.script;
  }
}

TEST(HigherOrder, Map) {
  run_cases({
      {"map(xs, [_] * 2)", "[2, 4, 6]"},
      {"map(xs, |x| x * 2)", "[2, 4, 6]"},
      {"map(words, upper)", "[AB, C]"},
      {"map(words, upper([_]))", "[AB, C]"},
      {"map(xs, format([_], \"0.0\"))", "[1.0, 2.0, 3.0]"},
      // A column gives an array, its name dropped.
      {"type_of(map(price, [_] + 1))", "array{int}"},
      {"map(price, [_] + 1)", "[2, 3, 4]"},
      // No results: the element type is blank.
      {"type_of(map(none, [_] + 1))", "array{int}"},
      // The element type covers every result, not only the first: a blank
      // after an int makes int?, whichever comes first.
      {"type_of(map(xs, if([_] > 1, [_], blank())))", "array{int?}"},
      {"type_of(map(xs, if([_] < 2, [_], blank())))", "array{int?}"},
      {"map(xs, 6 / ([_] - 2))", "DivisionByZeroError: Cannot divide by zero."},
      {R"(map("abc", [_]))", "TypeError: map()'s first argument must be a table."},
      {"map(1, [_])", "TypeError: map()'s first argument must be a table."},
      {"map(xs, |a, b| a)", "TypeError: map()'s closure takes exactly 1 parameter, not 2."},
  });
}

TEST(HigherOrder, ReduceAndScan) {
  run_cases({
      {"reduce(xs, 0, [acc] + [_])", "6"},
      {"reduce(xs, 0, |a, x| a + x)", "6"},
      // A one-parameter closure binds the accumulator.
      {"reduce(xs, 1, |a| a * 2)", "8"},
      {"reduce(none, 5, [acc] + [_])", "5"},
      {"reduce(price, 10, [acc] - [_])", "4"},
      {"scan(xs, 0, [acc] + [_])", "[1, 3, 6]"},
      {"scan(xs, 0, |a, x| a * 10 + x)", "[1, 12, 123]"},
      {"type_of(scan(none, 0, [acc] + [_]))", "array{int}"},
      {R"(reduce(words, "", upper([_])))", "C"},
      {"reduce(ds, 0, [acc] + [_])",
       "TypeError: reduce()'s expression must produce the same type as its starting value."},
      {"scan(ds, 0, [acc] + [_])", "TypeError: scan()'s expression must produce the same type as its starting value."},
      {"reduce(ds, 0.0, [acc] + [_])", "4.0"},
      {"reduce(xs, 0, [acc] + [_] * 4611686018427387904)", "OverflowError: The result is too large to represent."},
      {"reduce(xs, 0, |a, b, c| a)", "TypeError: reduce()'s closure takes 1 or 2 parameters, not 3."},
      {R"(scan("abc", 0, [acc]))", "TypeError: scan()'s first argument must be a table."},
  });
}

TEST(HigherOrder, AnyAndAll) {
  run_cases({
      {"any(xs, [_] > 2)", "TRUE"},
      {"any(xs, [_] > 3)", "FALSE"},
      {"all(xs, [_] > 0)", "TRUE"},
      {"all(xs, [_] > 1)", "FALSE"},
      {"any(none, [_] > 0)", "FALSE"},
      {"all(none, [_] > 0)", "TRUE"},
      // They stop at the deciding element: the second would divide by zero.
      {"any(xs, 6 / (2 - [_]) > 0)", "TRUE"},
      {"all(xs, 6 / (2 - [_]) < 0)", "FALSE"},
      {"any(xs, [_])", "TypeError: any()'s predicate must be a boolean."},
      {"all(price, [_] + 1)", "TypeError: all()'s predicate must be a boolean."},
  });
}

TEST(HigherOrder, Reverse) {
  run_cases({
      {"reverse(xs)", "[3, 2, 1]"},
      {"reverse(none)", "[]"},
      {"reverse(price)", "price: [3, 2, 1]"},
      {R"(reverse("abc"))", "TypeError: reverse() requires an array or column."},
  });
}

// The element expression's row map holds only [_] (and [acc]): inside a
// table row a column of that row is out of its reach.
TEST(HigherOrder, ElementExpressionSeesOnlyItsOwnEntries) {
  Calculator calc = session();
  EXPECT_EQ(outcome(calc, "map(xs, [_] + [qty])"), R"(NameError: Unknown column "qty" in this row scope.)");
}

// Static types: [acc] typed from the starting value, and reverse keeping
// the column's name.
TEST(HigherOrder, ResultTypes) {
  Calculator calc = session();
  EXPECT_EQ(calc.check("reverse(price)").to_string(), "column{price: int}");
  EXPECT_EQ(calc.check(R"(scan(xs, "", upper([acc])))").to_string(), "array{text}");
  EXPECT_EQ(calc.check("reduce(price, 0.0, [acc])").to_string(), "decimal");
  EXPECT_EQ(calc.check("map(price, [_] > 1)").to_string(), "array{boolean}");
}

}  // namespace
}  // namespace zelk::eval
