// The types a table column may be declared with, by name.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/values/type.h"

namespace zelk::table_workbench {

// The sixteen column types in their canonical order (also the order messages
// list them in).
inline constexpr std::array<std::string_view, 16> kEditorTypeNames = {
    "text", "int",     "decimal",   "boolean",  "duration",  "date",    "datetime",  "time",
    "currency", "tonnage", "percent", "char", "container", "complex", "bitstring", "blob"};

// The type of an exact (case-sensitive) name; a name with one trailing "?"
// gives the union of that type and blank. Anything else gives none.
std::optional<values::Type> editor_type(std::string_view name);

// The sixteen names joined by ", ".
std::string_view editor_type_list();

}  // namespace zelk::table_workbench
