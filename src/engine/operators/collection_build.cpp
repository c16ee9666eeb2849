// Collection results built with the value model's checked constructors.
#include "engine/operators/collection_build.h"

namespace zelk::ops {

// The builders take their data by value and move it on, so a caller that passes temporaries avoids
// copying the elements.
Value build_column(std::string name, std::vector<Value> values, const Type& element_type) {
  return Value::column(values::Column::make(std::move(name), std::move(values), element_type));
}

Value build_array(std::vector<Value> values, const Type& element_type) {
  return Value::array(values::Array::make(std::move(values), element_type));
}

// Matrix::make takes the element type before the rows, unlike the column and array makers.
Value build_matrix(std::vector<std::vector<Value>> rows, const Type& element_type) {
  return Value::matrix(values::Matrix::make(element_type, std::move(rows)));
}

}  // namespace zelk::ops
