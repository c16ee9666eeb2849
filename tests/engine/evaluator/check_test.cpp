// Checker rules for names, literals, column references and operators that
// scripts cannot reach yet: union types, markers of declarations, row
// scopes, and try over error types.
#include "engine/evaluator/check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/evaluator/error_sets.h"
#include "engine/evaluator/run_pass.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;

// Runs the static checker over single parsed expressions and compares the inferred type, or the
// error's message, position and category, with what is expected. The fixture supplies a function
// table and a map of variable types, so a variable here has a type but no value. Each test goes
// through check, or through check_error when a throw is expected, and passes a row scope only
// where column references are meant to resolve. gtest builds a new fixture for each test, so
// entries a test adds or erases do not reach the next one.
Type optional(const char* name) { return Type::union_of({Type::flat(name), Type::flat("blank")}); }
Type or_error(const char* name) { return Type::union_of({Type::flat(name), Type::flat("error")}); }

class CheckTest : public testing::Test {
 protected:
  CheckTest() : functions_(default_functions()) {
    // Returns the spec by value so that a signature or a row argument can still be chained on
    // before share() puts it in the table.
    auto eager = [](std::string name) {
      return FunctionSpec::new_eager(std::move(name), 1, 1, fixed_category("int"),
                                     [](std::vector<Value>) { return Value::integer(0); });
    };
    // The signature is what gives this name the type (int) -> int; "plain" below has none and is
    // typed as a reference to itself.
    functions_.insert("double", share(eager("double").with_signature(Type::function({Type::flat("int")},
                                                                                     Type::flat("int")))));
    functions_.insert("plain", share(eager("plain")));
    // Argument 1 is a row expression, so the function controls how it is evaluated. Like "lazy",
    // it can be called but not used as a value.
    functions_.insert("per_row", share(eager("per_row").with_row_argument(1)));
    functions_.insert("lazy", share(FunctionSpec::new_lazy("lazy", 1, 1, fixed_category("int"),
                                                           [](auto, const Environment&, EvaluateCallback,
                                                              const RowMap*) { return Value::integer(0); })));
    // The constant holds a text while the variable K below is boolean, so the type found for K
    // tells which of the two was picked.
    functions_.insert("K", share(FunctionSpec::new_marker("K", TypeShape{TypeShape::Constant{Value::text("k")}},
                                                          "a constant")));
    functions_.insert("m", share(FunctionSpec::new_module("m", "stats", {"mean"})));
    functions_.insert("Point", share(FunctionSpec::new_struct("Point", {{"x", Type::flat("int")}})));
    // The final true makes this an error set instead of a plain enum; the error-set test relies on
    // it.
    functions_.insert("Missing", share(FunctionSpec::new_enum("Missing", {"Gone"}, true)));
    variables_ = {{"maybe", optional("int")},
                  {"result", or_error("int")},
                  {"failure", Type::flat("error")},
                  {"shadow", Type::flat("decimal")},
                  {"K", Type::flat("boolean")}};
  }

