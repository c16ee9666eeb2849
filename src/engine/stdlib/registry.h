// The standard-module registry: which of the sixteen standard modules a name
// means, the native members of a module implemented in the program, and the
// source text and native extras of a module written in the language.
//
// Names are compared whole and byte for byte ("Math" and "math " are not
// modules). Nothing is cached: every look-up builds new records, so an
// import never shares a spec with another session's import.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib {

// The standard module names, in the order the unknown-module messages list them.
inline constexpr std::array<std::string_view, 16> kModuleNames = {
    "math",   "stats",       "finance", "fx",    "calendar", "linalg",    "calculus", "random",
    "text",   "engineering", "color",   "regex", "shipping", "bitstring", "blob",     "testing"};

// The members of a module implemented natively only, in declaration order;
// none for any other name, the modules written in the language included,
// and for a native module whose members are not built yet.
std::optional<Members> native_members(std::string_view module);

// The native members added to a module written in the language, after its
// text; an empty list for any other name.
Members native_extras(std::string_view module);

// The stored source text of a module written in the language (empty while
// its functions are not written yet); none for any other name.
std::optional<std::string_view> stored_source(std::string_view module);

}  // namespace zelk::stdlib
