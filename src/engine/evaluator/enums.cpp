// Declared enums and the conversion of text to their variants.
#include "engine/evaluator/enums.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

namespace {


// Looks up a declared enum in the function table and converts text to one of its variants. The
// entry declared_enum returns is what text_to_enum searches, and the index found there becomes the
// value's ordinal.
Value variant_value(const EnumEntry& enumeration, size_t ordinal) {
  return Value::enum_value(values::EnumValue{enumeration.spec.name, enumeration.shape.variants[ordinal],
                                             static_cast<uint64_t>(ordinal), false});
}

}  // namespace

std::optional<EnumEntry> declared_enum(std::string_view name, const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(name);
  if (!entry || !entry->shape) return std::nullopt;
  const auto* shape = entry->shape->get<TypeShape::Enum>();
  // Error sets share the enum shape but are not offered for conversion.
  if (!shape || shape->error_set) return std::nullopt;
  return EnumEntry{*entry, *shape};
}

Value text_to_enum(std::string_view text, const EnumEntry& enumeration, uint64_t position) {
  const std::string_view wanted = values::unicode::trim_white_space(text);
  const auto& variants = enumeration.shape.variants;
  // An exact match wins first, so with variants Red and RED the text "RED" gives RED instead of
  // being ambiguous.
  for (size_t i = 0; i < variants.size(); ++i)
    if (variants[i] == wanted) return variant_value(enumeration, i);

  std::optional<size_t> found;
  size_t matches = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    if (!values::unicode::equal_ignoring_ascii_case(variants[i], wanted)) continue;
    // Keeps the first index while counting on: "red" against Red and RED reaches 2, and so ends in
    // the error below.
    if (++matches == 1) found = i;
  }
  if (matches == 1) return variant_value(enumeration, *found);
  throw values::ExpressionError::with_category(
      fmt::format("{} isn't a {}; expected one of {}.", values::debug_quoted(text), enumeration.spec.name,
                  fmt::join(variants, ", ")),
      values::ErrorCategory::Cast, position);
}

}  // namespace zelk::eval
