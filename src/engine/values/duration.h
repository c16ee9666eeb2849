// Durations: a calendar part in months and a fixed part in nanoseconds, with
// the unit they were written or cast in (used only for display).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/values/decimal.h"

namespace zelk::values {

enum class DurationUnit : uint8_t {
  Nanosecond,
  Microsecond,
  Millisecond,
  Second,
  Minute,
  Hour,
  Day,
  Week,
  Month,
  Year,
};

// "Nanosecond", ..., "Year".
std::string_view duration_unit_name(DurationUnit u);
// Literal suffixes: "ns", "us"/"µs", "ms", "s", "min", "h", "d", "w", "mo", "y".
std::optional<DurationUnit> duration_unit_from_suffix(std::string_view suffix);
// Cast names in lower case: "nanosecond" .. "year".
std::optional<DurationUnit> duration_unit_from_cast_name(std::string_view name);

struct Duration {
  int64_t months = 0;
  i128 nanos = 0;
  std::optional<DurationUnit> unit;

  // Equality ignores the unit.
  friend bool operator==(const Duration& a, const Duration& b) {
    return a.months == b.months && a.nanos == b.nanos;
  }
};

}  // namespace zelk::values
