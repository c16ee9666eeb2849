// The error functions and the gamma function in double-double arithmetic,
// accurate to about 10^-25 relative (far more than the 15 digits a result
// shows), so that a printed digit is wrong only where the true value lies
// within that distance of a rounding tie.
//
// erf and erfc take their argument as a double-double; gamma and ln_gamma
// take the decimal itself, since they split it into its nearest integer and
// an exact remainder before anything is rounded.
#pragma once

#include "engine/stdlib/special/double_double.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::special {

// erf(x) and erfc(x) = 1 - erf(x), the latter without cancellation where it
// is small: a Maclaurin series below kErfSeriesBound, the continued fraction
// of erfc beyond it.
DoubleDouble erf(DoubleDouble x);
DoubleDouble erfc(DoubleDouble x);

// Γ(x) for an x that is not 0 or a negative whole number: 0 below
// kGammaVanishesBelow, infinity above kGammaProductAbove, otherwise the
// product of Γ(1 + f) (f = x minus its nearest integer, from the Taylor
// series of 1/Γ) and the factors between 1 + f and x.
DoubleDouble gamma(const values::Decimal& x);

// ln |Γ(x)| for the same x: the logarithm of gamma's product where that
// runs, Stirling's series above kGammaProductAbove, and the reflection
// formula below kGammaVanishesBelow. Exactly 0 at 1 and 2.
DoubleDouble ln_gamma(const values::Decimal& x);

// Where the product stops: above 30 Γ is beyond every decimal, and below -50
// |Γ| stays under 10^-36 however near a pole a 28-place decimal lies.
inline constexpr int64_t kGammaProductAbove = 30;
inline constexpr int64_t kGammaVanishesBelow = -50;

}  // namespace zelk::stdlib::special
