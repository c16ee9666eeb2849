// The cast call form at check and run time (with built-in targets and with
// a generic function's type variable), and the predicates that tell casts
// from fields, variants and module members.
#include "engine/evaluator/cast_syntax.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/passes.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;
using values::TypeParam;

Type flat(std::string_view name) { return Type::flat(name); }

// The type a generic function's `T where T accepts int` carries.
Type type_variable(std::string name, std::vector<Type> accepts) {
  // Copying through the iterator pair turns each Type into a TypeParam, because the parameters of
  // a made type, the nested list's included, are TypeParams.
  std::vector<TypeParam> accepted(accepts.begin(), accepts.end());
  return Type::make("typevar", std::vector<TypeParam>{
                                   TypeParam(std::string("name"), flat(name)),
                                   TypeParam(std::string("supports"), Type::make("list", std::vector<TypeParam>{})),
                                   TypeParam(std::string("accepts"), Type::make("list", std::move(accepted))),
                               });
}

// The default functions plus one entry for each kind of name the tests resolve: a type variable,
// an enum, a struct, a module with its member, and a constant. The checking and running helpers
// both build their table here, so a name means the same to both.
FunctionTable functions() {
  FunctionTable table = default_functions();
  // T accepts int alone, so the checker passes cast(n, T) but refuses cast("a", T).
  table.insert("T", share(FunctionSpec::new_marker("T", TypeShape{TypeShape::TypeVariable{type_variable(
                                                                      "T", {flat("int")})}},
                                                   "a type variable")));
  table.insert("Color", share(FunctionSpec::new_enum("Color", {"Red"}, false)));
  table.insert("Point", share(FunctionSpec::new_struct("Point", {{"x", flat("int")}})));
  table.insert("geo", share(FunctionSpec::new_module("geo", "geo", {"Point"})));
  // A module's member has its own entry under the qualified name, beside the module's list of
  // members.
  table.insert("geo::Point", share(FunctionSpec::new_struct("geo::Point", {{"x", flat("int")}})));
  table.insert("LIMIT", share(FunctionSpec::new_marker("LIMIT", TypeShape{TypeShape::Constant{Value::integer(1)}},
                                                       "a constant")));
  return table;
}

// Only the first statement is used, and at(0) throws if the text holds none. The pointer is copied
// out because the parsed statements are gone once this returns.
syntax::NodePtr expression(std::string_view text) {
  return parse_statements(text).at(0).as<syntax::Statement::Expr>().expr;
}

// The reference points into the node, so the caller must keep a NodePtr to it for as long as the
// call is used.
const syntax::Call& call_of(const syntax::NodePtr& node) { return node->as<syntax::Call>(); }

// The call's type, or its error message.
std::string check_call(std::string_view text) {
  syntax::NodePtr node = expression(text);
  const FunctionTable table = functions();
  // The same two names get values in run_call, so one text can go through both helpers.
  VariableTypes types{{"n", flat("int")}, {"d", flat("duration")}};
  try {
    return check_cast_call(call_of(node), CheckScope{types, table, nullptr}).to_string();
  } catch (const ExpressionError& e) {
    return e.message;
  }
}

// The call's value, or its error message; `bound` is what T stands for.
std::string run_call(std::string_view text, std::optional<Type> bound = std::nullopt) {
  syntax::NodePtr node = expression(text);
  // 90 * 60'000'000'000 = 5'400'000'000'000, shown in minutes, which is why cast(d, INT) runs to
  // 90.
  const values::Duration ninety_minutes{0, values::i128(90) * 60'000'000'000, values::DurationUnit::Minute};
  Environment env{Variables{{"n", Value::integer(5)}, {"d", Value::duration(ninety_minutes)}}, functions()};
  // The binding's key is "%T", not "T". With no bound type the key stays absent, which the last
  // type variable case relies on.
  if (bound) env.variables["%T"] = Value::type(*bound);
  try {
    // Formatting keeps the kind of number visible: an int gives "5", a decimal "5.0".
    return values::format_result(evaluate_cast_call(call_of(node), env, nullptr));
  } catch (const ExpressionError& e) {
    return e.message;
  }
}

constexpr std::string_view kUsage = "cast() takes a value and a type, e.g. cast(x, DECIMAL) or cast(1, T).";

TEST(CastCall, RefusesAnythingButAValueAndABareName) {
  // In order: too few arguments, too many, then a text, a cast and a call where the bare type name
  // belongs.
  for (std::string_view text : {"cast(5)", "cast(5, DECIMAL, 1)", "cast(5, \"DECIMAL\")", "cast(5, 5::DECIMAL)",
                                "cast(5, f(1))"}) {
    EXPECT_EQ(check_call(text), kUsage) << text;
    EXPECT_EQ(run_call(text), kUsage) << text;
  }
}

TEST(CastCall, BuiltInTargetsAreThePostfixForm) {
  // Either expectation may be an error message. The two can differ for one call: "x" to INT checks
  // as int but fails when run, while Decimal is refused by the checker yet runs to 5.0.
  struct Case {
    std::string_view call;
    std::string_view type;
    std::string_view value;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"cast(n, DECIMAL)", "decimal", "5.0"},
           {"cast(\"12\", INT)", "int", "12"},
           {"cast(\"x\", INT)", "int", "\"x\" is not a valid integer."},
           {"cast(d, INT)", "Say which unit to count in, e.g. ::HOUR::INT, or divide by a unit duration (d / 1h).",
            "90"},  // the evaluator counts in the display unit; refusing is the checker's task
           {"cast(n, Decimal)",
            "cast()'s target \"Decimal\" isn't a type variable or a built-in cast target (like DECIMAL).",
            "5.0"},
       }) {
    EXPECT_EQ(check_call(c.call), c.type) << c.call;
    EXPECT_EQ(run_call(c.call), c.value) << c.call;
  }
}

