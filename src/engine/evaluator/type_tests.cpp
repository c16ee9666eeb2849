// Type tests and equality.
#include "engine/evaluator/type_tests.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/error_sets.h"
#include "engine/runtime/operator_cache.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/generics/annotations.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

using values::Kind;

namespace {

// The type a column value also answers to in a test: its element type
// without the column's name. Other types have no second form.
std::optional<Type> public_form(const Type& t) {
  // Only a column with exactly one labelled field qualifies: a column of integers labelled price
  // also answers to a column of integers with no label.
  if (t.name() != "column" || !t.fields() || t.fields()->size() != 1 || !t.fields()->front().label) return std::nullopt;
  return Type::make("column", std::vector<values::TypeParam>{t.fields()->front().type});
}

}  // namespace

void check_type_test(const Type& subject, const Type& tested, uint64_t position) {
  // A column passes the run-time test of its public type too, so the test
  // of that type is no test that can never succeed.
  std::vector<Type> have = subject.members();
  // The count is taken before the loop because the body appends to the same vector. Indexing stays
  // valid when it reallocates, and the appended forms are not visited themselves.
  for (size_t i = 0, n = have.size(); i < n; ++i)
    if (auto public_type = public_form(have[i])) have.push_back(std::move(*public_type));
  // One missing member is enough to refuse: for a subject of integer or text, a test for integer
  // or boolean throws on boolean, though integer alone would pass.
  for (const Type& t : tested.members()) {
    if (!values::contains_type(have, t)) {
      throw values::ExpressionError(
          fmt::format("A value of type {} can never be {}.", subject.to_string(), tested.to_string()), position);
    }
  }
}

bool value_is(const Value& value, const Type& tested) {
  for (const Type& t : tested.members()) {
    // An enum value that carries an error set matches a flat type by name alone, ahead of the type
    // comparisons below.
    if (value.is(Kind::Enum) && value.as_enum().error_set && t.is_flat() && t.name() == value.as_enum().type_name)
      return true;
    if (t.is_flat_named(Type::kBlank)) {
      if (value.is_blank()) return true;
      continue;
    }
    // The bare error type takes any error value. One that names an error set skips this step and
    // must match by the comparisons below.
    if (t.is_flat_named(Type::kError) && !t.error_set()) {
      if (values::is_error_value(value)) return true;
      continue;
    }
    // Either form of the value's type will do, which is why check_type_test adds the unlabelled
    // column form to what it admits.
    if (public_type_of(value) == t || values::type_of(value) == t) return true;
    // An array that knows no element type of its own (a map over nothing) is
    // of every array type it settles into.
    if (values::holds_untyped_array(value) && values::settled_as(value, t)) return true;
  }
  return false;
}

std::optional<Type> equality_type(const Type& a, const Type& b, const FunctionTable& functions) {
  // Two operands of one enum type are settled here, before the operator rules are asked. Different
  // enum types, and equal types that are not enums, go on to the "=" rule.
  if (a == b) {
    const FunctionSpec* entry = functions.find(a.name());
    if (entry && entry->shape && entry->shape->get<TypeShape::Enum>()) return Type::flat("boolean");
  }
  auto rule = ops::resolve_binary("=", a, b);
  if (!rule) return std::nullopt;
  return rule->result;
}

std::optional<bool> equals(const Value& a, const Value& b, const void* site) {
  if (a.is(Kind::Enum) && b.is(Kind::Enum)) {
    // Enums are compared by their parts without a kernel, so values of two different enum types
    // give false rather than none.
    const auto& x = a.as_enum();
    const auto& y = b.as_enum();
    return x.type_name == y.type_name && x.variant == y.variant && x.error_set == y.error_set &&
           x.ordinal == y.ordinal;
  }
  // The kernel is looked up by both operand types, with the site handed to the cache. No kernel
  // means the two can't be compared, which the caller sees as none, distinct from false.
  ops::BinaryKernel kernel = cached_binary_kernel(site, "=", values::type_of(a), values::type_of(b));
  if (!kernel) return std::nullopt;
  Value answer = kernel(a, b);
  return answer.is(Kind::Bool) && answer.as_bool();
}

std::optional<Type> check_narrowing_if(const syntax::Call& call, const CheckScope& scope) {
  // Every return of none comes before any argument is checked, so a call that doesn't fit this
  // form is handed back untouched.
  if (call.name != "if" || call.args.size() != 3) return std::nullopt;
  const auto* test = call.args[0]->get<Node::Binary>();
  if (!test || test->op != "is") return std::nullopt;
  const auto* subject = test->left->get<Node::Name>();
  if (!subject) return std::nullopt;
  auto declared = scope.variables.find(subject->name);
  if (declared == scope.variables.end()) return std::nullopt;

  (void)check_types(*call.args[0], scope);
  const Type tested = with_error_sets(builtin_spellings(tested_type(*test), scope.functions), scope.functions);
  // Narrowing works on a copy, so the caller's variable types stay as they were. The same copy
  // serves both branches, the second overwriting the tested name.
  VariableTypes narrowed = scope.variables;
  narrowed.insert_or_assign(subject->name, tested);
  const Type then_type = check_types(*call.args[1], CheckScope{narrowed, scope.functions, scope.row_scope});
  Type else_type;
  // For x of integer, text or blank tested against integer, the first branch sees integer and the
  // second text or blank. If x is only integer, nothing remains and the second branch is checked
  // with x as declared.
  if (auto rest = declared->second.without(tested)) {
    narrowed.insert_or_assign(subject->name, *rest);
    else_type = check_types(*call.args[2], CheckScope{narrowed, scope.functions, scope.row_scope});
  } else {
    else_type = check_types(*call.args[2], scope);
  }
  if (auto joined = Type::join(then_type, else_type)) return joined;
  throw values::ExpressionError(fmt::format("Both branches of if() must have the same type (got {} and {}).",
                                            then_type.to_string(), else_type.to_string()),
                                call.position);
}

}  // namespace zelk::eval
