// Row expressions: the scope a row or element expression is checked in, and
// the rewrites of closures and bare function names written in the row
// position, with the renaming of a closure's parameters under the binders
// of its body; and the parameter types closures receive from the entry they
// are given to. No built-in takes a row expression yet, so the entries here
// are made for the tests: one with the row argument at 1, one at 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"
#include "engine/evaluator/declared_scripts.h"
#include "engine/parser/dump.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using syntax::Call;
using values::ExpressionError;

Type flat(std::string_view name) { return Type::flat(name); }

// An entry whose result is its first argument's type.
FunctionSpec plain(std::string name, size_t min_args, std::optional<size_t> max_args) {
  return FunctionSpec::new_eager(
      std::move(name), min_args, max_args,
      [](const std::vector<Type>& args, const Call&) { return args.empty() ? flat("int") : args.front(); },
      [](std::vector<Value> args) { return args.empty() ? Value::integer(0) : args.front(); });
}

// map(xs, expr): expr for every element of an array of ints, as [_].
FunctionSpec map_ints() {
  return FunctionSpec::new_lazy(
             "map", 2, 2, [](const std::vector<Type>& args, const Call&) { return Type::array_of(args[1]); },
             [](std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                const RowMap* row) {
               const Value xs = evaluate(*args[0], env, row);
               std::vector<Value> out;
               for (const Value& x : xs.as_array().values) {
                 const RowMap element = RowMap::element(x);
                 out.push_back(evaluate(*args[1], env, &element));
               }
               const Type element = out.empty() ? flat("int") : values::type_of(out.front());
               return Value::array(values::Array{std::move(out), element});
             })
      .with_row_argument(1);
}

// reduce(xs, start, expr): expr over [acc] and [_] for every element.
FunctionSpec reduce_ints() {
  return FunctionSpec::new_lazy(
             "reduce", 3, 3, [](const std::vector<Type>& args, const Call&) { return args[1]; },
             [](std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                const RowMap* row) {
               const Value xs = evaluate(*args[0], env, row);
               Value acc = evaluate(*args[1], env, row);
               for (const Value& x : xs.as_array().values) {
                 const RowMap pair = RowMap::accumulator_and_element(acc, x);
                 acc = evaluate(*args[2], env, &pair);
               }
               return acc;
             })
      .with_row_argument(2);
}

FunctionTable row_functions() {
  FunctionTable table = default_functions();
  auto add = [&](FunctionSpec spec) {
    std::string name = spec.name;
    table.insert(std::move(name), share(std::move(spec)));
  };
  add(plain("one", 1, std::nullopt).with_row_argument(1));
  add(plain("two", 1, std::nullopt).with_row_argument(2));
  add(plain("nothing_per_row", 1, std::nullopt));
  add(FunctionSpec::new_eager("twice", 1, 2, fixed_category("int"),
                              [](std::vector<Value> a) { return Value::integer(a.back().as_int() * 2); }));
  add(FunctionSpec::new_lazy("later", 1, 1, fixed_category("int"),
                             [](auto, const Environment&, EvaluateCallback, const RowMap*) { return Value::blank(); }));
  add(FunctionSpec::new_struct("Point", {{"x", flat("int")}}));
  add(FunctionSpec::new_eager("inc", 1, 1, fixed_category("int"), [](std::vector<Value> a) { return a[0]; }));
  add(map_ints());
  add(reduce_ints());

  FunctionSpec solve = plain("solve", 1, std::nullopt);
  solve.closure_parameters = {{0, {flat("decimal")}}};
  add(std::move(solve));
  FunctionSpec pair = plain("pair", 1, std::nullopt);
  pair.closure_parameters = {{0, {flat("decimal"), flat("int")}}, {1, {flat("decimal")}}};
  add(std::move(pair));
  return table;
}

const FunctionTable& functions() {
  static const FunctionTable t = row_functions();
  return t;
}

Call parsed_call(std::string_view text) { return DeclaredScripts::expression(text)->as<Call>(); }

std::string dumped(const std::optional<Call>& call) {
  return call ? syntax::dump(*syntax::make_node(*call)) : "none";
}

