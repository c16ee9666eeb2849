// The calendar in force: one process-wide calendar behind a read-write lock,
// a per-thread override consulted first, and where a project keeps its own.
#include <shared_mutex>
#include <system_error>
#include <utility>

#include "engine/holidays/calendar.h"

namespace zelk::holidays {

namespace {

struct ActiveCalendar {
  std::shared_mutex lock;
  std::shared_ptr<const Calendar> calendar = std::make_shared<const Calendar>(Calendar::default_calendar());
};

// Built with the default calendar on first use, by active() or set_calendar.
ActiveCalendar& active_slot() {
  static ActiveCalendar slot;
  return slot;
}

thread_local std::shared_ptr<const Calendar> scoped_calendar;

}  // namespace

std::shared_ptr<const Calendar> active() {
  if (scoped_calendar) return scoped_calendar;
  ActiveCalendar& slot = active_slot();
  // Held only to take a reference: lookups in the calendar run unlocked here.
  const std::shared_lock read(slot.lock);
  return slot.calendar;
}

void set_calendar(Calendar calendar) {
  auto installed = std::make_shared<const Calendar>(std::move(calendar));
  ActiveCalendar& slot = active_slot();
  {
    const std::unique_lock write(slot.lock);
    installed.swap(slot.calendar);
  }
  // `installed` now holds the previous calendar and is released here, outside
  // the lock; other holders keep it alive as long as they need it.
}

ScopedCalendar::ScopedCalendar(std::shared_ptr<const Calendar> calendar)
    : previous_(std::exchange(scoped_calendar, std::move(calendar))) {}

ScopedCalendar::~ScopedCalendar() { scoped_calendar = std::move(previous_); }

std::optional<std::filesystem::path> project_calendar_path(const std::filesystem::path& directory) {
  std::filesystem::path path = directory / "holidays.toml";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

}  // namespace zelk::holidays
