// Member access at check and run time over hand-made declarations: module
// members, enum and error-set variants, text to enum, struct, error, table
// and column members, and the messages of each. Scripts cannot declare
// these yet, so the entries and values are built here.
#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/check.h"
#include "engine/evaluator/declared_scripts.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/passes.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

Type flat(std::string_view name) { return Type::flat(name); }

// Starts from the built-in functions and adds one entry per kind of declaration. The member lists,
// their order and their letter case matter, because the messages expected below spell them out.
FunctionTable declarations() {
  FunctionTable table = default_functions();
  auto add = [&](FunctionSpec spec) {
    // The name is copied before spec is moved: both are arguments of one insert call, whose
    // evaluation order isn't fixed, so reading spec.name there could find a moved-from string.
    std::string name = spec.name;
    table.insert(std::move(name), share(std::move(spec)));
  };
  add(FunctionSpec::new_enum("Color", {"Red", "Green", "Blue"}, false));
  // Two variants that differ only in case, so that a text such as "red" matches both and neither
  // exactly.
  add(FunctionSpec::new_enum("Dup", {"Red", "RED"}, false));
  // With no variant to quote, the cast advice for this enum shows an empty text: ""::Empty.
  add(FunctionSpec::new_enum("Empty", {}, false));
  // A name of two words, so that a cast written ORDER_STATUS can be answered with the enum's own
  // spelling, ::OrderStatus.
  add(FunctionSpec::new_enum("OrderStatus", {"Open", "Shipped"}, false));
  // The last argument, true, makes this an error set: its variants have a message, and text
  // doesn't cast to it.
  add(FunctionSpec::new_enum("FileError", {"NotFound", "Denied"}, true));
  add(FunctionSpec::new_struct("Point", {{"x", flat("int")}, {"y", flat("int")}, {"total", flat("int")}}));

  // A module imported as `st`, with a member of each kind.
  add(FunctionSpec::new_module("st", "stats", {"mean", "raw", "LIMIT", "Point", "Level"}));
  // The signature is what lets st::mean stand as a value without a call. The body's result is
  // never seen, since the cases only name the function.
  add(FunctionSpec::new_eager("st::mean", 1, 1, fixed_category("decimal"), [](std::vector<Value>) {
        return Value::integer(0);
      }).with_signature(Type::function({Type::array_of(flat("decimal"))}, flat("decimal"))));
  // The same entry as st::mean but without a signature, so naming it alone is refused with advice
  // to call it.
  add(FunctionSpec::new_eager("st::raw", 1, 1, fixed_category("decimal"),
                              [](std::vector<Value>) { return Value::integer(0); }));
  add(FunctionSpec::new_marker("st::LIMIT", TypeShape{TypeShape::Constant{Value::integer(10)}}, "a constant"));
  add(FunctionSpec::new_struct("st::Point", {{"x", flat("int")}}));
  add(FunctionSpec::new_enum("st::Level", {"Low", "High"}, false));
  return table;
}

// Each value agrees with an entry of declarations() or with a built-in type. An enum value carries
// its variant's index in the declared order: Blue is 2 in Red, Green, Blue, and c::INT reads that
// number back.
Variables variables() {
  Variables v;
  v["p"] = Value::struct_value(
      values::StructValue{"Point", {{"x", Value::integer(3)}, {"y", Value::integer(4)}, {"total", Value::integer(7)}}});
  // One label has a capital and the other is all lower case, which lets the cases tell a label
  // matched without regard to case from a member written in capitals.
  v["t"] = Value::table(values::Table::make(
      {{"Price", flat("int")}, {"name", flat("text")}},
      {{Value::integer(1), Value::integer(2)}, {Value::text("a"), Value::text("b")}}));
  v["col"] = Value::column(values::Column::make("price", {Value::integer(1), Value::integer(2)}, flat("int")));
  v["err"] = values::error_value("disk full");
  v["fe"] = Value::enum_value(values::EnumValue{"FileError", "Denied", 1, true});
  v["c"] = Value::enum_value(values::EnumValue{"Color", "Blue", 2, false});
  // A variable's text isn't known to the checker, so a cast of s passes the check by type alone
  // and can still fail when it runs.
  v["s"] = Value::text("red");
  return v;
}

// Built once, on the first call, and shared by the tests below. It is const, so a test that needs
// another variable passes it as extra instead of changing this.
const DeclaredScripts& declared() {
  static const DeclaredScripts d{variables(), declarations()};
  return d;
}
const FunctionTable& table() { return declared().functions; }

