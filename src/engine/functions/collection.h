// The element type of a collection built from values: shared by the
// collection constructors (array, column, matrix) and by the table verbs
// that type the columns they compute.
#pragma once

#include <optional>
#include <span>

#include "engine/values/value.h"

namespace zelk::eval {

// The one type a list of types shares: the first when all are equal, T?
// when they are T and blank, otherwise none (int with decimal has none).
// The list must not be empty.
std::optional<values::Type> shared_element_type(std::span<const values::Type> types);

// The element type of a collection of these values: their shared type, or
// the first value's type when they share none. The list must not be empty.
values::Type runtime_element_type(std::span<const values::Value> values);

}  // namespace zelk::eval
