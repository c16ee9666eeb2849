// The session: what successful runs leave behind, the rules of its pre-pass,
// and what failed runs and checks leave untouched.
#include "engine/session/calculator.h"

#include <fmt/format.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/limits.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

Calculator session() { return Calculator::with_functions(default_functions()); }

ExpressionError eval_error(Calculator& calc, std::string_view text) {
  try {
    calc.eval(text);
  } catch (const ExpressionError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for: " << text;
  return ExpressionError();
}

const Value* variable(const Calculator& calc, const std::string& name) {
  auto it = calc.variables().find(name);
  return it == calc.variables().end() ? nullptr : &it->second;
}

TEST(Calculator, EmptyTextBindsNothing) {
  Calculator calc = session();
  Evaluated e = calc.eval("");
  EXPECT_TRUE(e.value.is_blank());
  EXPECT_EQ(e.type, Type::flat("blank"));
  EXPECT_TRUE(calc.variables().empty());
}

TEST(Calculator, UnderscoreHoldsTheLastExpressionResult) {
  Calculator calc = session();
  calc.eval("1 + 2");
  ASSERT_TRUE(variable(calc, "_"));
  EXPECT_EQ(variable(calc, "_")->as_int(), 3);
  EXPECT_TRUE(calc.let_kinds().empty());
  EXPECT_EQ(calc.eval("_ * 10").value.as_int(), 30);
  calc.eval("let a = 5");
  EXPECT_FALSE(variable(calc, "_"));
  EXPECT_EQ(variable(calc, "a")->as_int(), 5);
  calc.eval("a");
  ASSERT_TRUE(variable(calc, "_"));
  calc.eval("");  // a blank result removes it too
  EXPECT_FALSE(variable(calc, "_"));
}

TEST(Calculator, ImmutableVariablesCannotBeBoundAgain) {
  Calculator calc = session();
  calc.eval("let x = 1");
  ExpressionError e = eval_error(calc, "let x = 2");
  EXPECT_EQ(e.message, "\"x\" is immutable. Declare it with \"let mut\" to rebind it.");
  EXPECT_EQ(e.category, ErrorCategory::Name);
  EXPECT_EQ(e.position, std::optional<uint64_t>(4));
  EXPECT_FALSE(e.first_defined);
  EXPECT_EQ(variable(calc, "x")->as_int(), 1);
  // Also within one script, with the first let as first definition.
  Calculator fresh = session();
  e = eval_error(fresh, "let z = 1\nlet z = 2");
  EXPECT_EQ(e.message, "\"z\" is immutable. Declare it with \"let mut\" to rebind it.");
  EXPECT_EQ(e.first_defined, std::optional<uint64_t>(0));
  EXPECT_FALSE(variable(fresh, "z"));
}

TEST(Calculator, MutableVariablesKeepTheirType) {
  Calculator calc = session();
  calc.eval("let mut x = 1");
  calc.eval("let x = 2");
  EXPECT_EQ(variable(calc, "x")->as_int(), 2);
  EXPECT_TRUE(calc.let_kinds().at("x"));  // still mutable
  ExpressionError e = eval_error(calc, "let x = \"a\"");
  EXPECT_EQ(e.message, "\"x\" is int; changing it to text needs an explicit cast, e.g. 'let x = x::TEXT'.");
  EXPECT_EQ(e.category, ErrorCategory::Type);
  EXPECT_EQ(e.position, std::optional<uint64_t>(0));
  // Within one script as well.
  Calculator fresh = session();
  e = eval_error(fresh, "let mut y = 1\nlet y = 1.5");
  EXPECT_EQ(e.message, "\"y\" is int; changing it to decimal needs an explicit cast, e.g. 'let y = y::DECIMAL'.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(14));
}

TEST(Calculator, VariablesPutInWithSetFollowNoRule) {
  Calculator calc = session();
  calc.set("__view", Value::integer(1));
  calc.eval("let __view = \"now text\"");
  EXPECT_EQ(variable(calc, "__view")->as_text(), "now text");
  EXPECT_FALSE(calc.let_kinds().at("__view"));
}

TEST(Calculator, AFailedRunChangesNothing) {
  Calculator calc = session();
  calc.eval("let a = 1");
  const FunctionTable before = calc.functions();
  (void)eval_error(calc, "let b = 2\nlet c = b / 0");
  EXPECT_FALSE(variable(calc, "b"));
  EXPECT_FALSE(calc.let_kinds().contains("b"));
  EXPECT_EQ(calc.variables().size(), 1u);
  EXPECT_TRUE(calc.functions().shares_with(before));
}

TEST(Calculator, CheckNeverChangesTheSession) {
  Calculator calc = session();
  calc.eval("let d = 0");
  EXPECT_EQ(calc.check("10 / d"), Type::flat("decimal"));  // depends on a value: fine statically
  EXPECT_EQ(calc.check("let e = 5"), Type::flat("int"));
  EXPECT_FALSE(variable(calc, "_"));
  EXPECT_FALSE(variable(calc, "e"));
  EXPECT_FALSE(calc.let_kinds().contains("e"));
  // The pre-pass applies to checks too.
  EXPECT_THROW(calc.check("let d = 1"), ExpressionError);
  EXPECT_NO_THROW(calc.check_mutability("let f = 1\nlet g = f"));
}

// Texts over the limit are refused before the pre-pass reads them, even
// when they have an earlier error.
TEST(Calculator, OverLongTextsAreRefusedFirst) {
  Calculator calc = session();
  std::string text = "let x = (" + std::string(kMaxScriptBytes, ' ');
  for (int check = 0; check < 2; ++check) {
    try {
      if (check)
        calc.check(text);
      else
        calc.eval(text);
      FAIL();
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, "The expression is too long.");
      EXPECT_FALSE(e.position);
      EXPECT_FALSE(e.category);
    }
  }
}

TEST(Calculator, PrePassErrorsBecomeTypeErrors) {
  FunctionTable table = default_functions();
  table.insert("m", share(FunctionSpec::new_module("m", "stats", {})));
  Calculator calc = Calculator::with_functions(table);
  ExpressionError e = eval_error(calc, "let m = 1");
  EXPECT_EQ(e.message, "\"m\" is already declared as a module; it can't also be a variable name.");
  EXPECT_EQ(e.category, ErrorCategory::Type);
}

TEST(Calculator, DestructuringTwiceInOneSession) {
  // `at` stands in for the collection built-in that reads an element.
  FunctionTable table = default_functions();
  table.insert("at", share(FunctionSpec::new_eager("at", 2, 2, fixed_category("int"), [](std::vector<Value> args) {
                 return args[0].as_array().values.at(static_cast<size_t>(args[1].as_int()));
               })));
  Calculator calc = Calculator::with_functions(std::move(table));
  calc.set("xs", Value::array(values::Array{{Value::integer(1), Value::integer(2)}, Type::flat("int")}));
  calc.eval("let a, b = xs");
  EXPECT_EQ(calc.eval("let c, d = xs\nd").value.as_int(), 2);
  EXPECT_FALSE(calc.let_kinds().contains("__destructure_0"));
  // The names the pattern binds follow the session's rules like any let.
  EXPECT_EQ(eval_error(calc, "let a, b = xs").message, "\"a\" is immutable. Declare it with \"let mut\" to rebind it.");
}

// Two project modules held in memory; "lib/other" has a member named like
// one of "lib/tax"'s.
class TaxModules final : public ModuleSource {
 public:
  ModuleLoad load(std::string_view name) const override {
    if (name == "lib/tax") return ModuleLoad::found("fn rate() -> int = 7\nstruct Band { top: int }\nenum Kind { Low, High }");
    if (name == "lib/other") return ModuleLoad::found("fn rate() -> int = 9");
    return ModuleLoad::missing();
  }
};

TEST(Calculator, ImportingAModuleAgainInALaterRunGivesTheSameAnswer) {
  const char* scripts[] = {
      "import \"lib/tax\"\nrate() + Band { top: 1 }::top",
      "import \"lib/tax\" exposing rate, Band\nrate() + Band { top: 1 }::top",
      "import \"lib/tax\" as t\nt::rate() + t::Band { top: 1 }::top",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    Calculator calc = session().with_modules(std::make_shared<TaxModules>());
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(calc.check(script), Type::flat("int"));
      EXPECT_EQ(values::format_result(calc.eval(script).value), "8");
    }
  }
  // Every form after every other.
  Calculator calc = session().with_modules(std::make_shared<TaxModules>());
  for (const char* script : scripts) EXPECT_EQ(values::format_result(calc.eval(script).value), "8") << script;
}

