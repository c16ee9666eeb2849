// Destructuring lets against their value's type.
#include "engine/evaluator/destructure.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/patterns.h"

namespace zelk::eval {

using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Checks a destructuring let against its value's type before any name is bound by it, raising the
// first mismatch as a Type error at the let. Plain lets pass straight through.
[[noreturn]] void refuse(std::string message, const syntax::Let& let) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Type, let.position);
}

}  // namespace

void check_destructure_type(const syntax::Let& let, const Type& value_type) {
  if (!let.destructure) return;
  if (let.destructure->get<syntax::Destructure::Tuple>() != nullptr) {
    // Only the outer type name is compared; the number of names in the pattern is not checked
    // here.
    if (value_type.name() != "array")
      refuse(fmt::format("This pattern takes apart an array, but the value is {}.", value_type.to_string()), let);
    return;
  }
  const auto& pattern = let.destructure->as<syntax::Destructure::Struct>();
  // The fields test also protects the loop below, which dereferences them for each named field.
  if (!value_type.fields() || !names_struct(value_type.name(), pattern.type_name)) {
    refuse(fmt::format("This pattern takes apart a {} struct, but the value is {}.", pattern.type_name,
                       value_type.to_string()),
           let);
  }
  for (const std::string& field : pattern.fields) {
    if (field == "_") continue;
    bool found = false;
    // Unlabelled fields never match, so a pattern naming x fails on a struct whose labels are only
    // y and z.
    for (const auto& p : *value_type.fields()) found = found || (p.label && *p.label == field);
    if (!found) refuse(fmt::format("{} has no field {}.", pattern.type_name, values::debug_quoted(field)), let);
  }
}

}  // namespace zelk::eval
