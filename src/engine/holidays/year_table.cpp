// The holidays of one year: Easter, the date each rule gives in the year,
// the Monday substitutes, and the calendar's cache of built years.
#include <fmt/format.h>

#include "engine/holidays/calendar.h"

namespace zelk::holidays {

namespace {

constexpr uint32_t kSunday = 6;

// Division and remainder rounding toward negative infinity, so that the
// Easter arithmetic holds for years before 1 as well.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a % b < 0) != (b < 0)) ? 1 : 0); }
constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

std::optional<Date> nth_weekday(int32_t year, const NthWeekday& rule) {
  const uint32_t length = values::days_in_month(year, rule.month);
  if (length == 0) return std::nullopt;
  if (rule.nth < 0) {
    const std::optional<Date> last = Date::from_ymd(year, rule.month, length);
    if (!last) return std::nullopt;
    const uint32_t back = (last->weekday_from_monday() + 7 - rule.weekday) % 7;
    return last->checked_add_days(-static_cast<int64_t>(back));
  }
  const std::optional<Date> first = Date::from_ymd(year, rule.month, 1);
  if (!first) return std::nullopt;
  const uint32_t ahead = (rule.weekday + 7 - first->weekday_from_monday()) % 7;
  const uint32_t day = 1 + ahead + 7 * static_cast<uint32_t>(rule.nth - 1);
  if (day > length) return std::nullopt;  // a fifth weekday the month lacks
  return Date::from_ymd(year, rule.month, day);
}

// The date the rule gives in the year, if any.
std::optional<Date> date_in_year(const HolidayRule& rule, int32_t year) {
  struct Visitor {
    int32_t year;
    std::optional<Date> operator()(const MonthDay& r) const { return Date::from_ymd(year, r.month, r.day); }
    std::optional<Date> operator()(const NthWeekday& r) const { return nth_weekday(year, r); }
    std::optional<Date> operator()(const EasterOffset& r) const {
      // An offset carrying the date out of the date range gives no holiday
      // that year.
      const std::optional<Date> easter = easter_sunday(year);
      return easter ? easter->checked_add_days(r.offset) : std::nullopt;
    }
    std::optional<Date> operator()(const OneOff& r) const {
      return r.date.year() == year ? std::optional<Date>(r.date) : std::nullopt;
    }
  };
  return std::visit(Visitor{year}, rule);
}

}  // namespace

std::optional<Date> easter_sunday(int32_t year) {
  // The anonymous Gregorian algorithm.
  const int64_t y = year;
  const int64_t a = floor_mod(y, 19);
  const int64_t b = floor_div(y, 100);
  const int64_t c = floor_mod(y, 100);
  const int64_t d = floor_div(b, 4);
  const int64_t e = floor_mod(b, 4);
  const int64_t f = floor_div(b + 8, 25);
  const int64_t g = floor_div(b - f + 1, 3);
  const int64_t h = floor_mod(19 * a + b - d - g + 15, 30);
  const int64_t i = floor_div(c, 4);
  const int64_t k = floor_mod(c, 4);
  const int64_t l = floor_mod(32 + 2 * e + 2 * i - h - k, 7);
  const int64_t m = floor_div(a + 11 * h + 22 * l, 451);
  const int64_t n = h + l - 7 * m + 114;
  return Date::from_ymd(year, static_cast<uint32_t>(n / 31), static_cast<uint32_t>(n % 31 + 1));
}

YearMap build_year(const std::vector<Holiday>& holidays, int32_t year) {
  YearMap map;
  std::vector<std::pair<Date, const Holiday*>> sundays;
  for (const Holiday& holiday : holidays) {
    if ((holiday.from && year < *holiday.from) || (holiday.until && year > *holiday.until)) continue;
    const std::optional<Date> date = date_in_year(holiday.rule, year);
    if (!date) continue;
    // A Sunday holiday asks for its substitute even when an earlier rule
    // already named the day.
    if (holiday.observed && date->weekday_from_monday() == kSunday) sundays.emplace_back(*date, &holiday);
    map.try_emplace(date->days_since_epoch(), holiday.name);
  }
  // Substitutes never cascade: a taken Monday just means no substitute.
  for (const auto& [sunday, holiday] : sundays) {
    const std::optional<Date> monday = sunday.checked_add_days(1);
    if (monday) map.try_emplace(monday->days_since_epoch(), fmt::format("{} (observed)", holiday->name));
  }
  return map;
}

Calendar::Calendar(std::string name, std::vector<Holiday> holidays, ObservedPolicy policy)
    : name_(std::move(name)), holidays_(std::move(holidays)), policy_(policy), cache_(std::make_unique<YearCache>()) {}

Calendar::~Calendar() = default;

std::shared_ptr<const YearMap> Calendar::year(int32_t year) const {
  const std::lock_guard lock(cache_->mutex);
  auto& slot = cache_->years[year];
  if (!slot) slot = std::make_shared<const YearMap>(build_year(holidays_, year));
  return slot;
}

bool Calendar::is_holiday(Date date) const { return year(date.year())->contains(date.days_since_epoch()); }

std::optional<std::string> Calendar::holiday_name(Date date) const {
  const std::shared_ptr<const YearMap> map = year(date.year());
  const auto it = map->find(date.days_since_epoch());
  if (it == map->end()) return std::nullopt;
  return it->second;
}

}  // namespace zelk::holidays