TEST(Calculator, AnEarlierImportStillClashesWithAnotherModulesMember) {
  Calculator calc = session().with_modules(std::make_shared<TaxModules>());
  calc.eval("import \"lib/tax\"");
  EXPECT_EQ(eval_error(calc, "import \"lib/other\"").message,
            "\"rate\" from module \"lib/other\" is already declared as a function. Import the module with 'as NAME' "
            "to keep its members in their own namespace.");
  // So does the session's own function with an imported member's name.
  Calculator own = session().with_modules(std::make_shared<TaxModules>());
  own.eval("fn rate() -> int = 1");
  EXPECT_EQ(eval_error(own, "import \"lib/tax\"").message,
            "\"rate\" from module \"lib/tax\" is already declared as a function. Import the module with 'as NAME' "
            "to keep its members in their own namespace.");
  // A failed run leaves no record of its imports behind.
  Calculator failed = session().with_modules(std::make_shared<TaxModules>());
  (void)eval_error(failed, "import \"lib/other\"\nlet x = 1 / 0");
  failed.eval("fn rate() -> int = 1");
  EXPECT_EQ(eval_error(failed, "import \"lib/other\"").message,
            "\"rate\" from module \"lib/other\" is already declared as a function. Import the module with 'as NAME' "
            "to keep its members in their own namespace.");
}

