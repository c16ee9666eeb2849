// The math module's text in the language. Its test blocks are parsed with it
// but never run on import; the script cases under tests/scripts/stdlib/
// hold the same expectations.
#include "engine/stdlib/math/math.h"

namespace zelk::stdlib::math {

namespace {

constexpr std::string_view kSource = R"zelk(//! Small numeric helpers with no domain of their own.
//! import "math" as math

/// `x`, limited to the inclusive bounds `lo` and `hi`.
/// ```zelk
/// clamp(12.0, 0.0, 10.0)
/// // => 10.0
/// ```
fn clamp(x: decimal, lo: decimal, hi: decimal) -> decimal = if x < lo then lo else if x > hi then hi else x

/// Linear interpolation from `a` to `b`: `a + (b - a) * t`.
/// ```zelk
/// lerp(10.0, 20.0, 0.25)
/// // => 12.5
/// ```
fn lerp(a: decimal, b: decimal, t: decimal) -> decimal = a + (b - a) * t

/// `-1`, `0` or `1`, by the sign of `x`.
/// ```zelk
/// sign(-4.0)
/// // => -1
/// ```
/// Spreadsheet: SIGN.
fn sign(x: decimal) -> int = if x > 0.0 then 1 else if x < 0.0 then -1 else 0

test "clamp keeps a value within its bounds" do
  expect clamp(12.0, 0.0, 10.0) == 10.0
  expect clamp(-3.0, 0.0, 10.0) == 0.0
  expect clamp(4.5, 0.0, 10.0) == 4.5
end

test "lerp and sign" do
  expect lerp(10.0, 20.0, 0.25) == 12.5
  expect sign(-4.0) == -1
  expect sign(0.0) == 0
end
)zelk";

}  // namespace

std::string_view source() { return kSource; }

}  // namespace zelk::stdlib::math
