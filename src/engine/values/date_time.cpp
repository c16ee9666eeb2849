// Calendar types: day-number conversions, week numbering, checked
// arithmetic, text forms, English names and the clock.
#include "engine/values/date_time.h"

#include <time.h>

#include <array>
#include <charconv>

namespace zelk::values {

namespace {

// C++ division cuts towards zero, so one is taken off when a remainder is left and its sign
// differs from the divisor's: floor_div(-1, 7) is 0 - 1 = -1.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a % b < 0) != (b < 0) ? 1 : 0); }
// With a positive divisor the result is never negative: floor_mod(-1, 7) is -1 + 7 = 6. Weekdays
// before 1970 depend on this.
constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// The inverse of days_from_civil over 400-year eras, branch-free but for the
// era's sign.
constexpr YearMonthDay civil_from_days(int64_t days) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March, the leap day is the
  // last day of its year.
  const int64_t z = days + 719468;
  // Taking off 146096 first makes the division round down for negative days: z = -1 gives era -1
  // and day_of_era 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;                                                    // 0..146096
  // Takes out the leap days so that dividing by 365 is exact. On the last day of an era, 146096 -
  // 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0..399
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // 0..365
  // Five months from March on have 153 days (31, 30, 31, 30, 31), and this fraction follows that
  // rhythm. Day 365 gives 1827 / 153 = 11, which is February, and the next line gives 365 - 337 +
  // 1 = 29.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;                                   // 0..11
  const int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;                         // 1..31
  const int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;      // 1..12
  // January and February end the March-based year that began in the calendar year before, so they
  // get one added.
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day)};
}

// These hold the conversion to days_from_civil in the header at the epoch, on a leap day that ends
// an era and at the lowest year. Changing only one of the two functions can stop the build here.
static_assert(civil_from_days(0) == YearMonthDay{1970, 1, 1});
static_assert(civil_from_days(days_from_civil(2000, 2, 29)) == YearMonthDay{2000, 2, 29});
static_assert(civil_from_days(days_from_civil(kMinYear, 1, 1)) == YearMonthDay{kMinYear, 1, 1});

// 1970-01-01 was a Thursday.
constexpr uint32_t weekday_of_days(int64_t days) { return static_cast<uint32_t>(floor_mod(days + 3, 7)); }

constexpr uint32_t kThursday = 3;
constexpr uint32_t kWednesday = 2;

// A week-numbering year has 53 weeks when it starts on a Thursday, or on a
// Wednesday in a leap year.
uint32_t iso_weeks_in_year(int64_t year) {
  // 2015 began on a Thursday and has 53 weeks; 2020, a leap year, began on a Wednesday and has 53
  // too; 2024 began on a Monday and has 52.
  const uint32_t first = weekday_of_days(days_from_civil(year, 1, 1));
  return first == kThursday || (first == kWednesday && is_leap_year(year)) ? 53 : 52;
}

// The width is a minimum: 5 with width 2 gives "05", while a longer number is written whole.
void append_digits(std::string& out, uint64_t value, int width) {
  char buffer[24];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so
  // zero still gives one digit.
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buffer[--n];
}

