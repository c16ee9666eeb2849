// The element check of collection results, with a fast path for elements
// whose type is the element type's own shared node (every scalar result of a
// kernel whose result type is a base type).
#include "engine/operators/collection_build.h"

#include <fmt/format.h>

#include <span>

#include "engine/error/error.h"

namespace zelk::ops {

namespace {

void check_elements(std::span<const Value> values, const Type& element_type) {
  for (const Value& v : values) {
    const Type actual = values::type_of(v);
    if (actual.same_node(element_type) || element_type.accepts(actual)) continue;
    throw values::ExpressionError(fmt::format("Expected {}, got {}.", element_type.to_string(), actual.to_string()));
  }
}

}  // namespace

Value build_column(std::string name, std::vector<Value> values, const Type& element_type) {
  check_elements(values, element_type);
  return Value::column(values::Column{std::move(name), std::move(values), element_type});
}

Value build_array(std::vector<Value> values, const Type& element_type) {
  check_elements(values, element_type);
  return Value::array(values::Array{std::move(values), element_type});
}

Value build_matrix(std::vector<std::vector<Value>> rows, const Type& element_type) {
  for (const std::vector<Value>& row : rows) {
    if (row.size() != rows.front().size()) throw values::ExpressionError("All rows must have the same length.");
  }
  for (const std::vector<Value>& row : rows) check_elements(row, element_type);
  return Value::matrix(values::Matrix{element_type, std::move(rows)});
}

}  // namespace zelk::ops