// The rewrite's call as a tree dump, "none", or "error MESSAGE @POSITION".
template <class Rewrite>
std::string outcome(Rewrite&& rewrite) {
  try {
    return dumped(rewrite());
  } catch (const ExpressionError& e) {
    return "error " + e.message + " @" + (e.position ? std::to_string(*e.position) : "none");
  }
}

std::string lambda_rewrite(std::string_view text) {
  return outcome([&] {
    const Call call = parsed_call(text);
    return resolve_lambda_row_scope_arg(call, *functions().find(call.name), functions());
  });
}

struct Case {
  std::string_view text;
  std::string_view expected;
};

// "name: type" sorted by name.
std::string scope_text(const RowScope& scope) {
  std::vector<std::string> entries;
  for (const auto& [name, type] : scope) entries.push_back(name + ": " + type.to_string());
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const std::string& e : entries) text += (text.empty() ? "" : ", ") + e;
  return text;
}

TEST(RowScopes, ScopeTypesOfTablesAndElements) {
  const Type table = Type::make(
      "table", std::vector<values::TypeParam>{values::TypeParam(std::string("Price"), flat("int")), values::TypeParam(flat("date")),
                                              values::TypeParam(std::string("name"), flat("text")),
                                              values::TypeParam(std::string("price"), flat("decimal"))});
  const Type decimals = Type::array_of(flat("decimal"));
  struct ScopeCase {
    Type base;
    std::string_view function;
    std::optional<Type> accumulator;
    std::string_view expected;
  };
  for (const ScopeCase& c : std::initializer_list<ScopeCase>{
           // A later label of the same lower-cased name wins; unlabelled
           // parameters have no name to read them by. Any built-in, and no
           // accumulator, for a table.
           {table, "filter", std::nullopt, "name: text, price: decimal"},
           {table, "reduce", flat("int"), "name: text, price: decimal"},
           {table, "highlight_row", std::nullopt, "name: text, price: decimal"},
           {decimals, "map", std::nullopt, "_: decimal"},
           {decimals, "reduce", flat("int"), "_: decimal, acc: int"},
           {Type::lazy_of(flat("int")), "any", std::nullopt, "_: int"},
           {Type::column_of("a", flat("text")), "sort", std::nullopt, "_: text"},
       }) {
    EXPECT_EQ(scope_text(row_scope_types(c.base, c.function, c.accumulator, 0)), c.expected) << c.function;
  }
  for (const auto& [base, function] : std::initializer_list<std::pair<Type, std::string_view>>{
           {flat("text"), "map"},
           {decimals, "sum"},       // elements only for the element-wise built-ins
           {flat("int"), "filter"},
       }) {
    try {
      row_scope_types(base, function, std::nullopt, 7);
      ADD_FAILURE() << function;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, std::string(function) + "()'s first argument must be a table.");
      EXPECT_EQ(e.position, 7u);
      EXPECT_FALSE(e.category);
    }
  }
}

TEST(RowScopes, ClosuresBecomeRowExpressions) {
  for (const Case& c : std::initializer_list<Case>{
           {"one(xs, |x| x * 2)", "(call one xs (* [_] 2))"},
           {"two(xs, 0, |a, x| a + x)", "(call two xs 0 (+ [acc] [_]))"},
           // A lone parameter at index 2 is the accumulator.
           {"two(xs, 0, |a| a)", "(call two xs 0 [acc])"},
           {"one(xs, |x| x(1))", "(call one xs (call _ 1))"},
           // Only a closure in the row position, and only for an entry with one.
           {"one(xs, 3)", "none"},
           {"one(|x| x)", "none"},
           {"two(xs, |x| x, 0)", "none"},
           {"nothing_per_row(xs, |x| x)", "none"},
           {"one(xs, |a, x| a)", "error one()'s closure takes exactly 1 parameter, not 2. @8"},
           {"two(xs, 0, || 1)", "error two()'s closure takes 1 or 2 parameters, not 0. @11"},
           {"two(xs, 0, |a, b, c| 1)", "error two()'s closure takes 1 or 2 parameters, not 3. @11"},
           {"one(xs, |x: int| x)",
            "error one()'s closure parameter \"x\" takes its type from context here; remove the ': int' annotation. @9"},
           {"two(xs, 0, |a, x: array{int?}| a)",
            "error two()'s closure parameter \"x\" takes its type from context here; remove the ': array{int?}' "
            "annotation. @15"},
       }) {
    EXPECT_EQ(lambda_rewrite(c.text), c.expected) << c.text;
  }
}

