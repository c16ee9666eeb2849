// Kernels of the arithmetic rows for ints, decimals and fractions, and the
// result-type function of the number rows.
#pragma once

#include <string_view>

#include "engine/operators/kernel.h"

namespace zelk::ops {

// Exponents beyond this magnitude are refused before anything is computed.
inline constexpr int64_t kMaxExponent = 100;

// A number operand as a decimal (an int widened exactly); any other kind
// fails with "Expected number".
values::Decimal widen_number(const Value& v);

// a // b and a % b of two ints: the floor of the quotient, and the
// remainder of truncated division (the sign of the dividend). A zero divisor
// fails with "Cannot divide by zero." (DivisionByZero), the most negative
// int // -1 with "The result is too large to represent." (Overflow).
int64_t int_floordiv(int64_t a, int64_t b);
int64_t int_modulo(int64_t a, int64_t b);

// "int" when both names are exactly "int", otherwise "decimal".
std::string_view numeric_result(std::string_view left, std::string_view right);

// Int with Int stays Int (overflow-checked, never promoted) for + - * // %;
// anything else widens to Decimal. "/" and "**" always give a Decimal.
Value numeric_add(const Value& a, const Value& b);
Value numeric_subtract(const Value& a, const Value& b);
Value numeric_multiply(const Value& a, const Value& b);
Value numeric_divide(const Value& a, const Value& b);
Value numeric_floordiv(const Value& a, const Value& b);
Value numeric_modulo(const Value& a, const Value& b);
Value numeric_power(const Value& a, const Value& b);

// "+", "-", "*" or (any other text) "/" on fractions and ints, exactly.
BinaryKernel fraction_op(std::string_view op);
// The same operators between a fraction and a decimal: the fraction becomes
// a decimal and the number kernel of the operator computes.
BinaryKernel widened_fraction_op(std::string_view op);
// A fraction to an int power.
Value fraction_power(const Value& a, const Value& b);

}  // namespace zelk::ops
