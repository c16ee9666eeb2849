// The unit table, prefixes, temperature scales and convert. A conversion is
// worked out from the exact factors, the prefixes joined into one power of
// ten, and rounded once, to 20 places; only the temperature steps through
// kelvin are decimal steps of their own.
#include <array>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/values/value.h"

namespace zelk::stdlib::engineering {

using values::Decimal;
using values::ErrorCategory;
using values::throw_error;

namespace {

constexpr bool kPrefixable = true;
constexpr bool kBare = false;

// Within each dimension by size. A factor says how many of the dimension's
// base unit (m, m2, m3, kg, s, m/s, Pa, J, W; kelvin for temperatures) one
// such unit is. Factors with more than 28 places (m/h, m/hr, kn) are read
// rounded to 28 places, like any decimal literal.
constexpr std::array<Unit, 76> kUnits = {{
    {"ang", "length", "0.0000000001", kPrefixable},
    {"in", "length", "0.0254", kBare},
    {"ft", "length", "0.3048", kBare},
    {"yd", "length", "0.9144", kBare},
    {"m", "length", "1", kPrefixable},
    {"mi", "length", "1609.344", kBare},
    {"Nmi", "length", "1852", kBare},

    {"ft2", "area", "0.09290304", kBare},
    {"m2", "area", "1", kBare},
    {"uk_acre", "area", "4046.8564224", kBare},
    {"ha", "area", "10000", kBare},
    {"mi2", "area", "2589988.110336", kBare},

    {"tsp", "volume", "0.00000492892159375", kBare},
    {"tbs", "volume", "0.00001478676478125", kBare},
    {"cup", "volume", "0.0002365882365", kBare},
    {"pt", "volume", "0.000473176473", kBare},
    {"us_pt", "volume", "0.000473176473", kBare},
    {"qt", "volume", "0.000946352946", kBare},
    {"L", "volume", "0.001", kPrefixable},
    {"l", "volume", "0.001", kPrefixable},
    {"lt", "volume", "0.001", kPrefixable},
    {"gal", "volume", "0.003785411784", kBare},
    {"uk_gal", "volume", "0.00454609", kBare},
    {"barrel", "volume", "0.158987294928", kBare},
    {"m3", "volume", "1", kBare},

    {"g", "mass", "0.001", kPrefixable},
    {"ozm", "mass", "0.028349523125", kBare},
    {"lbm", "mass", "0.45359237", kBare},
    {"stone", "mass", "6.35029318", kBare},
    {"ton", "mass", "907.18474", kBare},
    {"t", "mass", "1000", kPrefixable},
    {"LTON", "mass", "1016.0469088", kBare},
    {"uk_ton", "mass", "1016.0469088", kBare},

    {"s", "time", "1", kPrefixable},
    {"sec", "time", "1", kPrefixable},
    {"min", "time", "60", kBare},
    {"mn", "time", "60", kBare},
    {"hr", "time", "3600", kBare},
    {"d", "time", "86400", kBare},
    {"day", "time", "86400", kBare},
    {"yr", "time", "31557600", kBare},

    {"m/h", "speed", "0.000277777777777777777777777778", kPrefixable},
    {"m/hr", "speed", "0.000277777777777777777777777778", kPrefixable},
    {"mph", "speed", "0.44704", kBare},
    {"kn", "speed", "0.514444444444444444444444444444", kBare},
    {"m/s", "speed", "1", kPrefixable},
    {"m/sec", "speed", "1", kPrefixable},

    {"Pa", "pressure", "1", kPrefixable},
    {"p", "pressure", "1", kPrefixable},
    {"Torr", "pressure", "133.322368421", kBare},
    {"mmHg", "pressure", "133.322368421", kPrefixable},
    {"psi", "pressure", "6894.75729316836", kBare},
    {"bar", "pressure", "100000", kPrefixable},
    {"at", "pressure", "101325", kPrefixable},
    {"atm", "pressure", "101325", kPrefixable},

    {"eV", "energy", "0.000000000000000000160217653", kPrefixable},
    {"ev", "energy", "0.000000000000000000160217653", kPrefixable},
    {"e", "energy", "0.0000001", kPrefixable},
    {"J", "energy", "1", kPrefixable},
    {"c", "energy", "4.184", kPrefixable},
    {"cal", "energy", "4.1868", kPrefixable},
    {"BTU", "energy", "1055.05585262", kBare},
    {"btu", "energy", "1055.05585262", kBare},
    {"Wh", "energy", "3600", kPrefixable},
    {"wh", "energy", "3600", kPrefixable},

    {"W", "power", "1", kPrefixable},
    {"w", "power", "1", kPrefixable},
    {"PS", "power", "735.49875", kBare},
    {"HP", "power", "745.69987158227", kBare},
    {"h", "power", "745.69987158227", kBare},

    {"C", "temperature", "1", kBare},
    {"F", "temperature", "1", kBare},
    {"K", "temperature", "1", kPrefixable},
    {"cel", "temperature", "1", kBare},
    {"fah", "temperature", "1", kBare},
    {"kel", "temperature", "1", kPrefixable},
}};

// The one-letter prefixes and their powers of ten; deca ("da") is read
// before them.
struct Prefix {
  char letter;
  int power;
};
constexpr Prefix kPrefixes[] = {
    {'Y', 24}, {'Z', 21}, {'E', 18}, {'P', 15}, {'T', 12}, {'G', 9},   {'M', 6},   {'k', 3},   {'h', 2},
    {'d', -1}, {'c', -2}, {'m', -3}, {'u', -6}, {'n', -9}, {'p', -12}, {'f', -15}, {'a', -18},
};

ResolvedUnit prefixed(const Unit& unit, int power) {
  return ResolvedUnit{unit.dimension, *Decimal::parse(unit.factor), power, unit.name};
}

std::optional<Unit> prefixable(std::string_view name) {
  std::optional<Unit> found = engineering::unit(name);
  if (found && found->prefixable) return found;
  return std::nullopt;
}

bool is_celsius(std::string_view name) { return name == "C" || name == "cel"; }
bool is_fahrenheit(std::string_view name) { return name == "F" || name == "fah"; }

bool has_offset(std::string_view name) { return is_celsius(name) || is_fahrenheit(name); }

const Decimal kZeroCelsius = *Decimal::from_mantissa_scale(27315, 2);

// The places of a conversion's answer.
constexpr uint32_t kResultPlaces = 20;

// Decimal steps that end the conversion with the overflow error when the
// result has no decimal.
Decimal fits(const std::optional<Decimal>& result) {
  if (!result) throw values::ExpressionError::overflow();
  return *result;
}
Decimal plus(const Decimal& a, const Decimal& b) { return fits(a.checked_add(b)); }
Decimal minus(const Decimal& a, const Decimal& b) { return fits(a.checked_sub(b)); }
Decimal times(const Decimal& a, const Decimal& b) { return fits(a.checked_mul(b)); }
Decimal over(const Decimal& a, const Decimal& b) { return fits(a.checked_div(b)); }

}  // namespace

std::optional<Unit> unit(std::string_view name) {
  for (const Unit& entry : kUnits)
    if (entry.name == name) return entry;
  return std::nullopt;
}

std::optional<ResolvedUnit> resolve(std::string_view text) {
  // An exact name wins over a prefix reading: "mi" is the mile, "kn" the knot.
  if (std::optional<Unit> exact = unit(text)) return prefixed(*exact, 0);
  if (text.size() >= 3 && text.starts_with("da"))
    if (std::optional<Unit> base = prefixable(text.substr(2))) return prefixed(*base, 1);
  if (text.size() >= 2) {
    for (const Prefix& prefix : kPrefixes)
      if (text.front() == prefix.letter)
        if (std::optional<Unit> base = prefixable(text.substr(1))) return prefixed(*base, prefix.power);
  }
  return std::nullopt;
}

Decimal to_kelvin(const Decimal& amount, std::string_view base_name) {
  if (is_celsius(base_name)) return plus(amount, kZeroCelsius);
  // Multiply before dividing.
  if (is_fahrenheit(base_name))
    return plus(over(times(minus(amount, Decimal::from_i64(32)), Decimal::from_i64(5)), Decimal::from_i64(9)),
                kZeroCelsius);
  return amount;
}

Decimal from_kelvin(const Decimal& kelvin, std::string_view base_name) {
  if (is_celsius(base_name)) return minus(kelvin, kZeroCelsius);
  if (is_fahrenheit(base_name))
    return plus(over(times(minus(kelvin, kZeroCelsius), Decimal::from_i64(9)), Decimal::from_i64(5)),
                Decimal::from_i64(32));
  return kelvin;
}

Decimal convert(const Decimal& value, std::string_view from, std::string_view to) {
  const auto resolved = [](std::string_view text) {
    std::optional<ResolvedUnit> unit = resolve(text);
    if (!unit)
      throw_error(ErrorCategory::Value,
                  fmt::format("engineering::convert doesn't know the unit {}.", values::debug_quoted(text)));
    return *unit;
  };
  const ResolvedUnit source = resolved(from);
  const ResolvedUnit target = resolved(to);
  if (source.dimension != target.dimension)
    throw_error(ErrorCategory::Value, fmt::format("engineering::convert can't turn {} ({}) into {} ({}).",
                                                  source.dimension, from, target.dimension, to));
  const Decimal one = Decimal::one();
  // Celsius and Fahrenheit take no prefix, so beside one of them only the
  // kelvin side can carry a power of ten.
  if (source.dimension == "temperature" && (has_offset(source.base_name) || has_offset(target.base_name))) {
    const Decimal amount = fits(value.scaled_ratio(one, one, source.power, Decimal::kMaxScale));
    const Decimal scaled = from_kelvin(to_kelvin(amount, source.base_name), target.base_name);
    return fits(scaled.scaled_ratio(one, one, -target.power, kResultPlaces)).normalize();
  }
  return fits(value.scaled_ratio(source.factor, target.factor, source.power - target.power, kResultPlaces))
      .normalize();
}

}  // namespace zelk::stdlib::engineering