// Two digits of a value below 100.
char* put_two_digits(char* out, uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// At least four digits; a sign outside 0..9999.
char* put_year(char* out, int32_t year) {
  // Year -44 gives "-0044", 12 gives "0012" and 10000 gives "+10000".
  if (year < 0 || year > 9999) *out++ = year < 0 ? '-' : '+';
  // Widened before the sign is turned, as the lowest 32-bit value has no positive counterpart.
  const auto magnitude = static_cast<uint32_t>(year < 0 ? -int64_t{year} : int64_t{year});
  if (magnitude < 10000) return put_two_digits(put_two_digits(out, magnitude / 100), magnitude % 100);
  // The six bytes allowed here, the sign and "-MM-DD" add up to Date::kTextBytes, so a wider year
  // range would have to change both.
  return std::to_chars(out, out + 6, magnitude).ptr;  // five or six digits: the range ends at 262,144
}

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                           "Friday", "Saturday", "Sunday"};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Takes the full name or exactly its first three letters: "sep" gives 8, "Sept" gives nothing. The
// three-letter forms differ within each table, so the first match is the only one.
template <size_t N>
std::optional<uint32_t> index_of_name(const std::array<std::string_view, N>& names, std::string_view name) {
  constexpr size_t kAbbreviationLength = 3;
  for (size_t i = 0; i < N; ++i) {
    if (equal_ignoring_ascii_case(name, names[i]) ||
        equal_ignoring_ascii_case(name, names[i].substr(0, kAbbreviationLength)))
      return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

uint32_t days_in_month(int64_t year, uint32_t month) {
  static constexpr std::array<uint8_t, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A length of 0 lets Date::from_ymd refuse a bad month without a test of its own, because a day
  // of at least 1 is then too large.
  if (month < 1 || month > 12) return 0;
  return kLengths[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

// ---- Date ----

std::optional<Date> Date::from_ymd(int32_t year, uint32_t month, uint32_t day) {
  if (year < kMinYear || year > kMaxYear || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return Date(days_from_civil(year, month, day));
}

std::optional<Date> Date::from_days(int64_t days_since_epoch) {
  if (days_since_epoch < kMinDays || days_since_epoch > kMaxDays) return std::nullopt;
  return Date(days_since_epoch);
}

// Only the day number is stored, and year(), month() and day() each run this conversion again.
// Call ymd() once when more than one part is needed.
YearMonthDay Date::ymd() const { return civil_from_days(days_); }

uint32_t Date::weekday_from_monday() const { return weekday_of_days(days_); }

uint32_t Date::ordinal() const { return static_cast<uint32_t>(days_ - days_from_civil(year(), 1, 1) + 1); }

IsoWeek Date::iso_week_date() const {
  const int32_t y = year();
  const int64_t ordinal = days_ - days_from_civil(y, 1, 1) + 1;
  // The week of the Thursday in this date's Monday-to-Sunday week.
  const int64_t week = (ordinal - (weekday_from_monday() + 1) + 10) / 7;
  // Friday 2021-01-01 gives (1 - 5 + 10) / 7 = 0, so it belongs to the last week of 2020, week 53.
  if (week < 1) return {y - 1, iso_weeks_in_year(y - 1)};
  // Tuesday 2024-12-31 gives (366 - 2 + 10) / 7 = 53, but 2024 has 52 weeks, so it falls in week 1
  // of 2025.
  if (week > iso_weeks_in_year(y)) return {y + 1, 1};
  return {y, static_cast<uint32_t>(week)};
}

std::optional<Date> Date::checked_add_days(int64_t days) const {
  int64_t result = 0;
  // The caller may pass any 64-bit count, so the sum is checked for overflow before from_days
  // checks the range.
  if (__builtin_add_overflow(days_, days, &result)) return std::nullopt;
  return from_days(result);
}

std::string Date::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void Date::append_to(std::string& out) const {
  char text[kTextBytes];
  // The text has no terminator; the end that write_to returns marks how much to append.
  out.append(text, write_to(text));
}

char* Date::write_to(char* out) const {
  const YearMonthDay d = ymd();
  out = put_year(out, d.year);
  *out++ = '-';
  out = put_two_digits(out, d.month);
  *out++ = '-';
  return put_two_digits(out, d.day);
}

// ---- Time ----

std::optional<Time> Time::from_hms_nano(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nano) {
  // Tested before multiplying, so the sum cannot wrap. Second 60 is refused here: a leap second
  // comes in as 59 with nanos of a billion or more.
  if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
  return from_seconds_nanos(hour * 3600 + minute * 60 + second, nano);
}

std::optional<Time> Time::from_seconds_nanos(uint32_t secs_since_midnight, uint32_t nanos) {
  constexpr uint32_t kLeapLimit = 2 * kNanosPerSecond;
  if (secs_since_midnight >= kSecondsPerDay || nanos >= kLeapLimit) return std::nullopt;
  // Leap nanoseconds are accepted at second 59 of any minute, not only at 23:59.
  if (nanos >= kNanosPerSecond && secs_since_midnight % 60 != 59) return std::nullopt;
  Time t;
  t.secs_ = secs_since_midnight;
  t.nanos_ = nanos;
  return t;
}

Time Time::wrapping_add(i128 nanos) const {
  // Whole days drop out, and a negative rest becomes the matching step forward: minus one hour
  // turns into plus 23 hours.
  i128 rest = nanos % kNanosPerDay;
  if (rest < 0) rest += kNanosPerDay;
  int64_t base = nanos_since_midnight();
  if (is_leap_second()) {
    // From 23:59:60.5 half a second is left. Adding 0.2 s stays in the leap second at 60.7; adding
    // 0.7 s uses up the half and counts the other 0.2 s from midnight, giving 00:00:00.2.
    const int64_t left_in_leap = 2 * kNanosPerSecond - nanos_;
    if (rest < left_in_leap) return *from_seconds_nanos(secs_, nanos_ + static_cast<uint32_t>(rest));
    rest -= left_in_leap;
    base = (int64_t{secs_} + 1) * kNanosPerSecond;
  }
  // The remainder is below one day, so the seconds and nanoseconds made from it are in range and
  // the result can be dereferenced.
  const int64_t total = static_cast<int64_t>((base + rest) % kNanosPerDay);
  return *from_seconds_nanos(static_cast<uint32_t>(total / kNanosPerSecond),
                             static_cast<uint32_t>(total % kNanosPerSecond));
}

std::string Time::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void Time::append_to(std::string& out) const {
  append_digits(out, hour(), 2);
  out += ':';
  append_digits(out, minute(), 2);
  out += ':';
  append_digits(out, second(), 2);
  const uint32_t fraction = subsecond_nanos();
  if (fraction == 0) return;
  out += '.';
  // Uses the shortest of 3, 6 or 9 digits that loses nothing: 250,000,000 shows as .250 and
  // 250,000 as .000250.
  if (fraction % 1'000'000 == 0)
    append_digits(out, fraction / 1'000'000, 3);
  else if (fraction % 1'000 == 0)
    append_digits(out, fraction / 1'000, 6);
  else
    append_digits(out, fraction, 9);
}

// ---- DateTime ----

std::optional<DateTime> DateTime::checked_add(i128 nanos) const {
  // Far beyond the whole range (about 2^73 nanoseconds) and far below the
  // limit of the 128-bit sums below.
  constexpr i128 kSpanLimit = i128{1} << 100;
  if (nanos > kSpanLimit || nanos < -kSpanLimit) return std::nullopt;
  i128 rest = nanos;
  // Needs 128 bits: a signed 64-bit count of nanoseconds reaches only about 292 years either side
  // of 1970.
  i128 base = i128{date.days_since_epoch()} * kNanosPerDay + time.nanos_since_midnight();
  if (time.is_leap_second()) {
    // Moves that stay inside the leap second keep it; others step out of it
    // as out of a second of its own.
    const int64_t into_leap = time.nanos() - kNanosPerSecond;
    // Half a second into the leap second, +0.4 s and -0.5 s stay inside it, while +0.5 s reaches
    // the next minute.
    const bool stays = rest >= 0 ? rest < kNanosPerSecond - into_leap : -rest <= into_leap;
    if (stays)
      return DateTime{date, *Time::from_seconds_nanos(time.seconds_since_midnight(),
                                                      static_cast<uint32_t>(time.nanos() + rest))};
    // Both ways out start from the end of second 59, after the part spent inside the leap second
    // is taken off. From 60.5, -0.7 s leaves -0.2 s and gives 59.8.
    base = i128{date.days_since_epoch()} * kNanosPerDay + (i128{time.seconds_since_midnight()} + 1) * kNanosPerSecond;
    rest += rest > 0 ? -(kNanosPerSecond - into_leap) : into_leap;
  }
  const i128 total = base + rest;
  i128 day = total / kNanosPerDay;
  i128 within = total % kNanosPerDay;
  // Division cuts towards zero, so a moment before 1970 needs its day moved down: a total of -1
  // becomes day -1 with the last nanosecond of that day.
  if (within < 0) {
    within += kNanosPerDay;
    day -= 1;
  }
  // Must come before the casts and dereferences below, which count on a day within range.
  if (day < Date::min().days_since_epoch() || day > Date::max().days_since_epoch()) return std::nullopt;
  const auto within_day = static_cast<int64_t>(within);
  return DateTime{*Date::from_days(static_cast<int64_t>(day)),
                  *Time::from_seconds_nanos(static_cast<uint32_t>(within_day / kNanosPerSecond),
                                            static_cast<uint32_t>(within_day % kNanosPerSecond))};
}

i128 DateTime::nanos_since(const DateTime& earlier) const {
  // The two terms may differ in sign: from 23:00 to 01:00 the next day is 24 h - 22 h = 2 h.
  return i128{date.days_since(earlier.date)} * kNanosPerDay + time.nanos_since(earlier.time);
}

std::string DateTime::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void DateTime::append_to(std::string& out) const {
  date.append_to(out);
  out += 'T';
  time.append_to(out);
}

// ---- Names ----

std::string_view month_name(uint32_t month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view{};
}
// An unknown month gives an empty name, and taking substr from position 0 of an empty view is
// allowed, so the abbreviation is empty too.
std::string_view month_abbreviation(uint32_t month) { return month_name(month).substr(0, 3); }
std::string_view weekday_name(uint32_t weekday_from_monday) {
  return weekday_from_monday < 7 ? kWeekdayNames[weekday_from_monday] : std::string_view{};
}
std::string_view weekday_abbreviation(uint32_t weekday_from_monday) {
  return weekday_name(weekday_from_monday).substr(0, 3);
}

std::optional<uint32_t> month_from_name(std::string_view name) {
  auto index = index_of_name(kMonthNames, name);
  if (!index) return std::nullopt;
  return *index + 1;
}
std::optional<uint32_t> weekday_from_name(std::string_view name) { return index_of_name(kWeekdayNames, name); }

// ---- Clock ----

namespace {
timespec realtime_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}
}  // namespace

i128 now_utc_nanos() {
  const timespec now = realtime_now();
  return i128{now.tv_sec} * kNanosPerSecond + now.tv_nsec;
}

DateTime now_local() {
  const timespec now = realtime_now();
  const time_t seconds = now.tv_sec;
  tm local{};
  // When the local conversion fails the time is given in UTC, and when both fail the result is
  // 1970-01-01 at midnight.
  if (localtime_r(&seconds, &local) == nullptr && gmtime_r(&seconds, &local) == nullptr) return DateTime{};
  // tm counts years from 1900 and months from 0.
  const auto date = Date::from_ymd(local.tm_year + 1900, static_cast<uint32_t>(local.tm_mon + 1),
                                   static_cast<uint32_t>(local.tm_mday));
  // A zone database with leap seconds reports second 60.
  const bool leap = local.tm_sec >= 60;
  // Second 60 is stored as 59 with a billion added to the nanoseconds, the one form of a leap
  // second that from_seconds_nanos accepts.
  const auto secs = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + (leap ? 59 : local.tm_sec));
  const auto nanos = static_cast<uint32_t>(now.tv_nsec + (leap ? kNanosPerSecond : 0));
  const auto time = Time::from_seconds_nanos(secs, nanos);
  return DateTime{date.value_or(Date{}), time.value_or(Time{})};
}

// Reads the clock on each call. Code that needs date and time together should call now_local once,
// or midnight may fall between two readings.
Date today_local() { return now_local().date; }

}  // namespace zelk::values
