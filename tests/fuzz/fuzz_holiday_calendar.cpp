// Feeds arbitrary text to the holiday calendar reader. A refusal must be an
// engine error; a calendar that reads must answer for any year without
// failing, and name exactly the days it calls holidays.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/holidays/calendar.h"
#include "fuzz_support.h"

using zelk::fuzz::refusal_is_engine_error;
using zelk::fuzz::require;
using zelk::holidays::Calendar;
using zelk::values::Date;

namespace {

// Years a calendar is asked about: everyday ones and the ends of the range.
constexpr int32_t kYears[] = {zelk::values::kMinYear, -1, 0, 1583, 2024, 2025, 2026, zelk::values::kMaxYear};

void ask(const Calendar& calendar, int32_t year) {
  for (const auto& [days, name] : *calendar.year(year)) {
    const std::optional<Date> date = Date::from_days(days);
    require(date.has_value());
    // A day the rules placed outside the year is never reported.
    if (date->year() != year) continue;
    require(calendar.is_holiday(*date));
    require(calendar.holiday_name(*date) == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  refusal_is_engine_error([&] {
    const Calendar calendar = Calendar::parse(text, "fuzz.toml");
    for (int32_t year : kYears) ask(calendar, year);
  });
  return 0;
}
