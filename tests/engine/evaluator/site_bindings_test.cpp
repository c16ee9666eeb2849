// What names, column references and call sites remember between
// evaluations: one tree evaluated again under other row keys, other
// function tables and other variables must read what is bound now, never
// what was bound when the node first ran.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/run_pass.h"
#include "engine/parser/parser.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

RowMap row_of(std::vector<std::string> keys, std::vector<Value> cells) {
  return RowMap(std::make_shared<const RowKeys>(std::move(keys)), std::move(cells));
}

// An entry f(x) = x * factor.
FunctionSpecRef times(int64_t factor) {
  return share(FunctionSpec::new_eager(
      "f", 1, 1, [](const std::vector<Type>&, const syntax::Call&) { return Type::flat("int"); },
      [factor](std::vector<Value> args) { return Value::integer(args.front().as_int() * factor); }));
}

TEST(SiteBindings, AColumnReadsItsSlotInEachRowsKeys) {
  const auto node = syntax::parse("[a] * 10 + [b]");
  const Environment env{{}, default_functions()};
  // The same rows in other column orders, and key lists made and dropped
  // between evaluations so a new one may take a freed one's address.
  struct Case {
    std::vector<std::string> keys;
    std::vector<Value> cells;
  };
  const Case cases[] = {
      {{"a", "b"}, {Value::integer(1), Value::integer(2)}},
      {{"b", "a"}, {Value::integer(2), Value::integer(1)}},
      {{"c", "b", "a"}, {Value::text("x"), Value::integer(2), Value::integer(1)}},
      {{"b", "a"}, {Value::integer(2), Value::integer(1)}},
      {{"a", "b"}, {Value::integer(1), Value::integer(2)}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const RowMap row = row_of(c.keys, c.cells);
      EXPECT_EQ(evaluate_node(*node, env, &row).as_int(), 12) << c.keys.front();
      EXPECT_EQ(evaluate_node(*node, env, &row).as_int(), 12) << c.keys.front();
    }
  }
  const RowMap missing = row_of({"a"}, {Value::integer(1)});
  try {
    evaluate_node(*node, env, &missing);
    ADD_FAILURE() << "no error";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Unknown column \"b\" in row scope.");
  }
}

TEST(SiteBindings, ACallSiteFollowsTheFunctionTable) {
  const auto node = syntax::parse("f(5)");
  Environment env{{}, default_functions()};
  env.functions.insert("f", times(2));
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 10);

  // A copy that replaces the entry, and the first table again.
  Environment other = env;
  other.functions.insert("f", times(3));
  EXPECT_EQ(evaluate_node(*node, other, nullptr).as_int(), 15);
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 10);

  // A table changed in place (it shares its map with no copy).
  other = Environment{{}, default_functions()};
  other.functions.insert("f", times(4));
  EXPECT_EQ(evaluate_node(*node, other, nullptr).as_int(), 20);
  other.functions.insert("f", times(5));
  EXPECT_EQ(evaluate_node(*node, other, nullptr).as_int(), 25);
  other.functions.erase("f");
  try {
    evaluate_node(*node, other, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Unknown function: f().");
  }
}

TEST(SiteBindings, AVariableTakesABuiltInsCallOverAndGivesItBack) {
  const auto node = syntax::parse("abs(0 - 3)");
  Environment env{{}, default_functions()};
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 3);
  Environment shadowed = env;
  const FunctionSpecRef spec = times(7);
  shadowed.variables.insert_or_assign(
      "abs", Value::function(values::FunctionValue{Type::function({Type::flat("int")}, Type::flat("int")), spec}));
  EXPECT_EQ(evaluate_node(*node, shadowed, nullptr).as_int(), -21);
  // A variable that holds no function leaves the built-in the call.
  shadowed.variables.insert_or_assign("abs", Value::integer(1));
  EXPECT_EQ(evaluate_node(*node, shadowed, nullptr).as_int(), 3);
  // A row cell under the name takes it over as a variable does.
  const RowMap row = row_of({"abs"}, {Value::function(values::FunctionValue{
                                          Type::function({Type::flat("int")}, Type::flat("int")), spec})});
  EXPECT_EQ(evaluate_node(*node, env, &row).as_int(), -21);
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 3);
}

