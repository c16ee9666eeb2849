// Kernels of durations, dates, times and date-times: part-wise arithmetic,
// exact division, ratios, calendar steps and differences.
#include "engine/operators/duration_kernels.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/casts/cast_test_support.h"
#include "engine/operators/resolve.h"

namespace zelk::ops::cast_testing {
namespace {

using Kernel = Value (*)(const Value&, const Value&);
// The ends of the 64-bit range of a duration's month count. One month past either end must fail,
// and the smallest value has no positive counterpart in 64 bits, so negating it or dividing it by
// -1 must fail too.
constexpr int64_t kMaxMonths = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinMonths = std::numeric_limits<int64_t>::min();

// A row whose kernel must return a value. The kernel is called directly, without the operator
// table, so the row itself has to supply operands of the kinds and in the order the kernel takes.
struct KernelCase {
  const char* name;
  Kernel kernel;
  Value left;
  Value right;
  Value expected;
};

// Nothing here catches an error, so a row whose kernel throws ends the test at that row and the
// rows after it do not run.
void run_cases(std::initializer_list<KernelCase> cases) {
  for (const KernelCase& c : cases) {
    // The trace lasts for one turn of the loop, so a failure inside the comparison helper is
    // reported with the name of its row.
    SCOPED_TRACE(c.name);
    expect_same(c.kernel(c.left, c.right), c.expected);
  }
}

// A row whose kernel must throw. An empty category means that the error must carry no category; it
// does not mean that the category is ignored.
struct FailureCase {
  const char* name;
  Kernel kernel;
  Value left;
  Value right;
  std::string message;
  std::optional<ErrorCategory> category;
};

void run_failures(std::initializer_list<FailureCase> cases) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The kernel's result is dropped on purpose: only the error that error_of hands back counts.
    auto e = error_of([&] { c.kernel(c.left, c.right); });
    // The lines below read through e, so the check has to stop here when there is no error. It
    // returns from this helper only: the remaining rows of the table are skipped, but the calling
    // test goes on.
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->message, c.message);
    EXPECT_EQ(e->category, c.category);
  }
}

// The expected texts come from the constants of the values library, so rewording a message there
// does not break these rows. The messages written out in the tests below must be changed by hand.
const std::string kOverflow(values::kOverflowMessage);
const std::string kDivZero(values::kDivisionByZeroMessage);
constexpr auto H = DurationUnit::Hour;

// Months and nanoseconds are computed apart and never borrow from each other: 3 months 1 hour less
// 1 month 3 hours is 2 months and -2 hours. A sum keeps the unit only when both sides share it, so
// 1 hour plus 120 minutes is 3 hours without a unit. Scaling keeps the unit of the duration: 14
// days in weeks times 3 is 42 days, still in weeks.
TEST(DurationKernelTest, SumsDifferencesAndScaling) {
  run_cases({
      {"same unit kept", duration_add, duration(0, kHour, H), duration(0, 2 * kHour, H), duration(0, 3 * kHour, H)},
      {"mixed units dropped", duration_add, duration(0, kHour, H), duration(0, 120 * kMinute, DurationUnit::Minute),
       duration(0, 3 * kHour)},
      {"months and days", duration_add, duration(1, 0, DurationUnit::Month), duration(0, kDay, DurationUnit::Day),
       duration(1, kDay)},
      {"difference", duration_subtract, duration(3, kHour, H), duration(1, 3 * kHour, H), duration(2, -2 * kHour, H)},
      {"weeks times 3", duration_scale, duration(0, 14 * kDay, DurationUnit::Week), Value::integer(3),
       duration(0, 42 * kDay, DurationUnit::Week)},
      {"times minus one", duration_scale, duration(2, kHour, H), Value::integer(-1), duration(-2, -kHour, H)},
  });
  // Each part overflows at its own width, 64 bits for months and 128 for nanoseconds. Doubling
  // 2^62 months gives 2^63, one past the largest 64-bit value, and 2^100 times 2^30 gives 2^130
  // nanoseconds, past the 128-bit range.
  run_failures({
      {"months past 64 bits", duration_add, duration(kMaxMonths, 0), duration(1, 0), kOverflow,
       ErrorCategory::Overflow},
      {"months below 64 bits", duration_subtract, duration(kMinMonths, 0), duration(1, 0), kOverflow,
       ErrorCategory::Overflow},
      {"nanoseconds past 128 bits", duration_add, duration(0, std::numeric_limits<i128>::max()), duration(0, 1),
       kOverflow, ErrorCategory::Overflow},
      {"2^62 months doubled", duration_scale, duration(int64_t{1} << 62, 0), Value::integer(2), kOverflow,
       ErrorCategory::Overflow},
      {"nanoseconds scaled past 128 bits", duration_scale, duration(0, i128{1} << 100),
       Value::integer(int64_t{1} << 30), kOverflow, ErrorCategory::Overflow},
  });
}

