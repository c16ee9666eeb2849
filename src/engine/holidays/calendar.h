// Public-holiday calendars: the rules read from a calendar file, the table of
// one year's holidays built from them, and the calendar in force for the
// process (with a per-thread override).
//
// A calendar never changes once read, apart from its year cache, which only
// grows: each year's table is built once, on first request, and then shared
// without copying by every lookup of that year.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/values/date_time.h"

namespace zelk::holidays {

using values::Date;

// The same month and day every year; 29 February gives a holiday in leap
// years only.
struct MonthDay {
  uint32_t month = 1;  // 1..12
  uint32_t day = 1;    // 1..31
};
// The nth weekday of a month: nth 1..5, or -1 for the last.
struct NthWeekday {
  int32_t nth = 1;
  uint32_t weekday = 0;  // Monday 0 .. Sunday 6
  uint32_t month = 1;
};
// Days after Easter Sunday (negative: before).
struct EasterOffset {
  int64_t offset = 0;
};
// One date; a holiday of that date's year only.
struct OneOff {
  Date date;
};
using HolidayRule = std::variant<MonthDay, NthWeekday, EasterOffset, OneOff>;

enum class ObservedPolicy : uint8_t { None, SundayToMonday };

struct Holiday {
  std::string name;
  std::optional<int32_t> from;   // first year, inclusive
  std::optional<int32_t> until;  // last year, inclusive
  HolidayRule rule;
  // On a Sunday, the next Monday becomes a substitute holiday unless it is
  // one already.
  bool observed = false;
};

// Every holiday of one year, substitutes included: days since 1970-01-01 to
// the holiday's name.
using YearMap = std::unordered_map<int64_t, std::string>;

class Calendar {
 public:
  Calendar(std::string name, std::vector<Holiday> holidays, ObservedPolicy policy);
  Calendar(Calendar&&) noexcept = default;
  Calendar& operator=(Calendar&&) noexcept = default;
  ~Calendar();

  // Reads a calendar file's text; `label` names the source at the start of
  // every message. Throws the first problem as an ExpressionError (Value).
  static Calendar parse(std::string_view text, std::string_view label);
  // Reads the file as UTF-8 text and parses it, labelled with the path.
  static Calendar load(const std::filesystem::path& path);
  // The same, with every message naming the file by `label` (the path as
  // its project knows it, say).
  static Calendar load(const std::filesystem::path& path, std::string_view label);
  // The built-in calendar, labelled "seychelles.toml".
  static Calendar default_calendar();

  const std::string& name() const { return name_; }
  const std::vector<Holiday>& holidays() const { return holidays_; }
  ObservedPolicy observed_policy() const { return policy_; }

  // The holidays of the year, built on first request. Safe from any thread.
  std::shared_ptr<const YearMap> year(int32_t year) const;
  bool is_holiday(Date date) const;
  std::optional<std::string> holiday_name(Date date) const;

 private:
  struct YearCache {
    std::mutex mutex;
    std::unordered_map<int32_t, std::shared_ptr<const YearMap>> years;
  };

  std::string name_;
  std::vector<Holiday> holidays_;
  ObservedPolicy policy_ = ObservedPolicy::None;
  std::unique_ptr<YearCache> cache_;
};

// Easter Sunday of the year in the Gregorian calendar; none when it falls
// outside the date range.
std::optional<Date> easter_sunday(int32_t year);

// Builds the holiday table of one year from the rules, in file order: the
// first rule to claim a date names it, and Sunday holidays with the observed
// flag then get their Monday substitutes unless that Monday is taken.
YearMap build_year(const std::vector<Holiday>& holidays, int32_t year);

// The calendar in force on this thread: the thread's scoped calendar if one
// is set, else the process-wide one (the built-in calendar until
// set_calendar installs another). The reference stays valid whatever is
// installed later.
std::shared_ptr<const Calendar> active();
// Makes the calendar the process-wide one for every later active(), in every
// thread.
void set_calendar(Calendar calendar);
// Puts a calendar in force on the calling thread only, for the guard's
// lifetime; the thread's previous scoped calendar comes back afterwards.
class ScopedCalendar {
 public:
  explicit ScopedCalendar(std::shared_ptr<const Calendar> calendar);
  ~ScopedCalendar();
  ScopedCalendar(const ScopedCalendar&) = delete;
  ScopedCalendar& operator=(const ScopedCalendar&) = delete;

 private:
  std::shared_ptr<const Calendar> previous_;
};

// The project folder's "holidays.toml" when it is a regular file.
std::optional<std::filesystem::path> project_calendar_path(const std::filesystem::path& directory);

}  // namespace zelk::holidays