// A case holds the script, then the type or message the check gives, then the display or message
// of the run. The two differ where only the run can fail, as for s::Dup.
void expect_cases(std::initializer_list<ScriptCase> cases) { declared().expect_cases(cases); }
syntax::NodePtr expression(std::string_view text) { return DeclaredScripts::expression(text); }
// Runs the expression without checking it first, which reaches the run-time failures that the
// checker would otherwise report.
Value evaluate_unchecked(std::string_view text, Variables extra = {}) {
  return declared().evaluate_unchecked(text, std::move(extra));
}
ExpressionError unchecked_error(std::string_view text, Variables extra = {}) {
  return declared().unchecked_error(text, std::move(extra));
}

// The names come sorted by byte, not in declared order: capitals precede small letters, and LIMIT
// precedes Level because 'I' is less than 'e'.
constexpr std::string_view kNoStMember =
    "Module \"stats\" (imported as st) has no member \"nope\". Available: LIMIT, Level, Point, mean, raw.";

TEST(MemberAccess, ModuleMembers) {
  expect_cases({
      {"st::mean", "(array{decimal}) -> decimal", "<closure (array{decimal}) -> decimal>"},
      {"st::raw", "st::raw is a function; call it as st::raw(...).",
       "st::raw is a function; call it as st::raw(...)."},
      {"st::LIMIT", "int", "10"},
      {"st::Point", "type", "st::Point{x: int}"},
      {"st::nope", kNoStMember, kNoStMember},
      {"st::Level::High", "st::Level", "st::Level::High"},
  });
}

// Variant names match by exact case here, so Color::red is refused, while the cast "red"::Color in
// a later test succeeds. INT counts from zero: Green is 1.
TEST(MemberAccess, EnumAndErrorSetVariants) {
  expect_cases({
      {"Color::Green", "Color", "Color::Green"},
      {"Color::Green::INT", "int", "1"},
      {"Color::Purple", "\"Color\" has no variant \"Purple\". Available: Red, Green, Blue.",
       "\"Color\" has no variant \"Purple\". Available: Red, Green, Blue."},
      {"Color::red", "\"Color\" has no variant \"red\". Available: Red, Green, Blue.",
       "\"Color\" has no variant \"red\". Available: Red, Green, Blue."},
      {"FileError::NotFound", "FileError", "FileError::NotFound"},
      {"FileError::NotFound::message", "text", "FileError::NotFound"},
  });
  // The variant of an error set is an error type.
  EXPECT_TRUE(check_script_with("FileError::NotFound", {}, table(), nullptr).is_error());
  // Past the checker the message leaves out the list.
  EXPECT_EQ(unchecked_error("Color::Purple").message, "\"Color\" has no variant \"Purple\".");
}

TEST(MemberAccess, EnumValueCasts) {
  expect_cases({
      {"c::INT", "int", "2"},
      {"c::TEXT", "text", "Blue"},
      {"c::DECIMAL", "Cannot cast Color to DECIMAL.", "Cannot cast Color to DECIMAL."},
      {"c::text", "Cast targets must be uppercase: use '::TEXT' instead of '::text'.",
       "Cast targets must be uppercase: use '::TEXT' instead of '::text'."},
      // An error-set variant's TEXT is its name, as checked.
      {"fe::TEXT", "text", "Denied"},
      {"fe::INT", "int", "1"},
      {"fe::message", "text", "FileError::Denied"},
      {"fe::code", "An error has only a 'message' field, not \"code\".",
       "An error has only a 'message' field, not \"code\"."},
  });
}

// The text is trimmed and matched without regard to case, so " green " gives Green. An exact match
// wins: "Red" picks Red from Red and RED, but "red" fits both equally and is refused.
TEST(MemberAccess, TextToDeclaredEnum) {
  expect_cases({
      {"\" green \"::Color", "Color", "Color::Green"},
      {"\"Red\"::Dup", "Dup", "Dup::Red"},
      {"s::Color", "Color", "Color::Red"},
      {"s::Dup", "Dup", "\"red\" isn't a Dup; expected one of Red, RED."},
      // A constant text is converted while checking.
      {"\" purple \"::Color", "\" purple \" isn't a Color; expected one of Red, Green, Blue.",
       "\" purple \" isn't a Color; expected one of Red, Green, Blue."},
      {"5::Color", "Only text casts to an enum, as in \"Red\"::Color; this is a whole number.",
       "Only text casts to an enum, as in \"Red\"::Color; this is a whole number."},
      {"5::Empty", "Only text casts to an enum, as in \"\"::Empty; this is a whole number.",
       "Only text casts to an enum, as in \"\"::Empty; this is a whole number."},
      // Text never becomes an error-set variant.
      {"\"Denied\"::FileError", "Cannot cast a text value to fileerror.", "Cannot cast a text value to fileerror."},
      {"5::ORDER_STATUS", "Cannot cast a whole number to order_status. To cast text to the enum, write ::OrderStatus.",
       "Cannot cast a whole number to order_status. To cast text to the enum, write ::OrderStatus."},
  });
  ExpressionError e = unchecked_error("s::Dup");
  EXPECT_EQ(e.category, ErrorCategory::Cast);
  // Positions count from zero and point at the "::", here right after the one-letter s.
  EXPECT_EQ(e.position, 1u);
}

