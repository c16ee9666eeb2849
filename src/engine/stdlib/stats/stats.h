// The stats module: its text (mean, median, zscore), its 26 native members
// and the ln Γ its t distribution rests on.
#pragma once

#include <string_view>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::stats {

// The module's source text, declared when a script imports "stats".
std::string_view source();

// The native members, in declaration order, built afresh on every call.
Members members();

// ln Γ(x) by the Lanczos approximation with g = 7 and nine coefficients;
// below 0.5 by reflection, which is not a number where sin(πx) < 0. No
// failure: non-finite results pass through to the caller's own check.
double ln_gamma(double x);

}  // namespace zelk::stdlib::stats