TEST(SiteBindings, ANameReadsTheVariablesOfEachEvaluation) {
  const auto node = syntax::parse("x + y");
  Environment env{{{"x", Value::integer(1)}, {"y", Value::integer(2)}}, default_functions()};
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 3);
  env.variables.insert_or_assign("x", Value::integer(40));
  EXPECT_EQ(evaluate_node(*node, env, nullptr).as_int(), 42);
  const Environment other{{{"y", Value::integer(5)}, {"x", Value::integer(6)}}, default_functions()};
  EXPECT_EQ(evaluate_node(*node, other, nullptr).as_int(), 11);
}

Calculator session() { return Calculator::with_functions(default_functions()); }

TEST(SiteBindings, AClosureKeepsWhatItCapturedAcrossRuns) {
  Calculator calc = session();
  calc.eval("let mut k = 2");
  calc.eval("let f = |x: int| x * k");
  EXPECT_EQ(calc.eval("f(3)").value.as_int(), 6);
  calc.eval("let k = 10");
  EXPECT_EQ(calc.eval("f(3)").value.as_int(), 6);
  EXPECT_EQ(calc.eval("reduce(range(0, 4), 0, [acc] + f([_]))").value.as_int(), 12);
  EXPECT_EQ(calc.eval("f(3) + k").value.as_int(), 16);
  // A closure made in a later run captures the new binding.
  calc.eval("let g = |x: int| x * k");
  EXPECT_EQ(calc.eval("f(1) + g(1)").value.as_int(), 12);
}

TEST(SiteBindings, TwoRunsOfOneScriptInASession) {
  Calculator calc = session();
  calc.eval("fn g(x: int) -> int = abs(x) + 1");
  const std::string script = "reduce(range(-3, 3), 0, [acc] + g([_]))";
  EXPECT_EQ(calc.eval(script).value.as_int(), 15);
  EXPECT_EQ(calc.eval(script).value.as_int(), 15);
  // A variable named like the built-in the body calls does not reach the
  // body: a user function sees only its parameters.
  calc.eval("let abs = |x: int| x * 100");
  EXPECT_EQ(calc.eval(script).value.as_int(), 15);
  EXPECT_EQ(calc.eval("abs(2) + g(-2)").value.as_int(), 203);
}

TEST(SiteBindings, AClosureCalledInItsOwnArgumentsAndThroughAParameter) {
  // Each call binds every parameter afresh: nothing of the call that gave
  // an argument is left over.
  Calculator calc = session();
  calc.eval("let add = |x: int, y: int| x + y");
  EXPECT_EQ(calc.eval("add(add(1, 2), add(add(3, 4), 5))").value.as_int(), 15);
  calc.eval("fn twice(h: (int) -> int, x: int) -> int = h(h(x))");
  calc.eval("let inc = |x: int| x + 1");
  EXPECT_EQ(calc.eval("twice(inc, inc(1))").value.as_int(), 4);
}

// One module whose text a test changes between runs.
class ChangingModules final : public ModuleSource {
 public:
  explicit ChangingModules(std::shared_ptr<const int> rate) : rate_(std::move(rate)) {}
  ModuleLoad load(std::string_view name) const override {
    if (name == "lib/rates") return ModuleLoad::found(fmt::format("fn rate() -> int = {}", *rate_));
    return ModuleLoad::missing();
  }

 private:
  std::shared_ptr<const int> rate_;
};

TEST(SiteBindings, AnImportInALaterRunRebindsTheNamesItBrings) {
  auto rate = std::make_shared<int>(7);
  Calculator calc = session().with_modules(std::make_shared<ChangingModules>(rate));
  calc.eval("import \"lib/rates\" exposing rate");
  // abs keeps the body off the fast path.
  calc.eval("fn total(x: int) -> int = abs(x) * rate()");
  const std::string script = "reduce(range(1, 3), 0, [acc] + rate() + total([_]))";
  EXPECT_EQ(calc.eval(script).value.as_int(), 7 + 7 + 14 + 7);
  *rate = 9;
  calc.eval("import \"lib/rates\" exposing rate");
  // The session's calls read the new member; a function declared before
  // the import keeps the table it was declared with.
  EXPECT_EQ(calc.eval(script).value.as_int(), 9 + 7 + 9 + 14);
  EXPECT_EQ(calc.eval("rate() + total(1)").value.as_int(), 16);
  calc.eval("fn later(x: int) -> int = abs(x) * rate()");
  EXPECT_EQ(calc.eval("later(1) + total(1)").value.as_int(), 16);
}

}  // namespace
}  // namespace zelk::eval
