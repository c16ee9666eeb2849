// The math module: its functions written in the language (clamp, lerp,
// sign), stored as source text, and its native members, added after them
// when a script imports the module.
#pragma once

#include <optional>
#include <string_view>

#include "engine/stdlib/module_member.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::math {

// The module's source text, declared when a script imports "math".
std::string_view source();

// The 42 native members, built afresh on each call, in declaration order:
// the decimal functions, the integer functions, floor and trunc, then the
// members for ratios, division, rounding, allocation and products.
Members members();

// The angle of the point (x, y) as math::atan2 computes it, from -π to π;
// none where atan2 fails: at the origin, or where the slope y / x leaves
// the decimal range. The linear-algebra module measures angles with it.
std::optional<values::Decimal> angle_of(const values::Decimal& y, const values::Decimal& x);

}  // namespace zelk::stdlib::math