// Each step runs in the same session, in order; a step with a value checks
// its int result. Row expressions over 100 elements are long enough for the
// compiled loops, so these also hold what those loops read against what the
// session binds.
struct SessionStep {
  const char* script;
  std::optional<int64_t> value = std::nullopt;
};

void run_steps(const char* what, std::initializer_list<SessionStep> steps) {
  Calculator calc = session();
  for (const SessionStep& step : steps) {
    const Evaluated e = calc.eval(step.script);
    if (step.value) {
      EXPECT_EQ(e.value.as_int(), *step.value) << what << ": " << step.script;
    }
  }
}

TEST(Calculator, NamesReadWhatTheSessionBindsAtEachRun) {
  run_steps("an array read by index, rebound between two runs of the same loop",
            {{"let mut a = map(range(0, 100), [_])"},
             {"reduce(range(0, 100), 0, [acc] + at(a, [_]))", 4950},
             {"let a = map(range(0, 100), [_] * 2)"},
             {"reduce(range(0, 100), 0, [acc] + at(a, [_]) + len(a))", 19900}});
  run_steps("a closure keeps what it captured when the variable is rebound in a later run",
            {{"let mut k = 2"},
             {"let times = |x: int| x * k"},
             {"let k = 5"},
             {"reduce(range(0, 100), 0, [acc] + times([_]))", 9900},
             {"reduce(range(0, 100), 0, [acc] + [_] * k)", 24750}});
  run_steps("the session's `_` is a variable; [_] is the element",
            {{"1000", 1000},
             {"reduce(range(0, 100), 0, [acc] + [_] + _)", 104950},
             {"reduce(map(range(0, 100), [_] - _), 0, [acc] + [_])", -10490050}});
  run_steps("a function declared in a later run is called by a loop of that run",
            {{"fn step(x: int) -> int = x + 1"},
             {"reduce(range(0, 100), 0, [acc] + step([_]))", 5050},
             {"fn fact(n: int) -> int = if n < 2 then 1 else n * fact(n - 1)"},
             {"reduce(range(0, 100), 0, [acc] + fact(5) - step([_]))", 6950}});
}

}  // namespace
}  // namespace zelk::eval

