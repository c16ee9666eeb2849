// Feeds arbitrary text to the calendar parser and arbitrary patterns to the
// formatter, and arbitrary spans to the checked arithmetic. What parses must
// print back to the same value; sums must stay in range and undo exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/values/date_time.h"
#include "engine/values/date_time_format.h"
#include "fuzz_support.h"

using namespace zelk::values;

using zelk::fuzz::require;

namespace {

constexpr std::string_view kDatePattern = "%Y-%m-%d";
constexpr std::string_view kTimePatterns[] = {"%H:%M:%S%.f", "%H:%M"};
constexpr std::string_view kDateTimePatterns[] = {"%Y-%m-%dT%H:%M:%S%.f", "%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%d %H:%M"};

template <typename T>
T read(std::string_view& bytes) {
  T value{};
  const size_t n = bytes.size() < sizeof(T) ? bytes.size() : sizeof(T);
  std::memcpy(&value, bytes.data(), n);
  bytes.remove_prefix(n);
  return value;
}

void parse_and_print(std::string_view text) {
  if (auto d = parse_date(text, kDatePattern)) require(parse_date(d->to_string(), kDatePattern) == d);
  for (auto pattern : kTimePatterns)
    if (auto t = parse_time(text, pattern)) require(parse_time(t->to_string(), kTimePatterns[0]) == t);
  for (auto pattern : kDateTimePatterns)
    if (auto dt = parse_datetime(text, pattern)) require(parse_datetime(dt->to_string(), kDateTimePatterns[0]) == dt);
}

// The bytes pick a date-time anywhere in the range and a span; the rest is a pattern.
void arithmetic_and_format(std::string_view bytes) {
  const auto days = read<int64_t>(bytes);
  const auto secs = read<uint32_t>(bytes);
  const auto nanos = read<uint32_t>(bytes);
  const auto span = read<__int128>(bytes);
  const int64_t first = Date::min().days_since_epoch();
  const int64_t count = Date::max().days_since_epoch() - first + 1;
  const Date date = *Date::from_days(first + static_cast<int64_t>(static_cast<uint64_t>(days) % static_cast<uint64_t>(count)));
  const Time time = Time::from_seconds_nanos(secs % 86'400, nanos % 2'000'000'000).value_or(Time{});
  const DateTime start{date, time};

  if (auto sum = start.checked_add(span)) {
    // Leaving a leap second skips it, so only plain starts undo exactly.
    if (!time.is_leap_second()) require(sum->nanos_since(start) == span);
    require(Date::from_days(sum->date.days_since_epoch()).has_value());
  }
  (void)time.wrapping_add(span);
  (void)date.checked_add_days(static_cast<int64_t>(span));

  std::string out;
  (void)format_calendar_to(out, bytes, date, time);
  (void)format_calendar_to(out, bytes, date, std::nullopt);
  (void)format_calendar_to(out, bytes, std::nullopt, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  parse_and_print(text);
  arithmetic_and_format(text);
  return 0;
}
