// User functions below the script level: stubs and their slots, argument
// binding and promotion, the call stack and its limit, and the lifetime of
// the specs a pass builds.
#include "engine/user_functions/user_function.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/registry.h"
#include "engine/generics/generics.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "engine/user_functions/calls.h"
#include "engine/user_functions/limits.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::testing::arguments;
using values::ErrorCategory;
using values::ExpressionError;

// Parses the text as a whole script and keeps its first statement, which must be a function
// declaration. It is returned by value, so it outlives the local list of statements.
syntax::FnDef declaration(std::string text) {
  std::vector<syntax::Statement> statements = syntax::parse_script(std::move(text));
  return statements.at(0).as<syntax::FnDef>();
}

// Only an ExpressionError is turned into its message; any other exception passes through and fails
// the test. "no error" stands for a call that returned normally, so a refusal that fails to happen
// shows up as a text mismatch.
std::string error_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "no error";
}

TEST(ForwardSlot, AStubForwardsOnlyOnceItsSlotIsFilled) {
  const syntax::FnDef def = declaration("fn twice(x: int) -> int = x * 2");
  const FunctionTable& functions = builtin_functions();
  // The test keeps its own reference to the slot, so that it can fill it after the stub has been
  // built around it.
  auto slot = std::make_shared<ForwardSlot>();
  FunctionSpecRef stub =
      share(build_function_spec_with(def, functions, {}, ForwardMode{ForwardMode::DeclareAhead{slot}}));
  // The argument counts and the signature come from the declaration alone, so callers can be
  // checked against the stub while its slot is still empty.
  EXPECT_EQ(stub->min_args, 1u);
  EXPECT_EQ(stub->max_args, std::optional<size_t>(1));
  ASSERT_TRUE(stub->signature);
  EXPECT_EQ(stub->signature->to_string(), "(int) -> int");

  // Goes through the same stub each time, so the different outcomes before and after the fill can
  // only come from the slot.
  auto call = [&] { return stub->implementation.eager_body()(arguments({Value::integer(4)})); };
  EXPECT_EQ(error_message([&] { call(); }), "twice() was called before its declaration finished.");

  // The complete function is built against a table that already holds the stub under its own name,
  // as a body that calls itself would need.
  FunctionTable with_stub = functions;
  with_stub.insert("twice", stub);
  FunctionSpecRef complete =
      share(build_function_spec_with(def, with_stub, {}, ForwardMode{ForwardMode::Complete{stub}}));
  slot->fill(complete);
  EXPECT_EQ(call().as_int(), 8);
  // Filled once: a second fill changes nothing.
  slot->fill(stub);
  // Had the second fill taken effect, the stub would forward to itself.
  EXPECT_EQ(slot->get(), complete);
}

TEST(ForwardSlot, ASpecNobodyHoldsAnyMoreIsGoneFromItsSlot) {
  // The slot must not keep the FunctionSpec (and through its captured table, the
  // stub and the slot itself) alive.
  std::weak_ptr<const FunctionSpec> kept;
  {
    // The two functions call each other, so each needs the other's entry: the case where specs and
    // slots could form a cycle. The run itself ends at 0 by way of a(3), b(2), a(2), b(1), a(1),
    // b(0), a(0).
    Evaluated run = run_script_with("fn a(n: int) -> int = if n == 0 then 0 else b(n - 1)\n"
                                    "fn b(n: int) -> int = a(n)\na(3)",
                                    {}, default_functions(), nullptr);
    EXPECT_EQ(run.value.as_int(), 0);
    FunctionSpecRef a = run.functions.get("a");
    ASSERT_TRUE(a);
    // A weak reference watches the spec without keeping it alive. The run and the strong reference
    // both end with this block, so anything still holding the spec afterwards is a cycle among the
    // specs themselves.
    kept = a;
  }
  EXPECT_TRUE(kept.expired());
}

TEST(Counts, DefaultsAndManyParameters) {
  struct Row {
    const char* text;
    size_t min;
    std::optional<size_t> max;
  };
  // A default lowers the minimum but not the maximum, so f(a, b = 2) takes 1 to 2 arguments. A
  // many parameter adds nothing to the minimum and removes the maximum, which nullopt stands for.
  const Row rows[] = {
      {"fn f(a: int, b: int = 2) -> int = a + b", 1, 2},
      {"fn f(xs: many int) -> int = 1", 0, std::nullopt},
      {"fn f(a: int, xs: many int) -> int = a", 1, std::nullopt},
      {"fn f() -> int = 1", 0, 0},
  };
  for (const Row& r : rows) {
    FunctionSpec spec =
        build_function_spec_with(declaration(r.text), builtin_functions(), {}, ForwardMode{ForwardMode::Standalone{}});
    EXPECT_EQ(spec.min_args, r.min) << r.text;
    EXPECT_EQ(spec.max_args, r.max) << r.text;
  }
}

