// Calendar values as spreadsheet serial numbers: days since 1899-12-30, the
// fraction of a day for times of day and the length in days of a duration.
#pragma once

#include <optional>

#include "engine/values/value.h"

namespace zelk::xlsx_writer {

double date_serial(values::Date date);
double datetime_serial(const values::DateTime& datetime);
double time_serial(values::Time time);
// Nothing for a duration with calendar months, which has no fixed length.
std::optional<double> duration_days(const values::Duration& duration);

}  // namespace zelk::xlsx_writer