// Division keeps the unit even when the quotient is not a whole number of it: a day by 3 is 8
// hours, still marked Day. The unit is a label and puts no limit on the amount.
TEST(DurationKernelTest, ExactDivision) {
  run_cases({
      {"day by 3", duration_divide, duration(0, kDay, DurationUnit::Day), Value::integer(3),
       duration(0, 8 * kHour, DurationUnit::Day)},
      {"12 months by 4", duration_divide, duration(12, 0), Value::integer(4), duration(3, 0)},
      {"-9 hours by 3", duration_divide, duration(0, -9 * kHour, H), Value::integer(3), duration(0, -3 * kHour, H)},
      {"by -1", duration_divide, duration(2, kHour, H), Value::integer(-1), duration(-2, -kHour, H)},
  });
  // Expected whenever a part leaves a remainder: 10 ns by 3 leaves 1, and 3 months by 2 leaves 1.
  // The kernel refuses instead of rounding, and a left-over month is not turned into days.
  constexpr const char* kInexact = "The duration cannot be divided into an exact duration.";
  // The smallest value of either part divided by -1 has a quotient one past the largest value.
  // That must come out as an overflow error, and the raw C++ division would be undefined, so it
  // has to be caught before dividing.
  run_failures({
      {"by zero", duration_divide, duration(0, kDay), Value::integer(0), kDivZero, ErrorCategory::DivisionByZero},
      {"10ns by 3", duration_divide, duration(0, 10), Value::integer(3), kInexact, ErrorCategory::Value},
      {"hour by 7", duration_divide, duration(0, kHour), Value::integer(7), kInexact, ErrorCategory::Value},
      {"3 months by 2", duration_divide, duration(3, 0), Value::integer(2), kInexact, ErrorCategory::Value},
      {"smallest months by -1", duration_divide, duration(kMinMonths, 0), Value::integer(-1), kOverflow,
       ErrorCategory::Overflow},
      {"smallest nanoseconds by -1", duration_divide, duration(0, std::numeric_limits<i128>::min()), Value::integer(-1),
       kOverflow, ErrorCategory::Overflow},
  });
}

// A ratio is a plain decimal without a unit. It exists when both sides are months only, as 18 over
// 12 gives 1.5, or nanoseconds only, as 90 minutes over 60 gives 1.5. A zero duration has neither
// part, so it can be divided by a month and gives 0.
TEST(DurationKernelTest, Ratios) {
  run_cases({
      {"90 min over an hour", duration_divide_by_duration, duration(0, 90 * kMinute), duration(0, kHour), dec("1.5")},
      {"18 months over a year", duration_divide_by_duration, duration(18, 0), duration(12, 0), dec("1.5")},
      {"0 s over a month", duration_divide_by_duration, duration(0, 0), duration(1, 0), dec("0")},
      {"negative", duration_divide_by_duration, duration(0, -kDay), duration(0, 8 * kHour), dec("-3")},
  });
  // A month has no fixed length, so a month over 30 days has no answer without a date. One mixed
  // side is enough to be refused: a month and a day over a month fails although the month parts
  // alone would divide.
  constexpr const char* kMixed =
      "Cannot divide calendar and fixed durations by each other without a calendar reference.";
  // The order of the checks matters: a zero divisor is reported before the mixing of kinds, so a
  // month over 0 s is a division by zero. The last two rows use 2^96 nanoseconds on either side of
  // 1 ns. Both must overflow, so the tiny ratio does not quietly become 0.
  run_failures({
      {"hour over 0 s", duration_divide_by_duration, duration(0, kHour), duration(0, 0), kDivZero,
       ErrorCategory::DivisionByZero},
      {"month over 0 s: right side first", duration_divide_by_duration, duration(1, 0), duration(0, 0), kDivZero,
       ErrorCategory::DivisionByZero},
      {"month over 30 days", duration_divide_by_duration, duration(1, 0), duration(0, 30 * kDay), kMixed,
       ErrorCategory::Value},
      {"month and a day over a month", duration_divide_by_duration, duration(1, kDay), duration(1, 0), kMixed,
       ErrorCategory::Value},
      {"day over a month", duration_divide_by_duration, duration(0, kDay), duration(1, 0), kMixed,
       ErrorCategory::Value},
      {"past a decimal", duration_divide_by_duration, duration(0, i128{1} << 96), duration(0, 1), kOverflow,
       ErrorCategory::Overflow},
      {"tiny over huge", duration_divide_by_duration, duration(0, 1), duration(0, -(i128{1} << 96)), kOverflow,
       ErrorCategory::Overflow},
  });
}

