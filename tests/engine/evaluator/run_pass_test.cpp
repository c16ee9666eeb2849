// The run pass: the outcome record, error positions and categories, the
// length limit, warnings, and deep scripts.
#include "engine/evaluator/run_pass.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/limits.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

// The variables are taken by value and moved on, so a caller can pass the same const map to
// several runs, as ArrayTooShortForItsPattern does with its pair.
Evaluated run(std::string_view text, Variables variables = {}) {
  return run_script_with(text, std::move(variables), default_functions(), nullptr);
}

// Gives back the error a script throws, copied out of the handler so the caller can look at its
// fields. Exceptions of other types are not caught and fail the test by themselves.
ExpressionError run_error(std::string_view text, Variables variables = {}) {
  try {
    run(text, std::move(variables));
  } catch (const ExpressionError& e) {
    return e;
  }
  // ADD_FAILURE rather than FAIL, because FAIL returns from the function without a value and does
  // not compile in one that returns an error. The test goes on with a default error.
  ADD_FAILURE() << "no error for: " << text;
  return ExpressionError();
}

TEST(RunPass, EmptyScript) {
  Evaluated e = run("");
  EXPECT_TRUE(e.value.is_blank());
  EXPECT_EQ(e.type, Type::flat("blank"));
  EXPECT_TRUE(e.variables.empty());
  EXPECT_TRUE(e.functions.empty());
  EXPECT_TRUE(e.warnings.empty());
  EXPECT_FALSE(e.last_let);
}

TEST(RunPass, LastStatementGivesValueTypeAndLastLet) {
  Evaluated e = run("let a = 5");
  EXPECT_EQ(e.value.as_int(), 5);
  EXPECT_EQ(e.type, Type::flat("int"));
  EXPECT_EQ(e.last_let, std::optional<std::string>("a"));

  // The last statement is now an expression, so last_let is empty although the script did bind a.
  // The binding itself is still returned among the variables.
  e = run("let a = 5\na * 2");
  EXPECT_EQ(e.value.as_int(), 10);
  EXPECT_FALSE(e.last_let);
  EXPECT_EQ(e.variables.size(), 1u);
}

TEST(RunPass, OnlyTheScriptsOwnBindingsAreReturned) {
  Evaluated read = run("x + 1", {{"x", Value::integer(2)}});
  EXPECT_EQ(read.value.as_int(), 3);
  EXPECT_TRUE(read.variables.empty());
  // The right side reads the x passed in, 2 + 1 = 3, and the let makes x the script's own. y was
  // passed in but not bound, so it stays out of the result.
  Evaluated rebound = run("let x = x + 1", {{"x", Value::integer(2)}, {"y", Value::integer(0)}});
  ASSERT_EQ(rebound.variables.size(), 1u);
  EXPECT_EQ(rebound.variables.at("x").as_int(), 3);
}

TEST(RunPass, ErrorsTakeTheInnermostNodesPositionAndThePassCategory) {
  // One failing script and what its error must hold. A null message leaves the wording unchecked,
  // as for the syntax error, where just position and category count.
  struct Row {
    const char* script;
    const char* message;
    uint64_t position;
    std::optional<ErrorCategory> category;
  };
  // Positions are zero-based offsets into the whole script, with the line break counted: "let a =
  // 1\n" takes 10, so the x after it is at 10. In "let y = x is text" the error sits on the "is",
  // 10 + 10 = 20, and for the unfinished "1 +" on the end of the text, 3.
  const Row rows[] = {
      {"1 + 1 / 0", "Cannot divide by zero.", 6, ErrorCategory::DivisionByZero},  // at the "/"
      {"1 / 0", "Cannot divide by zero.", 2, ErrorCategory::DivisionByZero},
      {"2 * (0 - 1)!", "Factorial (!) is not defined for negative numbers.", 11, ErrorCategory::Value},
      {"let a = 1\nx + 1", "Unknown variable \"x\".", 10, ErrorCategory::Name},
      {"\"a\" + 1", "\"+\" is not defined for a text value and a whole number.", 4, ErrorCategory::Type},
      {"1 +", nullptr, 3, ErrorCategory::Syntax},
      {"let x = 5\nlet y = x is text", "A value of type int can never be text.", 20, ErrorCategory::Type},
      {"fn f() -> decimal = 1", "f() declares return type decimal, but its body returns int.", 0,
       ErrorCategory::Type},
      {"let x = 1\nconst x = 2", "\"x\" is already a variable and cannot become a constant.", 16,
       ErrorCategory::Name},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    ExpressionError e = run_error(r.script);
    if (r.message) {
      EXPECT_EQ(e.message, r.message);
    }
    EXPECT_EQ(e.position, std::optional<uint64_t>(r.position));
    EXPECT_EQ(e.category, r.category);
  }
}

