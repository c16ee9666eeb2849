// Control forms where no script reaches: a closure's result-type function,
// closures carrying a row out of its scope, a match the checker did not see,
// the match helpers on their own, and enum equality across declarations.
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/evaluator/closures.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/patterns.h"
#include "engine/evaluator/run_pass.h"
#include "engine/evaluator/type_tests.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

// Exercises closures, match and enum equality below the level of ordinary scripts. ClosureTest
// evaluates closure source straight into a function value, without a separate check of the script,
// and then calls the eager body with ready-made values. The match helpers are called on their own
// with small hand-built inputs. The session tests use a Calculator instead, because they depend on
// declarations and variables that last from one eval call to the next.
const Type kInt = Type::flat("int");
const Type kText = Type::flat("text");

// Returns a copy of the error so that it can be inspected after the throw. Only ExpressionError is
// caught; if nothing is thrown, the test is marked failed and an empty error comes back.
template <class F>
ExpressionError error_of(F&& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return {};
}

TEST(ClosureResultType, ChecksEachArgumentAgainstItsParameter) {
  const ResultTypeFn result_type = closure_result_type({kInt, kText}, kText);
  // The argument list can stay empty because the argument types are passed separately. The 7 is
  // the call's position, which the mismatch errors must carry.
  const syntax::Call call{"f", {}, 7};
  EXPECT_EQ(result_type({kInt, kText}, call), kText);
  // Arguments beyond the parameters are the arity check's business.
  EXPECT_EQ(result_type({kInt}, call), kText);
  // Arguments are numbered from 1 in the message. Here the first is wrong; in the next case the
  // first fits and the second is reported.
  auto e = error_of([&] { result_type({kText, kText}, call); });
  EXPECT_EQ(e.message, "closure argument 1 must be int, got text.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(7));
  e = error_of([&] { result_type({kInt, kInt}, call); });
  EXPECT_EQ(e.message, "closure argument 2 must be text, got int.");
}

class ClosureTest : public testing::Test {
 protected:
  ClosureTest() { env_.functions = default_functions(); }

  // The parsed tree is a temporary here, so the returned closure has to keep its own body alive
  // for later calls.
  Value make(std::string text, const RowMap* row = nullptr) {
    return evaluate_node(*syntax::parse(std::move(text)), env_, row);
  }
  // Goes straight to the body, past the argument checks of an ordinary call, so the caller must
  // pass values in the right number and order.
  static Value call(const Value& closure, std::vector<Value> args) {
    return closure.as_function().spec->implementation.eager_body()(args);
  }

  Environment env_;
};

TEST_F(ClosureTest, IsAFunctionValueWithItsSignature) {
  const Value f = make("|a: int, b: text| b");
  ASSERT_TRUE(f.is(values::Kind::Function));
  const FunctionSpec& spec = *f.as_function().spec;
  // The result type is not written in the source; it is inferred from the body, which is just the
  // text parameter b.
  EXPECT_EQ(f.as_function().type, Type::function({kInt, kText}, kText));
  EXPECT_EQ(spec.name, "<closure>");
  // Both bounds equal the number of parameters: a closure has no optional arguments.
  EXPECT_EQ(spec.min_args, 2u);
  EXPECT_EQ(spec.max_args, std::optional<size_t>(2));
  EXPECT_EQ(spec.signature, std::optional<Type>(f.as_function().type));
  EXPECT_FALSE(spec.is_builtin());
  EXPECT_EQ(call(f, {Value::integer(1), Value::text("b")}).as_text(), "b");
}

TEST_F(ClosureTest, KeepsTheRowItWasMadeIn) {
  // Cells pair with the keys by index, so price is 4 in this row, and calling the closure with 3
  // gives 4 * 3 = 12.
  RowMap row(std::make_shared<const RowKeys>(std::vector<std::string>{"price"}), {Value::integer(4)});
  const Value f = make("|k: int| [Price] * k", &row);
  // Called later, with no row at hand.
  EXPECT_EQ(call(f, {Value::integer(3)}).as_int(), 12);

  // The body is checked against the row's cells when the closure is made.
  RowMap texts(std::make_shared<const RowKeys>(std::vector<std::string>{"price"}), {Value::text("a")});
  // The error comes from make itself; the closure is never called.
  auto e = error_of([&] { make("|k: int| [Price] * k", &texts); });
  EXPECT_EQ(e.message, "\"*\" is not defined for a text value and a whole number.");
}

TEST_F(ClosureTest, KeepsWhatItReadsAndNothingElse) {
  env_.variables.insert_or_assign("y", Value::integer(10));
  const Value f = make("|x: int| x + y");
  // The variable must really be overwritten for this to prove anything: emplace would leave 10 in
  // place. The result 1 + 10 = 11 shows that the closure uses the value from when it was made, not
  // 99.
  env_.variables.insert_or_assign("y", Value::integer(99));
  EXPECT_EQ(call(f, {Value::integer(1)}).as_int(), 11);
  // An error without a position takes the body's (a binary node's is its
  // operator's).
  const Value g = make("|x: int| 1 // x");
  auto e = error_of([&] { call(g, {Value::integer(0)}); });
  EXPECT_EQ(e.message, "Cannot divide by zero.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(11));
}

TEST_F(ClosureTest, AnUnannotatedParameterNeverReachesTheEvaluator) {
  // The evaluator relies on each parameter having a type by now. A missing one is a broken
  // precondition, so it is a logic_error and not a message for the script's author.
  EXPECT_THROW(make("|x| x"), std::logic_error);
}

TEST(SessionWithClosures, AClosureOutlivesTheRunThatMadeIt) {
  Calculator calc = Calculator::with_functions(default_functions());
  calc.eval("let mut k = 3\nlet times = |x: int| x * k");
  // A new k does not reach the closure: times(14) is still 14 * 3 = 42, where the new value would
  // give 1400.
  calc.eval("let k = 100");
  EXPECT_EQ(calc.eval("times(14)").value.as_int(), 42);
  auto e = error_of([&] { calc.eval("times(\"a\")"); });
  // The message names the variable the closure was called through, where closure_result_type on
  // its own says "closure argument".
  EXPECT_EQ(e.message, "times() argument 1 must be int, got text.");
}

TEST(UncheckedMatch, WithoutAMatchingArmIsReportedAsABug) {
  Environment env{{}, default_functions()};
  // evaluate_node is called without the check that would refuse this match: 3 meets only an arm
  // for 1. The reported position 4 is where match starts.
  auto e = error_of([&] { evaluate_node(*syntax::parse("1 + match 3 { 1 => 2 }"), env, nullptr); });
  EXPECT_EQ(e.message,
            "No arm of this match matched, and it has no '_' catch-all. This should be unreachable — check_types is "
            "supposed to prove every case is covered before allowing that. Please report this as a bug.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(4));
  EXPECT_FALSE(e.category);
}

TEST(MatchHelpers, MissingEnumVariants) {
  FunctionTable functions;
  functions.insert("Size", share(FunctionSpec::new_enum("Size", {"S", "M", "L"}, false)));
  functions.insert("Oops", share(FunctionSpec::new_enum("Oops", {"Bad"}, true)));
  functions.insert("Point", share(FunctionSpec::new_struct("Point", {{"x", kInt}})));
  using List = std::optional<std::vector<std::string>>;
  // The variants not covered come back in declaration order.
  EXPECT_EQ(missing_enum_variants("Size", {"M"}, functions), List({"S", "L"}));
  // The order of the covered names does not matter. An empty list means full coverage, while
  // nullopt below means that the name is no enum at all.
  EXPECT_EQ(missing_enum_variants("Size", {"L", "S", "M"}, functions), List(std::vector<std::string>{}));
  EXPECT_EQ(missing_enum_variants("Oops", {}, functions), List({"Bad"}));
  EXPECT_EQ(missing_enum_variants("Point", {}, functions), std::nullopt);
  EXPECT_EQ(missing_enum_variants("int", {}, functions), std::nullopt);
}

TEST(MatchHelpers, ArmTypesWidenToTheirCommonType) {
  // Starts empty and is carried from arm to arm: the first arm sets int, a blank arm widens it to
  // int?, and a text arm fits neither and is refused at its own position.
  std::optional<Type> so_far;
  check_match_arm_type(so_far, kInt, 0);
  EXPECT_EQ(so_far, std::optional<Type>(kInt));
  check_match_arm_type(so_far, Type::flat("blank"), 0);
  EXPECT_EQ(so_far->to_string(), "int?");
  auto e = error_of([&] { check_match_arm_type(so_far, kText, 12); });
  EXPECT_EQ(e.message, "A match's arms must all have the same type; got int? and text.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(12));
}

TEST(EnumEquality, TheOrdinalTakesPart) {
  // A second declaration of the name is refused, so a session never holds
  // two enums of one name; a value with another ordinal can only come from
  // outside (a host setting a variable).
  Calculator calc = Calculator::with_functions(default_functions());
  calc.eval("enum Size { Small, Large }");
  auto e = error_of([&] { calc.eval("enum Size { Large, Small }"); });
  EXPECT_NE(e.message.find("already exists"), std::string::npos) << e.message;
  // Ordinals count from 0 in declaration order. Large is still 1, so the refused declaration,
  // which would have made it 0, left the first one in force.
  EXPECT_EQ(calc.eval("Size::Large").value.as_enum().ordinal, 1u);

  // Same enum and variant name as Size::Large but ordinal 0 instead of 1, which is enough to make
  // the two unequal.
  calc.set("other", Value::enum_value(values::EnumValue{"Size", "Large", 0, false}));
  EXPECT_FALSE(calc.eval("other == Size::Large").value.as_bool());
  EXPECT_EQ(equals(calc.eval("Size::Large").value, calc.eval("Size::Large").value), std::optional<bool>(true));
}

}  // namespace
}  // namespace zelk::eval
