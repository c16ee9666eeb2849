// The testing module's members. Values in messages are shown as a user
// would write them back: a text in quotes with escapes, anything else by its
// display text.
#include "engine/stdlib/testing.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/formatting/format.h"
#include "engine/operators/resolve.h"

namespace zelk::stdlib::testing {

using eval::FunctionSpec;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

namespace {

std::string shown(const Value& value) {
  return value.is_text() ? values::debug_quoted(value.as_text()) : values::format_result(value);
}

[[noreturn]] void fail(std::string message) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Value);
}

Type comparable_result(const std::vector<Type>& args, const syntax::Call& call) {
  const Type& a = args[0];
  const Type& b = args[1];
  if (a == b || ops::resolve_binary("=", a, b)) return Type::flat("boolean");
  throw ExpressionError::with_category(
      fmt::format("testing::expect_equal can't compare {} with {}.", a.to_string(), b.to_string()),
      ErrorCategory::Type, call.position);
}

// Whether the two values count as equal. The check admits two values of one
// type even when no "=" rule exists for it (arrays, structs, tables: "="
// does not lift over them), so such values are compared structurally.
bool equal(const Value& a, const Value& b) {
  std::optional<bool> answer;
  try {
    answer = eval::equals(a, b);
  } catch (const ExpressionError&) {
    return false;
  }
  if (answer) return *answer;
  return values::type_of(a) == values::type_of(b) && a.eq(b);
}

Value expect_equal(std::vector<Value>& args) {
  if (equal(args[0], args[1])) return Value::boolean(true);
  fail(fmt::format("expected {}, got {}.", shown(args[0]), shown(args[1])));
}

Value expect_blank(std::vector<Value>& args) {
  if (args[0].is_blank()) return Value::boolean(true);
  fail(fmt::format("expected blank, got {}.", shown(args[0])));
}

// Whether a value that the expression produced satisfies the expectation:
// a variant of the named error set (its type name may be qualified by the
// module that declares it), or any error value for "error".
bool produced_expected(const Value& value, std::string_view expected) {
  if (value.is(values::Kind::Enum) && value.as_enum().error_set) {
    const std::string& type_name = value.as_enum().type_name;
    return expected == "error" || type_name == expected || type_name.ends_with(fmt::format("::{}", expected));
  }
  return expected == "error" && values::is_error_value(value);
}

}  // namespace

eval::ResultTypeFn boolean_result(std::string_view member) {
  if (member == "expect_equal") return comparable_result;
  return eval::fixed_category("boolean");
}

Value expect_error(std::span<const syntax::NodePtr> args, const eval::Environment& env,
                   eval::EvaluateCallback evaluate, const eval::RowMap* row) {
  const Value named = evaluate(*args[0], env, row);
  if (!named.is_text()) fail("expect_error's first argument must name a category.");
  const std::string expected(named.as_text());
  Value produced;
  try {
    produced = evaluate(*args[1], env, row);
  } catch (const ExpressionError& e) {
    // An error value that try carries out of a function is that function's
    // result, not a failure to catch here.
    if (e.propagated) throw;
    const std::string category = values::category_display(e.category.value_or(ErrorCategory::Value));
    if (category == expected) return Value::boolean(true);
    fail(fmt::format("expected {}, got {}: {}", expected, category, e.message));
  }
  if (produced_expected(produced, expected)) return Value::boolean(true);
  fail(fmt::format("expected {}, but it produced {}.", expected, shown(produced)));
}

Members members() {
  Members list;
  list.push_back({"expect_equal", FunctionSpec::new_eager("expect_equal", 2, 2, boolean_result("expect_equal"),
                                                          expect_equal)});
  list.push_back({"expect_blank", FunctionSpec::new_eager("expect_blank", 1, 1, boolean_result("expect_blank"),
                                                          expect_blank)});
  list.push_back({"expect_error", FunctionSpec::new_lazy("expect_error", 2, 2, boolean_result("expect_error"),
                                                         expect_error)});
  return list;
}

}  // namespace zelk::stdlib::testing
