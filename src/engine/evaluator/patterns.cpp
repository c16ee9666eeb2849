// Struct patterns, missing enum variants and the arms' common type.
#include "engine/evaluator/patterns.h"

#include <fmt/format.h>

#include "engine/evaluator/type_tests.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;

std::optional<std::vector<std::string>> missing_enum_variants(std::string_view name, const CoveredVariants& covered,
                                                              const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(name);
  // An unknown name and an entry without a shape both end up as a null shape here, so neither is
  // dereferenced.
  const auto* shape = entry && entry->shape ? entry->shape->get<TypeShape::Enum>() : nullptr;
  if (!shape) return std::nullopt;
  std::vector<std::string> missing;
  for (const std::string& variant : shape->variants)
    if (!covered.contains(variant)) missing.push_back(variant);
  return missing;
}

void check_match_arm_type(std::optional<Type>& so_far, const Type& arm, uint64_t position) {
  if (!so_far) {
    so_far = arm;
    return;
  }
  auto joined = Type::join(*so_far, arm);
  if (!joined) {
    throw ExpressionError(fmt::format("A match's arms must all have the same type; got {} and {}.",
                                      so_far->to_string(), arm.to_string()),
                          position);
  }
  // The widened type replaces the earlier one, so the next arm is joined with the result of all
  // arms before it, and a later error message names that joined type, not the first arm's.
  so_far = std::move(*joined);
}

bool names_struct(std::string_view type_name, std::string_view name) {
  if (type_name == name) return true;
  // The size test comes first so that the subtraction can't wrap around. For "geo::Point" and
  // "Point", 10 - 5 - 2 = 3, where "::" stands; "MyPoint" also ends in "Point", but has "My" in
  // that place and is refused.
  return type_name.size() >= name.size() + 2 && type_name.ends_with(name) &&
         type_name.substr(type_name.size() - name.size() - 2, 2) == "::";
}

VariableTypes check_struct_pattern(const syntax::StructPattern& pattern, const Type& subject, const CheckScope& scope) {
  const std::string& name = pattern.type_name;
  if (!subject.fields() || !names_struct(subject.name(), name)) {
    throw ExpressionError::with_category(
        fmt::format("A value of type {} can never be a {}.", subject.to_string(), name), ErrorCategory::Type,
        pattern.position);
  }
  // Starts from a copy of the variables in scope, so a field's name hides an outer variable of the
  // same name for this arm alone.
  VariableTypes bound = scope.variables;
  for (const syntax::StructPatternField& field : pattern.fields) {
    const Type* field_type = nullptr;
    for (const auto& p : *subject.fields()) {
      if (p.label && *p.label == field.name) {
        field_type = &p.type;
        break;
      }
    }
    if (!field_type) {
      throw ExpressionError::with_category(fmt::format("{} has no field {}.", name, debug_quoted(field.name)),
                                           ErrorCategory::Type, pattern.position);
    }
    if (!field.pattern) {
      bound.insert_or_assign(field.name, *field_type);
      continue;
    }
    // Checked in the outer scope, not with the names bound so far: in `Point { x, y: x }` the
    // second x is a variable from outside the match, not the field. A field with a sub-pattern
    // binds no name.
    const Type wanted = check_types(*field.pattern, scope);
    if (!equality_type(*field_type, wanted, scope.functions)) {
      throw ExpressionError::with_category(
          fmt::format("{}'s {} field ({}) can't be compared to {} with '=='.", name, debug_quoted(field.name),
                      field_type->to_string(), wanted.to_string()),
          ErrorCategory::Type, field.pattern->position());
    }
  }
  return bound;
}

}  // namespace zelk::eval
