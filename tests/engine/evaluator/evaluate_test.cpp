// Evaluator rules that scripts cannot reach yet: row maps, markers of
// declarations as values, error values under try, membership in arrays and
// columns, and equality of enum values.
#include "engine/evaluator/evaluate.h"

#include <gtest/gtest.h>

#include "engine/evaluator/run_pass.h"
#include "engine/evaluator/type_tests.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

// Evaluates single parsed expressions without running the checker first, and compares the values
// or run-time errors that come out. The fixture holds one environment of declarations and
// variables, which eval and eval_error both use; a test may add to it, and gtest builds a new one
// for the next test. Cells for column references come from an optional row map passed alongside.
// The last test goes through a Calculator session, where an expression that the bare evaluator
// answers is refused.
Value ints(std::vector<int64_t> xs) {
  values::Array a{{}, Type::flat("int")};
  for (int64_t x : xs) a.values.push_back(Value::integer(x));
  return Value::array(std::move(a));
}

// The ordinal is taken as given and not looked up in the declaration, so tests can build values
// whose name and ordinal disagree.
Value join_kind(const char* variant, uint64_t ordinal) {
  return Value::enum_value(values::EnumValue{"JoinKind", variant, ordinal, false});
}

class EvaluateTest : public testing::Test {
 protected:
  EvaluateTest() {
    env_.functions = default_functions();
    env_.functions.insert("Point", share(FunctionSpec::new_struct("Point", {{"x", Type::flat("int")}})));
    env_.functions.insert("m", share(FunctionSpec::new_module("m", "stats", {})));
    env_.functions.insert("K", share(FunctionSpec::new_marker("K", TypeShape{TypeShape::Constant{Value::integer(7)}},
                                                              "a constant")));
    env_.variables = {{"xs", ints({1, 2, 3})}, {"oops", values::error_value("boom")}, {"inner", join_kind("Inner", 0)}};
  }

