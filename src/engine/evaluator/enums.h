// Declared enums by name, and text converted to one of their variants.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// A plain enum's entry (never an error set) with its variants. Both point
// into the function table the enum was found in.
struct EnumEntry {
  const FunctionSpec& spec;
  const TypeShape::Enum& shape;
};

// The plain enum entered under the name, or none (error sets included).
std::optional<EnumEntry> declared_enum(std::string_view name, const FunctionTable& functions);

// The variant the text names, trimmed: an exact match first, else the one
// variant equal to it ignoring ASCII case. Anything else fails with
// "{} isn't a {}; expected one of {}." (category Cast, at the position).
Value text_to_enum(std::string_view text, const EnumEntry& enumeration, uint64_t position);

}  // namespace zelk::eval