namespace zelk::eval {
namespace {

// "ok", or the headline of the check's error.
std::string check_outcome(std::string_view text) {
  try {
    session().check(text);
    return "ok";
  } catch (const ExpressionError& e) {
    return e.headline();
  }
}

// A check comes before any run: what it evaluates of a script (constants,
// declared defaults, constant parts of expressions) runs under a budget of
// steps and bytes. Past it a constant or default is left to the run and
// known by its expression's type, a constant part is left unfolded, and the
// run evaluates everything as ever.
TEST(Calculator, ACheckEvaluatesConstantsUnderABudget) {
  // A sum walks its 1,500,000 elements: that many steps and four for the
  // nodes, past the budget; each range's 48,000,000 bytes stay inside it.
  const std::string sums = "const a1 = sum(range(0, 1500000))\nconst a2 = sum(range(0, 1500000))\na1 + a2";
  const struct {
    std::string script;
    std::string outcome;
  } cases[] = {
      {sums, "ok"},
      {"const big = range(0, 3000000)\nlen(big)", "ok"},
      {"fn f(x: int = sum(range(0, 1500000))) -> int = x\nf()", "ok"},
      {"struct S { n: int = sum(range(0, 1500000)) }\nS{}::n", "ok"},
      // What a constant left to the run is, its expression says.
      {"const big = range(0, 3000000)\nbig + \"a\"",
       "TypeError: \"+\" is not defined for array{int} and a text value."},
      {"fn f(x: int = sum(range(0, 1500000))) -> int = x\nf(\"a\")",
       "TypeError: f() argument 1 (x) must be int, got text."},
      // A constant part past the budget is not folded, and no error.
      {"let x = sum(range(0, 1500000))\nx", "ok"},
      {"let x = sum(range(0, 1500000))\nlet y = 1 / 0", "ok"},
      {"const small = sum(range(0, 1000))\nsmall", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_outcome(c.script), c.outcome) << c.script;
  Calculator calc = session();
  EXPECT_EQ(calc.eval(sums).value.as_int(), 2 * 1124999250000);
}

// At the budget's limits and one past them, told by the type the check
// knows the constant by: its value's (int) when it was worked out, its
// expression's (int?) when it was left to the run. len(range(0, n)) takes
// four steps for its nodes and n for the elements len walks, the test
// around it four more; range(0, n) makes n values.
TEST(Calculator, ACheckEvaluatesConstantsUpToItsLimits) {
  const std::string optional =
      "TypeError: \"+\" is not defined for int? and a whole number. A value that may be blank or an error has to be "
      "narrowed first — with 'is', match, coalesce(), or try.";
  const auto walked = [](uint64_t n) {
    return fmt::format("const c = if len(range(0, {})) > 0 then 1 else blank()\nc + 1", n);
  };
  const uint64_t elements = kCheckSteps - 8;
  EXPECT_EQ(check_outcome(walked(elements)), "ok");
  EXPECT_EQ(check_outcome(walked(elements + 1)), optional);
  const auto made = [](uint64_t n) {
    return fmt::format("const c = if range(0, {}) is array{{int}} then 1 else blank()\nc + 1", n);
  };
  const uint64_t values = kCheckBytes / sizeof(Value);
  EXPECT_EQ(check_outcome(made(values)), "ok");
  EXPECT_EQ(check_outcome(made(values + 1)), optional);
}

// What a check spent on the constants it leaves to the run is given back,
// so that a cheap constant after them is still worked out and 1 / zero
// found; for so many of them, after which the rest is left to the run.
TEST(Calculator, ACheckGivesBackWhatItLeftToTheRunUpToItsLimits) {
  const auto script = [](uint64_t costly) {
    std::string text;
    for (uint64_t i = 0; i < costly; ++i) text += fmt::format("const big{} = range(0, 3000000)\n", i);
    return text + "const zero = 0\n1 / zero";
  };
  EXPECT_EQ(check_outcome(script(kCheckGiveBacks)), "DivisionByZeroError: Cannot divide by zero.");
  EXPECT_EQ(check_outcome(script(kCheckGiveBacks + 1)), "ok");
}

// A check whose time its constants spent still types the whole script: its
// constants are left to the run and known by their expressions' types, and
// what the check must do to type the rest (declare the modules it imports,
// those written in the language included) still gets done. Here the time
// is up before the check begins, as when costly constants used it.
TEST(Calculator, ACheckPastItsTimeTypesWhatItLeftToTheRun) {
  const struct {
    std::string script;
    std::string type;
  } cases[] = {
      {"import \"finance\" exposing irr\nconst a = range(-10, 1000)\nconst r = irr(a, -0.9)\nr", "decimal"},
      {"const a = range(-10, 1000)\nimport \"finance\" exposing npv\nconst r = npv(0.1, a)\nr * 2", "decimal"},
      {"import \"stats\" as s\nlet m = s::mean(range(0, 1000) * 1.5)\nm", "decimal"},
      {"import \"math\" as m\nimport \"calendar\" as c\nconst x = len(range(0, 1000))\nm::sqrt(x)", "decimal"},
      {"import \"linalg\" exposing determinant, reshape\nconst d = determinant(reshape(range(1, 10), 3, 3))\nd",
       "int"},
  };
  for (const auto& c : cases) {
    RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      EXPECT_EQ(session().check(c.script).to_string(), c.type) << c.script;
    } catch (const ExpressionError& e) {
      ADD_FAILURE() << c.script << ": " << e.headline();
    }
  }
}

}  // namespace
}  // namespace zelk::eval