TEST(Build, AGenericFunctionHasAGenericSignatureOnly) {
  FunctionSpec spec = build_function_spec_with(declaration("fn g(xs: many T) -> T? for any T = blank()"),
                                               builtin_functions(), {}, ForwardMode{ForwardMode::Standalone{}});
  EXPECT_FALSE(spec.signature);
  ASSERT_TRUE(spec.generic_signature);
  // Inside the signature the many parameter is the one array its arguments are gathered into, so
  // "many T" reads as array{T}.
  EXPECT_EQ(spec.generic_signature->to_string(), "(array{T}) -> T?");
}

TEST(Build, ADeclarationNamedLikeAVariableIsRefused) {
  VariableTypes variables{{"f", Type::flat("int")}};
  EXPECT_EQ(error_message([&] {
              build_function_spec_with(declaration("fn f() -> int = 1"), builtin_functions(), variables,
                                       ForwardMode{ForwardMode::Standalone{}});
            }),
            "\"f\" is already a variable name; it can't also be declared here.");
}

TEST(Build, OnlyTheTryMessagesCarryACategory) {
  // The passes give the others their own default.
  struct Row {
    const char* text;
    std::optional<ErrorCategory> category;
  };
  const Row rows[] = {
      {"fn f(x: int | error) -> int = try x", ErrorCategory::Type},
      {"fn f() -> decimal = 1", std::nullopt},
      {"fn f(x: int = 2.5) -> int = x", std::nullopt},
      {"fn f(x: int) -> int requires x = x", std::nullopt},
  };
  // Each declaration must be refused while it is being built, without a call. The position is
  // required in every row, whether or not a category is set.
  for (const Row& r : rows) {
    try {
      build_function_spec_with(declaration(r.text), builtin_functions(), {}, ForwardMode{ForwardMode::Standalone{}});
      ADD_FAILURE() << r.text;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.category, r.category) << r.text;
      EXPECT_TRUE(e.position) << r.text;
    }
  }
}

TEST(CallsFunction, FindsCallsAnywhereInTheBody) {
  struct Row {
    const char* body;
    const char* name;
    bool found;
  };
  // Only the parsed body is at hand, so the type of x is unknown and x::m() counts as a call of
  // Point::m by its member name alone. That name must match whole: m and mm differ in both
  // directions.
  const Row rows[] = {
      {"f(1)", "f", true},
      {"1 + g(f(2))", "f", true},
      {"if true then 1 else f(2)", "f", true},
      {"g(1)", "f", false},
      {"x::m()", "Point::m", true},
      {"x::m()", "Point::mm", false},
      {"x::mm()", "Point::m", false},
  };
  for (const Row& r : rows) EXPECT_EQ(calls_function(*syntax::parse(r.body), r.name), r.found) << r.body;
}

Param param(std::string name, Type type, bool variadic = false) {
  return Param{std::move(name), std::move(type), std::nullopt, variadic};
}

TEST(BindArguments, PromotionOnlyWhereTheRulesAskForIt) {
  const Type decimal = Type::flat("decimal");
  const Type t = type_var("T", {}, {});

  // A plain decimal parameter of a function without type variables keeps
  // its int (the checker refuses such calls anyway).
  Variables plain = bind_arguments({param("x", decimal)}, arguments({Value::integer(3)}), false);
  EXPECT_TRUE(plain.at("x").is_int());

  // A many decimal parameter promotes every int, generic or not.
  Variables many = bind_arguments(
      {param("xs", decimal, true)},
      arguments({Value::integer(1), Value::decimal(*values::Decimal::parse("2.5"))}), false);
  const values::Array& xs = many.at("xs").as_array();
  EXPECT_EQ(xs.element_type, decimal);
  EXPECT_FALSE(xs.values.at(0).is_int());
  // The int 1 prints as 1.0, which shows that it was converted itself and not merely placed in an
  // array labelled decimal.
  EXPECT_EQ(values::format_result(many.at("xs")), "[1.0, 2.5]");

  // A generic function's decimal parameter promotes; T is bound as "%T".
  Variables generic =
      bind_arguments({param("x", decimal), param("y", t)}, arguments({Value::integer(1), Value::text("a")}), true);
  EXPECT_FALSE(generic.at("x").is_int());
  // The type variable's binding sits among the ordinary variables as a type value, taken here from
  // the text passed for y.
  EXPECT_EQ(generic.at("%T").as_type(), Type::flat("text"));

  // T unbound: the many parameter is an empty array of blank.
  Variables none = bind_arguments({param("xs", t, true)}, arguments({}), true);
  EXPECT_TRUE(none.at("xs").as_array().values.empty());
  EXPECT_EQ(none.at("xs").as_array().element_type, Type::flat("blank"));
  // With no argument to take a type from, T gets no entry at all, rather than one that says blank.
  EXPECT_FALSE(none.contains("%T"));
}

