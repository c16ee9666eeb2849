// The math module's decimal functions beside the angles: the decimal
// type's own functions with the module's messages, logarithms with an exact
// integer where one exists, the hyperbolic functions and their inverses,
// the cube root, and floor and trunc to an int.
#include <fmt/format.h>

#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/elementary.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::throw_error;
using namespace steps;

namespace {

[[noreturn]] void too_large(std::string_view name) {
  throw_error(ErrorCategory::Overflow, fmt::format("math::{}'s result is too large to represent.", name));
}

Decimal or_too_large(const std::optional<Decimal>& d, std::string_view name) {
  if (!d) too_large(name);
  return *d;
}

Decimal tenth_power(uint32_t places) { return *Decimal::from_mantissa_scale(1, places); }

const Decimal& one_eighty() {
  static const Decimal value = Decimal::from_i64(180);
  return value;
}

// Beyond this magnitude tanh is ±1 to every place the type keeps.
constexpr int64_t kTanhSaturation = 30;
// The cube root's Newton steps and their tolerance; the places at which a
// root is tried as exact.
constexpr int kCubeRootSteps = 50;
constexpr uint32_t kCubeRootTolerancePlaces = 27;
constexpr uint32_t kExactCubeRootPlaces = 20;
// A quotient of logarithms this close to an integer is tried as exact.
constexpr uint32_t kExactLogPlaces = 20;

}  // namespace

Decimal sin(const Decimal& x) { return or_too_large(x.sin(), "sin"); }
Decimal cos(const Decimal& x) { return or_too_large(x.cos(), "cos"); }

Decimal tan(const Decimal& x) {
  const std::optional<Decimal> t = x.tan();
  if (!t) throw_error(ErrorCategory::Value, "tan() is undefined there; cos(x) is 0.");
  return *t;
}

Decimal exp(const Decimal& x) { return or_too_large(x.exp(), "exp"); }

Decimal sqrt(const Decimal& x) {
  if (x.is_negative()) throw_error(ErrorCategory::Value, "sqrt() of a negative number.");
  return got(x.sqrt());
}

Decimal radians(const Decimal& x) { return div(mul(x, pi()), one_eighty()); }
Decimal degrees(const Decimal& x) { return div(mul(x, one_eighty()), pi()); }

Decimal ln(const Decimal& x, std::string_view name) {
  if (x.is_negative() || x.is_zero()) throw_error(ErrorCategory::Value, fmt::format("{}() needs a positive number.", name));
  return or_too_large(x.ln(), name);
}

Decimal log(const Decimal& x, const Decimal& base) {
  const Decimal ln_base = ln(base, "log");
  if (ln_base.is_zero()) throw_error(ErrorCategory::Value, "log()'s base can't be 1.");
  const Decimal q = div(ln(x, "log"), ln_base);
  // Two rounded logarithms rarely divide to an exact integer even when x
  // is a power of the base: near an integer k, base^k decides.
  const Decimal r = got(q.round_dp(0, values::Rounding::HalfEven));
  if (sub(q, r).abs() < tenth_power(kExactLogPlaces)) {
    const std::optional<int64_t> k = r.to_i64();
    if (k) {
      const std::optional<Decimal> power = base.powi(*k);
      if (power && *power == x) return r;
    }
  }
  return q;
}

Decimal hyperbolic(const Decimal& x, Combine combine) {
  // e^x of a negative x has too few digits left at 28 places (and rounds
  // to 0 below about -65), so both exponentials come from e^|x|.
  const Decimal e = or_too_large(x.abs().exp(), "exp");
  const Decimal r = div(Decimal::one(), e);
  return x.is_negative() ? combine(r, e) : combine(e, r);
}

Decimal sinh(const Decimal& x) {
  return hyperbolic(x, [](const Decimal& e, const Decimal& r) { return div(sub(e, r), Decimal::from_i64(2)); });
}

Decimal cosh(const Decimal& x) {
  return hyperbolic(x, [](const Decimal& e, const Decimal& r) { return div(add(e, r), Decimal::from_i64(2)); });
}

Decimal tanh(const Decimal& x) {
  if (x.abs() > Decimal::from_i64(kTanhSaturation)) return x.is_negative() ? -Decimal::one() : Decimal::one();
  const Decimal e = or_too_large(mul(x, Decimal::from_i64(2)).exp(), "tanh");
  return div(sub(e, Decimal::one()), add(e, Decimal::one()));
}

Decimal asinh(const Decimal& x) { return ln(add(x, got(add(mul(x, x), Decimal::one()).sqrt())), "asinh"); }

Decimal acosh(const Decimal& x) {
  if (x < Decimal::one()) throw_error(ErrorCategory::Value, "acosh() needs x ≥ 1.");
  return ln(add(x, got(sub(mul(x, x), Decimal::one()).sqrt())), "acosh");
}

Decimal atanh(const Decimal& x) {
  if (x.abs() >= Decimal::one()) throw_error(ErrorCategory::Value, "atanh() needs -1 < x < 1.");
  const Decimal one = Decimal::one();
  return div(ln(div(add(one, x), sub(one, x)), "atanh"), Decimal::from_i64(2));
}

Decimal cbrt(const Decimal& x) {
  if (x.is_zero()) return Decimal::zero();
  const Decimal a = x.abs();
  const Decimal three = Decimal::from_i64(3);
  const Decimal two = Decimal::from_i64(2);
  // A first guess from the logarithm, then Newton on y³ = a.
  Decimal y = got(div(got(a.ln()), three).exp());
  for (int step = 0; step < kCubeRootSteps; ++step) {
    const Decimal next = div(add(mul(two, y), div(a, mul(y, y))), three);
    const bool settled = sub(next, y).abs() < tenth_power(kCubeRootTolerancePlaces);
    y = next;
    if (settled) break;
  }
  // An exact cube has an exact root: try the root to 20 places.
  const Decimal r = got(y.round_dp(kExactCubeRootPlaces, values::Rounding::HalfEven));
  const std::optional<Decimal> square = r.checked_mul(r);
  const std::optional<Decimal> cube = square ? square->checked_mul(r) : std::nullopt;
  const Decimal root = cube && *cube == a ? r : y;
  return x.is_negative() ? root.negated() : root;
}

int64_t whole_part(const Decimal& x, std::string_view name) {
  const std::optional<int64_t> n = (name == "floor" ? x.floor() : x.trunc()).to_i64();
  if (!n) throw values::ExpressionError::overflow();
  return *n;
}

}  // namespace zelk::stdlib::math
