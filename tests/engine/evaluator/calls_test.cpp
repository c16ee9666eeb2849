// Calls, method calls and struct literals over hand-made entries: what a
// call's name stands for, variables holding functions, module namespaces,
// the rewrite chain, row-expression arguments, prechecks, function
// references as arguments, struct literals, and the shared pieces (arity
// wording, optional elements, blank-free aggregates). Scripts cannot declare
// structs, methods, modules or user functions yet, so they are built here.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/calls.h"
#include "engine/evaluator/declared_scripts.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/error_sets.h"
#include "engine/evaluator/passes.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/collection.h"
#include "engine/values/limits.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

Type flat(std::string_view name) { return Type::flat(name); }
Type optional(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }
Type int_to_int() { return Type::function({flat("int")}, flat("int")); }

// An eager entry whose result type is its first argument's type (or int
// without arguments) and whose body gives the number of its arguments.
FunctionSpec echo(std::string name, size_t min_args, std::optional<size_t> max_args) {
  return FunctionSpec::new_eager(
      std::move(name), min_args, max_args,
      [](const std::vector<Type>& args, const syntax::Call&) { return args.empty() ? flat("int") : args.front(); },
      [](std::vector<Value> args) { return Value::integer(static_cast<int64_t>(args.size())); });
}

// The types its arguments were checked with, as its result ("(a, b)"), so
// that a test can see each argument's scope.
FunctionSpec scopes(std::string name, size_t row_argument) {
  return FunctionSpec::new_eager(
                 std::move(name), 1, std::nullopt,
                 [](const std::vector<Type>& args, const syntax::Call&) {
                   std::string text;
                   for (const Type& t : args) text += (text.empty() ? "" : ", ") + t.to_string();
                   return Type::make("(" + text + ")");
                 },
                 [](std::vector<Value>) { return Value::blank(); })
      .with_row_argument(row_argument);
}

// The length of the first argument's array or column, after the call rules.
Value length_of(std::vector<Value> args) {
  const Value& v = args.front();
  if (v.is(values::Kind::Column)) return Value::integer(static_cast<int64_t>(v.as_column().values.size()));
  return Value::integer(static_cast<int64_t>(v.as_array().values.size()));
}

FunctionTable declarations() {
  FunctionTable table = default_functions();
  auto add = [&](FunctionSpec spec) {
    std::string name = spec.name;
    table.insert(std::move(name), share(std::move(spec)));
  };
  FunctionSpec point = FunctionSpec::new_struct("Point", {{"x", flat("int")}, {"y", flat("int")}});
  point.field_defaults = {{"y", Value::integer(0)}};
  add(std::move(point));
  add(FunctionSpec::new_eager("Point::sum", 1, 2, fixed_category("int"), [](std::vector<Value> a) {
    const auto& fields = a[0].as_struct().fields;
    return Value::integer(fields[0].second.as_int() + fields[1].second.as_int() +
                          (a.size() > 1 ? a[1].as_int() : 0));
  }));
  add(FunctionSpec::new_lazy("Point::lazy", 1, 1, fixed_category("int"),
                             [](auto, const Environment&, EvaluateCallback, const RowMap*) { return Value::blank(); }));
  add(echo("int::twice", 1, 1));

  add(FunctionSpec::new_module("st", "stats", {"mean"}));
  add(echo("st::mean", 1, 1));

  // A user function (it has a signature) and built-ins named like variables.
  add(echo("user", 1, 1).with_signature(int_to_int()));
  add(FunctionSpec::new_eager(
      "sum", 1, std::nullopt,
      [](const std::vector<Type>& args, const syntax::Call&) { return args.front(); }, length_of));
  add(FunctionSpec::new_eager("inc", 1, 1,
                              [](const std::vector<Type>& args, const syntax::Call& call) {
                                if (args.front() != flat("int")) throw ExpressionError("inc() takes int.", call.position);
                                return flat("int");
                              },
                              [](std::vector<Value> a) { return Value::integer(a[0].as_int() + 1); }));
  add(FunctionSpec::new_eager("shout", 1, 1, fixed_category("text"), [](std::vector<Value>) { return Value::text("!"); }));
  add(echo("apply", 2, 2).with_signature(Type::function({int_to_int(), flat("int")}, flat("int"))));

  add(scopes("count", 1));
  add(scopes("sort", 1));
  add(scopes("reduce", 2));
  add(scopes("leading", 0));
  add(echo("per_row", 2, 2).with_row_argument(1));
  add(echo("summarize", 1, std::nullopt));
  add(echo("extend", 1, std::nullopt));
  add(echo("positive", 1, 1).with_precheck([](const std::vector<std::optional<Value>>& constants) {
    if (constants[0] && constants[0]->as_int() <= 0)
      throw ExpressionError::with_category("positive() takes a positive count.", ErrorCategory::Value, 0);
  }));
  add(FunctionSpec::new_lazy("expect_error", 1, std::nullopt, fixed_category("text"),
                             [](std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                                const RowMap* row) { return evaluate(*args[0], env, row); }));
  return table;
}