  // A null scope means the text stands outside any row expression, where a column reference is an
  // error.
  Type check(std::string text, const RowScope* scope = nullptr) {
    return check_types(*syntax::parse(std::move(text)), variables_, functions_, scope);
  }
  // Without a throw, this records a non-fatal failure and returns an empty error, so the caller's
  // comparisons still run and fail as well. Other exception types pass through.
  values::ExpressionError check_error(std::string text, const RowScope* scope = nullptr) {
    try {
      check(text, scope);
    } catch (const values::ExpressionError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for: " << text;
    return {};
  }

  FunctionTable functions_;
  VariableTypes variables_;
};

TEST_F(CheckTest, NamesByWhatTheyStandFor) {
  struct Row {
    const char* text;
    const char* type;
  };
  const Row rows[] = {
      {"K", "boolean"},                  // a variable hides a constant of the same name
      {"shadow", "decimal"},
      {"double", "(int) -> int"},        // a signature is the function's type
      {"Point", "type"},                 // struct, enum and error-set names are types
      {"Missing", "type"},
      {"JoinKind", "type"},
  };
  for (const Row& r : rows) EXPECT_EQ(check(r.text).to_string(), r.type) << r.text;
  // A built-in without a signature is a reference to itself.
  EXPECT_EQ(check("plain"), Type::function_ref("plain"));
  // With the variable gone the constant behind it becomes visible.
  variables_.erase("K");
  EXPECT_EQ(check("K"), Type::flat("text"));  // a constant has its value's type
}

TEST_F(CheckTest, NamesThatAreNoValues) {
  auto e = check_error("1 + m");
  EXPECT_EQ(e.message, "\"m\" is a module, not a value; use its members as                                      "
                       "'m::name', or inspect it with type_of(m) / members(m).");
  // Positions count from zero: in "1 + m" the name starts at offset 4, and the error points at the
  // name, not at the operator.
  EXPECT_EQ(e.position, std::optional<uint64_t>(4));
  for (const char* name : {"lazy", "per_row"}) {
    e = check_error(name);
    EXPECT_EQ(e.message, fmt::format("{}() can't be used as a value, since it controls how its arguments are "
                                     "evaluated; call it directly, or wrap the call in a closure.",
                                     name));
    EXPECT_EQ(e.category, ErrorCategory::Type);
  }
  e = check_error("nope");
  EXPECT_EQ(e.message, "Unknown variable \"nope\".");
  EXPECT_EQ(e.category, ErrorCategory::Name);
  // A variable named like a module is just the variable.
  variables_.emplace("m", Type::flat("int"));
  EXPECT_EQ(check("m + 1"), Type::flat("int"));
}

TEST_F(CheckTest, ColumnReferencesReadTheRowScope) {
  // The scope's key is lower case while the script writes [Price], so the lookup must not depend
  // on the reference's case. The error for [Qty] still shows the name as written.
  RowScope scope{{"price", Type::flat("decimal")}, {"_", Type::flat("int")}};
  EXPECT_EQ(check("[Price] * 2", &scope), Type::flat("decimal"));
  EXPECT_EQ(check("[_] + 1", &scope), Type::flat("int"));
  auto e = check_error("[Qty]", &scope);
  EXPECT_EQ(e.message, "Unknown column \"Qty\" in this row scope.");
  EXPECT_EQ(e.category, ErrorCategory::Name);
  e = check_error("1 + [Qty]");
  // rfind with start 0 is a prefix test: only the beginning of this message is fixed here.
  EXPECT_EQ(e.message.rfind("[Qty] can only be used inside a row/element expression", 0), 0u);
  EXPECT_EQ(e.position, std::optional<uint64_t>(4));
  EXPECT_FALSE(e.category);
}

TEST_F(CheckTest, UnionOperandsNeedNarrowing) {
  // The variable is int | blank, which prints as int?. The "+" rule for two ints does not apply
  // while blank is still possible.
  auto e = check_error("maybe + 1");
  EXPECT_EQ(e.message, "\"+\" is not defined for int? and a whole number. A value that may be blank or an error has "
                       "to be narrowed first — with 'is', match, coalesce(), or try.");
  // A type test is accepted when the union could hold the tested type. Both int and blank are
  // members; text is not, so that test is an error instead of a constant false.
  EXPECT_EQ(check("maybe is int"), Type::flat("boolean"));
  EXPECT_EQ(check("maybe is blank"), Type::flat("boolean"));
  e = check_error("maybe is text");
  EXPECT_EQ(e.message, "A value of type int? can never be text.");
}

TEST_F(CheckTest, TryRecordsTheErrorsItLetsEscape) {
  // The helper runs the callable and returns its result together with the error types that try let
  // escape meanwhile. try takes error out of int | error, which leaves int for the multiplication.
  auto [type, recorded] = collect_propagated_errors([&] { return check("(try result) * 2"); });
  EXPECT_EQ(type, Type::flat("int"));
  EXPECT_EQ(recorded, std::vector<Type>{Type::flat("error")});
  // Outside any frame nothing is recorded, and nothing fails.
  EXPECT_EQ(check("try result"), Type::flat("int"));
  auto e = check_error("try 5");
  EXPECT_EQ(e.message, "try needs a value that may be an error (T | error), but this is int.");
  // Taking error out of a plain error type leaves no type at all, hence a message different from
  // the one for a value that cannot fail.
  e = check_error("try failure");
  EXPECT_EQ(e.message, "try on a value that is always an error never produces anything.");
}

TEST_F(CheckTest, ErrorSetNamesInTypeTests) {
  variables_.emplace("lookup", Type::union_of({Type::flat("int"), Type::error_set_named("Missing")}));
  EXPECT_EQ(check("lookup is Missing"), Type::flat("boolean"));
  // The flat name "Missing" turns into an error set because the table declares it as one; text has
  // no such entry and stays as it is.
  EXPECT_EQ(with_error_sets(Type::union_of({Type::flat("Missing"), Type::flat("text")}), functions_).to_string(),
            Type::union_of({Type::error_set_named("Missing"), Type::flat("text")}).to_string());
  // A written type with parameters never becomes an error set.
  Type with_params = Type::make("Missing", std::vector<values::TypeParam>{Type::flat("int")});
  EXPECT_FALSE(with_error_sets(with_params, functions_).error_set());
}

TEST_F(CheckTest, EqualityOfEnumValuesIsTypedWithoutTheOperatorTable) {
  variables_.emplace("a", Type::flat("JoinKind"));
  variables_.emplace("b", Type::flat("JoinKind"));
  // Two values of the same enum can be compared with "==", but ordering them with "<" has no rule.
  EXPECT_EQ(check("a == b"), Type::flat("boolean"));
  auto e = check_error("a < b");
  EXPECT_EQ(e.message, "\"<\" is not defined for JoinKind and JoinKind.");
}

TEST_F(CheckTest, LeftOperandErrorsComeFirst) {
  // Both operands are wrong: "*" binds tighter, and a text times a number has no rule either.
  // Getting the message about the name shows that the left side is checked first.
  auto e = check_error("nope + \"a\" * 2");
  EXPECT_EQ(e.message, "Unknown variable \"nope\".");
}

}  // namespace
}  // namespace zelk::eval
