// The engineering module's unit table and unit reading below the scripts:
// the table's shape, the factors written with more places than a decimal
// holds, how prefixed texts resolve, prefixes as exact powers of ten in a
// conversion, and the temperature steps.
#include "engine/stdlib/engineering/engineering.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "engine/error/error.h"

namespace zelk::stdlib::engineering {
namespace {

using values::Decimal;

// For literals that are known to parse only: the optional is dereferenced without a check.
Decimal decimal(const char* text) { return *Decimal::parse(text); }

TEST(EngineeringUnits, FactorsBeyondTwentyEightPlacesAreReadRoundedHalfToEven) {
  // 0.000277777777777777777777777778 and 0.514444444444444444444444444444
  // as the decimal type holds them.
  for (const char* name : {"m/h", "m/hr"})
    EXPECT_TRUE(resolve(name)->factor.identical(decimal("0.0002777777777777777777777778"))) << name;
  // The dropped digits are 4s, so this factor rounds down, while those of m/h above start with a 7
  // and turn its last kept 7 into an 8.
  EXPECT_TRUE(resolve("kn")->factor.identical(decimal("0.5144444444444444444444444444")));
}

TEST(EngineeringUnits, TheTableHasSeventySixDistinctAsciiNamesInTenDimensions) {
  const std::set<std::string> dimensions = {"length", "area",     "volume", "mass",  "time",
                                            "speed",  "pressure", "energy", "power", "temperature"};
  std::set<std::string> seen_dimensions;
  std::set<std::string> names;
  for (const char* text :
       {"ang", "in",  "ft",    "yd",    "m",   "mi",   "Nmi",    "ft2",   "m2",  "uk_acre", "ha",     "mi2",  "tsp",
        "tbs", "cup", "pt",    "us_pt", "qt",  "L",    "l",      "lt",    "gal", "uk_gal",  "barrel", "m3",   "g",
        "ozm", "lbm", "stone", "ton",   "t",   "LTON", "uk_ton", "s",     "sec", "min",     "mn",     "hr",   "d",
        "day", "yr",  "m/h",   "m/hr",  "mph", "kn",   "m/s",    "m/sec", "Pa",  "p",       "Torr",   "mmHg", "psi",
        "bar", "at",  "atm",   "eV",    "ev",  "e",    "J",      "c",     "cal", "BTU",     "btu",    "Wh",   "wh",
        "W",   "w",   "PS",    "HP",    "h",   "C",    "F",      "K",     "cel", "fah",     "kel"}) {
    // unit looks a name up as it stands, with no prefix taken off; resolve is what handles
    // prefixes.
    const std::optional<Unit> entry = unit(text);
    ASSERT_TRUE(entry) << text;
    // The table holds factors as text, so each one must be shown to parse.
    EXPECT_TRUE(Decimal::parse(entry->factor)) << text;
    seen_dimensions.insert(std::string(entry->dimension));
    names.insert(text);
  }
  // A set drops repeats, so a size of 76 also shows that no name is listed twice above.
  EXPECT_EQ(names.size(), 76u);
  EXPECT_EQ(seen_dimensions, dimensions);
  // Each dimension's base unit counts 1.
  for (const char* base : {"m", "m2", "m3", "s", "m/s", "Pa", "J", "W", "K"})
    EXPECT_EQ(*Decimal::parse(unit(base)->factor), Decimal::one()) << base;
  // Mass has no base unit in the list above because it counts in kilograms: g is 0.001, and kg is
  // not an entry but k put before g.
  EXPECT_EQ(*Decimal::parse(unit("g")->factor), decimal("0.001"));
  // Names are matched with their case: HP is listed but hp is not, and BTU and btu are but Btu is
  // not. A prefix alone, such as M, is no unit either.
  for (const char* missing : {"hp", "Btu", "furlong", "", "M", "kg"}) EXPECT_FALSE(unit(missing)) << missing;
}

TEST(EngineeringUnits, PrefixesGoOnPrefixableNamesOnly) {
  struct Row {
    const char* text;
    const char* dimension;  // nullptr: unknown
    const char* factor;
    int power;
    const char* base_name;
  };
  // A whole name wins over a prefix: min is the minute, not a milli-inch. hp is no name of its
  // own, so it reads as h before p, 10^2. The unknown ones show the limits: two prefixes (kkm),
  // units that take none (mC, kft, dam2), a prefix with no unit (da), and spellings that are not
  // prefixes (µ, and K for k).
  const Row rows[] = {
      {"km", "length", "1", 3, "m"},
      {"dam", "length", "1", 1, "m"},
      {"dm", "length", "1", -1, "m"},
      {"mi", "length", "1609.344", 0, "mi"},  // the mile, not a milli-something
      {"min", "time", "60", 0, "min"},
      {"hp", "pressure", "1", 2, "p"},
      {"mK", "temperature", "1", -3, "K"},
      {"dakel", "temperature", "1", 1, "kel"},
      {"YW", "power", "1", 24, "W"},
      {"aJ", "energy", "1", -18, "J"},
      // The factor stays whole beside the prefix: neither rounds the other.
      {"ueV", "energy", "0.000000000000000000160217653", -6, "eV"},
      {"aeV", "energy", "0.000000000000000000160217653", -18, "eV"},
      {"Yatm", "pressure", "101325", 24, "atm"},
      {"kkm", nullptr, nullptr, 0, nullptr},
      {"mC", nullptr, nullptr, 0, nullptr},
      {"kft", nullptr, nullptr, 0, nullptr},
      {"da", nullptr, nullptr, 0, nullptr},
      {"dam2", nullptr, nullptr, 0, nullptr},
      {"µm", nullptr, nullptr, 0, nullptr},
      {"Km", nullptr, nullptr, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<ResolvedUnit> resolved = resolve(row.text);
    // The null pointers of an unknown row must not reach the comparisons below, so the row ends
    // here.
    if (!row.dimension) {
      EXPECT_FALSE(resolved);
      continue;
    }
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->dimension, row.dimension);
    EXPECT_TRUE(resolved->factor.identical(decimal(row.factor)));
    // The prefix is kept as an exponent beside the factor, so km is factor 1 with power 3, not
    // factor 1000.
    EXPECT_EQ(resolved->power, row.power);
    EXPECT_EQ(resolved->base_name, row.base_name);
  }
}

// Between two prefixes of one unit (no prefix counting as 10^0) a
// conversion is the power of ten of their difference, exactly: below 10^-20
// the answer's 20 places hold 0, above 10^28 nothing fits.
TEST(EngineeringUnits, ConversionsBetweenPrefixesOfOneUnitArePowersOfTen) {
  const std::pair<const char*, int> prefixes[] = {
      {"", 0},   {"Y", 24}, {"Z", 21}, {"E", 18}, {"P", 15},  {"T", 12},  {"G", 9},   {"M", 6},   {"k", 3},  {"h", 2},
      {"da", 1}, {"d", -1}, {"c", -2}, {"m", -3}, {"u", -6}, {"n", -9}, {"p", -12}, {"f", -15}, {"a", -18},
  };
  int checked = 0;
  for (const char* unit : {"eV", "J", "m", "g"}) {
    for (const auto& [from_prefix, from_power] : prefixes) {
      for (const auto& [to_prefix, to_power] : prefixes) {
        const std::string from = std::string(from_prefix) + unit;
        const std::string to = std::string(to_prefix) + unit;
        SCOPED_TRACE(from + " to " + to);
        // From km to mm this is 3 - (-3) = 6, so 1 km must give exactly 10^6.
        const int power = from_power - to_power;
        if (power > 28) {
          // From Y to u, for example, the power is 24 + 6 = 30, more than a decimal can hold, so
          // the conversion must throw instead of giving a rounded or cut value.
          EXPECT_THROW(convert(Decimal::one(), from, to), values::ExpressionError);
          continue;
        }
        // From a to k the power is -18 - 3 = -21, one place beyond the 20 that the answer keeps,
        // so zero is expected.
        const Decimal expected = power < -20 ? Decimal::zero() : decimal(("1e" + std::to_string(power)).c_str());
        const Decimal got = convert(Decimal::one(), from, to);
        EXPECT_TRUE(got.identical(expected.normalize())) << got.to_string();
        ++checked;
      }
    }
  }
  // 19 prefixes each way over 4 units make 1444 pairs. 60 of them are too large and are not
  // counted, which leaves 1384; the bound catches loops that skip most of their work.
  EXPECT_GT(checked, 1000);
}

TEST(EngineeringUnits, TemperaturesGoThroughKelvin) {
  // C and cel only shift by 273.15, while F and fah also scale: (212 - 32) × 5 / 9 = 100, which is
  // why both lines give 373.15.
  EXPECT_EQ(to_kelvin(decimal("100"), "C"), decimal("373.15"));
  EXPECT_EQ(to_kelvin(decimal("212"), "fah"), decimal("373.15"));
  EXPECT_EQ(to_kelvin(decimal("5"), "kel"), decimal("5"));
  EXPECT_EQ(from_kelvin(decimal("0"), "cel"), decimal("-273.15"));
  // The way back undoes the steps in reverse: 373.15 - 273.15 = 100, then 100 × 9 / 5 + 32 = 212.
  EXPECT_EQ(from_kelvin(decimal("373.15"), "F"), decimal("212"));
  // (100 - 32) × 5 / 9 + 273.15 to the places the decimal type has room for.
  EXPECT_EQ(to_kelvin(decimal("100"), "F"), decimal("310.92777777777777777777777778"));
  // Adding 273.15 to the largest decimal leaves the range, which must surface as an Overflow error
  // and not as a wrapped or capped temperature.
  try {
    to_kelvin(Decimal::max(), "C");
    FAIL();
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "The result is too large to represent.");
    EXPECT_EQ(e.category, values::ErrorCategory::Overflow);
  }
}

}  // namespace
}  // namespace zelk::stdlib::engineering
