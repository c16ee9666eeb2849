// Overflow-checked decimal arithmetic with the language's infinity
// convention: the largest decimal magnitude (2^96 - 1) stands for infinity.
// Every function throws an ExpressionError (Overflow, DivisionByZero, or a
// Value error "∞ - ∞ is undefined." and the like) instead of giving a value.
// There is no subtraction: callers add the negated right operand.
#pragma once

#include "engine/values/decimal.h"

namespace zelk::values {

bool is_infinite(const Decimal& d);
inline Decimal infinity() { return Decimal::max(); }

namespace checked {
Decimal add(const Decimal& a, const Decimal& b);
Decimal div(const Decimal& a, const Decimal& b);
Decimal mul(const Decimal& a, const Decimal& b);
Decimal rem(const Decimal& a, const Decimal& b);
}  // namespace checked

}  // namespace zelk::values
