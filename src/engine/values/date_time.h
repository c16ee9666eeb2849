// Calendar types of the language: proleptic Gregorian dates with no time
// zone, times of day with nanosecond precision, and date-times.
//
// Dates span years -262144 to 262143. A time of day is the seconds since
// midnight (0..86399) and the nanoseconds within the second; a leap second
// is held as second 59 with nanoseconds from 1,000,000,000 up to
// 1,999,999,999, and shows as second 60.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::values {

inline constexpr int32_t kMinYear = -262144;
inline constexpr int32_t kMaxYear = 262143;

class Date {
 public:
  constexpr Date() = default;  // 1970-01-01
  // None when the date does not exist or lies outside the range.
  static std::optional<Date> from_ymd(int32_t year, uint32_t month, uint32_t day);
  // Days since 1970-01-01; None outside the range.
  static std::optional<Date> from_days(int64_t days_since_epoch);
  static Date min();
  static Date max();

  int32_t year() const;
  uint32_t month() const;  // 1..12
  uint32_t day() const;    // 1..31
  constexpr int64_t days_since_epoch() const { return days_; }
  uint32_t weekday_from_monday() const;  // Monday 0 .. Sunday 6
  uint32_t ordinal() const;              // day of the year, 1..366
  // ISO 8601 week-numbering year and week (1..53).
  int32_t iso_year() const;
  uint32_t iso_week() const;

  // "2024-02-29"; years outside 0..9999 carry a sign and at least 4 digits.
  std::string to_string() const;

  friend constexpr bool operator==(Date a, Date b) { return a.days_ == b.days_; }
  friend constexpr std::strong_ordering operator<=>(Date a, Date b) { return a.days_ <=> b.days_; }

 private:
  int64_t days_ = 0;
};

class Time {
 public:
  constexpr Time() = default;  // midnight
  // nanos may reach 1,999,999,999 only when secs is a minute's last second.
  static std::optional<Time> from_hms_nano(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nano);
  static std::optional<Time> from_seconds_nanos(uint32_t secs_since_midnight, uint32_t nanos);

  constexpr uint32_t seconds_since_midnight() const { return secs_; }
  constexpr uint32_t nanos() const { return nanos_; }  // may exceed 999,999,999 in a leap second
  uint32_t hour() const { return secs_ / 3600; }
  uint32_t minute() const { return secs_ / 60 % 60; }
  uint32_t second() const { return secs_ % 60 + (nanos_ >= 1'000'000'000 ? 1 : 0); }  // 60 in a leap second
  uint32_t subsecond_nanos() const { return nanos_ % 1'000'000'000; }

  // "13:05:00", "13:05:00.250", with 3, 6 or 9 fraction digits as needed.
  std::string to_string() const;

  friend constexpr bool operator==(Time a, Time b) { return a.secs_ == b.secs_ && a.nanos_ == b.nanos_; }
  friend constexpr std::strong_ordering operator<=>(Time a, Time b) {
    if (auto c = a.secs_ <=> b.secs_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }

 private:
  uint32_t secs_ = 0;
  uint32_t nanos_ = 0;
};

struct DateTime {
  Date date;
  Time time;

  // "2024-02-29T13:05:00"
  std::string to_string() const;
  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
  friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    if (auto c = a.date <=> b.date; c != 0) return c;
    return a.time <=> b.time;
  }
};

}  // namespace zelk::values
