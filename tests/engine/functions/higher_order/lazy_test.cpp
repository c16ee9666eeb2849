// Lazy sequences made here directly (start, step, end, stages): take()'s
// walk, the stages map adds and filter stages built by build_transform, the
// environment a stage keeps, and the end of the 64-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/higher_order/lazy.h"
#include "engine/functions/registry/modules.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using zelk::values::testing::arguments;

using values::LazySequence;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Value endless(int64_t start, int64_t step = 1) {
  return Value::lazy(LazySequence{start, step, std::nullopt, Type::flat("int"), {}});
}

// The sequence with a stage of that kind over the expression, built in an
// environment with the default functions and no variables.
Value staged(Value seq, StageKind kind, std::string expression) {
  const Environment env{{}, default_functions()};
  LazySequence& s = seq.mutable_lazy();
  s.transforms.push_back(build_transform(kind, syntax::parse(std::move(expression)), env));
  return seq;
}

std::string outcome(Calculator& calc, std::string_view script) {
  try {
    return values::format_result(calc.eval(script).value);
  } catch (const values::ExpressionError& e) {
    return e.headline();
  }
}

Calculator session() {
  Calculator calc = Calculator::with_functions(default_functions());
  calc.set("naturals", endless(0));
  calc.set("from_one", endless(1));
  calc.set("down", endless(10, -2));
  calc.set("bounded", Value::lazy(LazySequence{0, 1, 3, Type::flat("int"), {}}));
  calc.set("xs", Value::array(values::Array::make({Value::integer(1)}, Type::flat("int"))));
  return calc;
}

TEST(Lazy, Take) {
  struct Case {
    std::string_view script;
    std::string_view expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"take(naturals, 5)", "[0, 1, 2, 3, 4]"},
           {"take(map(from_one, [_] * [_]), 3)", "[1, 4, 9]"},
           {"take(map(from_one, |n| n * 10), 2)", "[10, 20]"},
           {"take(down, 3)", "[10, 8, 6]"},
           {R"(take(map(map(naturals, [_] + 1), format([_], "0")), 2))", "[1, 2]"},
           {R"(type_of(map(naturals, format([_], "0"))))", "lazy{text}"},
           {"take(naturals, 0)", "[]"},
           {R"(type_of(take(map(naturals, format([_], "0")), 0)))", "array{text}"},
           {"take(naturals, -1)", "ValueError: take()'s count can't be negative."},
           {"take(naturals, 2.5)", "TypeError: take()'s second argument (how many) must be an int."},
           {"take(map(naturals, [_] + \"a\"), 1)", "TypeError: \"+\" is not defined for a whole number and a text value."},
           {"take(map(naturals, 6 / (2 - [_])), 5)", "DivisionByZeroError: Cannot divide by zero."},
           {"reduce(naturals, 0, [acc] + [_])", "TypeError: reduce()'s first argument must be an array or column."},
           {"any(naturals, [_] > 0)", "TypeError: any()'s first argument must be an array or column."},
           {"reverse(naturals)", "TypeError: reverse() requires an array or column."},
           // An end stops the walk before the count is reached.
           {"take(bounded, 5)", "[0, 1, 2]"},
       }) {
    Calculator calc = session();
    EXPECT_EQ(outcome(calc, c.script), c.expected) << c.script;
  }
}

// map on a lazy sequence only adds a stage: an expression that would fail
// fails only when take reaches that element.
TEST(Lazy, MapEvaluatesNothingUntilTaken) {
  Calculator calc = session();
  EXPECT_EQ(outcome(calc, "let s = map(naturals, 6 / (2 - [_]))\ntake(s, 2)"), "[3.0, 6.0]");
}

// A stage keeps the variables as they were when map built it.
TEST(Lazy, StageKeepsItsEnvironment) {
  Calculator calc = session();
  EXPECT_EQ(outcome(calc, "let mut k = 2\nlet s = map(naturals, [_] * k)\nlet k = 10\ntake(s, 3)"), "[0, 2, 4]");
  EXPECT_EQ(outcome(calc, "take(s, 2)"), "[0, 2]");
}

