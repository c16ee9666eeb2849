// Serial numbers: whole days from the spreadsheet epoch, the seconds of the
// day over 86400 and the nanoseconds over the nanoseconds of a day.
#include "files/xlsx_writer/serials.h"

namespace zelk::xlsx_writer {

namespace {

using values::kNanosPerDay;
using values::kSecondsPerDay;

constexpr int64_t kEpochDays = values::days_from_civil(1899, 12, 30);

double day_fraction(values::Time time) {
  return static_cast<double>(time.seconds_since_midnight()) / static_cast<double>(kSecondsPerDay) +
         static_cast<double>(time.nanos()) / static_cast<double>(kNanosPerDay);
}

}  // namespace

double date_serial(values::Date date) { return static_cast<double>(date.days_since_epoch() - kEpochDays); }

double datetime_serial(const values::DateTime& datetime) { return date_serial(datetime.date) + day_fraction(datetime.time); }

double time_serial(values::Time time) { return day_fraction(time); }

std::optional<double> duration_days(const values::Duration& duration) {
  if (duration.months != 0) return std::nullopt;
  return static_cast<double>(duration.nanos) / static_cast<double>(kNanosPerDay);
}

}  // namespace zelk::xlsx_writer
