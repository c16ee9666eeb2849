// The stats module's shared float kernels (the math module's gamma and
// lgamma use ln_gamma too).
#pragma once

namespace zelk::stdlib::stats {

// ln Γ(x) by the Lanczos approximation with g = 7 and nine coefficients;
// below 0.5 by reflection, which is not a number where sin(πx) < 0. No
// failure: non-finite results pass through to the caller's own check.
double ln_gamma(double x);

}  // namespace zelk::stdlib::stats
