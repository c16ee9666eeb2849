// Per-thread inline caches of resolved operator kernels, one entry per
// syntax site. A row expression evaluates the same operator node once per
// row with operands of the same types: the site's entry answers without a
// rule lookup as long as the operand types stay the same.
//
// Resolution is a pure function of the operator and the operand types, so
// an entry is valid for any node that reaches it with that operator and
// those types; the site only keeps entries apart.
#pragma once

#include <string_view>

#include "engine/operators/kernel.h"

namespace zelk::eval {

// The kernel of `op` for the operand types, or an empty kernel when the
// operator is not defined for them.
ops::BinaryKernel cached_binary_kernel(const void* site, std::string_view op, const ops::Type& left,
                                       const ops::Type& right);
ops::UnaryKernel cached_unary_kernel(const void* site, std::string_view op, const ops::Type& operand);

}  // namespace zelk::eval