const FunctionTable& table() {
  static const FunctionTable t = declarations();
  return t;
}

Value closure(Type type, EagerFn body) {
  FunctionSpec spec = FunctionSpec::new_eager("<closure>", 0, std::nullopt, fixed_category("int"), std::move(body))
                          .with_signature(type);
  return Value::function(values::FunctionValue{std::move(type), share(std::move(spec))});
}

Variables variables() {
  Variables v;
  auto add_one = [](std::vector<Value> a) { return Value::integer(a[0].as_int() + 1); };
  v["f"] = closure(int_to_int(), add_one);
  v["sum"] = closure(int_to_int(), [](std::vector<Value>) { return Value::integer(-1); });
  v["user"] = closure(int_to_int(), [](std::vector<Value>) { return Value::integer(-2); });
  v["two"] = closure(Type::function({flat("int"), flat("int")}, flat("int")),
                     [](std::vector<Value> a) { return Value::integer(a[0].as_int() * a[1].as_int()); });
  v["ref"] = Value::function(values::FunctionValue{Type::function_ref("if"), table().get("if")});
  v["p"] = Value::struct_value(values::StructValue{"Point", {{"x", Value::integer(3)}, {"y", Value::integer(4)}}});
  v["xs"] = Value::array(values::Array{{Value::integer(1), Value::blank(), Value::integer(2)}, optional("int")});
  v["col"] = Value::column(values::Column{"price", {Value::blank(), Value::integer(5)}, optional("int")});
  v["t"] = Value::table(values::Table::make({{"Price", flat("int")}}, {{Value::integer(1)}}));
  v["z"] = Value::integer(0);
  return v;
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{variables(), table()};
  return d;
}

std::string check(std::string_view script) { return declared().check(script); }
std::string run(std::string_view script) { return declared().run(script); }
void expect_cases(std::initializer_list<ScriptCase> cases) { declared().expect_cases(cases); }
ExpressionError check_error(std::string_view script) { return declared().check_error(script); }
ExpressionError run_error(std::string_view script) { return declared().run_error(script); }
ExpressionError unchecked_error(std::string_view text) { return declared().unchecked_error(text); }

constexpr std::string_view kNoStMember = "Module \"stats\" (imported as st) has no member \"nope\". Available: mean.";

TEST(Calls, WhatANameStandsFor) {
  expect_cases({
      // A variable holding a function shadows a built-in of its name ...
      {"sum(1)", "int", "-1"},
      // ... but never a user function, and a variable that holds no
      // function shadows nothing.
      {"user(1)", "int", "1"},
      {"let pi = 5\npi()", "decimal", "3.1415926535897932384626433832"},
      {"f(1)", "int", "2"},
      {"two(3, 4)", "int", "12"},
      {"f(1, 2)", "f() requires exactly 1 argument.", "f() requires exactly 1 argument."},
      {"two(1)", "two() requires exactly 2 arguments.", "two() requires exactly 2 arguments."},
      {"two(1, \"a\")", "two() argument 2 must be int, got text.", "two() argument 2 must be int, got text."},
      {"z(1)", "Unknown function: z().", "Unknown function: z()."},
      // The arity message names the entry, also when reached by reference.
      {"let g = isblank\ng()", "isblank() requires exactly 1 argument.", "isblank() requires exactly 1 argument."},
  });
  EXPECT_EQ(check_error("two(1, \"a\")").position, 7u);
  // Eager arguments run left to right; the first failure ends the call.
  EXPECT_EQ(run_error("coalesce(1 // z, 2 // z)").position, 11u);
}

