// The unary kernels: negation of each kind, unary plus and the factorial.
#pragma once

#include "engine/operators/kernel.h"

namespace zelk::ops {

// The largest n whose factorial fits in a 64-bit int.
inline constexpr int64_t kMaxFactorial = 20;

Value numeric_negate(const Value& v);
Value unary_plus(const Value& v);
Value factorial(const Value& v);
Value duration_negate(const Value& v);
Value complex_negate(const Value& v);
Value quantity_negate(const Value& v);
Value fraction_negate(const Value& v);

}  // namespace zelk::ops
