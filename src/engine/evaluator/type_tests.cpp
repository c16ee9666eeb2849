// Type tests and equality.
#include "engine/evaluator/type_tests.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/operator_cache.h"
#include "engine/functions/function_spec.h"
#include "engine/functions/helpers.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

using values::Kind;

void check_type_test(const Type& subject, const Type& tested, uint64_t position) {
  const std::vector<Type> have = subject.members();
  for (const Type& t : tested.members()) {
    if (!values::contains_type(have, t)) {
      throw values::ExpressionError(
          fmt::format("A value of type {} can never be {}.", subject.to_string(), tested.to_string()), position);
    }
  }
}

bool value_is(const Value& value, const Type& tested) {
  for (const Type& t : tested.members()) {
    if (value.is(Kind::Enum) && value.as_enum().error_set && t.is_flat() && t.name() == value.as_enum().type_name)
      return true;
    if (t.is_flat_named(Type::kBlank)) {
      if (value.is_blank()) return true;
      continue;
    }
    if (t.is_flat_named(Type::kError) && !t.error_set()) {
      if (values::is_error_value(value)) return true;
      continue;
    }
    if (public_type_of(value) == t || values::type_of(value) == t) return true;
  }
  return false;
}

std::optional<Type> equality_type(const Type& a, const Type& b, const FunctionTable& functions) {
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
    const auto& x = a.as_enum();
    const auto& y = b.as_enum();
    return x.type_name == y.type_name && x.variant == y.variant && x.error_set == y.error_set &&
           x.ordinal == y.ordinal;
  }
  ops::BinaryKernel kernel = cached_binary_kernel(site, "=", values::type_of(a), values::type_of(b));
  if (!kernel) return std::nullopt;
  Value answer = kernel(a, b);
  return answer.is(Kind::Bool) && answer.as_bool();
}

}  // namespace zelk::eval