// A month step that lands on a missing day moves back to the last day of the month, so January 31
// plus a month is February 29 in 2024. For the date-time row, a month leads to February 29 10:00
// and 36 hours more to March 1 22:00. Clock times wrap at midnight when a duration is added or
// taken away, but the difference of two times does not: 08:00 less 09:30 is -90 minutes.
// Differences of dates are in days, never in months.
TEST(CalendarKernelTest, StepsAndDifferences) {
  run_cases({
      {"end of January plus a month", date_add_duration, date("2024-01-31"), duration(1, 0), date("2024-02-29")},
      {"leap day plus a year", date_add_duration, date("2024-02-29"), duration(12, 0), date("2025-02-28")},
      {"minus a day", date_subtract_duration, date("2024-01-31"), duration(0, kDay), date("2024-01-30")},
      {"minus a month", date_subtract_duration, date("2024-03-31"), duration(1, 0), date("2024-02-29")},
      {"datetime plus a month and 36 h", datetime_add_duration, datetime("2024-01-31T10:00:00"),
       duration(1, 36 * kHour), datetime("2024-03-01T22:00:00")},
      {"datetime minus 90 min", datetime_subtract_duration, datetime("2024-03-01T00:30:00"), duration(0, 90 * kMinute),
       datetime("2024-02-29T23:00:00")},
      {"time wraps", time_add_duration, time("23:30:00"), duration(0, kHour, H), time("00:30:00")},
      {"time back past midnight", time_subtract_duration, time("01:00:00"), duration(0, 2 * kHour), time("23:00:00")},
      {"same day", date_subtract_date, date("2024-03-10"), date("2024-03-10"), duration(0, 0, DurationUnit::Day)},
      {"February 2024", date_subtract_date, date("2024-03-01"), date("2024-02-01"),
       duration(0, 29 * kDay, DurationUnit::Day)},
      {"backwards", date_subtract_date, date("2024-02-01"), date("2024-03-01"),
       duration(0, -29 * kDay, DurationUnit::Day)},
      {"datetime difference", datetime_subtract_datetime, datetime("2024-03-01T00:00:00.5"),
       datetime("2024-02-28T23:00:00"), duration(0, 25 * kHour + kSecond / 2)},
      {"time difference, no wrap", time_subtract_time, time("08:00:00"), time("09:30:00"), duration(0, -90 * kMinute)},
      {"date at a time", date_add_time, date("2024-02-29"), time("13:05:00.25"), datetime("2024-02-29T13:05:00.25")},
  });
  // A date accepts whole days only, so 36 hours is refused and not cut to one day. Subtracting the
  // smallest month count reports overflow instead of a date out of range, because its negation
  // does not fit in 64 bits.
  run_failures({
      {"date plus hours", date_add_duration, date("2024-01-01"), duration(0, 36 * kHour),
       "A date cannot hold hours; use a datetime.", ErrorCategory::Value},
      {"past year 9999", date_add_duration, date("9999-12-15"), duration(1, 0),
       "The resulting date is outside the valid range.", std::nullopt},
      {"time plus a month", time_add_duration, time("10:00:00"), duration(1, 0),
       "Calendar months or years cannot be added to a clock time.", ErrorCategory::Value},
      {"minus the smallest months", date_subtract_duration, date("2024-01-01"), duration(kMinMonths, 0), kOverflow,
       ErrorCategory::Overflow},
  });
}

