// The matrix product "@": resolution for two matrix types and the kernel
// that multiplies two matrices in the sense of linear algebra.
#pragma once

#include <optional>

#include "engine/operators/resolve.h"

namespace zelk::ops {

// Nothing unless both types are matrices whose element types have a "*"
// rule, and (for elements other than numbers) a "+" rule for the product's
// type. The result is a matrix of the "*" rule's result type.
std::optional<BinaryResolution> resolve_matmul(const Type& left, const Type& right);

}  // namespace zelk::ops
