// An amount times a power of a decimal, rounded once.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/values/decimal.h"

namespace zelk::values {

// x × base ** exponent for a base above 0 and an exponent of any size and
// sign, worked out in binary floating point with a 256-bit significand and
// rounded once, as a product is: every digit the result shows holds, where
// a power formed first would have lost those the 28 places cut from it. A
// result below the last place is 0 at scale 28; None for a base of 0 or
// below, or when the integer part does not fit.
std::optional<Decimal> times_power(const Decimal& x, const Decimal& base, int64_t exponent);

}  // namespace zelk::values
