// The math module's error and gamma functions, computed in double-double
// arithmetic (../special/functions.h) from the decimal argument's exact
// value, and brought back as decimals of 15 significant digits: every one of
// those digits is right, not only the ones a double's rounding would keep.
#include <fmt/format.h>

#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/elementary.h"
#include "engine/stdlib/special/functions.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::throw_error;

namespace {

// Whole arguments up to this get gamma as an exact product: 27! still
// fits the decimal type.
constexpr int64_t kExactGammaLimit = 28;
// Significant digits of a result.
constexpr uint32_t kResultDigits = 15;

}  // namespace

Decimal special(std::string_view name, special::DoubleDouble value) {
  std::optional<Decimal> d = special::to_decimal(value);
  if (d) d = d->round_sf(kResultDigits, values::Rounding::HalfEven);
  if (!d)
    throw_error(ErrorCategory::Overflow, fmt::format("math::{}'s result is too large to represent.", name));
  return *d;
}

Decimal erf(const Decimal& x) { return special("erf", special::erf(special::from_decimal(x))); }

Decimal erfc(const Decimal& x) { return special("erfc", special::erfc(special::from_decimal(x))); }

Decimal gamma(const Decimal& x) {
  const bool whole = x.is_integer();
  if (whole && !(x > Decimal::zero()))
    throw_error(ErrorCategory::Value, "gamma() is undefined at 0 and the negative integers.");
  if (whole && x <= Decimal::from_i64(kExactGammaLimit)) {
    // (n - 1)! exactly.
    const int64_t n = *x.to_i64();
    Decimal product = Decimal::one();
    for (int64_t i = 2; i < n; ++i) product = steps::mul(product, Decimal::from_i64(i));
    return product;
  }
  return special("gamma", special::gamma(x));
}

Decimal lgamma(const Decimal& x) {
  if (x.is_integer() && !(x > Decimal::zero()))
    throw_error(ErrorCategory::Value, "lgamma() is undefined at 0 and the negative integers.");
  return special("lgamma", special::ln_gamma(x));
}

}  // namespace zelk::stdlib::math
