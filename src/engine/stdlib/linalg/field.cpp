// The decimal arithmetic of the linalg module and the names of the kinds.
#include "engine/stdlib/linalg/field.h"

#include "engine/error/error.h"

namespace zelk::stdlib::linalg {

using values::Decimal;
using values::ExpressionError;
using values::Value;

namespace {

// Turns the empty result of a checked operation into the overflow error, so that sums, differences
// and products share one way to fail.
Decimal in_range(const std::optional<Decimal>& d) {
  if (!d) throw ExpressionError::overflow();
  return *d;
}

// 10^-20: the smallest magnitude a decimal pivot may have.
const Decimal kSmallestPivot = *Decimal::from_mantissa_scale(1, 20);

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Int: return "int";
    case Kind::Decimal: return "decimal";
    case Kind::Fraction: return "fraction";
  }
  // Reached only by a value outside the three enumerators; inside the switch each of them returns.
  return "decimal";
}

Decimal DecimalField::from_value(const Value& v) {
  if (v.is_int()) return Decimal::from_i64(v.as_int());
  if (v.is_decimal()) return v.as_decimal();
  if (v.is(values::Kind::Fraction)) return v.as_fraction().to_decimal();
  values::throw_error("linalg works on numbers.");
}

Decimal DecimalField::plus(const Decimal& x, const Decimal& y) { return in_range(x.checked_add(y)); }
Decimal DecimalField::minus(const Decimal& x, const Decimal& y) { return in_range(x.checked_sub(y)); }
Decimal DecimalField::times(const Decimal& x, const Decimal& y) { return in_range(x.checked_mul(y)); }

// Does not go through in_range, since an empty quotient is reported as a division by zero and not
// as an overflow. In eliminate the divisor is a pivot that has passed qualifies, so it is not zero
// there.
Decimal DecimalField::over(const Decimal& x, const Decimal& y) {
  const std::optional<Decimal> q = x.checked_div(y);
  if (!q) throw ExpressionError::division_by_zero();
  return *q;
}

// The bound is inclusive and ignores the sign: 10^-20 and -10^-20 qualify, 10^-21 does not. A
// column with nothing larger gets no pivot in eliminate, which lowers the rank.
bool DecimalField::qualifies(const Decimal& x) { return x.abs() >= kSmallestPivot; }

}  // namespace zelk::stdlib::linalg