// The kernels check the kinds of their operands themselves, and these errors carry no category.
// Position counts as well: date_add_time refuses a time followed by a date. The multiplier and the
// divisor must be ints, so even the whole decimal 2 is refused.
TEST(CalendarKernelTest, WrongKinds) {
  const Value d = duration(0, kHour);
  const Value n = Value::integer(1);
  run_failures({
      {"sum", duration_add, d, n, "Expected durations", std::nullopt},
      {"scale duration", duration_scale, n, n, "Expected duration", std::nullopt},
      {"scale factor", duration_scale, d, dec("2"), "Expected integer multiplier", std::nullopt},
      {"divide duration", duration_divide, n, n, "Expected duration", std::nullopt},
      {"divide divisor", duration_divide, d, dec("2"), "Expected integer divisor", std::nullopt},
      {"ratio", duration_divide_by_duration, d, n, "Expected two durations.", std::nullopt},
      {"date", date_add_duration, n, d, "Expected a date and a duration.", std::nullopt},
      {"datetime", datetime_subtract_duration, date("2024-01-01"), d, "Expected a datetime and a duration.",
       std::nullopt},
      {"time", time_add_duration, time("10:00:00"), n, "Expected a time and a duration.", std::nullopt},
      {"dates", date_subtract_date, date("2024-01-01"), n, "Expected two dates.", std::nullopt},
      {"datetimes", datetime_subtract_datetime, n, n, "Expected two datetimes.", std::nullopt},
      {"times", time_subtract_time, n, n, "Expected two times.", std::nullopt},
      {"date and time", date_add_time, time("10:00:00"), date("2024-01-01"), "Expected a date and a time.",
       std::nullopt},
  });
}

// The rows of these kernels in the operator table, as resolution finds them:
// commutative rows answer in either operand order, the others only in theirs.
TEST(DurationRowsTest, ResolvedByTheOperatorTable) {
  struct Case {
    const char* op;
    Value left;
    Value right;
    std::optional<Value> expected;  // none: no rule
  };
  const Value two_weeks = duration(0, 14 * kDay, DurationUnit::Week);
  // Where a duration comes first and a date, time or date-time second, the resolved kernel must
  // still give the result of the usual order. Minus has no such swapped row, a duration cannot be
  // scaled by a decimal here, and "<" on two durations finds no rule in this lookup.
  const Case cases[] = {
      {"*", Value::integer(3), two_weeks, duration(0, 42 * kDay, DurationUnit::Week)},
      {"*", two_weeks, Value::integer(3), duration(0, 42 * kDay, DurationUnit::Week)},
      {"+", duration(1, 0), date("2024-01-31"), date("2024-02-29")},
      {"+", duration(0, kHour), time("23:30:00"), time("00:30:00")},
      {"+", duration(0, kHour), datetime("2024-01-31T23:30:00"), datetime("2024-02-01T00:30:00")},
      {"/", duration(18, 0), duration(12, 0), dec("1.5")},
      {"+", date("2024-02-29"), time("10:00:00"), datetime("2024-02-29T10:00:00")},
      {"-", duration(1, 0), date("2024-01-31"), std::nullopt},
      {"+", time("10:00:00"), date("2024-02-29"), std::nullopt},
      {"*", two_weeks, dec("1.5"), std::nullopt},
      {"/", Value::integer(2), two_weeks, std::nullopt},
      {"<", two_weeks, two_weeks, std::nullopt},
  };
  for (const Case& c : cases) {
    // These rows have no name, so the trace is built from the operand types and the operator.
    SCOPED_TRACE(values::type_of(c.left).to_string() + " " + c.op + " " + values::type_of(c.right).to_string());
    const auto rule = resolve_binary(c.op, values::type_of(c.left), values::type_of(c.right));
    // Both must be present or both absent. After this check a row with a rule also has an expected
    // value, which makes the two dereferences below valid.
    ASSERT_EQ(rule.has_value(), c.expected.has_value());
    if (!rule) continue;
    // The result type that the rule declares is checked apart from the computed value, so a rule
    // that promises one type while its kernel returns another fails here.
    EXPECT_EQ(rule->result, values::type_of(*c.expected));
    expect_same(rule->kernel(c.left, c.right), *c.expected);
  }
}

}  // namespace
}  // namespace zelk::ops::cast_testing