TEST(CallStack, TheLimitAndTheTraceOfTheInnermostCall) {
  // Neither function has an end condition, so only the limit stops them. The trace runs from the
  // outermost call to the innermost: a is the first call and every odd one, b every even one, so a
  // trace that ends in b has an even length.
  const char* script = "fn a(n: int) -> int = b(n)\nfn b(n: int) -> int = a(n)\na(1)";
  try {
    run_script_with(script, {}, default_functions(), nullptr);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::RecursionLimit);
    ASSERT_EQ(e.trace.size(), kRecursionLimit);
    EXPECT_EQ(e.trace.front(), "a");
    EXPECT_EQ(e.trace.back(), "b");
  }
  // The failed call left nothing on the stack.
  EXPECT_TRUE(active_calls().empty());
}

TEST(CallStack, DeepRecursionOnASmallThreadStack) {
  // The run moves to fresh stack segments as it goes, so a thread with a
  // small stack reaches the call limit rather than its stack's end.
  struct Outcome {
    std::string down_999;
    std::string down_1000;
  } outcome;
  // The lambda captures nothing, because only then does it convert to the plain function pointer
  // pthread_create takes; the results travel through the void pointer instead.
  auto body = [](void* p) -> void* {
    auto& out = *static_cast<Outcome*>(p);
    const std::string down = "fn down(n: int) -> int = if n == 0 then 0 else down(n - 1)\n";
    // Errors are caught inside the thread, since an exception that left its start function would
    // end the whole process. If the first run fails, down_999 stays empty and the check after the
    // join reports it.
    try {
      // down(999) makes 1000 nested calls, for n from 999 to 0, and must still succeed; down(1000)
      // needs one more and must hit the limit.
      out.down_999 = values::format_result(run_script_with(down + "down(999)", {}, default_functions(), nullptr).value);
      run_script_with(down + "down(1000)", {}, default_functions(), nullptr);
    } catch (const ExpressionError& e) {
      out.down_1000 = values::category_display(*e.category);
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, body, &outcome), 0);
  // The thread writes into outcome, a local of this test, so it must have finished before the
  // strings are read or the function returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(outcome.down_999, "0");
  EXPECT_EQ(outcome.down_1000, "RecursionLimitError");
}

TEST(Session, DeclarationsKeptAcrossRunsAndNamesGuarded) {
  Calculator session = Calculator::with_functions(default_functions());
  session.eval("fn f(x: int) -> int = x + 1");
  EXPECT_EQ(values::format_result(session.eval("f(2)").value), "3");
  session.eval("let x = 1");
  // Names differ by case, so x and X are two variables; the rows below clash with one or the
  // other.
  session.eval("let X = 1");
  struct Row {
    const char* script;
    const char* message;
  };
  // Each refused script must leave the session as it was, because the later rows rely on f, x and
  // X still being there.
  const Row rows[] = {
      {"fn f(x: int) -> int = x", "Function \"f\" already exists."},
      {"let const x = 1", "\"x\" is already a variable and cannot become a constant."},
      {"struct X { a: int }", "\"X\" is already a variable name; it can't also be declared here."},
      {"enum X { A }", "\"X\" is already a variable name; it can't also be declared here."},
      {"fn x() -> int = 1", "\"x\" is already a variable name; it can't also be declared here."},
  };
  for (const Row& r : rows) EXPECT_EQ(error_message([&] { session.eval(r.script); }), r.message) << r.script;
}

TEST(Session, MemoryStaysFlatOverManyChecks) {
  // Every check builds the script's functions afresh; with the leak checker
  // on, any cycle among them would be reported at exit.
  Calculator session = Calculator::with_functions(default_functions());
  for (int i = 0; i < 200; ++i) {
    // The script has both a mutually recursive pair and a generic function, so stubs, slots and
    // type variables are all built again in each round.
    session.check(
        "fn a(n: int) -> int = if n == 0 then 0 else b(n - 1)\nfn b(n: int) -> int = a(n)\n"
        "fn g(x: T) -> T for any T = x\na(3) + g(1)");
  }
  // Nothing is compared here: the test fails only through an exception from a check or a leak
  // reported at exit.
  SUCCEED();
}

}  // namespace
}  // namespace zelk::eval
