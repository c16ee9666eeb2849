// Two small number helpers that operator kernels and the numeric modules
// share: the plain number type test of their checks and the int array their
// results are built as.
#pragma once

#include <cstdint>
#include <span>

#include "engine/values/value.h"

namespace zelk::values {

// Exactly the plain type int or decimal: that name, no parameter list, no
// error-set flag. int?, quantities and arrays are no numbers here.
bool is_number(const Type& type);

// The integers as an array{int}, built through the checked array
// constructor (whose error passes on).
Value int_array(std::span<const int64_t> numbers);

}  // namespace zelk::values