TEST(RunPass, AVariableMayNotTakeADeclaredName) {
  // The table is built here and given to run_script_with directly, since run() passes the default
  // functions and has no place for an extra module entry.
  FunctionTable table = default_functions();
  table.insert("m", share(FunctionSpec::new_module("m", "stats", {})));
  try {
    run_script_with("let q = 1\nlet m = 2", {}, table, nullptr);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "\"m\" is already declared as a module; it can't also be a variable name.");
    EXPECT_EQ(e.position, std::optional<uint64_t>(10));
    EXPECT_EQ(e.category, ErrorCategory::Name);
  }
  // A built-in's name is free, and the variable then hides the built-in.
  EXPECT_EQ(run("let pi = 3\npi + 1").value.as_int(), 4);
}

TEST(RunPass, ArrayTooShortForItsPattern) {
  const Variables pair{{"xs", Value::array(values::Array{{Value::integer(1), Value::integer(2)}, Type::flat("int")})}};
  // The leading let moves the failing statement to offset 10, so that its position can be told
  // from a plain 0.
  ExpressionError e = run_error("let q = 0\nlet a, b, c = xs", pair);
  EXPECT_EQ(e.message, "This pattern needs 3 values, but the array has 2.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(10));  // the let
  EXPECT_EQ(e.category, ErrorCategory::Index);
  // A pattern as long as the array takes each element in turn.
  EXPECT_EQ(run("let a, b = xs\nb - a", pair).value.as_int(), 1);
}

TEST(RunPass, LengthLimit) {
  // One digit and kMaxScriptBytes - 1 spaces make a script of exactly the limit, which must still
  // run. The script refused below is one byte longer.
  std::string at_limit = "1" + std::string(kMaxScriptBytes - 1, ' ');
  EXPECT_EQ(run(at_limit).value.as_int(), 1);
  values::clear_warnings();
  values::warn("kept");
  ExpressionError e = run_error(std::string(kMaxScriptBytes + 1, ' '));
  EXPECT_EQ(e.message, "The expression is too long.");
  EXPECT_FALSE(e.position);
  EXPECT_FALSE(e.category);
  // Refused before the run starts: the thread's warnings are untouched.
  EXPECT_EQ(values::current_warnings().texts(), std::vector<std::string>{"kept"});
  // The warnings belong to the thread and would outlive this test, so the "kept" one is taken away
  // again.
  values::clear_warnings();
}

TEST(RunPass, WarningsAppearOnceInOrder) {
  // "=" is used in the first and third statements but reported once, at the place of its first
  // use, ahead of "<>".
  Evaluated e = run("1 = 1\n2 <> 3\n3 = 3");
  EXPECT_EQ(e.warnings.texts(), (std::vector<std::string>{"Comparing with '=' is deprecated and will be removed; write '=='.",
                                                 "'<>' is deprecated and will be removed; write '!='."}));
}

// Warnings belong to one run: the next run on the same thread starts clean,
// whether the earlier one succeeded or failed.
TEST(RunPass, WarningsDoNotCarryOverToTheNextRun) {
  EXPECT_FALSE(run("1 = 1").warnings.empty());
  EXPECT_TRUE(run("1 == 1").warnings.empty());
  (void)run_error("1 = 1\nnope");
  EXPECT_TRUE(run("2 == 2").warnings.empty());
}

// A run started while another is in progress on the same thread keeps the
// outer run's warnings, and reports only its own.
TEST(RunPass, NestedRunKeepsTheOuterWarnings) {
  // Starts from an empty list, because the whole list is compared below and another test on this
  // thread may have left something in it.
  values::clear_warnings();
  values::warn("outer before");
  Evaluated inner = run("1 = 1");
  EXPECT_EQ(inner.warnings.texts(), std::vector<std::string>{"Comparing with '=' is deprecated and will be removed; write '=='."});
  values::warn("outer after");
  EXPECT_EQ(values::current_warnings().texts(), (std::vector<std::string>{"outer before", "outer after"}));
  // Also when the inner run fails.
  (void)run_error("1 = 1\nnope");
  EXPECT_EQ(values::current_warnings().texts(), (std::vector<std::string>{"outer before", "outer after"}));
  values::clear_warnings();
}

// Builds "1+1+...+1" of at most the given number of bytes. Each added term takes two, so the
// length is odd: 30000 gives 29999 bytes and 15000 ones.
std::string sum_of_ones(size_t bytes) {
  std::string s = "1";
  while (s.size() + 2 <= bytes) s += "+1";
  return s;
}

TEST(RunPass, DeepLeftLeaningScriptRuns) {
  const std::string script = sum_of_ones(kMaxScriptBytes);
  // 32768 ones take 1 + 2 * 32767 = 65535 bytes, so this number is tied to kMaxScriptBytes and has
  // to change along with it.
  EXPECT_EQ(run(script).value.as_int(), 32768);
  // An error deep inside is still positioned at its own node.
  std::string with_error = sum_of_ones(30000) + "+1/0" + sum_of_ones(30000).substr(1);
  // The second sum loses its leading 1 so that it goes on from the 0 as "+1+1...". The script has
  // 60001 bytes, below the limit, and its one "/" is at 30001 with 14999 further additions wrapped
  // around it.
  ExpressionError e = run_error(with_error);
  EXPECT_EQ(e.message, "Cannot divide by zero.");
  EXPECT_EQ(e.position, std::optional<uint64_t>(with_error.find('/')));
}

}  // namespace
}  // namespace zelk::eval