TEST(RowScopes, ParametersReadInNestedRowExpressionsAreBoundFirst) {
  for (const Case& c : std::initializer_list<Case>{
           // [_] in a nested row expression is the nested call's own, so the
           // parameter is read there through a variable bound to the outer
           // element.
           {"one(xs, |x| one(ys, x))", "(call one xs (do (let __row:x [_]) (call one ys __row:x)))"},
           {"one(xs, |x| x + one(ys, [_] + x))",
            "(call one xs (do (let __row:x [_]) (+ [_] (call one ys (+ [_] __row:x)))))"},
           {"one(xs, |x| one(ys, |y| y + x))", "(call one xs (do (let __row:x [_]) (call one ys (fn (y) (+ y __row:x)))))"},
           {"one(xs, |f| one(ys, |y| f(y)))", "(call one xs (do (let __row:f [_]) (call one ys (fn (y) (call __row:f y)))))"},
           // At any depth, and in every argument from the row argument on.
           {"one(xs, |x| twice(one(ys, twice(x))))",
            "(call one xs (do (let __row:x [_]) (call twice (call one ys (call twice __row:x)))))"},
           {"one(xs, |x| one(ys, 1, x))", "(call one xs (do (let __row:x [_]) (call one ys 1 __row:x)))"},
           {"two(xs, 0, |a, x| a + two(ys, x, |s, t| s + a))",
            "(call two xs 0 (do (let __row:a [acc]) (+ [acc] (call two ys [_] (fn (s t) (+ s __row:a))))))"},
           {"two(xs, 0, |a, x| two(ys, 0, a + x))",
            "(call two xs 0 (do (let __row:a [acc]) (let __row:x [_]) (call two ys 0 (+ __row:a __row:x))))"},
           // Arguments before the row argument, calls of entries without
           // one, and closures that are values read the outer row as before.
           {"one(xs, |x| one(x, 1))", "(call one xs (call one [_] 1))"},
           {"one(xs, |x| nothing_per_row(ys, x))", "(call one xs (call nothing_per_row ys [_]))"},
           {"one(xs, |x| twice(|y| x + y))", "(call one xs (call twice (fn (y) (+ [_] y))))"},
           // A nested closure's own parameter hides the outer one.
           {"one(xs, |x| one(ys, |x| x))", "(call one xs (call one ys (fn (x) x)))"},
       }) {
    EXPECT_EQ(lambda_rewrite(c.text), c.expected) << c.text;
  }
}

