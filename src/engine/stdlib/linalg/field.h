// The element kinds of the linalg module and its two element arithmetics,
// decimals (rounded) and fractions (exact), behind one compile-time
// interface: the kernels are templates over a Field, so neither arithmetic
// pays for a table of operations on every element.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "engine/values/decimal.h"
#include "engine/values/fraction.h"
#include "engine/values/value.h"

namespace zelk::stdlib::linalg {

// What an argument holds; the order is the one the module lists them in.
enum class Kind : uint8_t { Int, Decimal, Fraction };

// "int", "decimal", "fraction": the element type of an empty result.
std::string_view kind_name(Kind kind);

// Every operation returns the element or throws one ExpressionError.
template <class F>
concept Field = requires(const values::Value& v, const typename F::Element& x) {
  { F::from_value(v) } -> std::same_as<typename F::Element>;
  { F::plus(x, x) } -> std::same_as<typename F::Element>;
  { F::minus(x, x) } -> std::same_as<typename F::Element>;
  { F::times(x, x) } -> std::same_as<typename F::Element>;
  { F::over(x, x) } -> std::same_as<typename F::Element>;
  { F::zero() } -> std::same_as<typename F::Element>;
  { F::one() } -> std::same_as<typename F::Element>;
  // Whether x counts as non-zero for elimination: may be a pivot, and makes
  // its row take part in a column's elimination.
  { F::qualifies(x) } -> std::same_as<bool>;
  // Exactly zero: an element that a row operation may skip, since adding or
  // dividing it changes nothing and cannot fail.
  { F::is_zero(x) } -> std::same_as<bool>;
  // The size that pivots are chosen by.
  { F::magnitude(x) } -> std::same_as<values::Decimal>;
};

// Decimals: sums, differences and products round to fit (ties to even) and
// fail only beyond the range ("The result is too large to represent.",
// Overflow); a quotient that cannot be formed, for whatever reason, is
// "Cannot divide by zero." (DivisionByZero).
struct DecimalField {
  using Element = values::Decimal;

  // An int exactly, a decimal as it is, a fraction by its decimal value;
  // "linalg works on numbers." (no category) for anything else.
  static Element from_value(const values::Value& v);
  static Element plus(const Element& x, const Element& y);
  static Element minus(const Element& x, const Element& y);
  static Element times(const Element& x, const Element& y);
  static Element over(const Element& x, const Element& y);
  static Element zero() { return Element::zero(); }
  static Element one() { return Element::one(); }
  // Pivots below 10^-20 are taken for rounding residue, not data.
  static bool qualifies(const Element& x);
  static bool is_zero(const Element& x) { return x.is_zero(); }
  static values::Decimal magnitude(const Element& x) { return x.abs(); }
};

// Fractions: exact and reduced, through the value model's fraction field.
struct FractionField {
  using Element = values::Fraction;

  static Element from_value(const values::Value& v) { return values::fraction_field::from_value(v); }
  static Element plus(const Element& x, const Element& y) { return values::fraction_field::plus(x, y); }
  static Element minus(const Element& x, const Element& y) { return values::fraction_field::minus(x, y); }
  static Element times(const Element& x, const Element& y) { return values::fraction_field::times(x, y); }
  static Element over(const Element& x, const Element& y) { return values::fraction_field::over(x, y); }
  static Element zero() { return Element{0, 1}; }
  static Element one() { return Element{1, 1}; }
  static bool qualifies(const Element& x) { return x.numerator != 0; }
  static bool is_zero(const Element& x) { return x.numerator == 0; }
  // Compared through their decimal values, as the user sees them.
  static values::Decimal magnitude(const Element& x) { return x.to_decimal().abs(); }
};

static_assert(Field<DecimalField> && Field<FractionField>);

}  // namespace zelk::stdlib::linalg
