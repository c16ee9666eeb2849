// Converters between values that are not text: calendar parts, numbers,
// characters, quantities and durations.
#include "engine/casts/value_converters.h"

#include <fmt/format.h>

#include <array>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/checked.h"
#include "engine/values/unicode.h"

namespace zelk::ops {

using values::Date;
using values::Decimal;
using values::Duration;
using values::DurationUnit;
using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::Kind;
using values::Quantity;
using values::u128;
using values::Unit;
using values::Value;

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMonthsPerYear = 12;
constexpr int64_t kPercentScale = 100;
// Nanosecond counts from here on cannot be held by a decimal.
constexpr u128 kDecimalNanosLimit = u128{1} << 96;

// The wrong-kind failure of a converter, which a correct table lookup never
// reaches: "Expected date", "Expected integer", ...
[[noreturn]] void expected(std::string_view what) { throw ExpressionError(fmt::format("Expected {}", what)); }

// For operands of the right kind whose value the cast cannot convert, unlike expected, which
// reports a wrong kind.
ExpressionError cast_error(std::string message) {
  return ExpressionError::with_category(std::move(message), ErrorCategory::Cast);
}

// This and the following helpers test the kind before calling the matching accessor, so each
// converter can start from a typed value.
Date as_date(const Value& v) {
  if (!v.is(Kind::Date)) expected("date");
  return v.as_date();
}
const values::DateTime& as_datetime(const Value& v) {
  if (!v.is(Kind::DateTime)) expected("datetime");
  return v.as_datetime();
}
values::Time as_time(const Value& v) {
  if (!v.is(Kind::Time)) expected("time");
  return v.as_time();
}
Duration as_duration(const Value& v) {
  if (!v.is(Kind::Duration)) expected("duration");
  return v.as_duration();
}
// Int and decimal share one Kind, so these two helpers ask is_int and is_decimal instead of
// comparing kinds.
int64_t as_integer(const Value& v) {
  if (!v.is_int()) expected("integer");
  return v.as_int();
}
const Decimal& as_decimal(const Value& v) {
  if (!v.is_decimal()) expected("decimal");
  return v.as_decimal();
}
values::Fraction as_fraction(const Value& v) {
  if (!v.is(Kind::Fraction)) expected("fraction");
  return v.as_fraction();
}

Value int_value(int64_t n) { return Value::integer(n); }

// The parts of the seconds of a day; a leap second counts as second 59.
Value clock_part(uint32_t seconds_of_day, CalendarPart part) {
  // For 3725 seconds the hour is 3725 / 3600 = 1, the minute 62 % 60 = 2 and the second 5.
  switch (part) {
    case CalendarPart::Hour:
      return int_value(seconds_of_day / kSecondsPerHour);
    case CalendarPart::Minute:
      return int_value(seconds_of_day / kSecondsPerMinute % 60);
    // Answers for Second, and would do so for a date part too, so callers must pass Hour, Minute
    // or Second.
    default:
      return int_value(seconds_of_day % kSecondsPerMinute);
  }
}

Value day_part(Date date, CalendarPart part) {
  switch (part) {
    case CalendarPart::Year:
      return int_value(date.year());
    case CalendarPart::Month:
      return int_value(date.month());
    case CalendarPart::Day:
      return int_value(date.day());
    case CalendarPart::MonthName:
      return Value::text(values::month_name(date.month()));
    case CalendarPart::DayName:
      return Value::text(values::weekday_name(date.weekday_from_monday()));
    case CalendarPart::Weekday:
      return int_value(date.weekday_from_monday());
    // Answers for Week. A clock part would also land here, which is why datetime_part separates
    // the two groups first.
    default:
      return int_value(date.iso_week());
  }
}

// Depends on the order of CalendarPart: Hour, Minute and Second must stay last, and a new date
// part belongs before Hour.
bool is_clock_part(CalendarPart part) { return part >= CalendarPart::Hour; }

// Lengths of the fixed units in nanoseconds; months and years have none.
constexpr std::array<int64_t, 8> kFixedUnitNanos = {
    1, 1'000, 1'000'000, 1'000'000'000, 60'000'000'000, 3'600'000'000'000, 86'400'000'000'000, 604'800'000'000'000};

// Separates the units counted in months from those counted in nanoseconds. kFixedUnitNanos has no
// entry for Month or Year, so duration_count tests this before it indexes that table.
bool is_calendar_unit(DurationUnit unit) { return unit == DurationUnit::Month || unit == DurationUnit::Year; }

// Indexed by the numeric value of DurationUnit, so the order must follow the enum.
constexpr std::array<std::string_view, 10> kUnitCastNames = {
    "nanosecond", "microsecond", "millisecond", "second", "minute", "hour", "day", "week", "month", "year"};

std::string plural(DurationUnit unit) { return std::string(duration_unit_cast_name(unit)) + "s"; }

// Negates in unsigned arithmetic, because the most negative i128 has no positive counterpart and
// -n would overflow.
u128 magnitude(i128 n) { return n < 0 ? u128{0} - static_cast<u128>(n) : static_cast<u128>(n); }

// The largest unit a fixed length reaches, in the plural: "days", "hours",
// "minutes", "seconds" or "nanoseconds".
std::string_view fixed_part_words(i128 nanos) {
  // The sign is dropped so that negative lengths are named like positive ones. Ninety minutes are
  // 5.4e12 ns, past the hour's 3.6e12, so the word is "hours"; a week or more is still called
  // "days".
  const u128 m = magnitude(nanos);
  if (m >= u128(kFixedUnitNanos[6])) return "days";
  if (m >= u128(kFixedUnitNanos[5])) return "hours";
  if (m >= u128(kFixedUnitNanos[4])) return "minutes";
  if (m >= u128(kFixedUnitNanos[3])) return "seconds";
  return "nanoseconds";
}

// 24 months are called "years" and 14 "months". Callers pass a count other than zero, which would
// otherwise be called "years".
std::string_view calendar_part_words(int64_t months) { return months % kMonthsPerYear == 0 ? "years" : "months"; }

}  // namespace

std::string_view duration_unit_cast_name(DurationUnit unit) { return kUnitCastNames[static_cast<size_t>(unit)]; }

// ---- Calendar parts ----

ConvertFn date_part(CalendarPart part) {
  // The part is captured by value, because the converter outlives this call.
  return [part](const Value& v) { return day_part(as_date(v), part); };
}

ConvertFn datetime_part(CalendarPart part) {
  return [part](const Value& v) {
    const values::DateTime& dt = as_datetime(v);
    // Both halves come from the same date-time: clock parts from its time, the others from its
    // date.
    return is_clock_part(part) ? clock_part(dt.time.seconds_since_midnight(), part) : day_part(dt.date, part);
  };
}

ConvertFn time_part(CalendarPart part) {
  return [part](const Value& v) { return clock_part(as_time(v).seconds_since_midnight(), part); };
}

Value date_to_datetime(const Value& v) { return Value::datetime(values::DateTime{as_date(v), values::Time{}}); }
Value datetime_date(const Value& v) { return Value::date(as_datetime(v).date); }
Value datetime_time(const Value& v) { return Value::time(as_datetime(v).time); }
Value time_to_duration(const Value& v) {
  // The fields are months, nanoseconds and unit. Without a unit the result cannot be counted as a
  // number until a duration_reunit converter has given it one.
  return Value::duration(Duration{0, as_time(v).nanos_since_midnight(), std::nullopt});
}

ConvertFn identity(Kind kind, std::string_view expected_what) {
  // The lambda keeps expected_what as a view, not a copy, so its characters must live as long as
  // the converter; a string literal does.
  return [kind, expected_what](const Value& v) {
    if (!v.is(kind)) expected(expected_what);
    return v;
  };
}

Value int_identity(const Value& v) { return int_value(as_integer(v)); }
Value decimal_identity(const Value& v) { return Value::decimal(as_decimal(v)); }

// ---- Numbers and characters ----

Value int_to_decimal(const Value& v) { return Value::decimal(Decimal::from_i64(as_integer(v))); }

Value int_to_fraction(const Value& v) {
  // Tested here rather than through as_integer, so the failure reads "Expected int" instead of
  // "Expected integer".
  if (!v.is_int()) expected("int");
  return Value::fraction(values::Fraction{v.as_int(), 1});
}

Value int_to_char(const Value& v) {
  // The whole integer must be a scalar value: no bits are dropped, so -1 and
  // 2^32 + 65 are refused rather than read as other characters.
  const int64_t n = as_integer(v);
  // The range is tested on the 64-bit value, before the narrowing to char32_t. Surrogates such as
  // 55296 (0xD800) lie within the range and are refused by the scalar value test.
  if (n < 0 || n > int64_t{values::unicode::kMaxCodePoint} || !values::unicode::is_scalar_value(char32_t(n)))
    throw ExpressionError(fmt::format("{} is not a valid Unicode codepoint.", n));
  return Value::character(values::Char{static_cast<uint32_t>(n)});
}

Value decimal_to_fraction(const Value& v) { return Value::fraction(values::Fraction::from_decimal(as_decimal(v))); }

Value decimal_to_int(const Value& v) {
  const Decimal& d = as_decimal(v);
  // Tested before to_i64, so that infinity gets its own message rather than the out-of-range one.
  if (values::is_infinite(d)) throw cast_error("∞ has no int value.");
  const auto n = d.to_i64();
  if (!n) throw cast_error(fmt::format("{} is outside the int range.", values::format_result(v)));
  return int_value(*n);
}

Value fraction_to_decimal(const Value& v) { return Value::decimal(as_fraction(v).to_decimal()); }

Value fraction_to_int(const Value& v) {
  // Integer division drops the remainder towards zero: 7/2 gives 3 and -7/2 gives -3.
  const values::Fraction f = as_fraction(v);
  // The denominator is positive, so the quotient cannot overflow.
  return int_value(f.numerator / f.denominator);
}

Value char_to_int(const Value& v) {
  if (!v.is(Kind::Char)) expected("char");
  return int_value(v.as_char().codepoint);
}

// ---- Quantities ----

ConvertFn int_to_quantity(Unit unit) {
  return [unit](const Value& v) { return Value::quantity(Quantity::make(Decimal::from_i64(as_integer(v)), unit)); };
}

ConvertFn decimal_to_quantity(Unit unit) {
  return [unit](const Value& v) { return Value::quantity(Quantity::make(as_decimal(v), unit)); };
}

namespace {
Value percent_of(const Decimal& number) {
  // A percent quantity stores the fraction, not the number written: 50 is kept as 0.5, which
  // percent_fraction later returns without scaling.
  const Decimal fraction = values::checked::div(number, Decimal::from_i64(kPercentScale));
  return Value::quantity(Quantity::make(fraction, Unit::percent()));
}
}  // namespace

Value int_to_percent(const Value& v) { return percent_of(Decimal::from_i64(as_integer(v))); }
Value decimal_to_percent(const Value& v) { return percent_of(as_decimal(v)); }

Value quantity_amount(const Value& v) {
  // The unit is not looked at, so a percent passed here would give its stored fraction, 0.5 for
  // 50%.
  if (!v.is(Kind::Quantity)) expected("quantity");
  return Value::decimal(v.as_quantity().value);
}

Value percent_fraction(const Value& v) {
  // The kind is tested first, since the unit can be read from a quantity alone.
  if (!v.is(Kind::Quantity) || v.as_quantity().unit.kind != Unit::Kind::Percent) expected("percent");
  return Value::decimal(v.as_quantity().value);
}

// ---- Durations ----

ConvertFn duration_reunit(DurationUnit unit) {
  return [unit](const Value& v) {
    // Works on a copy in which the unit alone changes; months and nanos stay as they are. 90
    // minutes shown in hours still holds 5.4e12 ns.
    Duration d = as_duration(v);
    // Only a duration made of one part alone can lack a calendar reference;
    // zero and mixed durations take any unit.
    if (is_calendar_unit(unit) && d.months == 0 && d.nanos != 0)
      throw cast_error(fmt::format("Cannot convert {} to {} without a calendar reference.", fixed_part_words(d.nanos),
                                   plural(unit)));
    // The reverse case: months alone have no fixed length, so 2 months cannot be shown in days.
    if (!is_calendar_unit(unit) && d.nanos == 0 && d.months != 0)
      throw cast_error(fmt::format("Cannot convert {} to {} without a calendar reference.",
                                   calendar_part_words(d.months), plural(unit)));
    // A mixed duration gets here with either sort of unit, but counting it fails later, because
    // duration_count refuses the part its unit cannot measure.
    d.unit = unit;
    return Value::duration(d);
  };
}

Value duration_clear_unit(const Value& v) {
  Duration d = as_duration(v);
  // The length is kept, but duration_count refuses the result until a unit is set again.
  d.unit.reset();
  return Value::duration(d);
}

Decimal duration_count(const Duration& d) {
  // The count depends on the unit, so without one there is no number to give: the same length is
  // 1.5 in hours and 90 in minutes.
  if (!d.unit) throw cast_error("A duration needs a unit before numeric conversion, e.g. ::HOUR::DECIMAL.");
  const DurationUnit unit = *d.unit;
  if (is_calendar_unit(unit)) {
    // Nanoseconds have no fixed share of a month or year, so they are refused rather than left out
    // of the count.
    if (d.nanos != 0)
      throw cast_error(
          fmt::format("Cannot count a duration containing {} in {}.", fixed_part_words(d.nanos), plural(unit)));
    // 18 months give 18 / 12 = 1.5 in years and 18 / 1 = 18 in months.
    const int64_t months_per_unit = unit == DurationUnit::Year ? kMonthsPerYear : 1;
    return values::checked::div(Decimal::from_i64(d.months), Decimal::from_i64(months_per_unit));
  }
  if (d.months != 0)
    throw cast_error(
        fmt::format("Cannot count a duration containing {} in {}.", calendar_part_words(d.months), plural(unit)));
  // Must come before the conversion below, whose result is dereferenced without a test of its own.
  // The magnitude is compared, so the limit holds for negative lengths too.
  if (magnitude(d.nanos) >= kDecimalNanosLimit) throw ExpressionError::overflow();
  // 90 minutes in hours are 5.4e12 / 3.6e12 = 1.5. The unit is a fixed one here, so the index
  // stays within the eight entries.
  return values::checked::div(*Decimal::from_i128(d.nanos),
                              Decimal::from_i64(kFixedUnitNanos[static_cast<size_t>(unit)]));
}

Value duration_to_decimal(const Value& v) { return Value::decimal(duration_count(as_duration(v))); }

Value duration_to_int(const Value& v) {
  // Errors from the count, such as a missing unit, pass through unchanged; the message below
  // covers a count that does not fit an int64.
  const auto n = duration_count(as_duration(v)).to_i64();
  if (!n) throw cast_error("The count is outside the int range.");
  return int_value(*n);
}

}  // namespace zelk::ops
