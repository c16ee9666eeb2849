// The check pass and constant folding.
#include "engine/evaluator/check_pass.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/limits.h"
#include "engine/runtime/function_spec.h"
#include "engine/evaluator/run_pass.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

Type check(std::string_view text, const Variables& variables = {}) {
  return check_script_with(text, variables, default_functions(), nullptr);
}

std::optional<ExpressionError> check_error(std::string_view text, const Variables& variables = {}) {
  try {
    check(text, variables);
  } catch (const ExpressionError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(CheckPass, ResultTypes) {
  EXPECT_EQ(check(""), Type::flat("blank"));
  EXPECT_EQ(check("let a = 5"), Type::flat("int"));
  EXPECT_EQ(check("let a = 5\na / 2"), Type::flat("decimal"));
  EXPECT_EQ(check("x", {{"x", Value::text("a")}}), Type::flat("text"));
}

TEST(CheckPass, ConstantExpressionsAreEvaluated) {
  auto e = check_error("let a = 2\n1 + 1 / 0");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Cannot divide by zero.");
  EXPECT_EQ(e->position, std::optional<uint64_t>(16));
  EXPECT_EQ(e->category, ErrorCategory::DivisionByZero);
  // Depending on a variable's value is no check error.
  EXPECT_FALSE(check_error("x / 0", {{"x", Value::integer(1)}}));
  // Constants inside a larger non-constant expression are still folded.
  e = check_error("x + 1 / 0", {{"x", Value::integer(1)}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->position, std::optional<uint64_t>(6));
  // Kernel errors without a category keep none.
  e = check_error("(0 - 1)!");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->category);
}

// What a variable stands for is never folded: a variable hides a constant
// or type of its name, and one holding a function stands in for the
// built-in of its name; a variable holding no function hides no built-in.
TEST(CheckPass, NamesShadowedByVariables) {
  EXPECT_FALSE(check_error("JoinKind + 1", {{"JoinKind", Value::integer(1)}}));
  EXPECT_TRUE(check_error("JoinKind + 1"));
  auto e = check_error("pi() / 0", {{"pi", Value::integer(2)}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Cannot divide by zero.");
  const Value reference_to_pi =
      Value::function(values::FunctionValue{Type::function_ref("pi"), default_functions().get("pi")});
  EXPECT_FALSE(check_error("infinity()::INT", {{"infinity", reference_to_pi}}));
  EXPECT_TRUE(check_error("infinity()::INT"));
}

TEST(CheckPass, LengthLimitAndNoBindings) {
  auto e = check_error(std::string(kMaxScriptBytes + 1, ' '));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "The expression is too long.");
  EXPECT_FALSE(e->category);
}

TEST(CheckPass, DeepLeftLeaningScriptChecks) {
  std::string script = "1";
  while (script.size() + 2 <= kMaxScriptBytes) script += "+1";
  EXPECT_EQ(check(script), Type::flat("int"));
}

FunctionTable with_expect_error() {
  FunctionTable table = default_functions();
  table.insert("expect_error", share(FunctionSpec::new_eager("expect_error", 1, 1, fixed_category("boolean"),
                                                             [](std::vector<Value>) { return Value::boolean(true); })));
  table.insert("K", share(FunctionSpec::new_marker("K", TypeShape{TypeShape::Constant{Value::integer(0)}},
                                                   "a constant")));
  return table;
}

std::optional<ExpressionError> fold_error(std::string text, const FunctionTable& table) {
  try {
    fold_constants(*syntax::parse(std::move(text)), table);
  } catch (const ExpressionError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(FoldConstants, SkipsExpectErrorAndTryButFoldsTheirConstantChildren) {
  FunctionTable table = with_expect_error();
  EXPECT_FALSE(fold_error("expect_error(1 / 0)", table));
  // A try is never folded as a whole, its constant operand is.
  auto e = fold_error("try (1 / K)", table);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->position, std::optional<uint64_t>(7));
  // Constants are markers of the table; variables are not constants.
  EXPECT_TRUE(fold_error("2 * (1 / K)", table));
  EXPECT_FALSE(fold_error("2 * (1 / x)", table));
}

TEST(ConstantValue, LiteralsConstantsAndNegations) {
  FunctionTable table = with_expect_error();
  auto value = [&](std::string text) { return constant_value(*syntax::parse(std::move(text)), table); };
  EXPECT_EQ(value("-5")->as_int(), -5);
  EXPECT_EQ(value("- -5")->as_int(), 5);
  EXPECT_EQ(value("K")->as_int(), 0);
  EXPECT_EQ(value("\"a\"")->as_text(), "a");
  EXPECT_FALSE(value("-\"a\""));  // no unary rule
  EXPECT_FALSE(value("x"));       // variables are not consulted
  EXPECT_FALSE(value("1 + 2"));
  EXPECT_FALSE(value("-(-9223372036854775807 - 1)"));
}

}  // namespace
}  // namespace zelk::eval
