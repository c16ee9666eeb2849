// Checked decimal arithmetic with the infinity convention: the largest
// magnitude stands for infinity, every undefined case is a named error and a
// finite result that does not fit (or lands on infinity) is an overflow.
#include "engine/values/checked.h"

#include <fmt/format.h>

#include <string_view>

#include "engine/error/error.h"

namespace zelk::values {

namespace {

[[noreturn]] void undefined(std::string_view operation) {
  throw ExpressionError::with_category(fmt::format("{} is undefined.", operation), ErrorCategory::Value);
}

// A finite operation's result: overflow when the type has none or when it
// cannot be told from infinity.
Decimal finite_result(const std::optional<Decimal>& r) {
  if (!r || is_infinite(*r)) throw ExpressionError::overflow();
  return *r;
}

Decimal signed_infinity(bool negative) { return negative ? -infinity() : infinity(); }

}  // namespace

bool is_infinite(const Decimal& d) { return d.scale() == 0 && d.mantissa() == Decimal::kMaxMantissa; }

namespace checked {

Decimal add(const Decimal& a, const Decimal& b) {
  const bool ia = is_infinite(a), ib = is_infinite(b);
  if (ia && ib) {
    if (a.is_negative() != b.is_negative()) undefined("∞ - ∞");
    return a;
  }
  if (ia) return a;
  if (ib) return b;
  return finite_result(a.checked_add(b));
}

Decimal div(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) throw ExpressionError::division_by_zero();
  const bool ia = is_infinite(a), ib = is_infinite(b);
  if (ia && ib) undefined("∞ / ∞");
  if (ia) return signed_infinity(a.is_negative() != b.is_negative());
  if (ib) return Decimal::zero();
  return finite_result(a.checked_div(b));
}

Decimal mul(const Decimal& a, const Decimal& b) {
  const bool ia = is_infinite(a), ib = is_infinite(b);
  if (!ia && !ib) return finite_result(a.checked_mul(b));
  if (a.is_zero() || b.is_zero()) undefined("∞ * 0");
  return signed_infinity(a.is_negative() != b.is_negative());
}

Decimal rem(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) throw ExpressionError::division_by_zero();
  if (is_infinite(a)) undefined("∞ % x");
  if (is_infinite(b)) return a;
  return finite_result(a.checked_rem(b));
}

}  // namespace checked
}  // namespace zelk::values
