// Error-set types, the per-thread frames of propagated error types, and the
// function-as-value rule.
#include "engine/evaluator/error_sets.h"

#include <fmt/format.h>

#include "engine/error/error.h"

namespace zelk::eval {

namespace {

thread_local std::vector<std::vector<Type>> t_error_frames;

Type with_error_set(const Type& t, const FunctionTable& functions) {
  if (!t.is_flat()) return t;
  const FunctionSpec* entry = functions.find(t.name());
  if (!entry || !entry->shape) return t;
  const auto* e = entry->shape->get<TypeShape::Enum>();
  if (!e || !e->error_set) return t;
  return Type::error_set_named(t.name());
}

}  // namespace

Type with_error_sets(const Type& type, const FunctionTable& functions) {
  if (!type.is_union()) return with_error_set(type, functions);
  std::vector<Type> members;
  for (const Type& m : type.members()) members.push_back(with_error_set(m, functions));
  return Type::union_of(members);
}

void record_propagated_errors(const Type& errors) {
  if (t_error_frames.empty()) return;
  for (Type& m : errors.members()) t_error_frames.back().push_back(std::move(m));
}

namespace detail {
void push_error_frame() { t_error_frames.emplace_back(); }
std::vector<Type> pop_error_frame() {
  if (t_error_frames.empty()) return {};
  std::vector<Type> top = std::move(t_error_frames.back());
  t_error_frames.pop_back();
  return top;
}
}  // namespace detail

void function_value_allowed(const FunctionSpec& entry, uint64_t position) {
  if (entry.implementation.is_eager() && !entry.row_argument) return;
  throw values::ExpressionError::with_category(
      fmt::format("{}() can't be used as a value, since it controls how its arguments are evaluated; call it "
                  "directly, or wrap the call in a closure.",
                  entry.name),
      values::ErrorCategory::Type, position);
}

}  // namespace zelk::eval
