// Comparison kernels: the six comparison operators over same-type operands,
// and over fractions with fractions or ints. Each maker keeps its operator.
#pragma once

#include <string_view>

#include "engine/operators/kernel.h"

namespace zelk::ops {

// "=", "<>", "<", "<=", ">" or ">=" between numbers (ints widened),
// quantities of one unit (by amount) and any values of one kind. Any other
// operator text gives a kernel that fails when it runs.
BinaryKernel make_comparator(std::string_view op);
// The same operators on fractions and ints, exactly.
BinaryKernel fraction_comparator(std::string_view op);

}  // namespace zelk::ops
