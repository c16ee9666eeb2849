// workday and networkdays: day-by-day walks over weekdays that skip the
// public holidays of the calendar in force.
#include <cstdlib>
#include <memory>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/error/error.h"
#include "engine/holidays/calendar.h"
#include "engine/stdlib/calendar/calendar.h"

namespace zelk::stdlib::calendar {

using values::Date;
using values::ErrorCategory;
using values::throw_error;

namespace {

constexpr uint32_t kSaturday = 5;

// The holiday test of one walk. The calendar is taken once, so a calendar
// installed meanwhile does not change the walk's answer, and a year's table
// is asked for once and then read without locking until the walk leaves
// that year. Each date is looked up in its own year's table, the same
// answer the calendar's is_holiday gives.
class HolidayLookup {
 public:
  HolidayLookup() : calendar_(holidays::active()) {}

  bool is_holiday(int64_t day) {
    if (day < year_first_ || day >= next_year_first_) enter_year_of(day);
    return year_->contains(day);
  }

 private:
  void enter_year_of(int64_t day) {
    const int32_t year = Date::from_days(day)->year();
    year_ = calendar_->year(year);
    year_first_ = values::days_from_civil(year, 1, 1);
    next_year_first_ = values::days_from_civil(int64_t{year} + 1, 1, 1);
  }

  std::shared_ptr<const holidays::Calendar> calendar_;
  std::shared_ptr<const holidays::YearMap> year_;
  int64_t year_first_ = 0;
  int64_t next_year_first_ = 0;  // empty range: the first lookup loads its year
};

}  // namespace

Date workday(Date start, int64_t days) {
  if (days > kMaxWorkingDaySpan || days < -kMaxWorkingDaySpan)
    throw_error(ErrorCategory::Value, "calendar::workday's step is too large.");
  if (days == 0) return start;
  const int64_t step = days > 0 ? 1 : -1;
  const int64_t first = Date::min().days_since_epoch();
  const int64_t last = Date::max().days_since_epoch();
  HolidayLookup holidays;
  int64_t day = start.days_since_epoch();
  uint32_t weekday = start.weekday_from_monday();
  for (int64_t left = std::abs(days); left > 0;) {
    if (day + step < first || day + step > last) throw ops::outside_range("date");
    day += step;
    weekday = (weekday + (step > 0 ? 1 : 6)) % 7;
    if (weekday < kSaturday && !holidays.is_holiday(day)) --left;
  }
  return *Date::from_days(day);
}

int64_t networkdays(Date start, Date end) {
  const bool backwards = end < start;
  const Date lo = backwards ? end : start;
  const Date hi = backwards ? start : end;
  if (hi.days_since(lo) > kMaxWorkingDaySpan)
    throw_error(ErrorCategory::Value, "calendar::networkdays spans too many days.");
  HolidayLookup holidays;
  int64_t count = 0;
  uint32_t weekday = lo.weekday_from_monday();
  for (int64_t day = lo.days_since_epoch(); day <= hi.days_since_epoch(); ++day) {
    if (weekday < kSaturday && !holidays.is_holiday(day)) ++count;
    weekday = (weekday + 1) % 7;
  }
  return backwards ? -count : count;
}

}  // namespace zelk::stdlib::calendar
