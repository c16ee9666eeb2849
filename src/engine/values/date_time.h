// Calendar types of the language: proleptic Gregorian dates with no time
// zone, times of day with nanosecond precision, and date-times; their
// checked arithmetic, English names and the local clock.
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

using i128 = __int128;

inline constexpr int32_t kMinYear = -262144;
inline constexpr int32_t kMaxYear = 262143;
inline constexpr int64_t kSecondsPerDay = 86'400;
inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

struct YearMonthDay {
  int32_t year;
  uint32_t month;  // 1..12
  uint32_t day;    // 1..31
  friend constexpr bool operator==(const YearMonthDay&, const YearMonthDay&) = default;
};

// ISO 8601 week date: the week-numbering year and the week (1..53).
struct IsoWeek {
  int32_t year;
  uint32_t week;
  friend constexpr bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

// A year is a leap year when divisible by 4 and not by 100, or by 400.
constexpr bool is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// 28..31; 0 for a month outside 1..12.
uint32_t days_in_month(int64_t year, uint32_t month);
constexpr uint32_t days_in_year(int64_t year) { return is_leap_year(year) ? 366 : 365; }

// Days since 1970-01-01 of a proleptic Gregorian date; the month and day are
// not checked. Exact for any 32-bit year.
constexpr int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) {
  // Shift the year to start in March so that the leap day ends it; eras are
  // 400-year cycles of 146097 days.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;                                              // 0..399
  const int64_t month_from_march = month > 2 ? month - 3 : month + 9;                     // 0..11
  const int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;                 // 0..365
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;  // 0..146096
  return era * 146097 + day_of_era - 719468;
}

class Date {
 public:
  constexpr Date() = default;  // 1970-01-01
  // None when the date does not exist or lies outside the range.
  static std::optional<Date> from_ymd(int32_t year, uint32_t month, uint32_t day);
  // Days since 1970-01-01; None outside the range.
  static std::optional<Date> from_days(int64_t days_since_epoch);
  static constexpr Date min() { return Date(kMinDays); }
  static constexpr Date max() { return Date(kMaxDays); }

  YearMonthDay ymd() const;
  int32_t year() const { return ymd().year; }
  uint32_t month() const { return ymd().month; }  // 1..12
  uint32_t day() const { return ymd().day; }      // 1..31
  constexpr int64_t days_since_epoch() const { return days_; }
  uint32_t weekday_from_monday() const;  // Monday 0 .. Sunday 6
  uint32_t ordinal() const;              // day of the year, 1..366
  // ISO 8601 week-numbering year and week (1..53).
  IsoWeek iso_week_date() const;
  int32_t iso_year() const { return iso_week_date().year; }
  uint32_t iso_week() const { return iso_week_date().week; }

  // The date `days` later (earlier when negative); None outside the range.
  std::optional<Date> checked_add_days(int64_t days) const;
  // Signed whole days from `earlier` to this date (negative when this date
  // comes first). Cannot overflow: the range is far below 64 bits.
  constexpr int64_t days_since(Date earlier) const { return days_ - earlier.days_; }

  // "2024-02-29"; years outside 0..9999 carry a sign and at least 4 digits.
  std::string to_string() const;
  void append_to(std::string& out) const;
  // The most bytes that text takes: a sign, six digits of year, "-MM-DD".
  static constexpr size_t kTextBytes = 13;
  // Writes that text at `out`, which has room for kTextBytes; returns its end.
  char* write_to(char* out) const;

  friend constexpr bool operator==(Date a, Date b) { return a.days_ == b.days_; }
  friend constexpr std::strong_ordering operator<=>(Date a, Date b) { return a.days_ <=> b.days_; }

 private:
  static constexpr int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
  static constexpr int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);
  constexpr explicit Date(int64_t days) : days_(days) {}
  int64_t days_ = 0;
};

class Time {
 public:
  constexpr Time() = default;  // midnight
  // nanos may reach 1,999,999,999 only when the second is a minute's last.
  static std::optional<Time> from_hms_nano(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nano);
  static std::optional<Time> from_hms(uint32_t hour, uint32_t minute, uint32_t second) {
    return from_hms_nano(hour, minute, second, 0);
  }
  static std::optional<Time> from_seconds_nanos(uint32_t secs_since_midnight, uint32_t nanos);

  constexpr uint32_t seconds_since_midnight() const { return secs_; }
  constexpr uint32_t nanos() const { return nanos_; }  // may exceed 999,999,999 in a leap second
  uint32_t hour() const { return secs_ / 3600; }
  uint32_t minute() const { return secs_ / 60 % 60; }
  uint32_t second() const { return secs_ % 60 + (nanos_ >= 1'000'000'000 ? 1 : 0); }  // 60 in a leap second
  uint32_t subsecond_nanos() const { return nanos_ % 1'000'000'000; }
  constexpr bool is_leap_second() const { return nanos_ >= 1'000'000'000; }

  // Nanoseconds since midnight; a leap second counts past its minute's end,
  // so 23:59:60.5 gives one and a half seconds after 23:59:59.
  constexpr int64_t nanos_since_midnight() const { return int64_t{secs_} * kNanosPerSecond + nanos_; }
  // Signed exact difference this − earlier, no wrap-around at midnight.
  constexpr int64_t nanos_since(Time earlier) const { return nanos_since_midnight() - earlier.nanos_since_midnight(); }
  // The time `nanos` later, wrapping past midnight (negative spans go back;
  // whole days drop out). A leap second lasts a full second of its own.
  Time wrapping_add(i128 nanos) const;

  // "13:05:00", "13:05:00.250", with 3, 6 or 9 fraction digits as needed.
  std::string to_string() const;
  void append_to(std::string& out) const;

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

  // The date-time `nanos` later (earlier when negative); None when the result
  // leaves the date range. A leap second lasts a full second of its own.
  std::optional<DateTime> checked_add(i128 nanos) const;
  // Signed exact nanoseconds from `earlier` to this date-time.
  i128 nanos_since(const DateTime& earlier) const;

  // "2024-02-29T13:05:00"
  std::string to_string() const;
  void append_to(std::string& out) const;
  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
  friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    if (auto c = a.date <=> b.date; c != 0) return c;
    return a.time <=> b.time;
  }
};

// English names. Months are numbered 1..12, weekdays from Monday 0.
std::string_view month_name(uint32_t month);          // "January"
std::string_view month_abbreviation(uint32_t month);  // "Jan"
std::string_view weekday_name(uint32_t weekday_from_monday);          // "Monday"
std::string_view weekday_abbreviation(uint32_t weekday_from_monday);  // "Mon"
// The month (1..12) or weekday (Monday 0) named in full or by its three
// letters, in any letter case; None for anything else.
std::optional<uint32_t> month_from_name(std::string_view name);
std::optional<uint32_t> weekday_from_name(std::string_view name);

// The clock. Local values follow the process's time zone.
i128 now_utc_nanos();  // nanoseconds since 1970-01-01T00:00:00 UTC
DateTime now_local();
Date today_local();

}  // namespace zelk::values
