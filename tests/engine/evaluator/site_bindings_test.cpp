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
#include "engine/formatting/format.h"
#include "engine/parser/parser.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"
#include "engine/values/collection.h"
#include "engine/values/date_time.h"
#include "engine/values/decimal.h"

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

TEST(SiteBindings, ALongRowKeyListTakesABuiltInsCallOverToo) {
  // Above eight keys a row looks names up by hash rather than by a scan.
  const auto node = syntax::parse("abs(0 - 3)");
  const Environment env{{}, default_functions()};
  std::vector<std::string> keys;
  std::vector<Value> cells;
  for (int i = 0; i < 9; ++i) {
    keys.push_back(fmt::format("c{}", i));
    cells.push_back(Value::integer(i));
  }
  const RowMap plain = row_of(keys, cells);
  EXPECT_EQ(evaluate_node(*node, env, &plain).as_int(), 3);
  keys.push_back("abs");
  cells.push_back(Value::function(
      values::FunctionValue{Type::function({Type::flat("int")}, Type::flat("int")), times(7)}));
  const RowMap shadowing = row_of(keys, cells);
  EXPECT_EQ(evaluate_node(*node, env, &shadowing).as_int(), -21);
  EXPECT_EQ(evaluate_node(*node, env, &plain).as_int(), 3);
}

// What a node gives, written out whole: the value's display text and type,
// or the error's category, message and position.
std::string outcome(const syntax::Node& node, const Environment& env, const RowMap* row = nullptr) {
  try {
    const Value v = evaluate_node(node, env, row);
    return fmt::format("{} : {}", values::format_result(v), values::type_of(v).to_string());
  } catch (const ExpressionError& e) {
    return fmt::format("{} at {}", e.headline(), e.position ? std::to_string(*e.position) : "none");
  }
}

// One node evaluated again and again answers as a node evaluated for the
// first time, whatever it kept from the values before.
void expect_as_fresh(const syntax::Node& kept, std::string_view text, const Environment& env,
                     const RowMap* row = nullptr) {
  const auto fresh = syntax::parse(std::string(text));
  const std::string expected = outcome(*fresh, env, row);
  EXPECT_EQ(outcome(kept, env, row), expected) << text;
  EXPECT_EQ(outcome(kept, env, row), expected) << text;
}

Value decimal(std::string_view text) { return Value::decimal(*values::Decimal::parse(text)); }

TEST(SiteBindings, ACastSiteTakesEachValueByItsOwnType) {
  const std::string text = "1 + len(x::TEXT) * 0 + x::INT";
  const auto node = syntax::parse(text);
  Environment env{{}, default_functions()};
  const Value values[] = {
      Value::integer(1234567), decimal("2.75"), Value::text("42"), Value::text("abc"),
      Value::boolean(true),    Value::integer(-5), Value::text(" 7 "),
      Value::date(*values::Date::from_ymd(2024, 3, 1)), decimal("-9.5"), Value::integer(8),
  };
  for (int round = 0; round < 2; ++round) {
    for (const Value& x : values) {
      env.variables.insert_or_assign("x", x);
      expect_as_fresh(*node, text, env);
    }
  }
  env.variables.insert_or_assign("x", Value::integer(1234567));
  EXPECT_EQ(outcome(*node, env), "1,234,568 : int");
  env.variables.insert_or_assign("x", decimal("2.75"));
  EXPECT_EQ(outcome(*node, env), "3 : int");
  // A converter's error keeps its own message, takes the category Cast and
  // the member's position; a missing row names both types.
  env.variables.insert_or_assign("x", Value::text("abc"));
  EXPECT_EQ(outcome(*node, env), "CastError: \"abc\" is not a valid integer. at 24");
  env.variables.insert_or_assign("x", Value::boolean(true));
  EXPECT_EQ(outcome(*node, env), "ValueError: Cannot cast boolean to int. at 24");

  // The same site inside a row expression, over the cells of one array.
  const std::string mapped = "map(xs, concat(\"id-\", [_]::TEXT))";
  const auto map_node = syntax::parse(mapped);
  env.variables.insert_or_assign(
      "xs", Value::array(values::Array::make({Value::integer(999), Value::integer(1000)}, Type::flat("int"))));
  EXPECT_EQ(outcome(*map_node, env), "[id-999, id-1,000] : array{text}");
  env.variables.insert_or_assign(
      "xs", Value::array(values::Array::make({decimal("0.5"), decimal("1000.25")}, Type::flat("decimal"))));
  expect_as_fresh(*map_node, mapped, env);
}

FunctionSpecRef enumeration(std::string name, std::vector<std::string> variants, bool error_set = false) {
  return share(FunctionSpec::new_enum(std::move(name), std::move(variants), error_set));
}

TEST(SiteBindings, AMemberSiteFollowsTheEnumsOfEachTable) {
  // Without a declared enum `Color`, text cast to COLOR is a colour; with
  // one, the same node converts the text to its variant.
  const std::string text = "s::Color";
  const auto node = syntax::parse(text);
  Environment plain{{{"s", Value::text("red")}}, default_functions()};
  Environment declared = plain;
  declared.functions.insert("Color", enumeration("Color", {"Red", "Green"}));
  Environment redeclared = declared;
  redeclared.functions.insert("Color", enumeration("Color", {"Green", "Red"}));
  Environment error_set = plain;
  error_set.functions.insert("Color", enumeration("Color", {"Red"}, true));

  for (int round = 0; round < 2; ++round) {
    for (const Environment* env : {&plain, &declared, &redeclared, &error_set, &declared})
      expect_as_fresh(*node, text, *env);
  }
  EXPECT_EQ(outcome(*node, plain), outcome(*syntax::parse("s::COLOR"), plain));
  EXPECT_EQ(evaluate_node(*node, declared, nullptr).as_enum().ordinal, 0u);
  EXPECT_EQ(evaluate_node(*node, redeclared, nullptr).as_enum().ordinal, 1u);
  EXPECT_FALSE(evaluate_node(*node, error_set, nullptr).is(values::Kind::Enum));

  // A table changed in place: the enum declared, then taken away.
  Environment changing{{{"s", Value::text("green")}}, default_functions()};
  expect_as_fresh(*node, text, changing);
  changing.functions.insert("Color", enumeration("Color", {"Red", "Green"}));
  EXPECT_EQ(outcome(*node, changing), "Color::Green : Color");
  changing.functions.erase("Color");
  expect_as_fresh(*node, text, changing);

  // A variant named through the enum, and a name that is no enum there.
  const std::string variant = "Color::Green::INT";
  const auto variant_node = syntax::parse(variant);
  for (const Environment* env : {&declared, &redeclared, &plain, &declared})
    expect_as_fresh(*variant_node, variant, *env);
  EXPECT_EQ(outcome(*variant_node, redeclared), "0 : int");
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
  // total's body runs on the fast path, its call of rate() through the stub the
  // import fills.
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