TEST(RowScopes, RenamingRespectsWhatTheBodyBindsItself) {
  // one(xs, |x| BODY): BODY after the renaming of x to [_].
  for (const Case& c : std::initializer_list<Case>{
           // A nested closure over x keeps its own x; one over another name
           // reads the outer x.
           {"f(|x| x + 1, x)", "(call f (fn (x) (+ x 1)) [_])"},
           {"f(|y| x + y)", "(call f (fn (y) (+ [_] y)))"},
           // A type arm's binding, in its own arm only.
           {"match v { is int x => x, _ => x }", "(match v (arm (is int x) x) (else [_]))"},
           {"match v { is int n => x + n }", "(match v (arm (is int n) (+ [_] n)))"},
           // A struct arm's field written alone binds it; a sub-pattern is a
           // value read outside the arm.
           {"match v { Point { x } => x, _ => x }", "(match v (arm (Point (x)) x) (else [_]))"},
           {"match v { Point { y: x } => x }", "(match v (arm (Point (y [_])) [_]))"},
           {"match x { x => x }", "(match [_] (arm [_] [_]))"},
           // A catch's error name, in its handler only.
           {"g(x) catch x do let m = x; m end", "(catch (call g [_]) x (do (let m x) m))"},
           {"g(x) catch e do let m = x; m end", "(catch (call g [_]) e (do (let m [_]) m))"},
           {"g(x) catch x + 1", "(catch (call g [_]) (+ [_] 1))"},
           // A block binding hides the name from there on; its own value
           // still reads the outer one.
           {"g() catch e do let y = x; let x = y + x; x end", "(catch (call g) e (do (let y [_]) (let x (+ y [_])) x))"},
           {"g() catch e do let y = x; y + x end", "(catch (call g) e (do (let y [_]) (+ y [_])))"},
           // Targets, arguments and field values.
           {"x::f(x)::len", "(member (method [_] f [_]) len)"},
           {"Point { x: x }", "(struct Point (x [_]))"},
           {"-x!", "(- (! [_]))"},
       }) {
    SCOPED_TRACE(c.text);
    const std::string rewritten = lambda_rewrite("one(xs, |x| " + std::string(c.text) + ")");
    EXPECT_EQ(rewritten, "(call one xs " + std::string(c.expected) + ")") << c.text;
  }
  // Both parameters of an accumulating closure are renamed, each hidden on
  // its own.
  EXPECT_EQ(lambda_rewrite("two(xs, 0, |a, x| g() catch e do let a = x; a + x end)"),
            "(call two xs 0 (catch (call g) e (do (let a [_]) (+ a [_]))))");
}

TEST(RowScopes, RenamingSharesWhatItLeavesAlone) {
  const syntax::NodePtr body = DeclaredScripts::expression("f(y, 1) + x");
  const syntax::NodePtr renamed = substitute_row_scope_names(body, {{"x", "_"}});
  ASSERT_NE(renamed, body);
  EXPECT_EQ(renamed->as<syntax::Node::Binary>().left, body->as<syntax::Node::Binary>().left);
  EXPECT_EQ(substitute_row_scope_names(body, {{"z", "_"}}), body);
  EXPECT_EQ(substitute_row_scope_names(body, {}), body);
  // The first pair of a name counts.
  EXPECT_EQ(syntax::dump(*substitute_row_scope_names(body, {{"x", "acc"}, {"x", "_"}})), "(+ (call f y 1) [acc])");
}

TEST(RowScopes, RenamingGoesAsDeepAsTheTree) {
  // Thousands of levels are renamed on fresh stack segments.
  constexpr int kTerms = 20'000;
  std::string text = "x";
  for (int i = 1; i < kTerms; ++i) text += "+x";
  const syntax::NodePtr renamed = substitute_row_scope_names(DeclaredScripts::expression(text), {{"x", "_"}});
  const syntax::Node* node = renamed.get();
  int depth = 1;
  while (const auto* binary = node->get<syntax::Node::Binary>()) {
    EXPECT_TRUE(binary->right->is(syntax::NodeKind::Column));
    node = binary->left.get();
    ++depth;
  }
  EXPECT_EQ(depth, kTerms);
  EXPECT_TRUE(node->is(syntax::NodeKind::Column));
}

