// Decimal steps of the math module's bodies: the four operations with an
// error for a result the decimal type cannot hold, and the constants the
// angle functions share. Quotients, products and sums that leave the
// decimal range end the call with the overflow error rather than computing
// on with a wrong value.
#pragma once

#include "engine/error/error.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::math::steps {

using values::Decimal;

inline Decimal got(const std::optional<Decimal>& d) {
  if (!d) throw values::ExpressionError::overflow();
  return *d;
}

inline Decimal add(const Decimal& a, const Decimal& b) { return got(a.checked_add(b)); }
inline Decimal sub(const Decimal& a, const Decimal& b) { return got(a.checked_sub(b)); }
inline Decimal mul(const Decimal& a, const Decimal& b) { return got(a.checked_mul(b)); }
// A zero divisor is the caller's to rule out; here it reads as "Cannot
// divide by zero.".
inline Decimal div(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) throw values::ExpressionError::division_by_zero();
  return got(a.checked_div(b));
}

// π and π/2 at scale 28.
const Decimal& pi();
const Decimal& half_pi();

}  // namespace zelk::stdlib::math::steps
