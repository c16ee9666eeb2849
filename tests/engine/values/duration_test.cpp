// Duration unit names: literal suffixes, cast names and display names.
#include "engine/values/duration.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelk::values {
namespace {

// Pairs each suffix with its unit; an empty optional marks a text that must be refused.
TEST(DurationUnitTest, Suffixes) {
  using U = DurationUnit;
  struct Case {
    const char* suffix;
    std::optional<DurationUnit> unit;
  };
  const Case cases[] = {
      {"ns", U::Nanosecond}, {"us", U::Microsecond}, {"\u00b5s", U::Microsecond}, {"ms", U::Millisecond},
      {"s", U::Second},      {"min", U::Minute},     {"h", U::Hour},              {"d", U::Day},
      {"w", U::Week},        {"mo", U::Month},       {"y", U::Year},
      // Case matters, plurals and long forms are not suffixes, and the Greek
      // letter mu is not the micro sign.
      {"MS", std::nullopt},  {"Min", std::nullopt},  {"hours", std::nullopt},    {"\u03bcs", std::nullopt},
      {"m", std::nullopt},   {"sec", std::nullopt},  {"", std::nullopt},         {"mon", std::nullopt},
  };
  // Comparing optionals covers both outcomes: a wrong unit, and a unit where none is expected.
  for (const auto& c : cases) EXPECT_EQ(duration_unit_from_suffix(c.suffix), c.unit) << c.suffix;
}

TEST(DurationUnitTest, CastNamesAndDisplayNames) {
  const char* names[] = {"Nanosecond", "Microsecond", "Millisecond", "Second", "Minute",
                         "Hour",       "Day",         "Week",        "Month",  "Year"};
  const char* cast_names[] = {"nanosecond", "microsecond", "millisecond", "second", "minute",
                              "hour",       "day",         "week",        "month",  "year"};
  // The cast ties the names to the numeric values of the enum, so both arrays must follow its
  // order: 0 is Nanosecond, 9 is Year. Reordering the enumerators without the arrays fails here.
  for (int i = 0; i < 10; ++i) {
    auto unit = static_cast<DurationUnit>(i);
    EXPECT_EQ(duration_unit_name(unit), names[i]);
    EXPECT_EQ(duration_unit_from_cast_name(cast_names[i]), unit) << cast_names[i];
  }
  // Cast names match only in lower case, singular and in full. The display name "Hour" and the
  // suffix "h" belong to the other lookups and must not be accepted by this one.
  for (const char* other : {"hours", "Hour", "HOUR", "h", "fortnight", ""})
    EXPECT_EQ(duration_unit_from_cast_name(other), std::nullopt) << other;
}

}  // namespace
}  // namespace zelk::values