  // A null row means evaluation outside any row, where a column reference fails.
  Value eval(std::string text, const RowMap* row = nullptr) {
    return evaluate_node(*syntax::parse(std::move(text)), env_, row);
  }
  // Mirrors eval for expressions that must fail; without a throw it records a failure and returns
  // an empty error so that the test can go on.
  ExpressionError eval_error(std::string text, const RowMap* row = nullptr) {
    try {
      eval(text, row);
    } catch (const ExpressionError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for: " << text;
    return {};
  }

  Environment env_;
};

TEST_F(EvaluateTest, NamesOfDeclarations) {
  EXPECT_EQ(eval("K").as_int(), 7);
  // A struct name evaluates to a type value that carries its fields, while an enum name gives just
  // the flat type.
  EXPECT_EQ(eval("Point").as_type().to_string(), "Point{x: int}");
  EXPECT_EQ(eval("JoinKind").as_type(), Type::flat("JoinKind"));
  Value pi = eval("pi");
  // Fatal on purpose: as_function() below makes sense only for a function value.
  ASSERT_TRUE(pi.is(values::Kind::Function));
  EXPECT_EQ(pi.as_function().type, Type::function_ref("pi"));
  EXPECT_EQ(pi.as_function().spec, env_.functions.get("pi"));  // shared, not copied
  // The evaluator treats a module name like an unknown one; the message that explains modules
  // belongs to the checker.
  auto e = eval_error("m");
  EXPECT_EQ(e.message, "Unknown variable \"m\".");
  EXPECT_EQ(e.category, ErrorCategory::Name);
  env_.variables.emplace("K", Value::text("mine"));
  EXPECT_EQ(eval("K").as_text(), "mine");  // a variable hides the constant
}

TEST_F(EvaluateTest, ColumnReferencesReadTheRowMap) {
  // The key is lower case and the script writes [Price], so the lookup must not depend on the
  // reference's case.
  RowMap row(std::make_shared<const RowKeys>(std::vector<std::string>{"price"}), {Value::integer(4)});
  EXPECT_EQ(eval("[Price] * 2", &row).as_int(), 8);
  auto e = eval_error("[qty]", &row);
  EXPECT_EQ(e.message, "Unknown column \"qty\" in row scope.");
  e = eval_error("1 + [Price]");
  EXPECT_EQ(e.message, "Row reference [Price] used outside row scope.");
  // Offset 4 is the opening bracket of the reference, not the operator before it.
  EXPECT_EQ(e.position, std::optional<uint64_t>(4));
}

TEST_F(EvaluateTest, TryRaisesErrorValuesAtItsPosition) {
  // A value that is no error passes through try unchanged, although the checker refuses this same
  // text.
  EXPECT_EQ(eval("try 5").as_int(), 5);
  auto e = eval_error("1 + (try oops)");
  EXPECT_EQ(e.message, "boom");
  // Offset 5 is the try keyword inside the parenthesis; the variable itself starts at 9.
  EXPECT_EQ(e.position, std::optional<uint64_t>(5));
  // The thrown error also carries the original error value. It is optional, so its presence must
  // hold before it is dereferenced.
  ASSERT_TRUE(e.propagated);
  EXPECT_TRUE(values::is_error_value(*e.propagated));
}

TEST_F(EvaluateTest, MembershipInArraysAndColumns) {
  EXPECT_TRUE(eval("2 in xs").as_bool());
  EXPECT_FALSE(eval("5 in xs").as_bool());
  // Elements without an "=" rule for the value are skipped, not an error.
  EXPECT_FALSE(eval("\"a\" in xs").as_bool());
  values::Column column{"n", {Value::integer(9)}, Type::flat("int")};
  env_.variables.emplace("col", Value::column(column));
  EXPECT_TRUE(eval("9 in col").as_bool());
  env_.variables.emplace("kinds", Value::array(values::Array{{join_kind("Left", 1), join_kind("Inner", 0)},
                                                             Type::flat("JoinKind")}));
  // inner has ordinal 0 and equals the second element; the first differs from it in both name and
  // ordinal.
  EXPECT_TRUE(eval("inner in kinds").as_bool());
  auto e = eval_error("1 in oops");
  EXPECT_EQ(e.message, "'in' needs a range, array, or column on its right, got error.");
}

TEST_F(EvaluateTest, EqualityAndTypeTests) {
  EXPECT_EQ(equals(join_kind("Inner", 0), join_kind("Inner", 0)), std::optional<bool>(true));
  EXPECT_EQ(equals(join_kind("Inner", 0), join_kind("Inner", 1)), std::optional<bool>(false));
  // nullopt means that there is no equality rule for the two types, which is different from a rule
  // that answers false.
  EXPECT_EQ(equals(join_kind("Inner", 0), Value::text("Inner")), std::nullopt);
  // Numbers compare by value across types: the integer 1 equals the decimal 1.0 despite its extra
  // digit.
  EXPECT_EQ(equals(Value::integer(1), Value::decimal(*values::Decimal::parse("1.0"))), std::optional<bool>(true));

  // The final true marks the value as belonging to an error set, so it passes both as Missing and
  // as a plain error in the rows below.
  const Value missing = Value::enum_value(values::EnumValue{"Missing", "Gone", 0, true});
  // The column has no cells, so its type tests can only be decided by the declared element type
  // and the name. A column type without a name accepts it, one named "n" does too, and one named
  // "m" does not.
  const Value column = Value::column(values::Column{"n", {}, Type::flat("int")});
  struct Row {
    Value value;
    Type type;
    bool is;
  };
  const Row rows[] = {
      {Value::blank(), Type::union_of({Type::flat("int"), Type::flat("blank")}), true},
      {Value::integer(1), Type::flat("blank"), false},
      {values::error_value("x"), Type::flat("error"), true},
      {missing, Type::flat("Missing"), true},
      {missing, Type::flat("error"), true},
      {column, Type::make("column", std::vector<values::TypeParam>{Type::flat("int")}), true},
      {column, Type::column_of("n", Type::flat("int")), true},
      {column, Type::column_of("m", Type::flat("int")), false},
  };
  for (const Row& r : rows) EXPECT_EQ(value_is(r.value, r.type), r.is) << r.value.debug_text() << " is " << r.type.to_string();
}

TEST_F(EvaluateTest, OperatorsSeeEachRowsTypes) {
  // One node evaluated with operands of changing types resolves per type.
  auto node = syntax::parse("[v] + 1");
  // The three rows share one key list and differ only in the type of their cell, so the same
  // parsed node sees int, decimal and text in turn.
  auto keys = std::make_shared<const RowKeys>(std::vector<std::string>{"v"});
  RowMap as_int(keys, {Value::integer(1)});
  RowMap as_decimal(keys, {Value::decimal(*values::Decimal::parse("1.5"))});
  RowMap as_text(keys, {Value::text("a")});
  EXPECT_EQ(evaluate_node(*node, env_, &as_int).as_int(), 2);
  EXPECT_EQ(evaluate_node(*node, env_, &as_decimal).as_decimal(), *values::Decimal::parse("2.5"));
  try {
    // There is no "+" rule for text and int, and the error points at the operator, offset 4 in
    // "[v] + 1".
    evaluate_node(*node, env_, &as_text);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Binary operator \"+\" not defined for text and int.");
    EXPECT_EQ(e.position, std::optional<uint64_t>(4));
  }
  // Going back to int after a decimal row and a failed text row must give 2 again; nothing from
  // the earlier rows may stick to the node.
  EXPECT_EQ(evaluate_node(*node, env_, &as_int).as_int(), 2);
}

TEST(SessionWithValues, MembershipOverASessionArray) {
  Calculator calc = Calculator::with_functions(default_functions());
  calc.set("xs", ints({1, 2, 3}));
  EXPECT_TRUE(calc.eval("3 in xs").value.as_bool());
  try {
    // Evaluated directly, this same expression is simply false, as the membership test above
    // shows; in a session it is a type error.
    calc.eval("\"a\" in xs");
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "'in' can't look for a text value among a whole number elements.");
    EXPECT_EQ(e.category, ErrorCategory::Type);
  }
}

}  // namespace
}  // namespace zelk::eval
