// Comparison kernels. Numbers and quantities compare as decimals by value;
// other values by the value model's equality and order.
#include "engine/operators/comparison_kernels.h"

#include <compare>
#include <optional>

#include "engine/error/error.h"
#include "engine/operators/quantity_kernels.h"

namespace zelk::ops {

using values::Decimal;
using values::ExpressionError;
using values::Kind;

namespace {

// Invalid lets a maker accept any text and puts the failure off until the kernel runs, when decide
// throws.
enum class Comparison : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Invalid };

Comparison comparison_of(std::string_view op) {
  if (op == "=") return Comparison::Equal;
  if (op == "<>") return Comparison::NotEqual;
  if (op == "<") return Comparison::Less;
  if (op == ">") return Comparison::Greater;
  if (op == "<=") return Comparison::LessEqual;
  if (op == ">=") return Comparison::GreaterEqual;
  return Comparison::Invalid;
}

// The answer for an ordering; `equal` decides "=" and "<>" (an unordered
// pair may still be equal or not).
bool decide(Comparison c, std::partial_ordering order, bool equal) {
  // With an unordered pair all four ordering operators answer false, because each names the
  // orderings it accepts. That is why <= is not written as "not greater".
  switch (c) {
    case Comparison::Equal:
      return equal;
    case Comparison::NotEqual:
      return !equal;
    case Comparison::Less:
      return order == std::partial_ordering::less;
    case Comparison::Greater:
      return order == std::partial_ordering::greater;
    case Comparison::LessEqual:
      return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
    case Comparison::GreaterEqual:
      return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
    case Comparison::Invalid:
      break;
  }
  throw ExpressionError("Invalid comparison operator");
}

// A number or a quantity as the decimal it compares by.
std::optional<Decimal> numeric_part(const Value& v) {
  // The unit is dropped here, so a caller that cares about units has to compare them beforehand.
  if (v.is_int()) return Decimal::from_i64(v.as_int());
  if (v.is_decimal()) return v.as_decimal();
  if (v.is(Kind::Quantity)) return v.as_quantity().value;
  return std::nullopt;
}

Value normalised(const Value& v) {
  const std::optional<Decimal> d = numeric_part(v);
  return d ? Value::decimal(*d) : v;
}

Value compare(Comparison c, const Value& a, const Value& b) {
  // Must come before the decimal comparison: once numeric_part has dropped the units, 5 currency
  // and 5 tonnage would count as equal.
  if (a.is(Kind::Quantity) && b.is(Kind::Quantity)) {
    if (auto error = mismatched_units("compare", a.as_quantity().unit, b.as_quantity().unit)) throw *error;
  }
  // Two ints are compared directly, with no decimal in between. For 2 <= 3 the order is less, so
  // decide answers true.
  if (a.is_int() && b.is_int()) {
    const auto order = std::partial_ordering(a.as_int() <=> b.as_int());
    return Value::boolean(decide(c, order, order == 0));
  }
  const std::optional<Decimal> x = numeric_part(a);
  const std::optional<Decimal> y = x ? numeric_part(b) : std::nullopt;
  if (x && y) {
    const auto order = std::partial_ordering(x->cmp(*y));
    return Value::boolean(decide(c, order, order == 0));
  }
  // Mixed or other kinds: by the value model, after the same widening.
  const Value left = normalised(a), right = normalised(b);
  // Only the question the operator needs is put to the value model: equality for = and <>, order
  // for the rest. The other argument gets a filler that decide ignores for that operator, so =
  // works on kinds that have no order.
  const bool equal = c == Comparison::Equal || c == Comparison::NotEqual ? left.eq(right) : false;
  const std::partial_ordering order =
      c == Comparison::Equal || c == Comparison::NotEqual ? std::partial_ordering::unordered : left.partial_cmp(right);
  return Value::boolean(decide(c, order, equal));
}

// An int n becomes n/1, so the comparison stays between fractions and nothing is rounded. A
// decimal is refused, not widened.
values::Fraction fraction_operand(const Value& v) {
  if (v.is(Kind::Fraction)) return v.as_fraction();
  if (v.is_int()) return values::Fraction{v.as_int(), 1};
  throw ExpressionError("Expected fractions.");
}

}  // namespace

BinaryKernel make_comparator(std::string_view op) {
  // The text is parsed once and the enum captured by value, so the kernel does not depend on the
  // lifetime of op.
  const Comparison c = comparison_of(op);
  return BinaryKernel::of([c](const Value& a, const Value& b) { return compare(c, a, b); });
}

BinaryKernel fraction_comparator(std::string_view op) {
  const Comparison c = comparison_of(op);
  return BinaryKernel::of([c](const Value& a, const Value& b) {
    const values::Fraction x = fraction_operand(a);
    const values::Fraction y = fraction_operand(b);
    const auto order = std::partial_ordering(x <=> y);
    return Value::boolean(decide(c, order, x == y));
  });
}

}  // namespace zelk::ops
