// The logic built-ins as entries: their static types, which an expression
// alone cannot show, and the condition of if taken as true only when it is
// the boolean true. Their values and messages are tested as scripts.
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/run_pass.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

// The built-ins are tested from three sides, all against default_functions(). Static types come
// from parsing an expression and running only the checker over it, with variables given as types
// and no values. Run-time behaviour comes from handing a parsed expression straight to the
// evaluator, which lets in values the checker would refuse. The last test reads the function table
// itself, for arity and laziness.
Type flat(std::string_view name) { return Type::flat(name); }
// The type written int? for "int": the named type or blank. It serves both for variables that may
// be blank and for expected results.
Type optional(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }

// Parses and types the text without evaluating it. A type error leaves as an ExpressionError,
// which the tests of messages catch themselves.
Type check(std::string text, const VariableTypes& variables = {}) {
  return check_types(*syntax::parse(std::move(text)), variables, default_functions(), nullptr);
}

// A fallback that can't be blank removes blank from the result: coalesce(n, 0) with n of int? is
// int. blank_if adds it: blank_if(2.5, 0.0) is decimal?, though 2.5 differs from 0.0. The parse
// functions are typed by what they may return, not by the text given, so parse_date("1") is still
// date or error.
TEST(Logic, ResultTypes) {
  const VariableTypes variables{{"n", optional("int")}, {"flag", flat("boolean")}, {"s", optional("text")}};
  struct Case {
    std::string_view expression;
    Type type;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"if(flag, 1, blank())", optional("int")},
           {"if(flag, blank(), \"a\")", optional("text")},
           {"coalesce(n, 0)", flat("int")},
           {"coalesce(s, blank(), \"\")", flat("text")},
           {"blank_if(n, 0)", optional("int")},
           {"blank_if(2.5, 0.0)", optional("decimal")},
           {"parse_int(\"1\")", Type::union_of({flat("int"), flat("error")})},
           {"parse_decimal(\"1\")", Type::union_of({flat("decimal"), flat("error")})},
           {"parse_date(\"1\")", Type::union_of({flat("date"), flat("error")})},
           {"error(\"x\")", flat("error")},
           {"not flag", flat("boolean")},
           {"and(flag, true, false)", flat("boolean")},
       }) {
    // The copy is needed because check() takes a std::string, and a string_view does not convert
    // to one implicitly.
    EXPECT_EQ(check(std::string(c.expression), variables), c.type) << c.expression;
  }
}

// Without narrowing, if(n is int, n, 0) would keep the blank of n in its result. The test works in
// both directions: "n is blank" leaves int for the else branch, and "r is error" makes r::message
// readable in the first.
TEST(Logic, NarrowingIfTypesEachBranchWithItsPartOfTheVariable) {
  const VariableTypes variables{{"n", optional("int")}, {"r", Type::union_of({flat("int"), flat("error")})}};
  EXPECT_EQ(check("if(n is int, n, 0)", variables), flat("int"));
  EXPECT_EQ(check("if(n is blank, 0, n)", variables), flat("int"));
  EXPECT_EQ(check("if(r is error, r::message, \"ok\")", variables), flat("text"));
  // A test covering every member leaves the else branch the full type.
  EXPECT_EQ(check("if(n is int | blank, 1, n)", variables), optional("int"));
  try {
    check("if(n is int, n, \"a\")", variables);
    ADD_FAILURE() << "branches of int and text joined";
  } catch (const values::ExpressionError& e) {
    // The message says int, not int?, because n has already been narrowed in the first branch.
    // Position 0 is the start of the if call.
    EXPECT_EQ(e.message, "Both branches of if() must have the same type (got int and text).");
    EXPECT_EQ(e.position, 0u);
  }
}

TEST(Logic, OnlyTheBooleanTrueTakesTheFirstBranch) {
  // The checker admits only boolean conditions; a blank can still arrive
  // at run time from a variable of the session.
  for (const auto& [condition, expected] : std::initializer_list<std::pair<Value, int64_t>>{
           {Value::boolean(true), 1}, {Value::boolean(false), 2}, {Value::blank(), 2}}) {
    // The evaluator is called without the checker, which is how a blank condition gets as far as
    // if.
    Environment env{{{"c", condition}}, default_functions()};
    // The expected number names the branch taken: 1 for the first, 2 for the else branch.
    EXPECT_EQ(evaluate_node(*syntax::parse("if(c, 1, 2)"), env, nullptr).as_int(), expected);
    // and and or read a blank like false.
    EXPECT_EQ(evaluate_node(*syntax::parse("and(c, true)"), env, nullptr).as_bool(), expected == 1);
    // The second argument is neutral in both calls, true for and, false for or, so the result
    // depends on c alone.
    EXPECT_EQ(evaluate_node(*syntax::parse("or(c, false)"), env, nullptr).as_bool(), expected == 1);
  }
}

// A maximum of nullopt means any number of arguments from the minimum up. Of these entries only
// if, and and or are lazy; coalesce is eager, so its body receives values already computed.
TEST(Logic, EntriesAndTheirArity) {
  const FunctionTable& table = default_functions();
  struct Row {
    std::string_view name;
    size_t min;
    std::optional<size_t> max;
    bool lazy;
  };
  for (const Row& r : std::initializer_list<Row>{{"coalesce", 2, std::nullopt, false},
                                                  {"xor", 2, std::nullopt, false},
                                                  {"blank_if", 2, 2, false},
                                                  {"if", 3, 3, true},
                                                  {"and", 2, std::nullopt, true},
                                                  {"or", 2, std::nullopt, true},
                                                  {"not", 1, 1, false},
                                                  {"error", 1, 1, false},
                                                  {"parse_int", 1, 1, false},
                                                  {"parse_decimal", 1, 1, false},
                                                  {"parse_date", 1, 1, false}}) {
    const FunctionSpec* spec = table.find(r.name);
    // This must be an ASSERT: the lines below dereference the entry, and a missing name gives
    // none.
    ASSERT_TRUE(spec) << r.name;
    EXPECT_EQ(spec->min_args, r.min) << r.name;
    EXPECT_EQ(spec->max_args, r.max) << r.name;
    EXPECT_EQ(spec->implementation.is_lazy(), r.lazy) << r.name;
    EXPECT_TRUE(spec->is_builtin()) << r.name;
    EXPECT_FALSE(spec->row_argument) << r.name;
  }
}

}  // namespace
}  // namespace zelk::eval
