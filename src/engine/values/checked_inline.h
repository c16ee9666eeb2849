// The common case of checked decimal addition and multiplication inline:
// two finite operands whose mantissas fit 64 bits and whose exact result
// fits without rounding. Anything else goes to values::checked, so the
// results (and errors) are always those of checked::add and checked::mul.
// For loops that run an operator per element.
#pragma once

#include "engine/values/checked.h"
#include "engine/values/decimal_internal.h"

namespace zelk::values::checked {

inline Decimal add_inline(const Decimal& a, const Decimal& b) {
  const u128 ma = a.mantissa(), mb = b.mantissa();
  // Mantissas below 2^64 are never the infinity (2^96 - 1), and their sum
  // (below 2^65) always fits.
  if (a.scale() == b.scale() && a.is_negative() == b.is_negative() && ((ma | mb) >> 64) == 0)
    return decimal_detail::make(ma + mb, int(a.scale()), a.is_negative());
  return add(a, b);
}

inline Decimal mul_inline(const Decimal& a, const Decimal& b) {
  const u128 ma = a.mantissa(), mb = b.mantissa();
  const uint32_t scale = a.scale() + b.scale();
  if (((ma | mb) >> 64) == 0 && scale <= Decimal::kMaxScale) {
    const u128 product = ma * mb;
    // The largest mantissa at scale 0 is the infinity: an overflow there.
    if (product < Decimal::kMaxMantissa || (product == Decimal::kMaxMantissa && scale > 0))
      return decimal_detail::make(product, int(scale), a.is_negative() != b.is_negative());
  }
  return mul(a, b);
}

}  // namespace zelk::values::checked
