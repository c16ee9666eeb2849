// Converters of the cast table between values that are not text: calendar
// parts, numbers, characters, quantities and durations. Each takes the cast's
// operand and gives the converted value or throws an ExpressionError.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::ops {

// The shape of every converter.
using ConvertFn = std::function<values::Value(const values::Value&)>;

// The parts a date, a date-time or a time can be taken apart into.
enum class CalendarPart : uint8_t {
  Year,
  Month,      // 1..12
  Day,        // 1..31
  MonthName,  // "January"
  DayName,    // "Monday"
  Weekday,    // Monday 0 .. Sunday 6
  Week,       // ISO 8601 week, 1..53
  Hour,
  Minute,
  Second,  // whole seconds, the fraction ignored
};
// Dates take the parts Year to Week, date-times Year to Day and Hour to
// Second, times Hour to Second.
ConvertFn date_part(CalendarPart part);
ConvertFn datetime_part(CalendarPart part);
ConvertFn time_part(CalendarPart part);

values::Value date_to_datetime(const values::Value& v);  // midnight
values::Value datetime_date(const values::Value& v);
values::Value datetime_time(const values::Value& v);
// The time since midnight, without display unit.
values::Value time_to_duration(const values::Value& v);

// A copy of a value of `kind`; anything else fails with `expected`. The two
// number types share a kind and have identities of their own.
ConvertFn identity(values::Kind kind, std::string_view expected);
values::Value int_identity(const values::Value& v);
values::Value decimal_identity(const values::Value& v);

// Numbers and characters.
values::Value int_to_decimal(const values::Value& v);
values::Value int_to_fraction(const values::Value& v);
values::Value int_to_char(const values::Value& v);
values::Value decimal_to_fraction(const values::Value& v);
values::Value decimal_to_int(const values::Value& v);
values::Value fraction_to_decimal(const values::Value& v);
values::Value fraction_to_int(const values::Value& v);
values::Value char_to_int(const values::Value& v);

// Quantities: an int or a decimal as a currency or tonnage amount, or as
// that many percent; the amount a quantity holds.
ConvertFn int_to_quantity(values::Unit unit);
ConvertFn decimal_to_quantity(values::Unit unit);
values::Value int_to_percent(const values::Value& v);
values::Value decimal_to_percent(const values::Value& v);
values::Value quantity_amount(const values::Value& v);   // currency and tonnage
values::Value percent_fraction(const values::Value& v);  // 50% gives 0.5

// Durations: the same length shown in another unit (refused where the unit
// needs a calendar reference), without unit, or counted in its unit.
ConvertFn duration_reunit(values::DurationUnit unit);
values::Value duration_clear_unit(const values::Value& v);
values::Value duration_to_decimal(const values::Value& v);
values::Value duration_to_int(const values::Value& v);  // the count truncated
// How many of its display unit the duration holds.
values::Decimal duration_count(const values::Duration& duration);

// "nanosecond" .. "year": the unit's name as a cast target.
std::string_view duration_unit_cast_name(values::DurationUnit unit);

}  // namespace zelk::ops
