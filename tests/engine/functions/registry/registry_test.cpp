// The built-in table: core entries, enum markers, marker messages, the
// built-in test, and copy-on-write function tables.
#include "engine/functions/registry/registry.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using zelk::values::testing::arguments;

using values::ExpressionError;

// Throws on an unknown name, so a missing entry fails the test with that name instead of
// dereferencing a null pointer.
const FunctionSpec& builtin(std::string_view name) {
  const FunctionSpec* spec = builtin_functions().find(name);
  if (!spec) throw std::runtime_error("missing built-in " + std::string(name));
  return *spec;
}

// Runs the eager body directly, without asking result_for first. Neither the argument count nor
// the types are checked on this path, so a body can be given values that a checked call would
// refuse.
Value call(std::string_view name, std::vector<Value> args = {}) {
  return builtin(name).implementation.eager_body()(args);
}

// Only the position is filled in, which is the part the tests look for in the errors that
// result_for throws.
syntax::Call call_at(uint64_t position) {
  syntax::Call c;
  c.position = position;
  return c;
}

TEST(Registry, ConstantsAreExact) {
  // Both constants carry 28 decimals and are cut off, not rounded: pi continues with 79, so
  // rounding would end it in 33 instead of 32. Comparing the text catches a change in the last
  // digit.
  EXPECT_EQ(values::format_plain_decimal(call("pi").as_decimal()), "3.1415926535897932384626433832");
  EXPECT_EQ(values::format_plain_decimal(call("e").as_decimal()), "2.7182818284590452353602874713");
  EXPECT_EQ(values::format_result(call("infinity")), "∞");
}

TEST(Registry, CoreEntriesHaveTheirArityAndResultTypes) {
  struct Row {
    const char* name;
    size_t min, max;
    const char* result;
  };
  const Row rows[] = {{"today", 0, 0, "date"},   {"now", 0, 0, "datetime"},  {"pi", 0, 0, "decimal"},
                      {"e", 0, 0, "decimal"},    {"infinity", 0, 0, "decimal"}, {"blank", 0, 0, "blank"},
                      {"isblank", 1, 1, "boolean"}, {"type_of", 1, 1, "type"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FunctionSpec& spec = builtin(r.name);
    EXPECT_EQ(spec.min_args, r.min);
    // Comparing with a filled optional also fails an entry that has no upper limit at all.
    EXPECT_EQ(spec.max_args, std::optional<size_t>(r.max));
    // The same single int is passed for every row, even those that take no arguments, so
    // result_for must give the type without refusing the extra argument.
    EXPECT_EQ(spec.result_for({Type::flat("int")}, call_at(0)), Type::flat(r.result));
    EXPECT_TRUE(spec.is_builtin());
  }
}

TEST(Registry, IsEmptyTakesTextOrOptionalText) {
  const FunctionSpec& spec = builtin("is_empty");
  const Type optional_text = Type::union_of({Type::flat("text"), Type::flat("blank")});
  for (const Type& t : {Type::flat("text"), optional_text, Type::flat("blank")})
    EXPECT_EQ(spec.result_for({t}, call_at(0)), Type::flat("boolean")) << t.to_string();
  try {
    // The 7 travels through the call node into the error, which shows that the refusal points at
    // the call.
    spec.result_for({Type::flat("int")}, call_at(7));
    FAIL() << "int accepted";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "is_empty() takes text or text?; use isblank() for other values.");
    EXPECT_EQ(e.position, std::optional<uint64_t>(7));
    EXPECT_FALSE(e.category);
  }
  EXPECT_TRUE(call("is_empty", {Value::text("")}).as_bool());
  EXPECT_TRUE(call("is_empty", {Value::blank()}).as_bool());
  EXPECT_FALSE(call("is_empty", {Value::text("a")}).as_bool());
  // The check above refuses an int, yet the body, run directly, answers false for one instead of
  // throwing.
  EXPECT_FALSE(call("is_empty", {Value::integer(0)}).as_bool());
}

TEST(Registry, TypeOfAColumnLeavesOutItsName) {
  values::Column column{"price", {Value::decimal(*values::Decimal::parse("1.5"))}, Type::flat("decimal")};
  Value t = call("type_of", {Value::column(column)});
  EXPECT_EQ(t.as_type().to_string(), "column{decimal}");
  EXPECT_EQ(call("type_of", {Value::integer(1)}).as_type(), Type::flat("int"));
}

TEST(Registry, EnumMarkersOfTableFunctions) {
  const auto& keys = builtin("DuplicateKeys").shape->get<TypeShape::Enum>();
  ASSERT_TRUE(keys);
  // The variants are compared in order, and the order is not alphabetical: sorting would put
  // Collect before Error. Module members, in contrast, come out sorted.
  EXPECT_EQ(keys->variants, (std::vector<std::string>{"Error", "Collect"}));
  EXPECT_FALSE(keys->error_set);
  const auto& join = builtin("JoinKind").shape->get<TypeShape::Enum>();
  ASSERT_TRUE(join);
  EXPECT_EQ(join->variants, (std::vector<std::string>{"Inner", "Left", "Right", "Outer"}));
}

