// The shipping module: ISO 6346 container numbers parsed, validated and
// taken apart, check digits, and the TEU of a size-type code. Bad input
// comes back as an error value (the result types are unions with error),
// except where a member wants a container and gets something else.
#pragma once

#include <string_view>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::shipping {

Members members();

// The union of the plain type of that name and error.
values::Type result(std::string_view name);

}  // namespace zelk::stdlib::shipping
