// Builders of the collections that lifted operators and the matrix product
// give: every element must be accepted by the element type.
#pragma once

#include <string>
#include <vector>

#include "engine/operators/kernel.h"

namespace zelk::ops {

Value build_column(std::string name, std::vector<Value> values, const Type& element_type);
Value build_array(std::vector<Value> values, const Type& element_type);
// All rows must have one length.
Value build_matrix(std::vector<std::vector<Value>> rows, const Type& element_type);

}  // namespace zelk::ops