// The order of map and filter stages is covered by the filter() scripts;
// a predicate that gives blank cannot pass filter()'s check, so only a stage
// made here shows that blank drops the element like false.
TEST(Lazy, FilterStageDropsBlank) {
  Calculator calc = session();
  calc.set("bounded_none", staged(Value::lazy(LazySequence{0, 1, 100, Type::flat("int"), {}}), StageKind::Filter,
                                  "if([_] == 7, true, blank())"));
  EXPECT_EQ(outcome(calc, "take(bounded_none, 3)"), "[7]");
}

// The stage function is applied directly, never called by name.
TEST(Lazy, StageFunctionRefusesToBeTyped) {
  const Environment env{{}, default_functions()};
  const values::LazyTransform stage = build_transform(StageKind::Map, syntax::parse("[_]"), env);
  EXPECT_EQ(stage.spec->name, "<lazy transform>");
  EXPECT_FALSE(stage.filter);
  const syntax::Call call{"x", {}, 4};
  try {
    stage.spec->result_for({}, call);
    FAIL() << "typed";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "a lazy transform is applied directly, not called by name.");
    EXPECT_EQ(e.position, 4u);
  }
}

// An error inside a stage reports a place inside the stage's expression.
TEST(Lazy, StageErrorsCarryTheExpressionsPosition) {
  Calculator calc = session();
  const std::string script = "take(map(naturals, 6 / (2 - [_])), 5)";
  try {
    calc.eval(script);
    FAIL() << "no error";
  } catch (const values::ExpressionError& e) {
    ASSERT_TRUE(e.position.has_value());
    EXPECT_GE(*e.position, script.find("6 /"));
    EXPECT_LT(*e.position, script.find("), 5)"));
  }
}

// A position past the 64-bit range fails when its element is needed,
// instead of repeating the last integer.
TEST(Lazy, PositionPastTheIntegerRange) {
  Calculator calc = session();
  calc.set("top", endless(kMax - 1));
  calc.set("bottom", endless(kMin + 1, -1));
  EXPECT_EQ(outcome(calc, "take(top, 2)"), "[9,223,372,036,854,775,806, 9,223,372,036,854,775,807]");
  EXPECT_EQ(outcome(calc, "take(top, 3)"), "OverflowError: The result is too large to represent.");
  EXPECT_EQ(outcome(calc, "take(bottom, 2)"), "[-9,223,372,036,854,775,807, -9,223,372,036,854,775,808]");
  EXPECT_EQ(outcome(calc, "take(bottom, 3)"), "OverflowError: The result is too large to represent.");
}

// take hands every call that is not (lazy sequence, int) to the table take
// itself, whatever entry it replaced.
TEST(Lazy, TakeHandsOtherInputsToTheTableTake) {
  FunctionTable table;
  register_lazy(table);
  const FunctionSpec& take = *table.find("take");
  const syntax::Call call{"take", {}, 0};
  EXPECT_EQ(take.result_for({Type::array_of(Type::flat("int")), Type::flat("int")}, call).to_string(), "array{int}");
  EXPECT_EQ(take.result_for({Type::lazy_of(Type::flat("int")), Type::flat("int")}, call).to_string(), "array{int}");
  const Value xs = Value::array(values::Array{{Value::integer(1), Value::integer(2)}, Type::flat("int")});
  EXPECT_EQ(values::format_result(take.implementation.eager_body()(arguments({xs, Value::integer(1)}))), "[1]");
  EXPECT_EQ(values::format_result(take.implementation.eager_body()(arguments({endless(4), Value::integer(1)}))), "[4]");
  try {
    take.result_for({Type::flat("text"), Type::flat("int")}, call);
    ADD_FAILURE() << "take accepted a text";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "take() takes a table, array or column, then a count.");
  }
}

}  // namespace
}  // namespace zelk::eval
