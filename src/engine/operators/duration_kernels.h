// Operator kernels of durations, dates, times and date-times. A duration
// keeps calendar months and fixed nanoseconds apart, and no kernel turns one
// into the other: what would need it fails and says so. Each kernel takes the
// left and right operands in the order of its operator row and throws an
// ExpressionError on failure.
#pragma once

#include "engine/values/value.h"

namespace zelk::ops {

// Sum (sign +1) or difference (sign -1) of two durations, part by part; the
// display unit survives when both operands share it.
values::Value combine_durations(const values::Value& left, const values::Value& right, int sign);
values::Value duration_add(const values::Value& left, const values::Value& right);
values::Value duration_subtract(const values::Value& left, const values::Value& right);
// duration * int, keeping the unit.
values::Value duration_scale(const values::Value& duration, const values::Value& factor);
// duration / int, only when both parts divide exactly.
values::Value duration_divide(const values::Value& duration, const values::Value& divisor);
// duration / duration as a decimal, when both are calendar or both fixed.
values::Value duration_divide_by_duration(const values::Value& left, const values::Value& right);

values::Value date_add_duration(const values::Value& date, const values::Value& duration);
values::Value date_subtract_duration(const values::Value& date, const values::Value& duration);
values::Value datetime_add_duration(const values::Value& datetime, const values::Value& duration);
values::Value datetime_subtract_duration(const values::Value& datetime, const values::Value& duration);
values::Value time_add_duration(const values::Value& time, const values::Value& duration);
values::Value time_subtract_duration(const values::Value& time, const values::Value& duration);

// Differences: whole days shown in days; exact spans without unit.
values::Value date_subtract_date(const values::Value& left, const values::Value& right);
values::Value datetime_subtract_datetime(const values::Value& left, const values::Value& right);
values::Value time_subtract_time(const values::Value& left, const values::Value& right);

// The date at that time of day.
values::Value date_add_time(const values::Value& date, const values::Value& time);

}  // namespace zelk::ops
