// The names of duration units: display names, literal suffixes and the
// lower-case names that casts use.
#include "engine/values/duration.h"

#include <array>

namespace zelk::values {

namespace {

struct UnitNames {
  DurationUnit unit;
  std::string_view name;       // debug and display name
  std::string_view cast_name;  // what a cast target reads after lower-casing
};

// Indexed by the unit's position.
constexpr std::array<UnitNames, 10> kUnits{{
    {DurationUnit::Nanosecond, "Nanosecond", "nanosecond"},
    {DurationUnit::Microsecond, "Microsecond", "microsecond"},
    {DurationUnit::Millisecond, "Millisecond", "millisecond"},
    {DurationUnit::Second, "Second", "second"},
    {DurationUnit::Minute, "Minute", "minute"},
    {DurationUnit::Hour, "Hour", "hour"},
    {DurationUnit::Day, "Day", "day"},
    {DurationUnit::Week, "Week", "week"},
    {DurationUnit::Month, "Month", "month"},
    {DurationUnit::Year, "Year", "year"},
}};

struct Suffix {
  std::string_view text;
  DurationUnit unit;
};

// Suffixes of duration literals, matched exactly (case matters). The micro
// sign is U+00B5, not the Greek letter mu.
constexpr Suffix kSuffixes[] = {
    {"ns", DurationUnit::Nanosecond}, {"us", DurationUnit::Microsecond}, {"\u00b5s", DurationUnit::Microsecond},
    {"ms", DurationUnit::Millisecond}, {"s", DurationUnit::Second},      {"min", DurationUnit::Minute},
    {"h", DurationUnit::Hour},         {"d", DurationUnit::Day},         {"w", DurationUnit::Week},
    {"mo", DurationUnit::Month},       {"y", DurationUnit::Year},
};

}  // namespace

std::string_view duration_unit_name(DurationUnit u) { return kUnits[static_cast<size_t>(u)].name; }

std::optional<DurationUnit> duration_unit_from_suffix(std::string_view suffix) {
  for (const auto& s : kSuffixes)
    if (s.text == suffix) return s.unit;
  return std::nullopt;
}

std::optional<DurationUnit> duration_unit_from_cast_name(std::string_view name) {
  for (const auto& u : kUnits)
    if (u.cast_name == name) return u.unit;
  return std::nullopt;
}

}  // namespace zelk::values
