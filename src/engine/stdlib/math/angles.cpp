// The inverse trigonometric functions over decimals. The decimal type
// offers sine, cosine and square root but no arctangent, so atan is a
// power series on an argument halved until it is small, refined by Newton
// steps on the type's own sine and cosine; asin, acos and atan2 rest on it.
#include <optional>

#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/elementary.h"
#include "engine/stdlib/math/math.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::throw_error;

namespace steps {

const Decimal& pi() {
  static const Decimal value = *Decimal::parse("3.1415926535897932384626433833");
  return value;
}

const Decimal& half_pi() {
  static const Decimal value = *Decimal::parse("1.5707963267948966192313216916");
  return value;
}

}  // namespace steps

namespace {

using namespace steps;

// Below this magnitude the halved argument's series converges in a few
// dozen terms.
const Decimal& halving_bound() {
  static const Decimal value = *Decimal::from_mantissa_scale(1, 2);
  return value;
}

// The series stops at the first term below one unit of the 28th place.
const Decimal& series_tolerance() {
  static const Decimal value = *Decimal::from_mantissa_scale(1, 28);
  return value;
}

// The last odd power the series may reach: at most 199 terms after the first.
constexpr int64_t kLastSeriesPower = 399;

}  // namespace

Decimal atan(const Decimal& x) {
  if (x.is_zero()) return Decimal::zero();
  const Decimal one = Decimal::one();
  if (x.abs() > one) {
    // atan(x) = ±π/2 - atan(1/x); 1/x is below 1 in magnitude, so this
    // recursion ends at once.
    const Decimal quarter_turn = x.is_negative() ? -half_pi() : half_pi();
    return sub(quarter_turn, atan(div(one, x)));
  }
  // Each step halves the angle: atan(t) = 2 atan(t / (1 + √(1 + t²))).
  Decimal t = x;
  int64_t halvings = 0;
  while (t.abs() > halving_bound()) {
    t = div(t, add(one, got(add(one, mul(t, t)).sqrt())));
    ++halvings;
  }
  // t - t³/3 + t⁵/5 - ...
  Decimal sum = t;
  Decimal power = t;
  const Decimal minus_square = mul(t, t).negated();
  for (int64_t i = 3; i <= kLastSeriesPower; i += 2) {
    power = mul(power, minus_square);
    const Decimal term = div(power, Decimal::from_i64(i));
    if (term.abs() < series_tolerance()) break;
    sum = add(sum, term);
  }
  return mul(sum, Decimal::from_i64(int64_t{1} << halvings));
}

Decimal refined_atan(const Decimal& x) {
  Decimal a = atan(x);
  // Newton on f(a) = sin a - x cos a, f'(a) = cos a + x sin a. A step whose
  // parts the decimal type cannot form ends the refinement with the angle
  // so far, which the series already gives to about the 27th place.
  for (int step = 0; step < 3; ++step) {
    const std::optional<Decimal> s = a.sin();
    const std::optional<Decimal> c = a.cos();
    if (!s || !c) break;
    const std::optional<Decimal> xs = x.checked_mul(*s);
    const std::optional<Decimal> xc = x.checked_mul(*c);
    if (!xs || !xc) break;
    const std::optional<Decimal> d = c->checked_add(*xs);
    if (!d || d->is_zero()) break;
    const std::optional<Decimal> f = s->checked_sub(*xc);
    if (!f) break;
    const std::optional<Decimal> correction = f->checked_div(*d);
    if (!correction) break;
    const std::optional<Decimal> next = a.checked_sub(*correction);
    if (!next) break;
    a = *next;
  }
  return a;
}

Decimal asin(const Decimal& x) {
  const Decimal one = Decimal::one();
  const Decimal magnitude = x.abs();
  if (magnitude > one) throw_error(ErrorCategory::Value, "asin() and acos() need -1 ≤ x ≤ 1.");
  if (magnitude == one) return mul(x, half_pi());
  // 1 - x² stays above 0 for |x| < 1 at 28 places, so the root is positive.
  return refined_atan(div(x, got(sub(one, mul(x, x)).sqrt())));
}

Decimal acos(const Decimal& x) { return sub(half_pi(), asin(x)); }

std::optional<Decimal> angle_of(const Decimal& y, const Decimal& x) {
  if (x.is_zero()) {
    if (y.is_zero()) return std::nullopt;
    return y.is_negative() ? -half_pi() : half_pi();
  }
  const std::optional<Decimal> slope = y.checked_div(x);
  if (!slope) return std::nullopt;
  const Decimal r = refined_atan(*slope);
  if (!x.is_negative()) return r;
  // The decimal type has no negative zero: a zero y on the negative x axis
  // gives π, never -π.
  return y.is_negative() ? r.checked_sub(pi()) : r.checked_add(pi());
}

Decimal atan2(const Decimal& y, const Decimal& x) {
  if (x.is_zero() && y.is_zero()) throw_error(ErrorCategory::Value, "atan2(0, 0) has no angle.");
  // Otherwise only a slope y / x beyond the decimal range has no angle here.
  return got(angle_of(y, x));
}

}  // namespace zelk::stdlib::math