// A name that nothing declares is quoted in its message as every message
// quotes text from a script, at most a few hundred bytes of it, however
// long the name the script wrote: also where the message repeats it in
// the declaration it suggests.
TEST(Calls, AnUnknownNameIsQuotedCut) {
  const std::string name(60'000, 'q');
  const std::string cut = name.substr(0, values::kQuotedTextBytes) + "…";
  // A type's name starts with a capital.
  const std::string type_name = fmt::format("Q{}", name);
  const std::string type_cut = fmt::format("Q{}…", name.substr(0, values::kQuotedTextBytes - 1));
  const std::pair<std::string, std::string> cases[] = {
      {check_error(name + "(1)").message, "Unknown function: " + cut + "()."},
      {unchecked_error(name + "(1)").message, "Unknown function: " + cut + "()."},
      {check_error("1 |> " + name + "::f").message,
       "Unknown function: " + cut + "(). \"" + cut + "\" isn't an imported module —              import it with "
       "'import \"" + cut + "\" as " + cut + "'."},
      {check_error(type_name + " { a: 1 }").message,
       "Unknown struct type \"" + type_cut + "\". Declare it first with 'struct " + type_cut + " { field: type, ... }'."},
      {check_error("impl " + type_name + " {\n  fn f(self: Self) -> int = 1\n}\n1").message,
       "Unknown struct \"" + type_cut + "\". Declare it with 'struct " + type_cut + " { ... }' before its impl block."},
      {check_error("fn lengthy(x: " + type_name + ") -> int = 1\n1").message,
       "Unknown type \"" + type_cut + "\" in the parameter \"x\" type. A type variable must be declared with 'for any " +
           type_cut + "'; a struct, enum or alias must be declared (or imported) first."},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(message, expected);
  const std::string alias = name.substr(0, 30'000);
  const std::string member = check_error("import \"math\" as " + alias + "\n" + alias + "::nope(1)").message;
  EXPECT_TRUE(member.starts_with("Module \"math\" (imported as " + cut + ") has no member \"nope\". Available: "))
      << member.substr(0, 400);
  EXPECT_LT(member.size(), 2000u);
}

TEST(Calls, ReferencesToBuiltinsRunThroughTheRegistry) {
  // A lazy built-in held by reference still receives its argument nodes.
  EXPECT_EQ(run("ref(true, 1, 1 // z)"), "1");
  // A reference named after its own built-in calls the built-in.
  expect_cases({{"let isblank = isblank\nisblank(blank())", "boolean", "TRUE"}});
}

TEST(Calls, FunctionValuesAreNeverLazy) {
  Variables vars = variables();
  FunctionSpec lazy = FunctionSpec::new_lazy("<closure>", 0, std::nullopt, fixed_category("int"),
                                             [](auto, const Environment&, EvaluateCallback, const RowMap*) {
                                               return Value::blank();
                                             });
  vars["g"] = Value::function(values::FunctionValue{int_to_int(), share(std::move(lazy))});
  try {
    run_script_with("g(1)", vars, table(), nullptr);
    ADD_FAILURE() << "a lazy function value ran";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Internal);
    EXPECT_EQ(e.detail, "internal error: entered unreachable code: a first-class function value is never backed by a "
                        "lazy impl");
  }
}

TEST(Calls, ModuleNamespaces) {
  expect_cases({
      {"st::mean(2)", "int", "1"},  // the member gets no target argument
      {"st::nope(2)", kNoStMember, kNoStMember},
      {"1 |> st::nope", kNoStMember, kNoStMember},
      {"type_of(st)", "type", "module{stats}"},
      {"members(st)", "array{text}", "[mean]"},
      {"type_of(1)", "type", "int"},
      // Through a reference the call is the built-in's own, module
      // introspection included.
      {"let f = type_of\nf(st)", "type", "module{stats}"},
      // A module alias is no function, whatever it is given.
      {"st()", "\"st\" is a module, not a function.", "\"st\" is a module, not a function."},
      {"st(1)", "\"st\" is a module, not a function.", "\"st\" is a module, not a function."},
  });
  // Written as a method call, an unknown namespace is an unknown variable.
  EXPECT_EQ(check_error("foo::bar(1)").message, "Unknown variable \"foo\".");
  ExpressionError e = check_error("1 |> foo::bar");
  EXPECT_EQ(e.category, ErrorCategory::Name);
  EXPECT_EQ(e.position, 8u);  // the call the pipeline builds stands at "::"
}

TEST(Calls, MethodCalls) {
  expect_cases({
      {"p::sum()", "int", "7"},
      {"p::sum(10)", "int", "17"},
      {"p::sum(1, 2)", "Point::sum() requires between 1 and 2 arguments.",
       "Point::sum() requires between 1 and 2 arguments."},
      {"5::twice()", "int", "1"},
      {"5::nope()", "a whole number has no method \"nope\".", "a whole number has no method \"nope\"."},
  });
  EXPECT_EQ(unchecked_error("5::nope()").message, "No method \"nope\" on this value.");
  EXPECT_EQ(unchecked_error("5::nope()").position, 1u);
  try {
    run_script_with("p::lazy()", variables(), table(), nullptr);
    ADD_FAILURE() << "a lazy method ran";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.detail, "internal error: entered unreachable code: a method is always built as an eager Impl");
  }
}

TEST(Calls, StructLiterals) {
  expect_cases({
      {"Point { x: 1, y: 2 }", "Point{x: int, y: int}", "Point { x: 1, y: 2 }"},
      // Declared order whatever the written order; a default fills in.
      {"Point { y: 2, x: 1 }", "Point{x: int, y: int}", "Point { x: 1, y: 2 }"},
      {"Point { x: 1 }", "Point{x: int, y: int}", "Point { x: 1, y: 0 }"},
      {"Point { y: 1 }", "Point{...} is missing field \"x\".", "Point{...} is missing field \"x\"."},
      {"Point { x: \"a\" }", "Point's \"x\" field must be int, got text.", "Point's \"x\" field must be int, got text."},
      // An extra field is reported before a missing one.
      {"Point { z: 1 }", "\"Point\" has no field \"z\".", "\"Point\" has no field \"z\"."},
      {"Shape { x: 1 }", "Unknown struct type \"Shape\". Declare it first with 'struct Shape { field: type, ... }'.",
       "Unknown struct type \"Shape\". Declare it first with 'struct Shape { field: type, ... }'."},
      {"JoinKind { x: 1 }", "\"JoinKind\" is not a struct type.", "\"JoinKind\" is not a struct type."},
  });
  EXPECT_EQ(unchecked_error("Shape { x: 1 }").message, "Unknown struct type \"Shape\".");
  // A failing field stops the literal at that field.
  EXPECT_EQ(run_error("Point { x: 1 // z }").position, 13u);
}

TEST(Calls, RowExpressionArgumentsAreCheckedInTheirScope) {
  struct Typed {
    std::string_view script;
    std::string_view types;  // of the arguments as checked, or the error
  };
  for (const Typed& c : std::initializer_list<Typed>{
           // count reads the element only when its second argument mentions
           // [_], and then without the element's blank.
           {"count(xs, [_])", "(array{int?}, int)"},
           {"count(xs, 1)", "(array{int?}, int)"},
           // A table's columns are found by their lower-cased names.
           {"sort(t, [price])", "(table{Price: int}, int)"},
           // sort over a table reads every later argument row-wise, over an
           // array only its row argument.
           {"sort(t, [price], [Price])", "(table{Price: int}, int, int)"},
           {"sort(xs, [_], 1)", "(array{int?}, int?, int)"},
           // The accumulator takes the second argument's type.
           {"reduce(xs, \"\", [acc])", "(array{int?}, text, text)"},
           {"sort(5, [_])", "sort()'s first argument must be a table."},
           // At index 0 no type is known yet: the caller's scope.
           {"leading(1)", "(int)"},
       }) {
    EXPECT_EQ(check(c.script), c.types) << c.script;
  }
  // Outside the row argument, and in a count of other than two arguments,
  // [_] is no column of any scope.
  const std::string outside =
      "[_] can only be used inside a row/element expression (filter()/extend()/sort() on a table, or "
      "map()/filter()/reduce()/any()/all()/sort() on an array or column).";
  EXPECT_EQ(check_error("count(xs, 1, [_])").message, outside);
  EXPECT_EQ(check_error("reduce(xs, [_], 1)").message, outside);
}

TEST(Calls, MissingArgumentsAreRefusedByTheArityCheckBeforeAnyIsRead) {
  expect_cases({
      {"per_row()", "per_row() requires exactly 2 arguments.", "per_row() requires exactly 2 arguments."},
      {"summarize()", "summarize() requires at least 1 argument.", "summarize() requires at least 1 argument."},
      {"extend()", "extend() requires at least 1 argument.", "extend() requires at least 1 argument."},
  });
}

TEST(Calls, PrechecksSeeConstantsAndReportAtTheCall) {
  ExpressionError e = check_error("1 + positive(-2)");
  EXPECT_EQ(e.message, "positive() takes a positive count.");
  EXPECT_EQ(e.position, 4u);
  EXPECT_EQ(e.category, ErrorCategory::Value);
  EXPECT_EQ(check("positive(z)"), "int");  // a variable is no constant
}

TEST(Calls, ExpectErrorNamesWhatItExpects) {
  expect_cases({
      {"expect_error(TypeError, 1)", "text", "TypeError"},
      {"expect_error(error, 1)", "text", "error"},
      {"expect_error(\"as text\", 1)", "text", "as text"},
  });
  ExpressionError e = check_error("expect_error(Bogus, 1)");
  EXPECT_EQ(e.message,
            "\"Bogus\" isn't a diagnostic category, 'error', or an error set. Categories: SyntaxError, TypeError, "
            "NameError, ImportError, LoadSchemaError, CastError, ValueError, IndexError, OverflowError, "
            "DivisionByZeroError, ConstraintError, RecursionLimitError, InternalError.");
  EXPECT_EQ(e.position, 13u);
  e = check_error("expect_error(1 + 1)");
  EXPECT_EQ(e.message, "expect_error's first argument names what to expect, e.g. CastError, error, or an error set.");
  EXPECT_EQ(e.position, 0u);
}

TEST(Calls, AggregatesOfOneArgumentSkipBlanks) {
  Variables vars = variables();
  vars.erase("sum");  // the built-in, not the variable
  auto run_sum = [&](std::string_view script) {
    return values::format_result(run_script_with(script, vars, table(), nullptr).value);
  };
  EXPECT_EQ(check_script_with("sum(col)", vars, table(), nullptr).to_string(), "column{price: int}");
  // The column reaches the body as it is, blank cell included: the bodies
  // pass over blanks themselves, so no blank-free copy is made first.
  EXPECT_EQ(run_sum("sum(col)"), "2");
  EXPECT_EQ(check_script_with("sum(xs, 1)", vars, table(), nullptr).to_string(), "array{int?}");
  EXPECT_EQ(run_sum("sum(xs, 1)"), "3");
}

TEST(Calls, FunctionReferencesTakeTheParameterTypeTheyFit) {
  const FunctionSpec& apply = *table().find("apply");
  const Type other = flat("int");
  auto concrete = [&](std::string_view name) {
    return concretize_function_refs(apply, {Type::function_ref(std::string(name)), other}, table()).front();
  };
  EXPECT_EQ(concrete("inc"), int_to_int());
  // A result the parameter does not accept, or a failing check, keeps the
  // reference.
  EXPECT_EQ(concrete("shout"), Type::function_ref("shout"));
  EXPECT_EQ(concrete("pi"), Type::function_ref("pi"));
  // Without a signature to read, nothing changes.
  EXPECT_EQ(concretize_function_refs(*table().find("isblank"), {Type::function_ref("inc")}, table()).front(),
            Type::function_ref("inc"));
  EXPECT_EQ(check("apply(inc, 1)"), "(int) -> int");
}

TEST(Calls, ArityTexts) {
  struct Limits {
    size_t min;
    std::optional<size_t> max;
    std::string_view text;
  };
  for (const Limits& l : std::initializer_list<Limits>{{1, 1, "exactly 1 argument"},
                                                        {2, 2, "exactly 2 arguments"},
                                                        {0, 0, "exactly 0 arguments"},
                                                        {1, std::nullopt, "at least 1 argument"},
                                                        {2, std::nullopt, "at least 2 arguments"},
                                                        {1, 3, "between 1 and 3 arguments"}}) {
    EXPECT_EQ(arity_text(echo("f", l.min, l.max)), l.text);
  }
}

TEST(Calls, OptionalElementsAndBlankFreeValues) {
  EXPECT_EQ(without_optional_elements(Type::array_of(optional("int"))), Type::array_of(flat("int")));
  EXPECT_EQ(without_optional_elements(Type::column_of("price", optional("decimal"))),
            Type::column_of("price", flat("decimal")));
  EXPECT_EQ(without_optional_elements(Type::array_of(flat("int"))), std::nullopt);
  EXPECT_EQ(without_optional_elements(Type::array_of(Type::union_of({flat("int"), flat("error")}))), std::nullopt);
  EXPECT_EQ(without_optional_elements(Type::array_of(Type::union_of({flat("int"), flat("blank"), flat("error")}))),
            std::nullopt);
  EXPECT_EQ(without_optional_elements(optional("int")), std::nullopt);

}

}  // namespace
}  // namespace zelk::eval
