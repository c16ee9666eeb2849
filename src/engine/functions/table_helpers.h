// Small helpers that table functions lean on and other built-ins share: the
// typed key that decides when two values count as the same, and a type
// without its blank member.
#pragma once

#include <string>

#include "engine/values/value.h"

namespace zelk::eval {

// "i{}" for an int, "d{}" for a normalised decimal, "u{}:{}" for a
// duration's months and nanoseconds, "q{}{}" for a quantity's unit and
// normalised amount, "b" for blank, the debug text for any other value. An
// int and an equal decimal differ; 1.5 and 1.50 are one key; a duration's
// display unit takes no part.
std::string value_key(const values::Value& value);

// The type without its blank member: T? becomes T; any type that is not a
// union is returned as it is.
values::Type strip_blank(const values::Type& type);

}  // namespace zelk::eval