TEST(MemberAccess, TextOrBlankToEnum) {
  // A union with blank is an optional type: the message below writes the second one as int?.
  VariableTypes types{{"maybe", Type::union_of({flat("text"), flat("blank")})},
                      {"count", Type::union_of({flat("int"), flat("blank")})}};
  EXPECT_EQ(check_types(*expression("maybe::Color"), types, table(), nullptr),
            Type::union_of({flat("Color"), flat("blank")}));
  // A union carries a member list, so int? goes on to the cast table.
  try {
    check_types(*expression("count::Color"), types, table(), nullptr);
    ADD_FAILURE() << "int? converted to an enum";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Cannot cast int? to color. To cast text to the enum, write ::Color.");
  }
  // A blank stays blank.
  EXPECT_TRUE(evaluate_unchecked("b::Color", {{"b", Value::blank()}}).is_blank());
}

// Struct fields and table columns are found without regard to case, p::Total reading total and
// t::price reading Price under its own label. A member all in capitals is taken as a cast, so
// t::NAME fails although name exists.
TEST(MemberAccess, StructTableColumnAndErrorFields) {
  expect_cases({
      {"p::x", "int", "3"},
      {"p::Total", "int", "7"},
      {"p::z", "Cannot cast Point{x: int, y: int, total: int} to z.",
       "Cannot cast Point{x: int, y: int, total: int} to z."},
      {"t::price", "column{Price: int}", "Price: [1, 2]"},
      {"t::NAME", "Cannot cast table{Price: int, name: text} to name.",
       "Cannot cast table{Price: int, name: text} to name."},
      {"t::nope", "Cannot cast table{Price: int, name: text} to nope.",
       "Cannot cast table{Price: int, name: text} to nope."},
      {"t::name::ARRAY", "array{text}", "[a, b]"},
      {"col::ARRAY", "array{int}", "[1, 2]"},
      {"col::array", "array{int}", "[1, 2]"},
      {"err::message", "text", "disk full"},
      {"err::Message", "text", "disk full"},
      {"err::code", "An error has only a 'message' field, not \"code\".",
       "An error has only a 'message' field, not \"code\"."},
  });
}

TEST(MemberAccess, RunTimeFailuresPastTheChecker) {
  // No row for a struct.
  ExpressionError e = unchecked_error("p::DECIMAL");
  EXPECT_EQ(e.message, "Cannot cast Point{x: int, y: int, total: int} to decimal.");
  // The absence of a category is asserted too: a pair of types with no conversion carries none,
  // unlike a conversion that fails on its value, which is Cast.
  EXPECT_EQ(e.category, std::nullopt);
  EXPECT_EQ(e.position, 1u);
  // A table cell that its schema does not admit fails the column.
  Value bad = Value::table(values::Table::make({{"n", flat("int")}}, {{Value::text("x")}}));
  // The mismatched table was built above without an error, so the failure comes from reading the
  // column.
  e = unchecked_error("bad::n", {{"bad", bad}});
  EXPECT_EQ(e.message, "Expected int, got text.");
}

// Each script begins with "1 + " so that a position relative to the operand would show. In 1 +
// Color::Pink the operand starts at 4 and takes five characters, which puts the "::" at 9.
TEST(MemberAccess, ErrorPositionsAndCategories) {
  struct Expected {
    std::string_view script;
    uint64_t position;
    std::optional<ErrorCategory> category;
  };
  for (const Expected& x : std::initializer_list<Expected>{
           {"1 + 90min::INT", 9, ErrorCategory::Cast},  // the unit advice
           {"1 + 5::decimal", 5, ErrorCategory::Type},
           {"1 + Color::Pink", 9, ErrorCategory::Type},
           {"1 + st::nope", 6, ErrorCategory::Type},
           {"1 + \"x\"::INT", 7, ErrorCategory::Cast},  // a converter's error, folded
       }) {
    try {
      check_script_with(x.script, {}, table(), nullptr);
      ADD_FAILURE() << "no error for " << x.script;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.position, x.position) << x.script;
      EXPECT_EQ(e.category, x.category) << x.script;
    }
  }
  // At run time a converter's error takes the member's position and Cast.
  ExpressionError e = unchecked_error("1 + n::INT", {{"n", Value::text("x")}});
  EXPECT_EQ(e.position, 5u);
  EXPECT_EQ(e.category, ErrorCategory::Cast);
}

}  // namespace
}  // namespace zelk::eval