TEST(CastCall, ErrorsArePlacedAtTheCall) {
  // "1 + " is four characters, so the call starts at offset 4, counted from zero. The error is
  // expected there, not at the argument "x" that can't be converted.
  syntax::NodePtr node = expression("1 + cast(\"x\", INT)");
  const syntax::Call& call = call_of(node->as<syntax::Node::Binary>().right);
  Environment env{{}, functions()};
  try {
    evaluate_cast_call(call, env, nullptr);
    // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.position, 4u);
    EXPECT_EQ(e.category, ErrorCategory::Cast);
  }
  VariableTypes types;
  try {
    // The two leading spaces count, hence position 2. The temporary node lives until the end of
    // this statement, long enough for the check.
    check_cast_call(call_of(expression("  cast(5, decimal)")), CheckScope{types, env.functions, nullptr});
    ADD_FAILURE();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.position, 2u);
  }
}

TEST(CastCall, TypeVariableTargets) {
  // Check time: the variable's accepted types, or itself.
  EXPECT_EQ(check_call("cast(n, T)"), "T");
  EXPECT_EQ(check_call("cast(\"a\", T)"), "cast(…, T) from text needs 'where T accepts text'.");
  // Run time: the type bound for this call decides.
  EXPECT_EQ(run_call("cast(n, T)", flat("int")), "5");
  // The evaluator doesn't hold the binding to what T accepts: decimal isn't in the list, yet the
  // cast goes through.
  EXPECT_EQ(run_call("cast(n, T)", flat("decimal")), "5.0");
  EXPECT_EQ(run_call("cast(n, T)", flat("boolean")), "Cannot cast int to boolean.");
  // Without a binding the target is taken as a built-in one.
  EXPECT_EQ(run_call("cast(n, T)"), "Cannot cast int to t.");
}

TEST(CastSyntax, FieldShapedNames) {
  // One lowercase letter is enough, after a capital, beside a digit or outside ASCII.
  for (std::string_view name : {"year", "Price", "numerator", "x1", "ä"}) EXPECT_TRUE(is_field_shaped(name)) << name;
  for (std::string_view name : {"YEAR", "DECIMAL", "ORDER_STATUS", "_1", "12_3"})
    EXPECT_FALSE(is_field_shaped(name)) << name;
}

TEST(CastSyntax, DurationUnitCasts) {
  EXPECT_TRUE(is_duration_unit_cast(*expression("d::HOUR")));
  EXPECT_TRUE(is_duration_unit_cast(*expression("d::NANOSECOND")));
  // Case decides: HOUR is a unit, hour is not.
  EXPECT_FALSE(is_duration_unit_cast(*expression("d::hour")));
  EXPECT_FALSE(is_duration_unit_cast(*expression("d::DECIMAL")));
  EXPECT_FALSE(is_duration_unit_cast(*expression("HOUR")));
}

TEST(CastSyntax, TypeReferences) {
  const FunctionTable table = functions();
  // A missing reference becomes the text "none", so hits and misses compare alike; no type in the
  // table may bear that name.
  auto named = [&](std::string_view text) -> std::string {
    auto ref = type_reference(*expression(text), table);
    return ref ? ref->name : "none";
  };
  EXPECT_EQ(named("Color"), "Color");
  EXPECT_EQ(named("Point"), "Point");
  EXPECT_EQ(named("geo::Point"), "geo::Point");
  // A variable is no namespace, whatever the member's name.
  EXPECT_EQ(named("p::Point"), "none");
  // Constants, modules, functions and unknown names are no types.
  for (std::string_view text : {"LIMIT", "geo", "today", "Nope", "1"}) EXPECT_EQ(named(text), "none") << text;
}

}  // namespace
}  // namespace zelk::eval
