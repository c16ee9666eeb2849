// Element-wise lifting: the shapes of column, array and matrix types, and
// the kernels that walk a collection with an element kernel resolved once.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "engine/operators/kernel.h"

namespace zelk::ops {

// "column" with exactly one field, labelled: (column name, element type).
std::optional<std::pair<std::string, Type>> get_column_info(const Type& type);
// "array" or "matrix" with exactly one unlabelled field: (kind, element type).
std::optional<std::pair<std::string, Type>> get_collection_info(const Type& type);

// Binary kernels over a column, an array or a matrix on either side or both
// (then index by index); a scalar operand keeps its side.
BinaryKernel lift_column(std::string name, BinaryKernel element, Type element_result);
BinaryKernel lift_array(BinaryKernel element, Type element_result);
BinaryKernel lift_matrix(BinaryKernel element, Type element_result);

// Unary kernels over a column, or over an array or a matrix (`kind`).
UnaryKernel lift_unary_column(std::string name, UnaryKernel element, Type element_result);
UnaryKernel lift_unary_collection(std::string kind, UnaryKernel element, Type element_result);

}  // namespace zelk::ops
