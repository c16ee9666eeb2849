// The math module's two shared helpers: the number test of its checks (and
// of the random module's) and the int array its members return.
#pragma once

#include <cstdint>
#include <span>

#include "engine/values/value.h"

namespace zelk::stdlib::math {

// Exactly the plain type int or decimal: that name, no parameter list, no
// error-set flag. int?, quantities and arrays are no numbers here.
bool is_number(const values::Type& type);

// The integers as an array{int}, built through the checked array
// constructor (whose error passes on).
values::Value int_array(std::span<const int64_t> numbers);

}  // namespace zelk::stdlib::math