// Each marker refuses a call at check time at the call's position, and
// should one reach run time, without a position.
TEST(Registry, MarkersRefuseCalls) {
  struct Row {
    FunctionSpec spec;
    const char* check_message;
    const char* run_message;
  };
  const Row rows[] = {
      {FunctionSpec::new_module("m", "stats", {"mean"}), "\"m\" is a module, not a function.",
       "a module can't be called."},
      {FunctionSpec::new_marker("K", TypeShape{TypeShape::Constant{Value::integer(1)}}, "a constant"),
       "\"K\" is a constant, not a function.", "a constant can't be called."},
      {FunctionSpec::new_struct("Point", {{"x", Type::flat("int")}}),
       "\"Point\" is a struct type; build one with 'Point { field: value, ... }', not a call.",
       "A struct type marker can't be called."},
      {FunctionSpec::new_enum("Color", {"Red"}, false), "\"Color\" is an enum type; use 'Color::VARIANT', not a call.",
       "An enum type marker can't be called."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.spec.name);
    // Markers have an arity of exactly zero, so the empty argument list used below fits it and the
    // error must come from the marker itself, not from a wrong count.
    EXPECT_EQ(r.spec.min_args, 0u);
    EXPECT_EQ(r.spec.max_args, std::optional<size_t>(0));
    // Each marker carries a shape, and that alone keeps it from counting as a built-in.
    EXPECT_FALSE(r.spec.is_builtin());
    try {
      r.spec.result_for({}, call_at(12));
      FAIL();
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, r.check_message);
      EXPECT_EQ(e.position, std::optional<uint64_t>(12));
      EXPECT_FALSE(e.category);
    }
    try {
      // The body receives only the arguments and no call node, so it has no position to report.
      // The two messages differ as well, which tells a refusal at check time from one at run time.
      r.spec.implementation.eager_body()(arguments({}));
      FAIL();
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, r.run_message);
      EXPECT_FALSE(e.position);
    }
  }
}

TEST(Registry, ModuleMembersAreSortedWithoutDuplicates) {
  // The first argument is the name the module is bound to, the second the module it stands for,
  // and the shape keeps the second. The members "b", "a", "b" become "a", "b".
  FunctionSpec m = FunctionSpec::new_module("s", "stats", {"b", "a", "b"});
  const auto* shape = m.shape->get<TypeShape::Module>();
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->module, "stats");
  EXPECT_EQ(shape->members, (std::vector<std::string>{"a", "b"}));
}

TEST(Registry, BuiltinsAreEntriesWithoutSignatureShapeOrNamespace) {
  // Builds an entry with nothing but a name and a body, so each case below differs from a built-in
  // in a single respect.
  auto plain = [](std::string name) {
    return FunctionSpec::new_eager(std::move(name), 0, 0, fixed_category("int"),
                                   [](std::vector<Value>) { return Value::integer(1); });
  };
  EXPECT_TRUE(plain("sum").is_builtin());
  // A "::" in the name is enough to make the entry namespaced; no other field is changed.
  EXPECT_FALSE(plain("stats::mean").is_builtin());
  EXPECT_FALSE(plain("<closure>").with_signature(Type::function({}, Type::flat("int"))).is_builtin());
  FunctionSpec generic = plain("first");
  // Only generic_signature is set here, so it must rule out a built-in on its own.
  generic.generic_signature = Type::function({}, Type::flat("int"));
  EXPECT_FALSE(generic.is_builtin());
}

TEST(FunctionTable, CopiesShareUntilOneChanges) {
  FunctionTable session = default_functions();
  EXPECT_TRUE(session.shares_with(builtin_functions()));
  // Copying shares the storage. The first insert into run has to detach it, or session and the
  // built-in table would see the new pi too.
  FunctionTable run = session;
  run.insert("pi", share(FunctionSpec::new_marker("pi", TypeShape{TypeShape::Constant{Value::integer(3)}},
                                                   "a constant")));
  // The key need not match the function: the entry of "e" is stored under "answer", and get hands
  // out the shared entry that the comparison below relies on.
  run.insert("answer", builtin_functions().get("e"));
  EXPECT_FALSE(run.shares_with(session));
  // The original is untouched: pi is still the built-in, answer absent.
  EXPECT_TRUE(session.find("pi")->is_builtin());
  EXPECT_FALSE(session.contains("answer"));
  // The built-in pi has no shape, so finding one shows that insert replaced the entry under an
  // existing name.
  EXPECT_TRUE(run.find("pi")->shape);
  // Copies share the entries themselves, not copies of them.
  EXPECT_EQ(run.get("answer"), builtin_functions().get("e"));
  run.erase("answer");
  EXPECT_FALSE(run.contains("answer"));
}

}  // namespace
}  // namespace zelk::eval
