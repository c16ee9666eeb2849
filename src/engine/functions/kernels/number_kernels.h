// The number built-ins' work on unboxed numbers (abs and round), shared by
// their bodies and the fast path. Each throws its built-in's
// ExpressionError without a position; an overflow is an error, never a
// wrapped number.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/values/decimal.h"

namespace zelk::eval::kernels {

// abs of an int: the smallest int has no positive twin.
int64_t abs_int(int64_t x);

// How round settles what it drops: halves away from zero, or everything
// away from zero ("up") or toward it ("down").
enum class RoundMode : uint8_t { HalfAwayFromZero, AwayFromZero, TowardZero };
// round's third argument: "up", "down", else halves away from zero.
RoundMode round_mode(std::string_view word);

// round(x) of a finite decimal: the nearest int, halves away from zero.
int64_t round_to_int(const values::Decimal& x);
// round(x, digits, mode) of an int: itself, or a whole multiple of
// 10^-digits for negative digits.
int64_t round_int(int64_t x, int64_t digits, RoundMode mode);
// round(x, digits, mode) of a finite decimal: at `digits` places, or a
// whole multiple of 10^-digits (scale 0) for negative digits.
values::Decimal round_decimal(const values::Decimal& x, int64_t digits, RoundMode mode);

}  // namespace zelk::eval::kernels
