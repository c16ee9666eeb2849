// Kernels of complex arithmetic; a number operand counts as a complex number
// with a zero imaginary part.
#pragma once

#include "engine/operators/kernel.h"

namespace zelk::ops {

Value complex_add(const Value& a, const Value& b);
Value complex_subtract(const Value& a, const Value& b);
Value complex_multiply(const Value& a, const Value& b);
Value complex_divide(const Value& a, const Value& b);

}  // namespace zelk::ops