TEST(RowScopes, BareFunctionNamesAreCalledPerRow) {
  const Type int_to_int = Type::function({flat("int")}, flat("int"));
  VariableTypes types;
  types.emplace("f", int_to_int);
  types.emplace("r", Type::function_ref("twice"));
  types.emplace("n", flat("int"));
  types.emplace("inc", flat("int"));  // hides the function inc
  Variables values;
  FunctionSpec closure = FunctionSpec::new_eager("<closure>", 1, 1, fixed_category("int"),
                                                 [](std::vector<Value> a) { return a[0]; });
  values.emplace("f", Value::function(values::FunctionValue{int_to_int, share(std::move(closure))}));
  values.emplace("r", Value::function(values::FunctionValue{Type::function_ref("twice"), functions().get("twice")}));
  values.emplace("n", Value::integer(1));
  values.emplace("inc", Value::integer(1));
  const Environment env{values, functions()};

  for (const Case& c : std::initializer_list<Case>{
           {"one(xs, twice)", "(call one xs (call twice [_]))"},
           {"two(xs, 0, twice)", "(call two xs 0 (call twice [acc] [_]))"},
           {"one(xs, f)", "(call one xs (call f [_]))"},
           {"one(xs, r)", "(call one xs (call r [_]))"},
           {"one(xs, n)", "none"},
           {"one(xs, inc)", "none"},
           {"one(xs, later)", "none"},
           {"one(xs, Point)", "none"},
           {"one(xs, nope)", "none"},
           {"one(xs, twice(1))", "none"},
           {"one(twice)", "none"},
           {"nothing_per_row(xs, twice)", "none"},
       }) {
    const Call call = parsed_call(c.text);
    const std::optional<size_t> k = functions().find(call.name)->row_argument;
    EXPECT_EQ(dumped(resolve_function_row_scope_arg(call, k, types, functions())), c.expected) << c.text;
    EXPECT_EQ(dumped(resolve_function_row_scope_arg(call, k, env)), c.expected) << c.text << " (run time)";
  }
  // The call and its columns stand where the name was written.
  const std::optional<Call> rewritten = resolve_function_row_scope_arg(parsed_call("two(xs, 0, twice)"), 2, env);
  ASSERT_TRUE(rewritten);
  const Call& inner = rewritten->args[2]->as<Call>();
  EXPECT_EQ(inner.position, 11u);
  EXPECT_EQ(inner.args[0]->position(), 11u);
  EXPECT_EQ(inner.args[1]->position(), 11u);
}

TEST(RowScopes, RowClosuresAndNamesAreCheckedAndRunAsRowExpressions) {
  DeclaredScripts scripts;
  scripts.functions = functions();
  scripts.variables.emplace("xs", Value::array(values::Array{{Value::integer(1), Value::integer(2), Value::integer(3)},
                                                             flat("int")}));
  scripts.expect_cases({
      {"map(xs, |x| x * 2)", "array{int}", "[2, 4, 6]"},
      {"map(xs, twice)", "array{int}", "[2, 4, 6]"},
      {"reduce(xs, 10, |a, x| a - x)", "int", "4"},
      {"reduce(xs, 1, twice)", "int", "6"},
      // A function the script declares, by its bare name.
      {"fn dbl(x: int) -> int = x * 2\nmap(xs, dbl)", "array{int}", "[2, 4, 6]"},
      {"fn add(a: int, x: int) -> int = a + x\nreduce(xs, 0, add)", "int", "6"},
      // A constant is no function: its value, for every element.
      {"const K = 2\nmap(xs, K)", "array{int}", "[2, 2, 2]"},
      {"map(xs, |x| map(xs, |x| x + 1))", "array{array{int}}", "[[2, 3, 4], [2, 3, 4], [2, 3, 4]]"},
      {"map(xs, |x| x + \"a\")", "\"+\" is not defined for a whole number and a text value.",
       "\"+\" is not defined for a whole number and a text value."},
      {"map(xs, |a, x| a)", "map()'s closure takes exactly 1 parameter, not 2.",
       "map()'s closure takes exactly 1 parameter, not 2."},
  });
}

TEST(RowScopes, ClosuresTakeTheParameterTypesTheirEntryGives) {
  for (const Case& c : std::initializer_list<Case>{
           {"solve(|x| x * 2)", "(call solve (fn (x:decimal) (* x 2)))"},
           {"solve(|x: int| x)", "none"},
           {"solve(|| 1)", "none"},
           {"solve(1)", "none"},
           {"solve()", "none"},
           {"one(xs, |x| x)", "none"},
           // Annotated parameters keep theirs; both closures land in one call.
           {"pair(|a, b: text| a, |c| c)", "(call pair (fn (a:decimal b:text) a) (fn (c:decimal) c))"},
           {"pair(1, |c| c)", "(call pair 1 (fn (c:decimal) c))"},
           {"solve(|x, y| x)", "error solve()'s closure takes 1 parameter, not 2. @6"},
           {"pair(|a| a, |c| c)", "error pair()'s closure takes 2 parameters, not 1. @5"},
       }) {
    const Call call = parsed_call(c.text);
    EXPECT_EQ(outcome([&] { return resolve_closure_params(call, *functions().find(call.name)); }), c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace zelk::eval
