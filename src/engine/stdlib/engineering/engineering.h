// The engineering module: integers written in and read from bases 2 to 36,
// and numbers converted exactly, in decimal arithmetic, between units of
// one dimension (lengths, areas, volumes, masses, times, speeds, pressures,
// energies, powers and temperatures), with decimal prefixes on the units
// that take them.
//
// Run-time refusals are ExpressionErrors without a position (the evaluator
// adds the call's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/stdlib/module_member.h"
#include "engine/values/decimal.h"

namespace zelk::stdlib::engineering {

// to_base, from_base, convert; each spec named "engineering::" and the member.
Members members();

// n's magnitude in the base (2..36, capital letters), zeros before it up to
// `width` digits, then "-" before a negative n. "A base must be 2 to 36."
// and "A width is limited to 10000000 digits." (Value), in that order.
std::string to_base(int64_t n, int64_t base, int64_t width);

// The text, trimmed of white space, with one leading "-" taken off and
// remembered, read as a signed 64-bit integer in the base (an optional sign,
// then digits 0-9 and letters of either case below the base), negated when
// a "-" was taken off. "A base must be 2 to 36."; "{} isn't a base-{}
// number." with the trimmed text quoted, also for a value that only the
// negation would push out of range.
int64_t from_base(std::string_view text, int64_t base);

// One name of the unit table: its dimension, how many of the dimension's
// base unit it is, and whether decimal prefixes may go before it.
struct Unit {
  std::string_view name;
  std::string_view dimension;
  std::string_view factor;  // a decimal in text, as the table writes it
  bool prefixable;
};

// The table's entry of exactly that name (case matters).
std::optional<Unit> unit(std::string_view name);

// A unit text read as an exact name, else "da" or a one-letter prefix before
// a prefixable name. `factor` is the table's factor of the name without its
// prefix and `power` the prefix's power of ten (0 without one), kept apart
// so that a conversion can move the scale instead of rounding a product.
// `base_name` is the text without its prefix, which tells the temperature
// scales apart.
struct ResolvedUnit {
  std::string_view dimension;
  values::Decimal factor;
  int power;
  std::string_view base_name;
};
std::optional<ResolvedUnit> resolve(std::string_view text);

// Temperatures through kelvin by the scale's base name (C or cel, F or
// fah; any other name is kelvin already). "The result is too large to
// represent." (Overflow) when a step leaves the decimal range.
values::Decimal to_kelvin(const values::Decimal& amount, std::string_view base_name);
values::Decimal from_kelvin(const values::Decimal& kelvin, std::string_view base_name);

// value from one unit text into another: value × from factor / to factor
// with the two prefixes' powers of ten joined into one shift, from the exact
// operands, rounded once to 20 places half to even (fewer when the integer
// part leaves no room for them) and normalized; a temperature goes through
// kelvin in decimal steps first. "engineering::convert doesn't know the unit
// {}." (from first, then to), "engineering::convert can't turn {} ({}) into
// {} ({})." (Value); "The result is too large to represent." (Overflow)
// when the result or a step leaves the decimal range.
values::Decimal convert(const values::Decimal& value, std::string_view from, std::string_view to);

}  // namespace zelk::stdlib::engineering
