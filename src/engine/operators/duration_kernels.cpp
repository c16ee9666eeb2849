// Kernels of durations, dates, times and date-times.
#include "engine/operators/duration_kernels.h"

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/error/error.h"
#include "engine/values/checked.h"

namespace zelk::ops {

using values::Decimal;
using values::Duration;
using values::DurationUnit;
using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::Kind;
using values::u128;
using values::Value;

namespace {

// Nanosecond counts from here on cannot be held by a decimal.
constexpr u128 kDecimalNanosLimit = u128{1} << 96;

bool is_duration(const Value& v) { return v.is(Kind::Duration); }

Duration negated(const Duration& d) {
  Duration out{0, 0, d.unit};
  // Zero minus the value overflows only for the most negative number, which has no positive
  // counterpart; it is reported, not wrapped. The unit is kept.
  if (__builtin_sub_overflow(int64_t{0}, d.months, &out.months) || __builtin_sub_overflow(i128{0}, d.nanos, &out.nanos))
    throw ExpressionError::overflow();
  return out;
}

// The negation is done in unsigned arithmetic, which wraps by definition, so even the most
// negative i128 gives its true size, 2 to the power 127. Negating it as a signed number would be
// undefined.
u128 magnitude(i128 n) { return n < 0 ? u128{0} - static_cast<u128>(n) : static_cast<u128>(n); }

// Both operands of the given kinds, or the kernel's own wrong-kind message.
void require(const Value& left, Kind left_kind, const Value& right, Kind right_kind, const char* message) {
  if (!left.is(left_kind) || !right.is(right_kind)) throw ExpressionError(message);
}

}  // namespace

// ---- Durations ----

Value combine_durations(const Value& left, const Value& right, int sign) {
  if (!is_duration(left) || !is_duration(right)) throw ExpressionError("Expected durations");
  const Duration a = left.as_duration();
  const Duration b = right.as_duration();
  // The unit survives only when both operands share it; otherwise the result has none.
  Duration out{0, 0, a.unit == b.unit ? a.unit : std::nullopt};
  // Months and nanoseconds are combined separately and never carried into each other, since a
  // month has no fixed length. 1 month 10 ns minus 2 months 4 ns is -1 month 6 ns, with mixed
  // signs.
  const bool overflow = sign >= 0 ? __builtin_add_overflow(a.months, b.months, &out.months) ||
                                        __builtin_add_overflow(a.nanos, b.nanos, &out.nanos)
                                  : __builtin_sub_overflow(a.months, b.months, &out.months) ||
                                        __builtin_sub_overflow(a.nanos, b.nanos, &out.nanos);
  if (overflow) throw ExpressionError::overflow();
  return Value::duration(out);
}

Value duration_add(const Value& left, const Value& right) { return combine_durations(left, right, +1); }
Value duration_subtract(const Value& left, const Value& right) { return combine_durations(left, right, -1); }

// The duration has to be the first argument. The factor multiplies both parts, and an overflow in
// either one fails the whole operation.
Value duration_scale(const Value& duration, const Value& factor) {
  if (!is_duration(duration)) throw ExpressionError("Expected duration");
  if (!factor.is_int()) throw ExpressionError("Expected integer multiplier");
  const Duration d = duration.as_duration();
  const int64_t k = factor.as_int();
  Duration out{0, 0, d.unit};
  if (__builtin_mul_overflow(d.months, k, &out.months) || __builtin_mul_overflow(d.nanos, i128{k}, &out.nanos))
    throw ExpressionError::overflow();
  return Value::duration(out);
}

Value duration_divide(const Value& duration, const Value& divisor) {
  if (!is_duration(duration)) throw ExpressionError("Expected duration");
  if (!divisor.is_int()) throw ExpressionError("Expected integer divisor");
  const Duration d = duration.as_duration();
  const int64_t k = divisor.as_int();
  // Zero must be ruled out before the remainders below, where it would be undefined.
  if (k == 0) throw ExpressionError::division_by_zero();
  // Dividing by -1 is a negation, which has no result for the most negative
  // parts (and the remainder below would be undefined for them).
  if (k == -1) return Value::duration(negated(d));
  // Both parts must divide without remainder, as a duration holds whole counts. 4 months / 2 is 2
  // months, but 3 months / 2 leaves 1 and is refused, not rounded.
  if (d.months % k != 0 || d.nanos % k != 0)
    throw ExpressionError::with_category("The duration cannot be divided into an exact duration.",
                                         ErrorCategory::Value);
  return Value::duration(Duration{d.months / k, d.nanos / k, d.unit});
}

// The ratio is taken months to months or nanoseconds to nanoseconds. The divisor's months choose
// the branch: 6 months / 4 months is the decimal 1.5, while a month count against a nanosecond
// count is refused.
Value duration_divide_by_duration(const Value& left, const Value& right) {
  if (!is_duration(left) || !is_duration(right)) throw ExpressionError("Expected two durations.");
  const Duration a = left.as_duration();
  const Duration b = right.as_duration();
  const auto mixed = [] {
    return ExpressionError::with_category(
        "Cannot divide calendar and fixed durations by each other without a calendar reference.", ErrorCategory::Value);
  };
  if (b.months != 0) {
    // A left operand with no months passes if its nanoseconds are zero too, so an empty duration
    // divided by months gives 0.
    if (a.nanos != 0 || b.nanos != 0) throw mixed();
    return Value::decimal(values::checked::div(Decimal::from_i64(a.months), Decimal::from_i64(b.months)));
  }
  // Tested before the mixed case, so dividing by an empty duration reports division by zero even
  // when the left side has months.
  if (b.nanos == 0) throw ExpressionError::division_by_zero();
  if (a.months != 0) throw mixed();
  // Both counts are checked before the conversions below, whose optional results are dereferenced
  // without a further test.
  if (magnitude(a.nanos) >= kDecimalNanosLimit || magnitude(b.nanos) >= kDecimalNanosLimit)
    throw ExpressionError::overflow();
  return Value::decimal(values::checked::div(*Decimal::from_i128(a.nanos), *Decimal::from_i128(b.nanos)));
}

// ---- Calendar values with durations ----

namespace {
// Each message is shared by an add kernel and its subtract kernel, so the two word a wrong operand
// alike.
constexpr const char* kDateAndDuration = "Expected a date and a duration.";
constexpr const char* kDateTimeAndDuration = "Expected a datetime and a duration.";
constexpr const char* kTimeAndDuration = "Expected a time and a duration.";
}  // namespace

Value date_add_duration(const Value& date, const Value& duration) {
  require(date, Kind::Date, duration, Kind::Duration, kDateAndDuration);
  return Value::date(add_duration_to_date(date.as_date(), duration.as_duration()));
}

Value date_subtract_duration(const Value& date, const Value& duration) {
  require(date, Kind::Date, duration, Kind::Duration, kDateAndDuration);
  // Subtraction is addition of the negated duration, so both directions follow the same calendar
  // rules. A duration that cannot be negated raises an overflow before the date is touched.
  return Value::date(add_duration_to_date(date.as_date(), negated(duration.as_duration())));
}

Value datetime_add_duration(const Value& datetime, const Value& duration) {
  require(datetime, Kind::DateTime, duration, Kind::Duration, kDateTimeAndDuration);
  return Value::datetime(add_duration_to_datetime(datetime.as_datetime(), duration.as_duration()));
}

Value datetime_subtract_duration(const Value& datetime, const Value& duration) {
  require(datetime, Kind::DateTime, duration, Kind::Duration, kDateTimeAndDuration);
  // Months and nanoseconds are both negated, so a mixed duration is taken back in full.
  return Value::datetime(add_duration_to_datetime(datetime.as_datetime(), negated(duration.as_duration())));
}

Value time_add_duration(const Value& time, const Value& duration) {
  require(time, Kind::Time, duration, Kind::Duration, kTimeAndDuration);
  // The whole duration is handed over, months included; how they count for a time of day is up to
  // add_duration_to_time.
  return Value::time(add_duration_to_time(time.as_time(), duration.as_duration()));
}

Value time_subtract_duration(const Value& time, const Value& duration) {
  require(time, Kind::Time, duration, Kind::Duration, kTimeAndDuration);
  return Value::time(add_duration_to_time(time.as_time(), negated(duration.as_duration())));
}

// ---- Differences ----

Value date_subtract_date(const Value& left, const Value& right) {
  require(left, Kind::Date, right, Kind::Date, "Expected two dates.");
  // The day count is widened to i128 so that the product with the nanoseconds per day is computed
  // at that width.
  const i128 days = left.as_date().days_since(right.as_date());
  // The difference is a fixed number of days, never months: 1 February minus 1 January is 31 days,
  // not 1 month. The unit marks it as days.
  return Value::duration(Duration{0, days * values::kNanosPerDay, DurationUnit::Day});
}

Value datetime_subtract_datetime(const Value& left, const Value& right) {
  require(left, Kind::DateTime, right, Kind::DateTime, "Expected two datetimes.");
  // The result has zero months and no unit, unlike the difference of two dates.
  return Value::duration(Duration{0, left.as_datetime().nanos_since(right.as_datetime()), std::nullopt});
}

Value time_subtract_time(const Value& left, const Value& right) {
  require(left, Kind::Time, right, Kind::Time, "Expected two times.");
  return Value::duration(Duration{0, left.as_time().nanos_since(right.as_time()), std::nullopt});
}

// The operand order is fixed: a time followed by a date is refused by this kernel.
Value date_add_time(const Value& date, const Value& time) {
  require(date, Kind::Date, time, Kind::Time, "Expected a date and a time.");
  return Value::datetime(values::DateTime{date.as_date(), time.as_time()});
}

}  // namespace zelk::ops
