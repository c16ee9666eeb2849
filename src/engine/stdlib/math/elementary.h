// The bodies of the math module's elementary and special functions over
// decimals, shared by its member table and by the linear-algebra module's
// angles. Each returns the value or throws the ExpressionError the member
// reports (no position: the call adds its own).
#pragma once

#include "engine/values/decimal.h"

namespace zelk::stdlib::math {

using values::Decimal;

// Arctangent by argument halving and the power series; never fails.
Decimal atan(const Decimal& x);
// atan(x) after at most three Newton steps on sin a - x cos a = 0.
Decimal refined_atan(const Decimal& x);
// |x| > 1: "asin() and acos() need -1 ≤ x ≤ 1." (Value).
Decimal asin(const Decimal& x);
Decimal acos(const Decimal& x);
// The angle of the point (x, y), from -π to π; "atan2(0, 0) has no angle."
// (Value) at the origin.
Decimal atan2(const Decimal& y, const Decimal& x);

}  // namespace zelk::stdlib::math
