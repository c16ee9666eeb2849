// The engineering module's unit table and unit reading below the scripts:
// the table's shape, the factors written with more places than a decimal
// holds, how prefixed texts resolve, and the temperature steps.
#include "engine/stdlib/engineering/engineering.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/error/error.h"

namespace zelk::stdlib::engineering {
namespace {

using values::Decimal;

Decimal decimal(const char* text) { return *Decimal::parse(text); }

TEST(EngineeringUnits, FactorsBeyondTwentyEightPlacesAreReadRoundedHalfToEven) {
  // 0.000277777777777777777777777778 and 0.514444444444444444444444444444
  // as the decimal type holds them.
  for (const char* name : {"m/h", "m/hr"})
    EXPECT_TRUE(resolve(name)->factor->identical(decimal("0.0002777777777777777777777778"))) << name;
  EXPECT_TRUE(resolve("kn")->factor->identical(decimal("0.5144444444444444444444444444")));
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
    const std::optional<Unit> entry = unit(text);
    ASSERT_TRUE(entry) << text;
    EXPECT_TRUE(Decimal::parse(entry->factor)) << text;
    seen_dimensions.insert(std::string(entry->dimension));
    names.insert(text);
  }
  EXPECT_EQ(names.size(), 76u);
  EXPECT_EQ(seen_dimensions, dimensions);
  // Each dimension's base unit counts 1.
  for (const char* base : {"m", "m2", "m3", "s", "m/s", "Pa", "J", "W", "K"})
    EXPECT_EQ(*Decimal::parse(unit(base)->factor), Decimal::one()) << base;
  EXPECT_EQ(*Decimal::parse(unit("g")->factor), decimal("0.001"));
  for (const char* missing : {"hp", "Btu", "furlong", "", "M", "kg"}) EXPECT_FALSE(unit(missing)) << missing;
}

TEST(EngineeringUnits, PrefixesGoOnPrefixableNamesOnly) {
  struct Row {
    const char* text;
    const char* dimension;  // nullptr: unknown
    const char* factor;
    const char* base_name;
  };
  const Row rows[] = {
      {"km", "length", "1000", "m"},
      {"dam", "length", "10", "m"},
      {"dm", "length", "0.1", "m"},
      {"mi", "length", "1609.344", "mi"},  // the mile, not a milli-something
      {"min", "time", "60", "min"},
      {"hp", "pressure", "100", "p"},
      {"mK", "temperature", "0.001", "K"},
      {"dakel", "temperature", "10", "kel"},
      {"YW", "power", "1000000000000000000000000", "W"},
      {"aJ", "energy", "0.000000000000000001", "J"},
      {"ueV", "energy", "0.0000000000000000000000001602", "eV"},  // 28 places
      {"aeV", "energy", "0", "eV"},                               // rounded away
      {"kkm", nullptr, nullptr, nullptr},
      {"mC", nullptr, nullptr, nullptr},
      {"kft", nullptr, nullptr, nullptr},
      {"da", nullptr, nullptr, nullptr},
      {"dam2", nullptr, nullptr, nullptr},
      {"µm", nullptr, nullptr, nullptr},
      {"Km", nullptr, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<ResolvedUnit> resolved = resolve(row.text);
    if (!row.dimension) {
      EXPECT_FALSE(resolved);
      continue;
    }
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->dimension, row.dimension);
    ASSERT_TRUE(resolved->factor);
    EXPECT_EQ(*resolved->factor, decimal(row.factor));
    EXPECT_EQ(resolved->base_name, row.base_name);
  }
  // 101325 × 10^24 leaves the decimal range: the unit is known, its factor is not.
  ASSERT_TRUE(resolve("Yatm"));
  EXPECT_FALSE(resolve("Yatm")->factor);
}

TEST(EngineeringUnits, TemperaturesGoThroughKelvin) {
  EXPECT_EQ(to_kelvin(decimal("100"), "C"), decimal("373.15"));
  EXPECT_EQ(to_kelvin(decimal("212"), "fah"), decimal("373.15"));
  EXPECT_EQ(to_kelvin(decimal("5"), "kel"), decimal("5"));
  EXPECT_EQ(from_kelvin(decimal("0"), "cel"), decimal("-273.15"));
  EXPECT_EQ(from_kelvin(decimal("373.15"), "F"), decimal("212"));
  // (100 - 32) × 5 / 9 + 273.15 to the places the decimal type has room for.
  EXPECT_EQ(to_kelvin(decimal("100"), "F"), decimal("310.92777777777777777777777778"));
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
