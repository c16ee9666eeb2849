// The regex module: matches, find, find_all, replace and split over PCRE2
// patterns (pattern.h). Every call compiles its pattern afresh; a pattern
// written as a constant is compiled once more by the call check, so that a
// bad one is refused before the script runs.
#pragma once

#include <string_view>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::regex {

// matches, find, find_all, replace, split; each spec named by the bare
// member name.
Members members();

// A member taking exactly `arg_count` arguments, the pattern second. A call
// whose argument types are not all exactly text fails with "regex {}() takes
// {} text arguments." at the call (no category of its own); a constant
// pattern that does not compile fails the check with the invalid-pattern
// error (Value). Otherwise its type is `result`.
ModuleMember member(std::string_view name, size_t arg_count, values::Type result, eval::EagerFn body);

}  // namespace zelk::stdlib::regex
